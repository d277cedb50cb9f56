// TRestFpManager "FpManager.svr": the input invoices of the client companies
// (table FP_JXFP) for the invoice pages: a month's overview of every company, a
// company's invoice list of a month, one invoice's content, and the extraction of
// a company's invoices of a month through the invoice download tool into the
// declaration sub-application.
#pragma once

#include <string>

#include "frame/restful_service.h"

namespace ktrx {

class TRestFpManager : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  // type: "YJTQ", "YJTQ_EX", "FPTJ", "FPMX" or "PYCK" (without regard to case).
  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  // Offered without an answer of its own.
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;

  // Hands the data file of a company and month to the declaration sub-application
  // through its function code. True on success; else false with message: "3" (the
  // declaration's opening data are missing), "4|<text to show>", or another reason.
  static bool SendFpToSb(const std::string& nsrsbh, const std::string& fpny, const std::string& file,
                         const std::string& appCode, const std::string& funcCode, std::string& message);

 private:
  void DoGetFpData(IRestfulRequest* request, IRestfulResponse* response);
  void DoGetFpDataEx(IRestfulRequest* request, IRestfulResponse* response);
  void DoGetMainViewData(IRestfulRequest* request, IRestfulResponse* response);
  void DoGetFpMxData(IRestfulRequest* request, IRestfulResponse* response);
  void DoGetFpContent(IRestfulRequest* request, IRestfulResponse* response);
};

// The overview's amount in units of ten thousand yuan, in the shortest general
// form (12345.6 -> "1.23456").
std::string WanYuanText(double yuan);

}  // namespace ktrx
