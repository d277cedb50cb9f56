/*
 * Implements the platform manager's work on host messages, sub-systems, parameter texts, sibling
 * programs, registry settings and company data. Settings and sub-system paths come from the open
 * HostEnv; while none is open, the methods that read them answer with an empty value, false or -1.
 * A raised message passes through Dispatch, on the main loop's thread when that loop takes it.
 * Subscriptions, sub-system values, the running module and the connection handler share one mutex,
 * which is released before a message or connection handler is called, so such a handler may call
 * back in.
 */
#include "host/service_lib/platform_extras.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "util/param_text.h"
#include "host/host.h"
#include "host/service_lib/launcher.h"
#include "host/company/plat_company_manager.h"
#include "host/frame/main_frame.h"
#include "ktrx/host/main_loop.h"
#include "ktrx/host/module_lib.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

class TRunningModule : public Implements<ComObject, IRunningModule> {
 public:
  std::string GetName() override { return "velmora.ktrx"; }
  bool IsClosed() override { return closed_.load(); }
  void Close() override {
    // exchange answers the earlier value, so only the first Close writes the log line, even when
    // two threads close at once.
    if (!closed_.exchange(true)) WriteHostLogLine("INFO", "PlatformManager", "模块[velmora.ktrx]已关闭。");
  }

 private:
  std::atomic<bool> closed_{false};
};

// "\Software\Quillon\X\" and "Software\Quillon\X" name the same key.
std::string RegistryKey(std::string key) {
  while (!key.empty() && (key.front() == '\\' || key.front() == '/')) key.erase(0, 1);
  while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.pop_back();
  // Separators inside the key stay as they are; a key made only of separators comes out empty.
  return key;
}

}  // namespace

// A message name (case ignored) and an owner identify a subscription. Subscribing again swaps the
// handler in place, so its turn in the calling order stays and the count does not grow.
void PlatformManagerExtras::Subscribe(const std::string& message, intptr_t owner, PlatformMessageHandler handler) {
  std::lock_guard lock(mu_);
  for (Subscription& s : subscriptions_)
    if (s.owner == owner && EqualsIgnoreCase(s.message, message)) {
      s.handler = std::move(handler);
      return;
    }
  subscriptions_.push_back({message, owner, std::move(handler)});
}

void PlatformManagerExtras::Unsubscribe(const std::string& message, intptr_t owner) {
  std::lock_guard lock(mu_);
  std::erase_if(subscriptions_,
                [&](const Subscription& s) { return s.owner == owner && EqualsIgnoreCase(s.message, message); });
}

// Counts subscriptions with an empty handler too, which Dispatch passes over.
int32_t PlatformManagerExtras::SubscriptionCount(const std::string& message) {
  std::lock_guard lock(mu_);
  int32_t n = 0;
  for (const Subscription& s : subscriptions_) n += EqualsIgnoreCase(s.message, message) ? 1 : 0;
  return n;
}

int32_t PlatformManagerExtras::RaiseMessage(const std::string& message, const std::string& json) {
  // While the host's main loop runs, the handlers run on it (at once when this is
  // its thread); without a running loop, or when it stops before taking the
  // message, on the calling thread.
  if (MainLoopIsRunning() && !MainLoopIsLoopThread()) {
    // ran tells a message that was handled from one the loop did not take; a count of 0 could not,
    // since having no handlers is a valid result.
    bool ran = false;
    int32_t count = 0;
    MainLoopSend([&] {
      ran = true;
      count = Dispatch(message, json);
    });
    if (ran) return count;
  }
  return Dispatch(message, json);
}

