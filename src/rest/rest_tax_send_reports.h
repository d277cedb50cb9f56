// TRestTaxSendReports "taxSendReports.svr": the reports of a period ready to be
// sent in one batch (GET) and the sending of one company's reports (POST).
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxSendReports : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  // Answers 200 with {"Result": ..., "CanSent": true|false (when the comparison
  // ran), "code": ... (when not sent)}.
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
};

}  // namespace ktrx
