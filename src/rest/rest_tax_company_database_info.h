// TRestTaxCompanyDataBaseInfo "taxCompanyDataBaseInfo.svr": the companies with
// the time of their last local database backup (GET) and the database tools'
// settings text (HEAD).
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxCompanyDataBaseInfo : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoHead(IRestfulRequest* request, IRestfulResponse* response) override;
};

}  // namespace ktrx
