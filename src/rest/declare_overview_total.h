// TDeclareOverviewGenTotal: the declaration overview of one period, built per
// "sbzl.query" request: one table row per client company with the declaration
// state of each tax group column, the rows of companies without a shown
// declaration, and the declared/undeclared counts per tax (CreateStatistics).
//
// Everything is read for the requested period: its declarations, its tax-copy
// records and the companies' declaration kinds of that period.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ktrx/com.h"
#include "ktrx/company_info.h"
#include "ktrx/declare_info.h"
#include "ktrx/info_lists.h"
#include "ktrx/sbzt.h"

namespace ktrx {

// The risk-warning cell of a company's value: "未获取" when there is none, the value
// and ":red" when it is a count above 0, else the value.
std::string FxyjCellText(const std::string& value);
// The year before a period's year ("202401" gives "2023"); empty when the period
// does not start with four digits.
std::string PrevYearOf(const std::string& sbssq);

class TDeclareOverviewGenTotal {
 public:
  using Json = nlohmann::ordered_json;

  // The company type filters; IsCompanyTypeFilter tells them apart from others.
  static bool IsCompanyTypeFilter(const std::string& qylx);

  // Reads the configuration and, for every company of companies, its taxpayer type
  // and declaration kinds of sbssq; the table's companies are those of the type
  // qylx ("all", "YB" or "XGM", any case; others throw std::invalid_argument).
  // declarations: a list holding the declarations of sbssq (and the annual ones
  // of the year before, which sub-system "99" declares); rows take those, in list
  // order.
  TDeclareOverviewGenTotal(IKTRXCompanyInfoList* companies, const std::string& sbssq, const std::string& qylx,
                           ITaxDeclareInfoList* declarations);

  ~TDeclareOverviewGenTotal();
  TDeclareOverviewGenTotal(const TDeclareOverviewGenTotal&) = delete;
  TDeclareOverviewGenTotal& operator=(const TDeclareOverviewGenTotal&) = delete;

  // Keeps only the companies whose tax number or name is an item of qylist
  // (comma-separated; empty keeps every company).
  void ApplyCompanyFilter(const std::string& qylist);

  // Fills the three statistics entries ("ZZS", "CWBB", "QYSDS") into array; 0, or
  // -1 when the work ended in an exception (the entries made so far stay).
  int32_t CreateStatistics(Json& array);
  // Whether a declaration kind counts as declared for a company and period.
  bool IsTaxDeclared(IKTRXTaxInfo* kind, const std::string& nsrsbh, const std::string& sbssq);

  // The rows of every shown declaration of the period, in the list's order, into
  // details; wfk counts the shown declarations in state "2". 0, or -1 with the
  // reason in ErrorText().
  int32_t CreateAllDetails(Json& details, int64_t& wfk);
  // Fills the row of the declaration's company (appended to details when it is
  // made here). 0, or -1 with the reason in ErrorText().
  int32_t CreateDetails(Json& details, const std::string& groupCode, ITaxDeclareInfoV2* declaration);
  // One row of "— —" cells for each company of the table that has none yet.
  int32_t CreateZeroDetails(Json& details);

  const std::string& ErrorText() const { return error_; }
  const std::string& Sbssq() const { return sbssq_; }

 private:
  struct Company {
    std::string nsrsbh, qymc, qydjxh;
  };
  struct Kind {
    ComPtr<IKTRXTaxInfo> info;
    ComPtr<IKTRXTaxGroup> group;
  };
  // A company's kinds text per type list, in the order of the company list.
  using KindsList = std::vector<std::pair<std::string, std::string>>;

  // The key of declared_.
  static std::string DeclaredKey(const std::string& nsrsbh, const std::string& sbzldm);
  const Kind* FindKind(const std::string& code) const;
  void FillRowStart(Json& row, const Company& c, bool zeroRow);
  std::string AddCwbbKinds(const std::string& kinds, const std::string& nsrsbh);

  std::string sbssq_, prevYear_, qylx_;
  std::string red_, green_;
  bool fxyjOn_ = false;
  bool region62_ = false;
  std::vector<Company> companies_;                       // the table's companies, in list order
  std::unordered_map<std::string, size_t> companyIndex_;  // upper-case tax number -> companies_
  std::unordered_map<std::string, size_t> rowIndex_;      // upper-case tax number -> details index
  KindsList yb_, xgm_, other_;
  std::unordered_map<std::string, Kind> kinds_;
  ComPtr<ITaxDeclareInfoList> declarations_;
  // (upper-case tax number, kind) -> declaration of the period.
  std::unordered_map<std::string, ComPtr<ITaxDeclareInfoV2>> declared_;
  std::unordered_map<std::string, std::string> cbqk_;  // upper-case tax number -> tax-copy text
  std::unordered_set<std::string> hasCbqk_;
  ComPtr<ISBZTStateInfoList> corrections_;
  std::string error_;
  // Debug lines gathered and written as one block: thousands of companies would
  // otherwise cost a log write each.
  std::string debugLines_;
  void DebugLine(const std::string& line);
  void FlushDebugLines();
};

}  // namespace ktrx
