// TRestExecFuncCode "execFuncCode.svr": a page runs a function code of a
// sub-application with its own parameters. GET runs FuncCode of AppCode (the
// service address's query) for the company `sh`, making it the current company
// first and setting the declaration period when the request gives one; POST runs
// the function `FunCode` of `AppCode` named in the request.
//
// Only the (application, function) pairs of the system configuration's
// [ExecFuncCode] AllowedFuncs may be run from a page: "<app>:<func>" items joined
// by ","; the default allows the main view of a company, "B1:B1001-10". Other
// pairs answer 403.
#pragma once

#include <string>
#include <vector>

#include "frame/restful_service.h"
#include "ktrx/restful.h"

namespace ktrx {

class TRestExecFuncCode : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
};

inline constexpr const char* kDefaultAllowedFuncs = "B1:B1001-10";

// Whether a page may run func of app under the allowed list's items.
bool IsFuncAllowed(const std::string& allowedList, const std::string& app, const std::string& func);

// The parameter text of a request's parameters in request order, and the same
// with the values of password parameters masked, for the debug log.
struct FuncParams {
  std::string text, logged;
};
FuncParams BuildFuncParams(IRestfulRequest* request);

}  // namespace ktrx
