/*
 * Sends log texts to the helper the host publishes; without one, errors and warnings go to a file
 * beside the executable. These calls go through Helper(), which takes the published block from
 * Block() and then tests the helper's switches, so turning logging on or off shows at the next
 * call. Block() keeps its lookup result in one mutex-guarded LogState, first filled as the module
 * loads. The executable's log file has a lock of its own.
 */
#include "frame/log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "frame/env.h"
#include "frame/error_info.h"
#include "frame/paths.h"
#include "ktrx/host/log_helper.h"
#include "ktrx/host/module_lib.h"
#include "util/encoding.h"

namespace ktrx {
namespace {

// The published block is looked up when the module loads and, if it was missing
// then, once more on first use; after that a missing helper stays missing.
enum class Lookup { kNotYet, kFound, kMissingAtLoad, kMissing };

struct LogState {
  std::mutex mu;
  Lookup lookup = Lookup::kNotYet;
  const PublishedLogBlock* block = nullptr;
};

// A function-local static, so it is ready when kLookedUpAtLoad's initializer calls Block() while
// the module loads.
LogState& State() {
  static LogState s;
  return s;
}

const PublishedLogBlock* TryLookup() {
  return static_cast<const PublishedLogBlock*>(LookupPublishedBlock(kLogHelperClassName));
}

const PublishedLogBlock* Block() {
  LogState& s = State();
  std::lock_guard lock(s.mu);
  switch (s.lookup) {
    case Lookup::kFound:
      return s.block;
    case Lookup::kMissing:
      return nullptr;
    case Lookup::kNotYet:
    case Lookup::kMissingAtLoad:
      s.block = TryLookup();
      // The first miss gives kMissingAtLoad, a second gives kMissing, and from then on calls
      // answer null without a lookup until ResetLogHelperLookup.
      s.lookup = s.block ? Lookup::kFound : (s.lookup == Lookup::kNotYet ? Lookup::kMissingAtLoad : Lookup::kMissing);
      return s.block;
  }
  return nullptr;
}

// Looks the helper up as the module loads.
[[maybe_unused]] const bool kLookedUpAtLoad = (Block(), true);

// The helper when one is published and logging is enabled.
ILogHelper* Helper() {
  const PublishedLogBlock* b = Block();
  // The block holds a pointer to the helper pointer, read anew on each call, so a helper set later
  // in a known block is used without another lookup.
  if (!b || !b->helper || !*b->helper) return nullptr;
  if (b->disabled && *b->disabled != 0) return nullptr;
  ILogHelper* h = *b->helper;
  return h->IsEnabled() ? h : nullptr;
}

// Source "TFoo" in libktrx.so becomes "TFoo[libktrx.so]"; an empty source is replaced by the
// helper's default one.
std::string FullSource(ILogHelper* h, std::string_view source) {
  std::string s = source.empty() ? Utf16ToUtf8(h->GetDefaultSource()) : std::string(source);
  return s + "[" + ModuleFileName() + "]";
}

std::u16string FullSourceW(ILogHelper* h, std::u16string_view source) {
  std::u16string s = source.empty() ? h->GetDefaultSource() : std::u16string(source);
  return s + u"[" + Utf8ToUtf16(ModuleFileName()) + u"]";
}

}  // namespace

ComPtr<IErrorInfo> CreateErrorInfo() {
  const PublishedLogBlock* b = Block();
  // The host's factory is used only while logging is enabled, and its object is adopted, so the
  // returned pointer takes over the reference it came with. A null from the factory falls through
  // to TErrorInfo.
  if (b && b->errorInfoFactory && Helper()) {
    if (IErrorInfo* e = b->errorInfoFactory()) return ComPtr<IErrorInfo>::Adopt(e);
  }
  return MakeComAs<IErrorInfo, TErrorInfo>();
}

void LogMsg(std::string_view text, std::string_view source, int32_t level) {
  if (ILogHelper* h = Helper()) h->Msg(std::string(text).c_str(), FullSource(h, source).c_str(), level);
}

void LogDebug(std::string_view text) {
  if (ILogHelper* h = Helper()) h->DebugW(Utf8ToUtf16(text).c_str(), FullSourceW(h, {}).c_str(), 0);
}

void LogEnter(std::string_view method, std::string_view source) {
  if (ILogHelper* h = Helper()) {
    std::string m(method);
    h->EnterMethod(m.c_str(), FullSource(h, source).c_str());
    h->PushMethodW(Utf8ToUtf16(m).c_str(), 0);
  }
}

void LogExit(std::string_view method, std::string_view source) {
  if (ILogHelper* h = Helper()) {
    std::string m(method);
    h->ExitMethod(m.c_str(), FullSource(h, source).c_str());
    h->PopMethodW(Utf8ToUtf16(m).c_str(), 0);
  }
}

namespace {
// Writes "【yyyy-mm-dd hh:nn:ss】text" to "<executable without extension>_YYYYMM.log"
// beside the executable (standard error when that folder is not writable).
void NativeTrace(std::string_view text) {
  if (AppendExecutableLog("_", text)) return;
  std::string line = std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}
}  // namespace

void LogError(std::string_view text, std::string_view source, int32_t level) {
  ILogHelper* h = Helper();
  if (!h) {
    NativeTrace(text);
    return;
  }
  // Text that opens with "[", such as the "[Class.Method]text" of FrameLog::kNameFirst, goes to
  // the wide ErrorW; other text, empty included, goes to Error.
  if (!text.empty() && text.front() == '[') {
    h->ErrorW(Utf8ToUtf16(text).c_str(), Utf8ToUtf16(FullSource(h, source)).c_str(), level);
  } else {
    h->Error(std::string(text).c_str(), FullSource(h, source).c_str(), level);
  }
}

void LogWarning(std::string_view text, std::string_view source, int32_t level) {
  ILogHelper* h = Helper();
  if (!h) {
    NativeTrace("[Warning]" + std::string(text));
    return;
  }
  h->WarningW(Utf8ToUtf16(text).c_str(), Utf8ToUtf16(FullSource(h, source)).c_str(), level);
}

void WriteLogText(std::string_view text) { ::WriteLog(std::string(text)); }

namespace {
std::string NowText(const char* format) {
  std::tm tm = LocalTime(CurrentEnv().Now());
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}
}  // namespace

std::string ExecutableLogFile(std::string_view suffix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // For /opt/app/host.bin and suffix "_" this gives "/opt/app/host_", the year and month, then
  // ".log"; stem() drops the last extension only.
  return (exe.parent_path() / (exe.stem().string() + std::string(suffix) + NowText("%Y%m") + ".log")).string();
}

bool AppendExecutableLog(std::string_view suffix, std::string_view text) {
  namespace fs = std::filesystem;
  static std::mutex mu;
  std::string line = "【" + NowText("%Y-%m-%d %H:%M:%S") + "】" + std::string(text) + "\n";
  std::string file = ExecutableLogFile(suffix);
  if (file.empty()) return false;
  std::lock_guard lock(mu);
  std::error_code ec;
  // The result is not looked at: if the folder is unusable, fopen fails and the caller gets false.
  fs::create_directories(fs::path(file).parent_path(), ec);
  FILE* f = std::fopen(file.c_str(), "a");
  if (!f) return false;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
  return true;
}

std::string LastErrorText() {
  // Read before other calls can change errno.
  int e = errno;
  char buf[256];
  // This is the GNU strerror_r, whose returned pointer need not be buf, so the text is taken from
  // msg.
  const char* msg = strerror_r(e, buf, sizeof buf);
  return "[" + std::to_string(e) + "]" + msg;
}

void ResetLogHelperLookup() {
  LogState& s = State();
  std::lock_guard lock(s.mu);
  // kMissingAtLoad rather than kNotYet allows one more try: if that misses too, the state becomes
  // kMissing.
  s.lookup = Lookup::kMissingAtLoad;
  s.block = nullptr;
}

}  // namespace ktrx
