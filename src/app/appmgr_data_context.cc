// What the data managers take from the host and the application context, wired at
// module start-up: the host's company source, its region code, the configuration
// services and the context's company list.
#include "app/app_manager.h"
#include "datamgr/manager_context.h"
#include "frame/log.h"
#include "frame/registry.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"

namespace ktrx {
namespace {

bool PlatCompanies(const std::string& nsrsbh, const std::string& filter, std::vector<std::string>& records) {
  ComPtr<IPlatCompanySource> source = GetPlatCompanyManager()->GetCompanySource();
  if (!source || !source->Refresh()) return false;
  TPlatCompanyBaseInfoList list;
  if (!source->GetCompanyList(nsrsbh, filter, list)) return false;
  records.reserve(records.size() + list.size());
  for (const TPlatCompanyBaseInfo& r : list)
    records.emplace_back(reinterpret_cast<const char*>(r.bytes), TPlatCompanyBaseInfo::kSize);
  return true;
}

std::vector<CompanyBrief> ContextCompanies() {
  std::vector<CompanyBrief> out;
  ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
  for (int32_t i = 0; list && i < list->Count(); ++i)
    if (ComPtr<IKTRXCompanyInfo> c = list->Items(i)) out.push_back({c->GetQYSBH(), c->GetQYMC(), c->GetHYDM()});
  return out;
}

}  // namespace

void WireDataManagerContext() {
  ManagerContext& c = DataManagerContext();
  c.platCompanies = PlatCompanies;
  c.regionCode = [] { return GetPlatformManager()->GetRegionCode(); };
  c.sysConfig = [](const std::string& section, const std::string& key, const std::string& def) {
    return GetSysConfig()->ReadValue(section, key, def);
  };
  // The module's own user settings (not the current sub-system's).
  c.userConfig = [](const std::string&, const std::string& section, const std::string& key, const std::string& def) {
    return GetUserConfig()->ReadValue(section, key, def);
  };
  c.companies = ContextCompanies;
}

namespace {
[[maybe_unused]] const bool kWired = (AddServiceInitProc(WireDataManagerContext), true);
}  // namespace

}  // namespace ktrx
