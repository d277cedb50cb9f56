// TRsetTaxRealNameLogin "TaxRealNameLogin.svr": checks a company's real-name
// account by signing on to the tax bureau (POST sh, zh, mm). The bureau's address
// is WEBHOST/WSBSDT_Url of the system configuration. The reply never carries the
// account's password or the ticket.
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRsetTaxRealNameLogin : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
};

}  // namespace ktrx
