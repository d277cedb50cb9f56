// The host's platform manager: the files of a sub-system below the agency root.
#include "ktrx/host/platform_manager.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "host/host.h"
#include "host/service_lib/platform_extras.h"
#include "util/param_text.h"

namespace ktrx::host {
namespace {

using namespace std::chrono;

// A calendar date and time of day as a date-time value (days since 1899-12-30).
double DateTimeValue(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  constexpr sys_days kEpoch = sys_days(year{1899} / December / 30);
  sys_days day = sys_days(year{y} / month{mo} / std::chrono::day{d});
  return static_cast<double>((day - kEpoch).count()) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}

// "yyyy-mm-dd[ hh:nn[:ss]]"; false when the text is no such date.
bool ParseServerTime(const std::string& text, double& value) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s);
  if (n < 3 || n == 4 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return false;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || y < 1) return false;
  value = DateTimeValue(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), h, mi, s);
  return true;
}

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

  double GetServerDateTime() override {
    if (HostEnv::IsOpen()) {
      std::string fixed = HostEnv::Get().Setting("Host", "ServerTime");
      double value = 0;
      if (!fixed.empty() && ParseServerTime(fixed, value)) return value;
      if (!fixed.empty()) WriteHostLogLine("ERROR", "PlatformManager", "[Host] ServerTime不是有效的时间：" + fixed);
    }
    std::time_t t = system_clock::to_time_t(system_clock::now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return DateTimeValue(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
                         tm.tm_hour, tm.tm_min, tm.tm_sec);
  }

  std::string GetFuncParams(const std::string& funcCode) override {
    std::string params;
    if (!funcCode.empty()) WriteParamText(params, "FuncCode", funcCode);
    return params;
  }

  std::string GetHostText(const std::string& name) override {
    if (name.empty() || !HostEnv::IsOpen()) return {};
    return HostEnv::Get().Setting("Texts", name);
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
