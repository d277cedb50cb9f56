// The exported functions of the host's module library, over the agency root.
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "host/host.h"
#include "host/subapp/sub_app_functions.h"
#include "ktrx/host/log_helper.h"
#include "ktrx/host/module_lib.h"
#include "util/encoding.h"

namespace ktrx::host {
namespace {

// mu guards the map alone; handlers run after it is released.
struct Functions {
  std::mutex mu;
  std::map<std::string, FunctionHandler> byCode;  // "<app>-<func>"
};

// Built on first use, so a registration made during static initialization finds the map ready.
Functions& GetFunctions() {
  static Functions f;
  return f;
}

// False, with info untouched, when no root is open or the code is unknown. A null info just asks
// whether the sub-application exists. Name and ProductCode fall back to the code itself.
bool FillSubAppInfo(const std::string& code, SubAppInfo* info) {
  if (!HostEnv::IsOpen()) return false;
  HostEnv& env = HostEnv::Get();
  std::string path = env.SubAppPath(code);
  if (path.empty()) return false;
  if (info) {
    info->code = code;
    info->name = env.Setting("SubApp." + code, "Name", code);
    info->path = path;
    info->productCode = env.Setting("SubApp." + code, "ProductCode", code);
  }
  return true;
}

struct ProgramParams {
  std::mutex mu;
  std::vector<std::string> values;
};

ProgramParams& GetProgramParamStore() {
  static ProgramParams p;
  return p;
}

}  // namespace

// Replaces the whole list; copies handed out by GetProgramParams earlier do not change.
void SetProgramParams(std::vector<std::string> params) {
  ProgramParams& p = GetProgramParamStore();
  std::lock_guard lock(p.mu);
  p.values = std::move(params);
}

// Registering the same pair of codes again replaces the earlier handler.
void RegisterFunction(const std::string& appCode, const std::string& funcCode, FunctionHandler handler) {
  Functions& f = GetFunctions();
  std::lock_guard lock(f.mu);
  f.byCode[appCode + "-" + funcCode] = std::move(handler);
}

// An unknown pair is ignored. A call that has already fetched the handler still runs its own copy.
void UnregisterFunction(const std::string& appCode, const std::string& funcCode) {
  Functions& f = GetFunctions();
  std::lock_guard lock(f.mu);
  f.byCode.erase(appCode + "-" + funcCode);
}

}  // namespace ktrx::host

using ktrx::host::HostEnv;

// HostEnv::Get throws when no root is open, so these functions check first and answer with an
// empty string.
std::string GetAppPath() { return HostEnv::IsOpen() ? HostEnv::Get().root() : std::string(); }

std::string GetSubAppPath(const std::string& appCode) {
  return HostEnv::IsOpen() ? HostEnv::Get().SubAppPath(appCode) : std::string();
}

std::string GetSubAppUserPath(const std::string& appCode) {
  return HostEnv::IsOpen() ? HostEnv::Get().SubAppUserPath(appCode) : std::string();
}

std::string GetSubAppUserConfigFile(const std::string& appCode) {
  return HostEnv::IsOpen() ? HostEnv::Get().SubAppUserConfigFile(appCode) : std::string();
}

bool GetpSubAppInfo(const std::string& appCode, ktrx::SubAppInfo* info) {
  return ktrx::host::FillSubAppInfo(appCode, info);
}

std::string GetCurSubAppCode() { return HostEnv::IsOpen() ? HostEnv::Get().CurrentSubApp() : std::string(); }

// Finds the first sub-application, in the order of the Codes setting, whose folder begins the
// path. Those known only by their own section are not searched.
bool GetSubAppMoudleByPath(const std::string& path, ktrx::SubAppInfo* info) {
  if (!HostEnv::IsOpen()) return false;
  // Makes a relative path absolute and folds "..", so that the text comparison below sees the real
  // folder names.
  std::string p = std::filesystem::absolute(path).lexically_normal().string();
  for (const std::string& code : HostEnv::Get().SubAppCodes()) {
    std::string folder = HostEnv::Get().SubAppPath(code);
    // The folder's closing slash matters: "/r/SubApps/10/" does not match "/r/SubApps/100/a.ini",
    // as it would without the slash.
    if (!folder.empty() && p.compare(0, folder.size(), folder) == 0) return ktrx::host::FillSubAppInfo(code, info);
  }
  return false;
}

// With a root open but nothing configured, the user code is "admin" and the user name falls back
// to the code.
std::string GetCurUserCode() { return HostEnv::IsOpen() ? HostEnv::Get().User() : std::string(); }
std::string GetCurUserName() { return HostEnv::IsOpen() ? HostEnv::Get().UserName() : std::string(); }

