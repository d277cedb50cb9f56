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

// Adds one company (mode "addone" from the company page, else "add"): registered
// with the host under its password, its database made from the current
// sub-system's template (an existing one is kept), its qy_xxb, qy_khfwb and qy_sfb
// rows and its list entry; a failure after the registration takes back what the
// add made. Answers the response.
void AddCompany(const std::string& mode, const CompanyParam& param, IRestfulRequest* request,
                IRestfulResponse* response);

}  // namespace ktrx
