#include "datamgr/manager_context.h"

#include <stdexcept>

#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/host/module_lib.h"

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

ManagerContext Defaults() {
  ManagerContext c;
  c.database = []() -> ComPtr<IDBConnection> {
    ComPtr<IDBMechanism> m = ContextMechanism();
    if (!m) m = MainMechanism();
    return m ? m->GetConnection() : nullptr;
  };
  c.companies = [] { return std::vector<CompanyBrief>(); };
  c.appFolder = [] { return GetAppPath(); };
  c.configFolder = [] { return GetAppPath() + "Configs/"; };
  c.sysConfig = [](const std::string&, const std::string&, const std::string& def) { return def; };
  c.userConfig = [](const std::string&, const std::string& section, const std::string& key, const std::string& def) {
    return GetUserConfigParam(section, key, def);
  };
  c.regionCode = [] { return std::string(); };
  c.platCompanies = [](const std::string&, const std::string&, std::vector<std::string>&) { return false; };
  return c;
}

}  // namespace

ManagerContext& DataManagerContext() {
  static ManagerContext c(Defaults());
  return c;
}

void ResetDataManagerContext() { DataManagerContext() = Defaults(); }

ComPtr<IDBConnection> BusinessDatabase() {
  ComPtr<IDBConnection> db = DataManagerContext().database ? DataManagerContext().database() : nullptr;
  if (!db) throw std::runtime_error("业务数据库未连接。");
  return db;
}

}  // namespace ktrx
