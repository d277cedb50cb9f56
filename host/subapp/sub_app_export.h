// What the declaration sub-applications do with a company's report forms beyond
// declaration sync, each over real files:
//
// The report exporter and printer their servers hand out (IKTRXReportExporter,
// IKTRXReportPrinter), configured by SubApps/<code>/ReportOutput.ini:
//   [Exporter] Available (default 1; 0: the server has no exporter)
//   [Printer]  Available (default 1; 0: the server has no printer)
//   [Report.<rptcode>] Code (non-zero: exporting and printing that form fail with
//                      this code), Message (the reason)
// An export writes "<folder><rptcode>.txt" (UTF-8 lines NSRSBH=, SBSSQ=, APPCODE=,
// SBZLDM=, CODE=, NAME=, SFKB=); a print appends "nsrsbh|sbssq|sbzldm|rptcode|name"
// to the sub-application's output folder's "Printed.log".
//
// The report sending of sub-application "56", function "56050-05-31": parameters
// in nsrsbh, sbzllist, taskid (appended as one line to the output folder's
// "Sent.log"); out fsbz ("1" sent), outfile (the invoice-to-return comparison
// result, when sent) and errorfile (the reason, when not sent), both absolute
// paths in the output folder, configured by SubApps/56/SendReports.ini in section
// [Send], overridden per company by [Company.<nsrsbh>]:
//   fsbz (default "1"); Error (the reason written to the error file, may be empty);
//   ErrorFile, OutFile (the names answered, default "<nsrsbh>_error.txt" and
//   "<nsrsbh>_pbbd.json"; the file is written at that name below the folder only
//   when the name has no folder part); WriteOutFile (default 1; 0: not written);
//   bdzt, bdjg (defaults "1"), Rules ("rule:Y,rule:N", default one passed rule),
//   OutText (written as the whole comparison file instead of the JSON below).
// The comparison file is JSON:
//   {"PbbdXx":{"bdzt":"1","bdjg":"1"},"PbbdMxs":[{"bdgz":"<rule>","bdjg":"Y"},...]}
#pragma once

#include <string>

namespace ktrx::host {

// The output folder of a sub-application (trailing "/"), made when missing; empty
// for an unknown code.
std::string SubAppOutputFolder(const std::string& code);

inline constexpr const char* kSendReportsFunc = "56050-05-31";

}  // namespace ktrx::host
