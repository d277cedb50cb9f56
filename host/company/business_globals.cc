// The host's business-global service over host.ini and the company store:
//   [Application] Code (default "B1"), Name, Version, ProductCode
//   [Portal] Online (default 1): 0 makes the portal's company list unavailable
#include "ktrx/host/business_globals.h"


#include <filesystem>
#include <mutex>

#include "host/company/company_store.h"
#include "host/host.h"
#include "util/ini_file.h"
#include "util/json_text.h"

namespace ktrx::host {
namespace {

class TBusinessGlobals : public Implements<ComObject, IBusinessGlobals> {
 public:
  bool GetAppInfo(HostAppInfo& info) override {
    HostEnv& env = HostEnv::Get();
    info.code = env.Setting("Application", "Code", "B1");
    info.name = env.Setting("Application", "Name", "代理申报");
    info.version = env.Setting("Application", "Version", "1.0.0.0");
    info.path = env.root();
    info.productCode = env.Setting("Application", "ProductCode", "KTRX");
    return true;
  }

  bool GetAgencyInfo(std::map<std::string, std::string>& fields, std::string& error) override {
    error.clear();
    try {
      fields = CompanyStore(CompanyStore::PathFor(HostEnv::Get().root())).Agency();
      return !fields.empty();
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "BusinessGlobals", e.what());
      error = e.what();
      return false;
    }
  }

  int32_t RegisterConnection(const BusinessConnection& c) override {
    if (c.appCode.empty() || c.name.empty()) return -1;
    std::lock_guard lock(mu_);
    for (BusinessConnection& have : connections_)
      if (have.Key() == c.Key()) {
        have = c;
        return 0;
      }
    connections_.push_back(c);
    return 0;
  }

  std::vector<BusinessConnection> GetConnections() override {
    std::lock_guard lock(mu_);
    return connections_;
  }

  void ClearConnections(const std::string& nsrsbh) override {
    std::lock_guard lock(mu_);
    std::erase_if(connections_, [&](const BusinessConnection& c) { return nsrsbh.empty() || c.nsrsbh == nsrsbh; });
  }

  int32_t UpgradeDefaultDatabase(const std::string& appCode, const std::string& version, std::string& error) override {
    std::string folder = HostEnv::Get().SubAppPath(appCode);
    if (folder.empty()) {
      error = "子系统[" + appCode + "]未安装！";
      return -1;
    }
    // The stand-in keeps the version the default database was brought to.
    bool ok = UpdateIniFile(folder + "DefaultDB.ini", [&](IniFile& ini) { ini.Write("Upgrade", "Version", version); });
    if (!ok) error = "升级默认库失败：" + folder + "DefaultDB.ini";
    return ok ? 0 : -1;
  }

  bool GetClientCompanyList(const std::string& params, std::string& json, std::string& error) override {
    (void)params;
    json.clear();
    HostEnv& env = HostEnv::Get();
    if (env.Setting("Portal", "Online", "1") != "1") {
      error = "门户服务不可用。";
      return false;
    }
    try {
      // Written as text: the list runs to a row per company.
      json = "[";
      for (const auto& [nsrsbh, qymc, qyid] : CompanyStore(CompanyStore::PathFor(env.root())).Briefs()) {
        json += json.size() > 1 ? ",{" : "{";
        bool first = true;
        AppendJsonMember(json, first, "nsrsbh", nsrsbh);
        AppendJsonMember(json, first, "qymc", qymc);
        AppendJsonMember(json, first, "qyid", qyid);
        json += '}';
      }
      json += ']';
      return true;
    } catch (const std::exception& e) {
      json.clear();
      error = e.what();
      return false;
    }
  }

 private:
  std::mutex mu_;
  std::vector<BusinessConnection> connections_;
};

std::mutex g_mu;
std::string g_root;
ComPtr<TBusinessGlobals> g_globals;

struct Registration {
  Registration() {
    RegisterHostService("BusinessGlobals.svr", [](const std::string&) -> ComPtr<IInterface> {
      std::string root = HostEnv::Get().root();
      std::lock_guard lock(g_mu);
      if (!g_globals || g_root != root) {
        g_globals = MakeCom<TBusinessGlobals>();
        g_root = root;
      }
      return ComPtr<IInterface>(static_cast<IBusinessGlobals*>(g_globals.get()));
    });
  }
} g_registration;

}  // namespace
}  // namespace ktrx::host
