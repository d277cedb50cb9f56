// The host's platform manager: the files of a sub-system below the agency root,
// host messages, function codes, parameter texts, sibling programs, registry
// settings and the collection channel.
#include "host/service_lib/platform_manager.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/company/plat_company_manager.h"
#include "host/frame/main_frame.h"
#include "host/host.h"
#include "host/service_lib/launcher.h"
#include "ktrx/host/main_loop.h"
#include "ktrx/host/module_lib.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

using namespace std::chrono;

// A calendar date and time of day as a date-time value (days since 1899-12-30).
double DateTimeValue(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  // Day zero is 1899-12-30, so 1900-01-01 06:00 gives 2 + 21600 / 86400 = 2.25. The date must be
  // valid already, as nothing is checked here.
  constexpr sys_days kEpoch = sys_days(year{1899} / December / 30);
  sys_days day = sys_days(year{y} / month{mo} / std::chrono::day{d});
  return static_cast<double>((day - kEpoch).count()) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
}

// "yyyy-mm-dd[ hh:nn[:ss]]"; false when the text is no such date.
bool ParseServerTime(const std::string& text, double& value) {
  // Fields that sscanf does not reach keep these zeros, so a date alone means midnight and hh:nn
  // means zero seconds.
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s);
  // n counts the converted fields: 3 is a date alone, 5 adds hours and minutes, 6 the seconds. 4
  // is an hour without minutes, as in "2024-05-01 10", and is refused.
  if (n < 3 || n == 4 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0) return false;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() refuses days the month lacks, such as 2023-02-29. value is written only after the checks
  // have passed, so a refused text leaves it alone.
  if (!ymd.ok() || y < 1) return false;
  value = DateTimeValue(y, static_cast<unsigned>(mo), static_cast<unsigned>(d), h, mi, s);
  return true;
}

class TRunningModule : public Implements<ComObject, IRunningModule> {
 public:
  std::string GetName() override { return "velmora.ktrx"; }
  bool IsClosed() override { return closed_.load(); }
  void Close() override {
    // Swapping the flag in one atomic step lets a second or simultaneous Close see true and skip
    // the log.
    if (!closed_.exchange(true)) WriteHostLogLine("INFO", "PlatformManager", "模块[velmora.ktrx]已关闭。");
  }

 private:
  std::atomic<bool> closed_{false};
};

// "\Software\Quillon\X\" and "Software\Quillon\X" name the same key.
std::string RegistryKey(std::string key) {
  while (!key.empty() && (key.front() == '\\' || key.front() == '/')) key.erase(0, 1);
  while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.pop_back();
  return key;
}

}  // namespace

// Paths are joined by plain appending, which relies on root() and SubAppPath() ending in a
// separator. Nothing here checks that the file exists.
std::string TPlatformManager::GetSysConfigFile(const std::string& appCode) {
  if (appCode.empty() || !HostEnv::IsOpen()) return {};
  HostEnv& env = HostEnv::Get();
  std::string folder = env.SubAppPath(appCode);
  // The product's own code ("B1") has no sub-system folder: its settings sit
  // with the module's configuration.
  if (folder.empty()) return env.root() + "Configs/SysConfig.ini";
  return folder + "Configs/SysConfig.ini";
}

std::string TPlatformManager::GetUserConfigFile(const std::string& appCode) {
  if (appCode.empty() || !HostEnv::IsOpen()) return {};
  return HostEnv::Get().SubAppUserConfigFile(appCode);
}

