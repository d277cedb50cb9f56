#include "datamgr/manager_context.h"

#include <stdexcept>

#include "frame/services.h"
#include "ktrx/host/module_lib.h"

namespace ktrx {
namespace {

ManagerContext Defaults() {
  ManagerContext c;
  // The main connection "KTRXMainCon" of the host's mechanism registry: the one the
  // application manager hands the application context at start-up.
  c.database = []() -> ComPtr<IDBConnection> {
    ComPtr<IInterface> p = LookupService(HostServiceUrl("DBService.svr"), IDBService::kIID);
    auto svc = ComPtr<IDBService>::Adopt(static_cast<IDBService*>(p.Detach()));
    if (!svc) return nullptr;
    ComPtr<IDBMechanism> m = svc->GetMechanisms()->Find("KTRXMainCon");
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
  static ManagerContext* c = new ManagerContext(Defaults());
  return *c;
}

void ResetDataManagerContext() { DataManagerContext() = Defaults(); }

ComPtr<IDBConnection> BusinessDatabase() {
  ComPtr<IDBConnection> db = DataManagerContext().database ? DataManagerContext().database() : nullptr;
  if (!db) throw std::runtime_error("业务数据库未连接。");
  return db;
}

}  // namespace ktrx
