// TBatchSendReportsMgr: the declarations of a period ready to be sent to the tax
// bureau in one batch, and the sending of one company's reports through the
// declaration sub-application "56".
#pragma once

#include <string>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

struct ITaxDeclareInfoV2;
class TViewCompanyRptInfo;

using DeclareItems = std::vector<ComPtr<ITaxDeclareInfoV2>>;

class TBatchSendReportsMgr {
 public:
  // The JSON list of the period's declarations in states "8", "1" or "7" (whole
  // codes), without yearly periods and kind "10407", of the companies of the
  // company list, in the declaration list's order.
  static void SendReports(const std::string& ssq, std::string& json);
  // Keep the records in state "8", "1" or "7".
  static void FilterByState(DeclareItems& items);
  // Drop records of a yearly ("yyyy") period and of kind "10407".
  static void FilterByKind(DeclareItems& items);
  // "%-20s|%-20s" over the row's taxpayer number and kind code.
  static std::string FormatSorter(const TViewCompanyRptInfo& row);
};

// What sending one company's reports answered.
struct TSendReportsResult {
  bool sent = false;        // the sub-application sent them (fsbz "1")
  bool compared = false;    // the invoice-to-return comparison was read
  bool canSent = false;     // its verdict
  std::string result;       // "处理成功", the comparison's or the failure's reason
  std::string code;         // on failure: "111" for a failed three-part real-name check, else "-1"
};

// Makes sh the host's current company when it is not (a failed switch sends
// nothing), runs function "56050-05-31" of sub-application "56" with nsrsbh,
// sbzllist and taskid "SZ.XGMPBBD", and reads the files its answer names from
// the sub-application's output folder: with needBdjy the comparison result
// (outfile) once sent, else the reason (errorfile).
TSendReportsResult SendCompanyReports(const std::string& sh, const std::string& sbzllist, bool needBdjy);

// The verdict of a comparison result file's text, which is JSON:
//   {"PbbdXx": {"bdzt": "1", "bdjg": "1"},
//    "PbbdMxs": [{"bdgz": "<rule compared>", "bdjg": "Y"}, ...]}
// bdzt "1": the comparison ran to its end; bdjg "1": invoices and return agree;
// a detail's bdjg "Y": the rule passed. Sending may go on (true) only when all
// three hold; reason then "", else "票表比对未完成。", "票表比对不通过：" and the
// failed rules joined by "；" (or "票表比对不通过。" when no detail names one),
// or "票表比对结果解析未知异常。" for a text of another shape.
bool ComparisonVerdict(const std::string& text, std::string& reason);

}  // namespace ktrx