// The two results lie in different places: file is in the sub-system's user folder, while folder
// is the one SubAppPath answers. Both are cleared first, so they are empty when the answer is
// false.
bool TPlatformManager::GetDBConfigFile(const std::string& appCode, std::string& file, std::string& folder) {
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

// A valid [Host] ServerTime setting takes the place of the clock and does not advance between
// calls. An unusable one is logged on each call and the machine's local time is used instead; an
// empty one falls through silently.
double TPlatformManager::GetServerDateTime() {
  if (HostEnv::IsOpen()) {
    std::string fixed = HostEnv::Get().Setting("Host", "ServerTime");
    double value = 0;
    if (!fixed.empty() && ParseServerTime(fixed, value)) return value;
    if (!fixed.empty()) WriteHostLogLine("ERROR", "PlatformManager", "[Host] ServerTime不是有效的时间：" + fixed);
  }
  std::time_t t = system_clock::to_time_t(system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 is January 2024.
  return DateTimeValue(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday),
                       tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string TPlatformManager::GetFuncParams(const std::string& funcCode) {
  std::string params;
  // An empty code adds no FuncCode entry, so the result is then an empty text.
  if (!funcCode.empty()) WriteParamText(params, "FuncCode", funcCode);
  return params;
}

std::string TPlatformManager::GetHostText(const std::string& name) {
  if (name.empty() || !HostEnv::IsOpen()) return {};
  return HostEnv::Get().Setting("Texts", name);
}

// Entries are unique by owner and message name without regard to case, so one owner has at most
// one handler per message and a repeated call replaces it where it stands.
void TPlatformManager::Subscribe(const std::string& message, intptr_t owner, PlatformMessageHandler handler) {
  std::lock_guard lock(mu_);
  for (Subscription& s : subscriptions_)
    if (s.owner == owner && EqualsIgnoreCase(s.message, message)) {
      s.handler = std::move(handler);
      return;
    }
  subscriptions_.push_back({message, owner, std::move(handler)});
}

void TPlatformManager::Unsubscribe(const std::string& message, intptr_t owner) {
  std::lock_guard lock(mu_);
  std::erase_if(subscriptions_,
                [&](const Subscription& s) { return s.owner == owner && EqualsIgnoreCase(s.message, message); });
}

int32_t TPlatformManager::SubscriptionCount(const std::string& message) {
  std::lock_guard lock(mu_);
  int32_t n = 0;
  for (const Subscription& s : subscriptions_) n += EqualsIgnoreCase(s.message, message) ? 1 : 0;
  return n;
}

int32_t TPlatformManager::RaiseMessage(const std::string& message, const std::string& json) {
  // While the host's main loop runs, the handlers run on it (at once when this is
  // its thread); without a running loop, or when it stops before taking the
  // message, on the calling thread.
  if (MainLoopIsRunning() && !MainLoopIsLoopThread()) {
    bool ran = false;
    int32_t count = 0;
    // The lambda refers to locals of this call, so this relies on MainLoopSend being finished with
    // it on return; ran then shows whether the message was taken and keeps the handlers from
    // running twice.
    MainLoopSend([&] {
      ran = true;
      count = Dispatch(message, json);
    });
    if (ran) return count;
  }
  return Dispatch(message, json);
}

// Works in two steps: collect the matching handlers under mu_, then call them in subscription
// order with mu_ released. Under the lock, a handler that subscribes or raises a message would
// wait for a lock its own thread holds.
int32_t TPlatformManager::Dispatch(const std::string& message, const std::string& json) {
  std::vector<PlatformMessageHandler> handlers;
  {
    std::lock_guard lock(mu_);
    for (const Subscription& s : subscriptions_)
      if (EqualsIgnoreCase(s.message, message) && s.handler) handlers.push_back(s.handler);
  }
  for (const PlatformMessageHandler& h : handlers) {
    // Caught per handler, so one that throws a std::exception does not keep the later ones from
    // running.
    try {
      h(json);
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "PlatformManager", "消息[" + message + "]处理失败：" + e.what());
    }
  }
  return static_cast<int32_t>(handlers.size());
}

int32_t TPlatformManager::ExecuteFunction(const std::string& appCode, const std::string& funcCode,
                                          std::string& params) {
  return ExecuteFuncEx(appCode, funcCode, params);
}

std::string TPlatformManager::GetRegionCode() {
  return HostEnv::IsOpen() ? HostEnv::Get().Setting("Host", "RegionCode", "330100") : std::string();
}

std::vector<std::string> TPlatformManager::GetSubAppCodes() {
  return HostEnv::IsOpen() ? HostEnv::Get().SubAppCodes() : std::vector<std::string>();
}

// The path check comes first because Setting would otherwise answer an unknown code with the code
// itself as its name.
std::string TPlatformManager::GetSubAppName(const std::string& appCode) {
  if (!HostEnv::IsOpen() || HostEnv::Get().SubAppPath(appCode).empty()) return {};
  return HostEnv::Get().Setting("SubApp." + appCode, "Name", appCode);
}

std::string TPlatformManager::GetSubAppPath(const std::string& appCode) {
  return HostEnv::IsOpen() ? HostEnv::Get().SubAppPath(appCode) : std::string();
}

std::string TPlatformManager::GetSubAppUserPath(const std::string& appCode) {
  return HostEnv::IsOpen() ? HostEnv::Get().SubAppUserPath(appCode) : std::string();
}

std::string TPlatformManager::GetParam(const std::string& params, const std::string& name) {
  return ReadParamText(params, name);
}

void TPlatformManager::SetParam(std::string& params, const std::string& name, const std::string& value) {
  WriteParamText(params, name, value);
}

ComPtr<IRunningModule> TPlatformManager::GetRunningModule() {
  std::string root = HostEnv::IsOpen() ? HostEnv::Get().root() : std::string();
  std::lock_guard lock(mu_);
  // The module is bound to the root it was made for: when another environment has been opened
  // since, its closed state must not carry over.
  if (!running_ || running_root_ != root) {
    running_ = MakeComAs<IRunningModule, TRunningModule>();
    running_root_ = root;
  }
  return running_;
}

void TPlatformManager::SetConnectionRequestHandler(IDBConnectionRequestHandler* handler) {
  std::lock_guard lock(mu_);
  connection_handler_ = handler;
}

bool TPlatformManager::RequestConnection(const std::string& owner, const std::string& dbName,
                                         ComPtr<IDBConnection>& connection) {
  connection = nullptr;
  ComPtr<IDBConnectionRequestHandler> handler;
  {
    std::lock_guard lock(mu_);
    // mu_ is held just for this copy; the handler runs without it, and the copied reference keeps
    // it alive until the call ends.
    handler = connection_handler_;
  }
  bool handled = false;
  if (handler) handler->RequestConnection(owner, dbName, connection, handled);
  return handled && connection;
}

// Turns the launch result into the interface's numbers. Only a program that is not configured
// gives 1; one that is configured but cannot be started gives -1.
int32_t TPlatformManager::StartProgram(const std::string& name, const std::vector<std::string>& args,
                                       std::string& error) {
  switch (LaunchProgram(name, args, error)) {
    case LaunchResult::kStarted:
      return 0;
    case LaunchResult::kNotConfigured:
      return 1;
    default:
      return -1;
  }
}

bool TPlatformManager::ReadRegistryValue(const std::string& key, const std::string& name, std::string& value) {
  value.clear();
  if (!HostEnv::IsOpen()) return false;
  IniFile settings = HostEnv::Get().Settings();
  std::string section = "Registry:" + RegistryKey(key);
  if (!settings.HasSection(section)) return false;
  value = settings.Read(section, name);
  return true;
}

int32_t TPlatformManager::SendData(const std::string& json, const std::string& params, const std::string& appCode,
                                   const std::string& qyid) {
  if (!HostEnv::IsOpen()) return -1;
  namespace fs = std::filesystem;
  fs::path file = fs::path(HostEnv::Get().root()) / kSentDataFile;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // ordered_json keeps the fields in this order. data holds the caller's JSON as a quoted string
  // and is not parsed, so malformed JSON is stored all the same.
  nlohmann::ordered_json line = {{"time", std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count()},
                                 {"appCode", appCode},
                                 {"qyid", qyid},
                                 {"params", params},
                                 {"data", json}};
  std::string text;
  // Turned into text before the file is touched: dump throws on bytes that are not UTF-8, and then
  // no partial line is left.
  try {
    text = line.dump();
  } catch (const nlohmann::json::exception& e) {
    WriteHostLogLine("ERROR", "PlatformManager", std::string("发送数据不是UTF-8文本，未发送：") + e.what());
    return -1;
  }
  // Held over open and write so that threads appending through this manager do not mix their
  // lines.
  std::lock_guard lock(mu_);
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << text << "\n";
  return out ? 0 : -1;
}

void TPlatformManager::SetSubAppValue(const std::string& appCode, const std::string& name,
                                      const std::string& value) {
  std::lock_guard lock(mu_);
  sub_app_values_[appCode][name] = value;
}

std::string TPlatformManager::GetSubAppValue(const std::string& appCode, const std::string& name) {
  std::lock_guard lock(mu_);
  auto app = sub_app_values_.find(appCode);
  if (app == sub_app_values_.end()) return {};
  auto it = app->second.find(name);
  return it == app->second.end() ? std::string() : it->second;
}

std::string TPlatformManager::GetCurrentCompanyTaxNo() { return HostCompanyManager()->GetCurrentCompany(); }

// The host's views follow the current company: its value object is filled anew.
void TPlatformManager::RefreshCompany(const std::string&) {
  std::string nsrsbh = GetCurrentCompanyTaxNo();
  try {
    LoadCompanyInfoVO(nsrsbh);
  } catch (const std::exception& e) {
    WriteHostLogLine("ERROR", "PlatformManager", e.what());
  }
  WriteHostLogLine("INFO", "PlatformManager", "刷新当前企业[" + nsrsbh + "]");
}

// The record is the host's own, so the options (read the stored record only) make
// no difference here; the tax number alone names the company.
int32_t TPlatformManager::QueryCompanyServiceRecord(const std::string&, const std::string& nsrsbh,
                                                    const std::string&, std::string& params) {
  if (!HostEnv::IsOpen() || nsrsbh.empty()) return -1;
  IniFile settings = HostEnv::Get().Settings();
  std::string section = "ServiceRecord:" + nsrsbh;
  if (!settings.HasSection(section)) return -1;
  std::string record;
  for (const std::string& key : settings.Keys(section)) WriteParamText(record, key, settings.Read(section, key));
  params = record;
  return 0;
}

bool TPlatformManager::GetCodeValue(const std::string& key, const std::string& code, std::string& value) {
  // Each key has its own settings section: key K with code 01 reads the entry 01 of [CodeValue.K].
  value = HostEnv::IsOpen() && !code.empty() ? HostEnv::Get().Setting("CodeValue." + key, code) : std::string();
  return !value.empty();
}

namespace {

// One platform manager per process: later operations (subscriptions) keep state.
ComPtr<IInterface> Instance() {
  // Made on the first call, which the language guards against concurrent callers, and held through
  // a pointer that is never deleted, so the manager is not torn down with the static objects at
  // exit.
  static ComPtr<IPlatformManager>* instance = new ComPtr<IPlatformManager>(MakeComAs<IPlatformManager, TPlatformManager>());
  return ComPtr<IInterface>(*instance);
}

// The constructor runs during static initialization and only registers the name; the manager
// itself is made when the service is first asked for. The text argument is ignored, so each
// request gets the same object.
struct Registration {
  Registration() {
    RegisterHostService("PlatformManager.svr", [](const std::string&) { return Instance(); });
  }
} g_registration;

}  // namespace
}  // namespace ktrx::host