// text is cleared first, so a file that cannot be opened leaves it empty. An empty file gives true
// and an empty text.
bool ReadFileToStr(const std::string& fileName, std::string& text) {
  text.clear();
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

// params carries the input in and the result text out. A registered handler comes first, then the
// sub-application's function file. A reply of exactly kExecuteFuncBufferSize bytes is already
// shortened, since one byte belongs to the terminating zero.
int32_t ExecuteFuncEx(const std::string& appCode, const std::string& funcCode, std::string& params) {
  ktrx::host::FunctionHandler handler;
  {
    auto& f = ktrx::host::GetFunctions();
    std::lock_guard lock(f.mu);
    auto it = f.byCode.find(appCode + "-" + funcCode);
    // The handler is copied so the lock can go before it runs: a handler may then register,
    // unregister or execute functions without blocking on this mutex.
    if (it != f.byCode.end()) handler = it->second;
  }
  // Recorded before the handler can overwrite params, and for unknown functions too.
  ktrx::host::RecordFunctionRun(appCode, funcCode, params);
  if (!handler) {
    // A sub-application stand-in answers from its folder's function files.
    if (std::optional<int32_t> rc = ktrx::host::RunSubAppFunctionFile(appCode, funcCode, params)) {
      // The function file has already answered; this wrapper only passes on its code, so that the
      // logging and shortening below apply to it as well.
      handler = [rc](std::string&) { return *rc; };
    }
  }
  if (!handler) {
    // The message replaces the caller's input, so callers must not expect their parameters back
    // after -1.
    params = "ResultMsgStr=功能点[" + appCode + "-" + funcCode + "]不存在！";
    ktrx::host::WriteHostLogLine("INFO", "ExecuteFunc", "功能点[" + appCode + "-" + funcCode + "]：不存在");
    return -1;
  }
  int32_t rc;
  try {
    rc = handler(params);
  } catch (const std::exception& e) {
    // A std::exception becomes an ordinary failure: its text goes to the caller in params, with -1
    // as the code.
    params = std::string("ResultMsgStr=") + e.what();
    rc = -1;
  }
  // The code and result only: parameter texts may carry passwords.
  ktrx::host::WriteHostLogLine("INFO", "ExecuteFunc", "功能点[" + appCode + "-" + funcCode + "]：" + std::to_string(rc));
  // The parameters come back through a fixed buffer (with its terminating zero).
  // The cut keeps whole UTF-8 characters.
  if (params.size() >= kExecuteFuncBufferSize) params.resize(ktrx::Utf8PrefixLength(params, kExecuteFuncBufferSize - 1));
  return rc;
}

// For callers that need only the code: the result text is lost with the local copy.
int32_t ExecuteFunc(const std::string& appCode, const std::string& funcCode, const std::string& params) {
  std::string p = params;
  return ExecuteFuncEx(appCode, funcCode, p);
}

std::vector<std::string> GetProgramParams() {
  ktrx::host::ProgramParams& p = ktrx::host::GetProgramParamStore();
  std::lock_guard lock(p.mu);
  return p.values;
}

// Only the exact value "1" counts as yes; with no root open the answer is no.
bool ISRunAtQPT5() { return HostEnv::IsOpen() && HostEnv::Get().Setting("Host", "RunAtQPT5", "0") == "1"; }

namespace {
// Declared early because WriteLog and WriteDebugLog call it before its definition at the end. Both
// unnamed namespaces are the same one within a source file.
void HostLog(const char* level, const std::string& text);
}

void WriteLog(const std::string& text) { HostLog("INFO", text); }
void WriteDebugLog(const std::string& text) { HostLog("DEBUG", text); }

// Reads the current user's settings for the current sub-application, with "00" standing in when
// none is current. For user admin that is Users/admin/00/UserConfig.ini under the root. Without an
// open root the default is returned.
std::string GetUserConfigParam(const std::string& section, const std::string& key, const std::string& defaultValue) {
  if (!HostEnv::IsOpen()) return defaultValue;
  HostEnv& env = HostEnv::Get();
  return ktrx::ReadIniValue(env.SubAppUserConfigFile(env.CurrentSubApp().empty() ? "00" : env.CurrentSubApp()),
                            section, key, defaultValue);
}

// Null until PublishLogHelper has run, so a module must be ready to find no block.
void* LookupPublishedBlock(const char* className) { return ktrx::host::PublishedBlock(className); }

namespace {
// Does not look at the Debug setting, so WriteDebugLog lines appear whenever logging is on.
void HostLog(const char* level, const std::string& text) { ktrx::host::WriteHostLogLine(level, "Host", text); }
}  // namespace
