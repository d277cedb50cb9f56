/*
 * Lists the chosen companies' declarations for a period and switches the host to one of them. The
 * list is built in two passes: declarations of chosen companies come first, and the companies that
 * pass did not reach get one substitute row each. Switching changes the host's current company,
 * then ends the sub-system's work on it and refreshes the host. The class holds no data; settings,
 * lists and the current company come from the application context and the host on each call.
 */
#include "workers/batch_zero.h"

#include <set>

#include "app/view_models.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/config.h"
#include "ktrx/declare_info.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "rest/rest_util.h"
#include "util/ini_file.h"
#include "util/param_text.h"
#include "util/strings.h"
#include "workers/batch_common.h"

namespace ktrx {
namespace {

constexpr const char* kVat = "增值税";

// The state's colour: ":red" for a code of the red list, ":green" otherwise.
std::string Coloured(const std::string& name, const std::string& code, const std::string& redList) {
  // With a red list holding "3", name "X" and code "3" give "X:red", and code "4" gives "X:green".
  return name + (ListHas(redList, code) ? ":red" : ":green");
}

}  // namespace

void TTaxZeroMgr::GenZeroData(const std::string& ssq, std::string& json) {
  MethodTrace trace("TTaxZeroMgr.GenZeroData");
  TViewDataModels rows = TViewDataModels::Of<TViewCompanySbInfo>();
  ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
  // The user's settings read once, not once per company.
  IniFile user = IniFile::Load(GetUserConfig()->GetFileName());
  std::vector<std::string> chosen;
  for (int32_t i = 0; i < companies->Count(); ++i) {
    ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
    // A company without the setting reads as "0" and is left out.
    if (c && user.Read("A_" + c->GetQYSBH(), "RatchReportSetComp", "0") == "1") chosen.push_back(c->GetQYSBH());
  }
  // The set answers the membership test for each declaration, while the vector keeps the company
  // list's order for the second pass. listed gathers the companies that got a row.
  std::set<std::string> chosenSet(chosen.begin(), chosen.end()), listed;
  // With no company chosen, neither the colour setting nor the declaration list is fetched, and
  // the result is an empty list.
  if (!chosen.empty()) {
    std::string red = Trim(GetSysConfig()->ReadValue("SBZT", "COLOR_RED", ""));
    ComPtr<ITaxDeclareInfoList> declares = DeclareListOfPeriod(ssq);
    for (int32_t i = 0; i < declares->Count(); ++i) {
      ComPtr<ITaxDeclareInfoV2> d = declares->Items(i);
      // A declaration without a kind code is skipped and does not mark its company as listed, so a
      // company having only such records still gets the substitute row.
      if (!d || d->GetSBZLDM().empty() || !chosenSet.count(d->GetNSRSBH())) continue;
      auto* row = rows.AddAs<TViewCompanySbInfo>();
      row->nsrsbh = d->GetNSRSBH();
      row->qymc = GetCompanyName(row->nsrsbh);
      row->appcode = d->GetAPPCODE();
      row->ssq = ssq;
      row->sbzldm = d->GetSBZLDM();
      row->sbzlmc = GetSbzlmc(row->sbzldm);
      if (row->sbzlmc.empty()) row->sbzlmc = kVat;
      row->sbztdm = d->GetSBZT();
      // Reads sbztdm back from the row, so the state code has to be set before this line.
      row->sbztmc = Coloured(d->GetSBZTMC(), row->sbztdm, red);
      row->funcparams = FillReportFuncParams(row->sbzldm);
      row->enter = "进入";
      listed.insert(row->nsrsbh);
    }
  }
  std::string subApp = GetSysConfig()->ReadValue("individuation", "SBSubappCode", "56");
  for (const std::string& nsrsbh : chosen) {
    // Prevents a substitute row for a company that already has a real one.
    if (listed.count(nsrsbh)) continue;
    auto* row = rows.AddAs<TViewCompanySbInfo>();
    row->nsrsbh = nsrsbh;
    row->qymc = GetCompanyName(nsrsbh);
    row->appcode = subApp;
    row->ssq = ssq;
    // Only the kind's name is set; the kind code keeps its default, and FillReportFuncParams below
    // is called with that.
    row->sbzlmc = kVat;
    row->sbztmc = "— —";
    row->funcparams = FillReportFuncParams(row->sbzldm);
    row->enter = "进入";
  }
  json = rows.ToJson();
}

bool TTaxZeroMgr::SwitchCompanyAndFill(const TViewCompanySbInfo& row, TViewDataModels* errors) {
  MethodTrace trace("TTaxZeroMgr.SwitchCompanyAndFill");
  ComPtr<IPlatformManager> platform = GetPlatformManager();
  ComPtr<IPlatCompanyManager> companies = GetPlatCompanyManager();
  // Read before the switch, since afterwards the host would name the new company and the
  // comparison below could not detect a change.
  std::string previous = platform->GetCurrentCompanyTaxNo();
  std::string result;
  if (companies->SwitchCompanyContext(row.nsrsbh, result) != 0) {
    std::string info = "切换企业失败." + ReadParamText(result, "ResultMsgStr");
    // errors may be null; the failure is then only logged and returned.
    if (errors)
      if (auto* e = errors->AddAs<TViewErrorInfo>()) FillErrorRow(*e, row, -1, info);
    LogError(info);
    return false;
  }
  if (previous != row.nsrsbh) platform->RefreshCompany(result);
  std::string freed;
  // A failure here is a warning only: the company is already current, so the method goes on and
  // returns true.
  if (companies->FreeSubAppCompany(row.nsrsbh, row.appcode, freed) != 0)
    LogWarning("结束企业[" + row.nsrsbh + "]的子系统[" + row.appcode + "]处理：" + ReadParamText(freed, "ResultMsgStr"));
  // Runs even when the company was current before, so the host is refreshed after the sub-system's
  // work on it has ended.
  platform->RefreshCompany(result);
  return true;
}

TDateTime TTaxZeroMgr::GetServerDateTime() { return GetPlatformManager()->GetServerDateTime(); }

void TTaxZeroMgr::GetZeroGenHint(std::string& hint) { hint = GetPlatformManager()->GetHostText("ZeroGenHint"); }

}  // namespace ktrx
