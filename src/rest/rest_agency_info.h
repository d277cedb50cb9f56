// TRestAgencyInfo "agencyInfo.svr": the agency's own record and its tax clerk
// (GET "agency" or "bsy"), the check of an agency identifier (POST) and the
// change of either (PUT).
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRestAgencyInfo : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override;
};

}  // namespace ktrx
