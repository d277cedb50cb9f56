#include "frame/env.h"

#include <atomic>
#include <new>
#include <ctime>
#include <stdexcept>

#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "util/paths.h"

namespace ktrx {
namespace {

// The host's main connection "KTRXMainCon" of its mechanism registry.
ComPtr<IDBMechanism> MainMechanism() {
  ComPtr<IInterface> p = LookupService(HostServiceUrl("DBService.svr"), IDBService::kIID);
  auto svc = ComPtr<IDBService>::Adopt(static_cast<IDBService*>(p.Detach()));
  ComPtr<IDBMechanisms2> all = svc ? svc->GetMechanisms() : nullptr;
  return all ? all->Find("KTRXMainCon") : nullptr;
}

// The application context's main database; nil while none is set (or the context
// cannot be had).
ComPtr<IDBMechanism> ContextMechanism() {
  try {
    return GetAppContext()->GetDatabase();
  } catch (const ServiceError&) {
    return nullptr;
  }
}

class ModuleEnv : public Env {
 public:
  ComPtr<IDBConnection> Database() override {
    ComPtr<IDBMechanism> m = ContextMechanism();
    if (!m) m = MainMechanism();
    return m ? m->GetConnection() : nullptr;
  }
  std::vector<CompanyBrief> Companies() override {
    std::vector<CompanyBrief> out;
    ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
    for (int32_t i = 0; list && i < list->Count(); ++i)
      if (ComPtr<IKTRXCompanyInfo> c = list->Items(i)) out.push_back({c->GetQYSBH(), c->GetQYMC(), c->GetHYDM()});
    return out;
  }
  std::string AppFolder() override { return GetAppPath(); }
  std::string ConfigFolder() override { return GetAppPath() + "Configs/"; }
  std::string SysConfig(const std::string& section, const std::string& key, const std::string& def) override {
    return GetSysConfig()->ReadValue(section, key, def);
  }
  // The module's own user settings (not the current sub-system's).
  std::string UserConfig(const std::string&, const std::string& section, const std::string& key,
                         const std::string& def) override {
    return GetUserConfig()->ReadValue(section, key, def);
  }
  std::string RegionCode() override { return GetPlatformManager()->GetRegionCode(); }
  bool PlatCompanies(const std::string& nsrsbh, const std::string& filter,
                     TPlatCompanyBaseInfoList& records) override {
    ComPtr<IPlatCompanySource> source = GetPlatCompanyManager()->GetCompanySource();
    return source && source->Refresh() && source->GetCompanyList(nsrsbh, filter, records);
  }
  Clock::time_point Now() override { return Clock::now(); }
  std::string TempFolder() override { return ::ktrx::TempFolder(); }
};

std::atomic<Env*> g_installed{nullptr};

}  // namespace

Env& Env::Default() {
  // Built in static storage and never destroyed, so it serves up to the process's
  // end without being a heap block that outlives the module when it is unloaded.
  alignas(ModuleEnv) static unsigned char storage[sizeof(ModuleEnv)];
  static ModuleEnv* env = new (storage) ModuleEnv;
  return *env;
}

Env& CurrentEnv() {
  Env* env = g_installed.load(std::memory_order_acquire);
  return env ? *env : Env::Default();
}

ScopedEnv::ScopedEnv(Env& env) : previous_(g_installed.exchange(&env)) {}
ScopedEnv::~ScopedEnv() { g_installed.store(previous_); }

ComPtr<IDBConnection> BusinessDatabase(Env& env) {
  ComPtr<IDBConnection> db = env.Database();
  if (!db) throw std::runtime_error("业务数据库未连接。");
  return db;
}

std::tm LocalTime(Env::Clock::time_point now) {
  std::time_t t = Env::Clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace ktrx
