// TPrintMgr: prints or exports the chosen declaration reports of a company, one
// company at a time, through the declaration sub-applications that own them.
#pragma once

#include <string>

namespace ktrx {

struct IErrorInfo;
struct ITaxDeclareReportInfoV3;
class TViewCompanySbInfo;
class TViewErrorInfo;

// The job: print or export, and the folder an export goes below.
struct TPrintExportRec {
  bool IsExport = false;
  std::string root;  // absolute, with or without a trailing "/"
};

class TPrintMgr {
 public:
  // Makes the row's company current, hands each of its chosen reports
  // (reportListJson: a JSON array of report rows with nsrsbh, ssq, appcode,
  // sbzldm, rptcode, rptname and sfkb; absent values come from the row) to its
  // sub-application's exporter or printer, and makes the saved company current
  // again in every case. False at the first failure (a failed switch, a report
  // whose sub-application has no server, exporter or printer, or whose export or
  // print fails), with error filled; the remaining reports are not handled.
  static bool PrintExportCompany(const TPrintExportRec& job, const TViewCompanySbInfo& row,
                                 const std::string& reportListJson, TViewErrorInfo& error);
  // "<root>/<company>/<period>/<kind>/", each part cleaned of separators, ":",
  // control characters and dot-only names so that the folder stays below root;
  // sub-application "99" keeps the period's year only. Creates the folders;
  // throws when they cannot be made.
  static std::string BuildOutputPath(const std::string& qymc, const std::string& appcode, const std::string& ssq,
                                     const std::string& sbzlmc, const std::string& root);
  // The error row of a failed report: "企业%s %s %s - %s 导出失败. %s%s" (or
  // "打印失败") over company, period, kind name, report name, CR LF and the
  // host's message; its code is the host's.
  static void FillErrorInfo(bool isExport, const TViewCompanySbInfo& row, ITaxDeclareReportInfoV3* report,
                            IErrorInfo* hostError, TViewErrorInfo& error);
  // The JSON list of the period's declarations that have report forms, of the
  // companies of the company list, in the declaration list's order: one row per
  // company and kind with its forms (reportlistdata: rptcode, rptname) and the
  // company's membership label.
  static void ReportList(const std::string& ssq, std::string& json);
};

}  // namespace ktrx