// Handlers are copied under the lock and called without it, so a handler may subscribe,
// unsubscribe or raise another message without waiting on mu_. One that is removed after the copy
// is still called this time.
int32_t PlatformManagerExtras::Dispatch(const std::string& message, const std::string& json) {
  std::vector<PlatformMessageHandler> handlers;
  {
    std::lock_guard lock(mu_);
    for (const Subscription& s : subscriptions_)
      if (EqualsIgnoreCase(s.message, message) && s.handler) handlers.push_back(s.handler);
  }
  for (const PlatformMessageHandler& h : handlers) {
    try {
      h(json);
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "PlatformManager", "消息[" + message + "]处理失败：" + e.what());
    }
  }
  // Handlers that threw are counted as well: with three handlers and one exception the answer is
  // 3.
  return static_cast<int32_t>(handlers.size());
}

int32_t PlatformManagerExtras::ExecuteFunction(const std::string& appCode, const std::string& funcCode,
                                               std::string& params) {
  return ExecuteFuncEx(appCode, funcCode, params);
}

std::string PlatformManagerExtras::GetRegionCode() {
  return HostEnv::IsOpen() ? HostEnv::Get().Setting("Host", "RegionCode", "330100") : std::string();
}

std::vector<std::string> PlatformManagerExtras::GetSubAppCodes() {
  return HostEnv::IsOpen() ? HostEnv::Get().SubAppCodes() : std::vector<std::string>();
}

// An unknown code gives an empty name, while a known one without a Name setting falls back to the
// code itself.
std::string PlatformManagerExtras::GetSubAppName(const std::string& appCode) {
  if (!HostEnv::IsOpen() || HostEnv::Get().SubAppPath(appCode).empty()) return {};
  return HostEnv::Get().Setting("SubApp." + appCode, "Name", appCode);
}

std::string PlatformManagerExtras::GetSubAppPath(const std::string& appCode) {
  return HostEnv::IsOpen() ? HostEnv::Get().SubAppPath(appCode) : std::string();
}

std::string PlatformManagerExtras::GetSubAppUserPath(const std::string& appCode) {
  return HostEnv::IsOpen() ? HostEnv::Get().SubAppUserPath(appCode) : std::string();
}

std::string PlatformManagerExtras::GetParam(const std::string& params, const std::string& name) {
  return ReadParamText(params, name);
}

void PlatformManagerExtras::SetParam(std::string& params, const std::string& name, const std::string& value) {
  WriteParamText(params, name, value);
}

// One module object serves as long as the root stays the same, so after Close callers keep getting
// the closed one; a changed root brings a new, open one.
ComPtr<IRunningModule> PlatformManagerExtras::GetRunningModule() {
  std::string root = HostEnv::IsOpen() ? HostEnv::Get().root() : std::string();
  std::lock_guard lock(mu_);
  if (!running_ || running_root_ != root) {
    running_ = MakeComAs<IRunningModule, TRunningModule>();
    running_root_ = root;
  }
  return running_;
}

void PlatformManagerExtras::SetConnectionRequestHandler(IDBConnectionRequestHandler* handler) {
  std::lock_guard lock(mu_);
  connection_handler_ = handler;
}

bool PlatformManagerExtras::RequestConnection(const std::string& owner, const std::string& dbName,
                                              ComPtr<IDBConnection>& connection) {
  connection = nullptr;
  // This reference keeps the handler alive while it runs, even if SetConnectionRequestHandler
  // replaces it meanwhile.
  ComPtr<IDBConnectionRequestHandler> handler;
  {
    std::lock_guard lock(mu_);
    handler = connection_handler_;
  }
  bool handled = false;
  if (handler) handler->RequestConnection(owner, dbName, connection, handled);
  // Both are needed: a handler that claims the request but supplies no connection counts as a
  // failure.
  return handled && connection;
}

