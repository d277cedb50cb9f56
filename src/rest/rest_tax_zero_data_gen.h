// TRestTaxZeroDataGen "taxZeroDataGen.svr": the companies of a batch zero
// declaration for a period (GET), the switch to one of them for the filling
// (POST) and the search of companies by name (PUT).
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxZeroDataGen : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override;
};

}  // namespace ktrx
