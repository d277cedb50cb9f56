// TRestTaxCompanyInfo "taxCompanyInfo.svr": the company list page's data (the
// display list, the search, the tax numbers, the data check, one company's details
// and the remark titles; GET), the deletion of a company (DELETE), adding one
// (POST), refreshing one from the online records (PUT) and editing one (PATCH). The unit
// also holds DLLSendMsgStrEx, the copy-data message to the host's main window.
#pragma once

#include <cstdint>
#include <string>

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxCompanyInfo : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoDelete(IRestfulRequest* request, IRestfulResponse* response) override;
  // Adding a company and downloading its basic information (rest_tax_company_info_add.cc).
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
  // A company's records from the online company-information service written to the host.
  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override;
  // Editing a company (rest_tax_company_info_edit.cc).
  void DoPatch(IRestfulRequest* request, IRestfulResponse* response) override;
};

// Whether a company (nsrsbh; empty: any company) has declarations in one of the
// declaration sub-systems' company databases. Throws when a database cannot be read.
bool CompanyHasDeclarationData(const std::string& nsrsbh);

// Sends the host's main window message msgId with the parameter text params (in
// and out) in a buffer of at least maxSize bytes. The host answers through the
// buffer or, for longer answers, through the user-information value object under
// the key "innnerMsgParamUUID" the text carries. -1 without a main window, -999
// when the host's answer did not fit; otherwise the host's result.
int32_t DLLSendMsgStrEx(int32_t msgId, std::string& params, int32_t maxSize);

}  // namespace ktrx
