// What the batch operations over many companies share: the kinds of declaration
// of the application context's tax groups, membership labels, company switches
// and the files a sub-application names.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ktrx/com.h"

namespace ktrx {

struct IKTRXTaxInfo;
struct ITaxDeclareInfoV2;
class TViewCompanySbInfo;
class TViewErrorInfo;

// The name of a declaration kind: the first tax group holding the code gives it;
// empty when no group holds it.
std::string GetSbzlmc(const std::string& sbzldm);
// The kind's information object of that group; nil when no group holds it.
ComPtr<IKTRXTaxInfo> FindTaxInfo(const std::string& sbzldm);
// The parameter text with which the page fills a kind's report: the platform's
// text for the kind's "FillReportFuncCode" (empty for an unknown kind).
std::string FillReportFuncParams(const std::string& sbzldm);

// The page's label of a membership level: "002" and an unknown (empty) level
// "非会员", "003" the second paid tier's label (system configuration
// individuation/MemberLabel003, default "SVIP会员"), any other level "VIP会员".
std::string MemberLabel(const std::string& level);
// The label of a company's level.
std::string CompanyMemberLabel(const std::string& nsrsbh);

// The name of a company of the context's company list; empty when not listed.
std::string GetCompanyName(const std::string& nsrsbh);

// The server's date "YYYYMMDD" from a date-time value.
std::string DateTimeToYmd(double value);

// Fills a company row from a declaration: appcode, nsrsbh, ssq, sbzldm, the kind's
// name (GetSbzlmc), sbztdm, sbztmc, and the company name given.
void FillDeclareRow(TViewCompanySbInfo& row, ITaxDeclareInfoV2* declare, const std::string& qymc);
// Fills a company row from a page's JSON object: its text members nsrsbh, qymc,
// appcode, ssq, sbzldm, sbzlmc, sbztdm, sbztmc and funcparams (absent ones empty).
void FillRowFromJson(TViewCompanySbInfo& row, const nlohmann::ordered_json& object);
// A text member of a page's JSON object ("" when absent or not text).
std::string JsonTextMember(const nlohmann::ordered_json& object, const char* name);

// Fills an error row of a company row: nsrsbh, qymc, sbzldm, sbzlmc, ssq.
void FillErrorRow(TViewErrorInfo& error, const TViewCompanySbInfo& row, int64_t code, const std::string& info);

// A part of a path taken from a company or kind name: separators ("/", "\"),
// ":" and control characters become "_", and a part of only dots (".", "..")
// becomes "_" as well, so the part names one folder below its parent.
std::string CleanPathComponent(const std::string& name);

// The file a sub-application named in its answer, when it lies in the
// sub-application's output folder ("<sub-application folder>Output/"); a name
// without a folder is taken from there. False with the reason otherwise.
bool SubAppOutputFile(const std::string& appCode, const std::string& named, std::string& path, std::string& reason);
// A text file's contents as UTF-8 (a file that is no valid UTF-8 is read as GBK);
// false when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& text);

}  // namespace ktrx
