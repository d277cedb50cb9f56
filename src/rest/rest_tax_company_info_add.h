// What adding a company to taxCompanyInfo.svr reads of its request.
#pragma once

#include <string>

#include "ktrx/restful.h"

namespace ktrx {

// The company of the request's `data` (a JSON text): the tax number in upper
// case, the tax-bureau login password, the name and the kind.
struct CompanyParam {
  std::string sh, txmm, qymc, qylx;
};

// False when `data` is empty, no JSON object or has no tax number.
bool ParseCompanyParam(IRestfulRequest* request, CompanyParam& out);

}  // namespace ktrx
