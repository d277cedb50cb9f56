// TRestDeclareOverview "declareOverview.svr" (GET only), by `type`:
//   "sbzl.query"   the overview of a period: one row per company (`qylist`, `qylx`
//                  "all", "YB" or "XGM"), the statistics, the count of declarations
//                  awaiting feedback (others.wfk) and the risk-warning address;
//   "sbzl.refresh" the declarations of one company (`qylist`) synchronised again
//                  from every sub-application, inside the company's context;
//   "sbzl.nsrtype" the taxpayer type of the current company (`nsrtype`);
//   "fxyj.refresh" the risk warning of one company (`sh`) fetched again, waited
//                  for at most 5 seconds.
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRestDeclareOverview : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;

 private:
  void Query(IRestfulRequest* request, IRestfulResponse* response);
  void Refresh(IRestfulRequest* request, IRestfulResponse* response);
  void NsrType(IRestfulRequest* request, IRestfulResponse* response);
  void RefreshFxyj(IRestfulRequest* request, IRestfulResponse* response);
};

}  // namespace ktrx
