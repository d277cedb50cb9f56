// The host's platform manager: the files of a sub-system below the agency root.
#include "ktrx/host/platform_manager.h"

#include "host/host.h"
#include "host/platform_extras.h"

namespace ktrx::host {
namespace {

class TPlatformManager : public Implements<ComObject, PlatformManagerExtras> {
 public:
  std::string GetSysConfigFile(const std::string& appCode) override {
    if (appCode.empty() || !HostEnv::IsOpen()) return {};
    HostEnv& env = HostEnv::Get();
    std::string folder = env.SubAppPath(appCode);
    // The product's own code ("B1") has no sub-system folder: its settings sit
    // with the module's configuration.
    if (folder.empty()) return env.root() + "Configs/SysConfig.ini";
    return folder + "Configs/SysConfig.ini";
  }

  std::string GetUserConfigFile(const std::string& appCode) override {
    if (appCode.empty() || !HostEnv::IsOpen()) return {};
    return HostEnv::Get().SubAppUserConfigFile(appCode);
  }

  bool GetDBConfigFile(const std::string& appCode, std::string& file, std::string& folder) override {
    file.clear();
    folder.clear();
    if (appCode.empty() || !HostEnv::IsOpen()) return false;
    HostEnv& env = HostEnv::Get();
    std::string subAppFolder = env.SubAppPath(appCode);
    if (subAppFolder.empty()) return false;
    file = env.SubAppUserPath(appCode) + "DBConfig.xml";
    folder = subAppFolder;
    return true;
  }
};

// One platform manager per process: later operations (subscriptions) keep state.
ComPtr<IInterface> Instance() {
  static ComPtr<IPlatformManager>* instance = new ComPtr<IPlatformManager>(MakeComAs<IPlatformManager, TPlatformManager>());
  return ComPtr<IInterface>(*instance);
}

struct Registration {
  Registration() {
    RegisterHostService("PlatformManager.svr", [](const std::string&) { return Instance(); });
  }
} g_registration;

}  // namespace
}  // namespace ktrx::host