// Answers 0 when the program was started, 1 when none is configured under the name and -1 when
// starting it failed.
int32_t PlatformManagerExtras::StartProgram(const std::string& name, const std::vector<std::string>& args,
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

// The result says whether the key's section exists, not whether name is in it; value is empty
// whenever the answer is false.
bool PlatformManagerExtras::ReadRegistryValue(const std::string& key, const std::string& name, std::string& value) {
  value.clear();
  if (!HostEnv::IsOpen()) return false;
  IniFile settings = HostEnv::Get().Settings();
  std::string section = "Registry:" + RegistryKey(key);
  if (!settings.HasSection(section)) return false;
  value = settings.Read(section, name);
  return true;
}

int32_t PlatformManagerExtras::SendData(const std::string& json, const std::string& params, const std::string& appCode,
                                        const std::string& qyid) {
  if (!HostEnv::IsOpen()) return -1;
  namespace fs = std::filesystem;
  fs::path file = fs::path(HostEnv::Get().root()) / kSentDataFile;
  std::error_code ec;
  // An error here is not reported by itself: if the folder is still missing, opening the file
  // below fails and the answer is -1.
  fs::create_directories(file.parent_path(), ec);
  nlohmann::ordered_json line = {{"time", std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count()},
                                 {"appCode", appCode},
                                 {"qyid", qyid},
                                 {"params", params},
                                 {"data", json}};
  std::string text;
  try {
    // Line breaks inside the strings are escaped, so each record takes one line. dump throws on
    // text that is not UTF-8, and that happens before the file is opened.
    text = line.dump();
  } catch (const nlohmann::json::exception& e) {
    WriteHostLogLine("ERROR", "PlatformManager", std::string("发送数据不是UTF-8文本，未发送：") + e.what());
    return -1;
  }
  std::lock_guard lock(mu_);
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << text << "\n";
  return out ? 0 : -1;
}

void PlatformManagerExtras::SetSubAppValue(const std::string& appCode, const std::string& name,
                                           const std::string& value) {
  std::lock_guard lock(mu_);
  sub_app_values_[appCode][name] = value;
}

std::string PlatformManagerExtras::GetSubAppValue(const std::string& appCode, const std::string& name) {
  std::lock_guard lock(mu_);
  // find rather than operator[], so that reading an unknown sub-system adds no entry.
  auto app = sub_app_values_.find(appCode);
  if (app == sub_app_values_.end()) return {};
  auto it = app->second.find(name);
  return it == app->second.end() ? std::string() : it->second;
}

}  // namespace ktrx::host

namespace ktrx::host {

std::string PlatformManagerExtras::GetCurrentCompanyTaxNo() { return HostCompanyManager()->GetCurrentCompany(); }

// The host's views follow the current company: its value object is filled anew.
void PlatformManagerExtras::RefreshCompany(const std::string&) {
  std::string nsrsbh = GetCurrentCompanyTaxNo();
  // A load that throws is logged here and does not reach the caller.
  try {
    LoadCompanyInfoVO(nsrsbh);
  } catch (const std::exception& e) {
    WriteHostLogLine("ERROR", "PlatformManager", e.what());
  }
  WriteHostLogLine("INFO", "PlatformManager", "刷新当前企业[" + nsrsbh + "]");
}

// The record is the host's own, so the options (read the stored record only) make
// no difference here; the tax number alone names the company.
int32_t PlatformManagerExtras::QueryCompanyServiceRecord(const std::string&, const std::string& nsrsbh,
                                                         const std::string&, std::string& params) {
  if (!HostEnv::IsOpen() || nsrsbh.empty()) return -1;
  IniFile settings = HostEnv::Get().Settings();
  std::string section = "ServiceRecord:" + nsrsbh;
  if (!settings.HasSection(section)) return -1;
  // Built apart and assigned at the end, so params is untouched whenever the answer is -1.
  std::string record;
  for (const std::string& key : settings.Keys(section)) WriteParamText(record, key, settings.Read(section, key));
  params = record;
  return 0;
}

// A code with an empty text and a missing code look alike: both answer false with value empty.
bool PlatformManagerExtras::GetCodeValue(const std::string& key, const std::string& code, std::string& value) {
  value = HostEnv::IsOpen() && !code.empty() ? HostEnv::Get().Setting("CodeValue." + key, code) : std::string();
  return !value.empty();
}

}  // namespace ktrx::host
