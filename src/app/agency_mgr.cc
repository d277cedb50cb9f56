#include "app/agency_mgr.h"

#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/host/plat_agency.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/info_lists.h"
#include "util/json_io.h"

namespace ktrx {
namespace {

ComPtr<IPlatAgencyManager> AgencyHost() {
  ComPtr<IPlatAgencyManager> host = QueryAs<IPlatAgencyManager>(GetPlatCompanyManager().get());
  if (!host) throw std::runtime_error("宿主平台不提供代理机构信息！");
  return host;
}

// The context's agency takes the members the host now keeps.
void RefreshContextAgency(const std::map<std::string, std::string>& f) {
  ComPtr<ITaxAgencyInfo> agency = GetAppContext()->GetAgencyInfo();
  if (!agency) return;
  for (const auto& [name, value] : f) {
    if (name == "qyid") agency->SetQYID(value);
    else if (name == "jgdm") agency->SetDLJGDM(value);
    else if (name == "jgmc") agency->SetDLJGMC(value);
    else if (name == "dllx") agency->SetDLLX(value == "1" ? 1 : 0);
    else if (name != "txmm") agency->SetValue(name, value);
  }
}

}  // namespace

bool TAgencyMgr::Read(std::map<std::string, std::string>& fields) { return AgencyHost()->GetAgentInfo(fields); }

bool TAgencyMgr::Modify(const std::string& agencyJson, std::string& error) {
  ComPtr<IPlatAgencyManager> host = AgencyHost();
  error.clear();
  if (host->RegisterOPInfo(agencyJson, error) != 0) {
    LogErrorFmt("PlatCompanyManager.RegisterOPInfo 修改代理机构信息失败. 错误信息：%s.", error);
    return false;
  }
  error.clear();
  if (int32_t code = host->ModifyAgentInfo(agencyJson, error); code != 0) {
    LogErrorFmt("PlatCompanyManager.ModifyAgentInfo 修改代理机构信息失败. 错误号：%d. 错误信息：%s.", code, error);
    return false;
  }
  std::map<std::string, std::string> now;
  if (host->GetAgentInfo(now)) RefreshContextAgency(now);
  return true;
}

bool TBsyMgr::Read(TBsyView& view) {
  std::map<std::string, std::string> f;
  if (!AgencyHost()->GetBsyInfo(f)) return false;
  view = {f["id"], f["name"], f["mobile"], f["address"]};
  return true;
}

bool TBsyMgr::Modify(const TBsyView& view, const std::string& yzm, std::string& error) {
  ComPtr<IPlatAgencyManager> host = AgencyHost();
  error.clear();
  TBsyView old;
  bool had = Read(old);
  bool newMobile = !view.mobile.empty() && (!had || old.mobile != view.mobile);
  bool hasCode = !yzm.empty() && yzm != kNoCode;
  int32_t code = 0;
  if (newMobile && !hasCode) {
    code = -1;
    error = "修改手机号码需要短信验证码！";
  } else if (hasCode) {
    code = host->VerifyMobile("admin", view.mobile, yzm, error);
  }
  if (code == 0)
    code = host->ModifyBsyInfo({{"id", view.id}, {"name", view.name}, {"mobile", view.mobile}, {"address", view.address}},
                               error);
  if (code != 0) {
    LogErrorFmt("修改办税员信息失败. 错误号：%d. 错误信息：%s.", code, error);
    return false;
  }
  return true;
}

}  // namespace ktrx
