// TRestTaxGetSbztInfo "GetSbztInfo.svr": the declaration-state download of one
// company or of every company with a stored real-name account (GET), and the
// refresh of one company's tax-copy state for the current period (PUT).
//
// GET sh=<n>&sbssq=<YYYYMM> downloads one company; without sh the batch over all
// runs and the request returns when it has ended, its company results in the
// reply's "details". Meanwhile each company's result reaches the page through
// its handler "progress" (over the bridge: the event "progress" of the event
// stream) as {"sh","qymc","sfcg","error","done","total"}. An empty sbssq is the
// current declaration period. Success is 200 "通信成功。".
// PUT nsrsbh=<n> checks the company's tax-copy state at the bureau (signed on with
// its stored account) unless it is already copied, saves it and answers 200
// "更新抄税成功。".
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxGetSbztInfo : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override;
};

}  // namespace ktrx
