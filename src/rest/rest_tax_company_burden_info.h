// TRestTaxCompanyBurdenInfo "taxCompanyBurdenInfo.svr": the target tax burden
// rates of the client companies per declaration kind (table qy_sfb), read (GET) and
// saved (PUT).
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxCompanyBurdenInfo : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  // qylist (numbers joined by ","; empty: all companies) and qymc (a part of the
  // number or name) select the companies; the answer's JSON is
  // {"details":[{"qysh","qymc","values":[{"sbzldm","sf","gxsj"}, ...]}, ...]}.
  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  // The body's array values of {"qysh","sbzldm","sf"} saved in one transaction.
  // A saved "sfpltx" switch also updates the application context's entry and tells
  // the application manager's data-changed handler.
  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override;
};

}  // namespace ktrx
