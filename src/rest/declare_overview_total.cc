/*
 * Builds the overview table of one period from data that the constructor loads once and that later
 * calls look up. Tax numbers are upper-cased before they serve as keys, so companyIndex_,
 * rowIndex_, cbqk_ and declared_ agree however a source spells them. ApplyCompanyFilter narrows
 * the companies before rows are made, CreateAllDetails adds rows for companies with a shown
 * declaration, and CreateZeroDetails then adds the rest. rowIndex_ links these steps: it holds
 * positions in the details array, so one object must be given the same array throughout.
 */
#include "rest/declare_overview_total.h"

#include <cstdlib>
#include <stdexcept>

#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/error_info.h"
#include "ktrx/host/platform_manager.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/strings.h"
#include "workers/company_hdxx_tool.h"
#include "workers/fxyj_mgr.h"

namespace ktrx {
namespace {

constexpr const char* kEmptyCell = "— —";
constexpr const char* kRowOps = "进入 刷新";
constexpr const char* kEnter = "进入";
constexpr const char* kGroupColumns[] = {"szb1000", "szb1001", "szb1002", "szb1003", "szb1004", "szb1005", "szb1006"};

std::string Upper(const std::string& s) { return AsciiUpper(s); }

}  // namespace

// Only the first four characters must be digits; what follows is ignored, so "2024Q1" also gives
// "2023".
std::string PrevYearOf(const std::string& sbssq) {
  if (sbssq.size() < 4) return {};
  for (int i = 0; i < 4; ++i)
    if (sbssq[i] < '0' || sbssq[i] > '9') return {};
  return std::to_string(std::stoi(sbssq.substr(0, 4)) - 1);
}

// atoi reads leading digits and gives 0 for other text, so "3" becomes "3:red" while "0" or a word
// comes back unchanged.
std::string FxyjCellText(const std::string& value) {
  if (value.empty()) return "未获取";
  if (std::atoi(value.c_str()) > 0) return value + ":red";
  return value;
}

// The \x1f between the parts keeps different pairs from joining into the same key. Only the tax
// number is case-folded; the kind code must match exactly.
std::string TDeclareOverviewGenTotal::DeclaredKey(const std::string& nsrsbh, const std::string& sbzldm) {
  return Upper(nsrsbh) + "\x1f" + sbzldm;
}

bool TDeclareOverviewGenTotal::IsCompanyTypeFilter(const std::string& qylx) {
  return EqualsIgnoreCase(qylx, "all") || EqualsIgnoreCase(qylx, "YB") || EqualsIgnoreCase(qylx, "XGM");
}

// Refuses an unknown qylx before any service is asked. The load order matters: kinds_ must be
// filled before the company loop, because AddCwbbKinds looks codes up there.
TDeclareOverviewGenTotal::TDeclareOverviewGenTotal(IKTRXCompanyInfoList* companies, const std::string& sbssq,
                                                   const std::string& qylx, ITaxDeclareInfoList* declarations)
    : sbssq_(sbssq), prevYear_(PrevYearOf(sbssq)), qylx_(qylx), declarations_(declarations) {
  if (!IsCompanyTypeFilter(qylx)) throw std::invalid_argument("qylx参数不支持[" + qylx + "]!");
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  red_ = Trim(SysConfigValue("SBZT", "COLOR_RED"));
  green_ = Trim(SysConfigValue("SBZT", "COLOR_GREEN"));
  fxyjOn_ = GetSysConfig()->GetFxyjVisible();
  region62_ = GetPlatformManager()->GetRegionCode().substr(0, 2) == "62";
  corrections_ = ctx->GetSbztwtInfoList();

  // Each kind belongs to the first group that holds it.
  ComPtr<IKTRXTaxGroupList> groups = ctx->GetTaxGroupList();
  for (int32_t g = 0; groups && g < groups->Count(); ++g) {
    ComPtr<IKTRXTaxGroup> group = groups->Items(g);
    if (!group) continue;
    ComPtr<IKTRXTaxInfoList> list = group->GetTaxInfoList();
    for (int32_t i = 0; i < list->Count(); ++i)
      if (ComPtr<IKTRXTaxInfo> info = list->Items(i)) kinds_.try_emplace(info->GetCode(), Kind{info, group});
  }

  for (int32_t i = 0, n = declarations_ ? declarations_->Count() : 0; i < n; ++i) {
    ComPtr<ITaxDeclareInfoV2> d = declarations_->Items(i);
    // try_emplace keeps the first declaration of a company and kind. Annual declarations of the
    // year before have another period and so stay out of declared_.
    if (d && d->GetSBSSQ() == sbssq_) declared_.try_emplace(DeclaredKey(d->GetNSRSBH(), d->GetSBZLDM()), d);
  }

  ComPtr<ICbqkManager> cbqk;
  GetDataManager()->GetCbqkManager(cbqk);
  ComPtr<ITaxCBSQKInfoList> records = ctx->GetCBSQKInfoList()->NewList();
  if (cbqk && cbqk->Query(records.get(), "", sbssq_) == 0) {
    for (int32_t i = 0, n = records->Count(); i < n; ++i) {
      ComPtr<ITaxCBSQKInfo> r = records->Items(i);
      if (!r || r->GetSbssq() != sbssq_) continue;
      std::string key = Upper(r->GetNsrsbh());
      // The first record of a company wins. hasCbqk_ also remembers a company whose text is empty,
      // which lets FillRowStart tell a blank record from no record.
      if (hasCbqk_.insert(key).second) cbqk_[key] = r->GetCsztmc();
    }
  } else if (cbqk) {
    // A failed query is only logged; the table is still built, with the cells that depend on these
    // records left empty.
    std::string msg;
    cbqk->GetErrorInfo()->GetMessage(msg);
    LogWarningFmt("查询[%s]所属期的抄税清卡信息失败：%s", sbssq_, msg);
  }

  std::string appCode = SysConfigValue("individuation", "SBSubappCode", "56");
  bool cwbbOn = SysConfigValue("individuation", "sfCWBB_SZ", "0") == "1";
  bool all = EqualsIgnoreCase(qylx, "all"), yb = EqualsIgnoreCase(qylx, "YB");
  // Each company is sorted into yb_, xgm_ or other_ with its kinds, shown or not; the qylx filter
  // decides only what enters companies_.
  for (int32_t i = 0, n = companies ? companies->Count() : 0; i < n; ++i) {
    ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
    if (!c) continue;
    std::string nsrsbh = c->GetQYSBH();
    std::string kinds;
    int32_t type = CompanyHdxxTool().GetNsrType(appCode, nsrsbh, false, sbssq_, kinds);
    if (cwbbOn) kinds = AddCwbbKinds(kinds, nsrsbh);
    DebugLine(nsrsbh + "  sSbzls:" + kinds);
    KindsList& list = type == kNsrTypeYb ? yb_ : type == kNsrTypeXgm ? xgm_ : other_;
    list.emplace_back(nsrsbh, kinds);
    // With "all" and "YB" ruled out, qylx can only be "XGM", since the check at the top refused
    // everything else.
    bool shown = all || (yb ? type == kNsrTypeYb : type == kNsrTypeXgm);
    // The stored index is the size before the push below, which is the position the company is
    // about to take. A repeated tax number is skipped here, so it gets one table row.
    if (!shown || !companyIndex_.try_emplace(Upper(nsrsbh), companies_.size()).second) continue;
    companies_.push_back({nsrsbh, c->GetQYMC(), c->GetQYDJXH()});
  }
  // A destructor does not run for an object whose constructor threw, so the gathered lines are
  // written here at the end of loading rather than left to it.
  FlushDebugLines();
}

// Writes lines still gathered. An exception leaving a destructor would end the process, hence the
// catch of everything.
TDeclareOverviewGenTotal::~TDeclareOverviewGenTotal() {
  try {
    FlushDebugLines();
  } catch (...) {
    // Nothing to report a lost debug line to.
  }
}

void TDeclareOverviewGenTotal::DebugLine(const std::string& line) {
  if (!debugLines_.empty()) debugLines_ += '\n';
  debugLines_ += line;
}

// The text is cleared after the log call, so a throw from LogDebug leaves it in place for another
// attempt.
void TDeclareOverviewGenTotal::FlushDebugLines() {
  if (debugLines_.empty()) return;
  LogDebug(debugLines_);
  debugLines_.clear();
}

// The company's financial-statement kinds of the user's settings added to its
// kinds: "|"-prefixed codes under "<nsrsbh>_<sbssq>" (else under the tax number,
// then copied to the period's key); only quarterly kinds are added.
std::string TDeclareOverviewGenTotal::AddCwbbKinds(const std::string& kinds, const std::string& nsrsbh) {
  ComPtr<IKTRXUserConfig> config = GetUserConfig();
  std::string periodKey = nsrsbh + "_" + sbssq_;
  std::string codes = config->ReadValue("Sz_Cwbb_Code", periodKey, "");
  if (codes.empty()) {
    codes = config->ReadValue("Sz_Cwbb_Code", nsrsbh, "");
    // Once copied, the period has its own entry, and a later change under the bare tax number no
    // longer affects it.
    if (!codes.empty()) config->WriteValue("Sz_Cwbb_Code", periodKey, codes);
  }
  std::string out = kinds;
  std::vector<std::string> items = SplitToList(codes, "|");
  // The leading "|" puts an empty item at index 0: "|A|B" gives "", "A", "B". The codes therefore
  // start at 1.
  for (size_t i = 1; i < items.size(); ++i) {
    const std::string& code = items[i];
    const Kind* kind = FindKind(code);
    if (!kind || kind->info->GetPeriodType() != "Q" || ListHas(out, code, ",")) continue;
    // Blank kinds are replaced rather than extended, which avoids a leading comma.
    out = Trim(out).empty() ? code : out + "," + code;
  }
  return out;
}

// An item matches the stored tax number, its upper-case form or the exact name. companyIndex_ is
// rebuilt with companies_ because the positions shift; rowIndex_ and rows already made are not
// touched, so filter first.
void TDeclareOverviewGenTotal::ApplyCompanyFilter(const std::string& qylist) {
  if (Trim(qylist).empty()) return;
  std::unordered_set<std::string> wanted;
  for (const std::string& item : SplitToList(qylist, ",")) wanted.insert(Trim(item));
  std::vector<Company> kept;
  companyIndex_.clear();
  for (Company& c : companies_) {
    if (!wanted.count(c.nsrsbh) && !wanted.count(Upper(c.nsrsbh)) && !wanted.count(c.qymc)) continue;
    // The index entry is made before the move below, which may empty c.nsrsbh.
    companyIndex_.emplace(Upper(c.nsrsbh), kept.size());
    kept.push_back(std::move(c));
  }
  companies_ = std::move(kept);
}

// The pointer leads into kinds_ and stays valid while the entry exists; an unknown code gives
// nullptr.
const TDeclareOverviewGenTotal::Kind* TDeclareOverviewGenTotal::FindKind(const std::string& code) const {
  auto it = kinds_.find(code);
  return it == kinds_.end() ? nullptr : &it->second;
}

// Json is an ordered type, so the order of assignment is the member order: qymc comes third in a
// zero row and after jrgs in the others. Filling every group column now fixes its place, and a
// later state only replaces the value. qkzt is set only for a company without a tax-copy record.
void TDeclareOverviewGenTotal::FillRowStart(Json& row, const Company& c, bool zeroRow) {
  row["sh"] = c.nsrsbh;
  row["qydjxh"] = c.qydjxh;
  if (zeroRow) row["qymc"] = c.qymc;
  row["cz"] = kRowOps;
  row["jrgs"] = kEnter;
  if (!zeroRow) row["qymc"] = c.qymc;
  if (fxyjOn_) row["fxyj"] = FxyjCellText(FxyjMgr().GetValue(c.nsrsbh));
  for (const char* column : kGroupColumns) row[column] = kEmptyCell;
  std::string key = Upper(c.nsrsbh);
  auto it = cbqk_.find(key);
  row["cszt"] = it == cbqk_.end() || it->second.empty() ? kEmptyCell : it->second;
  if (!hasCbqk_.count(key)) row["qkzt"] = kEmptyCell;
}

// Skips unknown kinds, unselected groups, disabled kinds and companies outside the table. The
// first failing row ends the work, with earlier rows left in details. wfk is added to, not reset,
// so the caller sets its start.
int32_t TDeclareOverviewGenTotal::CreateAllDetails(Json& details, int64_t& wfk) {
  for (int32_t i = 0, n = declarations_ ? declarations_->Count() : 0; i < n; ++i) {
    ComPtr<ITaxDeclareInfoV2> d = declarations_->Items(i);
    if (!d) continue;
    std::string code = d->GetSBZLDM(), period = d->GetSBSSQ();
    const Kind* kind = FindKind(code);
    if (!kind) {
      LogMsgFmt("不支持[%s]属期的[%s]申报种类。", period, code);
      continue;
    }
    if (!kind->group->GetSelected() || !kind->info->GetEnabled()) continue;
    // For sbssq "202404" prevYear_ is "2023": sub-system "99" matches any period starting with
    // "2023", the others only "202404". The empty check is needed because an empty prefix would
    // match every period.
    bool inPeriod = d->GetAPPCODE() == "99" ? !prevYear_.empty() && period.rfind(prevYear_, 0) == 0 : period == sbssq_;
    if (!inPeriod || !companyIndex_.count(Upper(d->GetNSRSBH()))) continue;
    if (CreateDetails(details, kind->group->GetCode(), d.get()) != 0) return -1;
    if (d->GetSBZT_KTRX() == "2") ++wfk;
  }
  return 0;
}

// Reuses the company's row or starts one, then writes the group's cells. When two declarations
// fall in the same column, the later one in the list overwrites the earlier.
int32_t TDeclareOverviewGenTotal::CreateDetails(Json& details, const std::string& groupCode,
                                                ITaxDeclareInfoV2* d) {
  constexpr const char* kMethod = "TDeclareOverviewGenTotal.CreateDetails";
  return RunFrame({.method = kMethod, .trace = false}, [&]() -> int32_t {
    std::string key = Upper(d->GetNSRSBH());
    auto company = companyIndex_.find(key);
    if (company == companyIndex_.end()) throw std::runtime_error("企业[" + d->GetNSRSBH() + "]不在列表中");
    auto at = rowIndex_.find(key);
    if (at == rowIndex_.end()) {
      Json row = Json::object();
      FillRowStart(row, companies_[company->second], false);
      details.push_back(std::move(row));
      at = rowIndex_.emplace(key, details.size() - 1).first;
    }
    Json& row = details[at->second];
    std::string column = "szb";
    // Only the digits of the group code are kept: "B1003" gives "szb1003".
    for (char ch : groupCode)
      if (ch >= '0' && ch <= '9') column += ch;
    std::string state = d->GetSBZT_KTRX(), name = d->GetSBZTMC();
    if (region62_ && corrections_) {
      int32_t k = corrections_->IndexOf(d->GetNSRSBH(), d->GetSBSSQ(), d->GetSBZLDM());
      // In region "62" an entry for the same company, period and kind replaces both state and
      // name, so the colour below follows the replaced state.
      if (ComPtr<ISBZTStateInfo> fix = k >= 0 ? corrections_->Items(k) : nullptr) {
        state = fix->GetSbzt();
        name = fix->GetSbztmc();
      }
    }
    row[column] = name;
    row[column + "_sbzt"] = state;
    // Red is tested first, so a state in both lists is red; one in neither is gray.
    const char* colour = ListHas(red_, state) ? "red" : ListHas(green_, state) ? "green" : "gray";
    std::string cell = name + ":" + colour;
    // Groups B1001 and B1002 share the coloured cell szb1000. Their own columns keep the plain
    // name set above, while for other groups the coloured text replaces it.
    if (groupCode == "B1001" || groupCode == "B1002")
      row["szb1000"] = cell;
    else
      row[column] = cell;
    return 0;
  }, [&](const std::string& text) {
    error_ = kMethod + text;
    return -1;
  });
}

// Run after CreateAllDetails, since rowIndex_ tells which companies already have a row. The rows
// made here are not entered in rowIndex_, so a second call would append them again.
int32_t TDeclareOverviewGenTotal::CreateZeroDetails(Json& details) {
  constexpr const char* kMethod = "TDeclareOverviewGenTotal.CreateZeroDetails";
  return RunFrame({.method = kMethod}, [&] {
    for (const Company& c : companies_) {
      if (rowIndex_.count(Upper(c.nsrsbh))) continue;
      Json row = Json::object();
      FillRowStart(row, c, true);
      details.push_back(std::move(row));
    }
    return 0;
  }, [&](const std::string& text) {
    error_ = kMethod + text;
    return -1;
  });
}

}  // namespace ktrx
