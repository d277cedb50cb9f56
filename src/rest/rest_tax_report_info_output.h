// "taxReportInfoExport.svr" (TRestTaxReportInfoExport) and
// "taxReportInfoPrint.svr" (TRestTaxReportInfoPrint): the batch export and print
// of declaration reports.
//   GET  ?ssq=<period>: the period's declarations with their report forms, one row
//        per company and kind (reportlistdata: rptcode, rptname), with sfhy.
//   POST {"ssq", "path" (export only: the absolute export root), "companies": [
//          {"nsrsbh", "qymc", "appcode", "sbzldm", "sbzlmc", "ssq",
//           "reportlistdata": [{"rptcode", "rptname", "sfkb", ...}]}, ...]}
//        exports or prints company by company; before each company the page's
//        "progress" event gets {"current", "total", "nsrsbh", "qymc"}. Answers
//        200 with {"total", "failed", "errors": [error rows]}; the company that
//        was current before is current after.
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxReportOutput : public TRestfulService {
 public:
  explicit TRestTaxReportOutput(bool isExport) : is_export_(isExport) {}
  TRestTaxReportOutput(const std::string& params, bool isExport) : TRestfulService(params), is_export_(isExport) {}

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;

 private:
  std::string ClassName() const;
  bool is_export_;
};

class TRestTaxReportInfoExport : public TRestTaxReportOutput {
 public:
  TRestTaxReportInfoExport() : TRestTaxReportOutput(true) {}
  explicit TRestTaxReportInfoExport(const std::string& params) : TRestTaxReportOutput(params, true) {}
};

class TRestTaxReportInfoPrint : public TRestTaxReportOutput {
 public:
  TRestTaxReportInfoPrint() : TRestTaxReportOutput(false) {}
  explicit TRestTaxReportInfoPrint(const std::string& params) : TRestTaxReportOutput(params, false) {}
};

}  // namespace ktrx
