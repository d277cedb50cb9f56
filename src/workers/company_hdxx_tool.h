// TCompanyHdxxTool: the approved (assessed) tax items of a company and period, as
// the sub-systems hand them over in XML, stored per sub-system, company and
// period, and what the module reads from them: the taxpayer type and the
// declaration kinds.
//
// The approved-items XML: one root element; its child <nsrlx> holds the taxpayer
// type ("1" general taxpayer, "2" small-scale); every <sbzl> element anywhere
// below the root names a declaration kind in its attribute sbzldm:
//   <hdxx><nsrlx>1</nsrlx><sbzl sbzldm="10101" sbzlmc="增值税"/></hdxx>
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

struct IKTEContext;
struct ITaxApprovedInfo;
struct IKTRXApprovedInfoDownload;

// A company's type as the invoice and declaration pages tell companies apart.
enum class TCompanyType { ctWz, ctYb, ctXgm };

// The taxpayer types of the approved items.
inline constexpr int32_t kNsrTypeYb = 1;
inline constexpr int32_t kNsrTypeXgm = 2;

class TCompanyHdxxTool {
 public:
  // The one tool of the process (created on first use).
  static TCompanyHdxxTool& Instance();

  // True when xml is well-formed XML with one root element.
  static bool IsValidHdxxXml(const std::string& xml);
  // Stores the approved items of a company and period: the XML as
  // "<user folder>Hdxx/<appcode>_<nsrsbh>_<sbssq>.xml" and the context's
  // approved-information entry, marked saved (also in the user settings).
  // sbzlJson is the message's array of declaration kinds. 0, or -1 with the
  // reason logged.
  static int32_t SaveHdxx(const std::string& appCode, const std::string& nsrsbh, const std::string& sbzlJson,
                          const std::string& xml, const std::string& sbssq);
  // The stored approved-items XML of (sub-system, company, period); empty when
  // none is stored (or the names are not fit for a file name).
  static std::string LoadHdxx(const std::string& appCode, const std::string& nsrsbh, const std::string& sbssq);
  // The taxpayer type and the declaration kinds (comma-separated, in order, each
  // once) of an approved-items XML; false when it is no such XML.
  static bool ReadHdxx(const std::string& xml, int32_t& nsrType, std::string& kinds);

  // The taxpayer type of a company for a period from its stored approved items
  // (kNsrTypeYb, kNsrTypeXgm, or 0 when it cannot be told) and its declaration
  // kinds (a single blank when there are none). With lookBack the three months
  // before the period are tried too, newest first. Without any stored items it
  // logs "税号[%s]的核定信息不存在。".
  int32_t GetNsrType(const std::string& appCode, const std::string& nsrsbh, bool lookBack, const std::string& sbssq,
                     std::string& kinds);
  // The company type for a period: from the stored approved items, downloaded
  // first when none are stored; else from the company's NSRTYPE ("YB", "XGM");
  // else ctWz.
  TCompanyType GetCompanyType(const std::string& appCode, const std::string& nsrsbh, const std::string& sbssq);

  // Downloads the approved items of one company and period through the download
  // support of the sub-system's server and stores them (SaveHdxx). 0, or -1 with
  // the reason in error.
  static int32_t DownloadHdxx(const std::string& appCode, const std::string& nsrsbh, const std::string& sbssq,
                              std::string& error);
  // One download through a downloader for a prepared context (company, period,
  // connections): the XML arrives in a temporary file that is removed in every
  // outcome, or in file when one is given (the caller removes it; it may hold
  // the items already, for the downloader to take). 0 with the XML, or the
  // downloader's result with the reason in error.
  static int32_t RunDownload(IKTRXApprovedInfoDownload* downloader, IKTEContext* context, ITaxApprovedInfo* item,
                             std::string& xml, std::string& error, const std::string& file = {});

 private:
  TCompanyHdxxTool() = default;
};

// The tool (the name its callers use).
inline TCompanyHdxxTool& CompanyHdxxTool() { return TCompanyHdxxTool::Instance(); }

// The period months before "YYYYMM" ("202401", 1 gives "202312"); empty when the
// text is no period.
std::string PeriodMonthsBefore(const std::string& sbssq, int months);

}  // namespace ktrx
