// The host's log helper: the block it publishes for the modules of the process and
// the dated log files it writes under the agency root.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

#include "host/host.h"
#include "ktrx/host/log_helper.h"
#include "util/encoding.h"

namespace ktrx::host {
namespace {

constexpr size_t kKeptLines = 20000;

// The lines kept in memory. WriteHostLogLine holds mu through the file write too, so memory and
// file get the lines in the same order.
struct LogSink {
  std::mutex mu;
  std::deque<std::string> lines;
};

// Never deleted, so code that logs while the process is exiting still finds a live sink.
LogSink& Sink() {
  static LogSink* s = new LogSink;
  return *s;
}

// Formats the local time; localtime_r fills the caller's own tm, so threads do not share a buffer.
// The longest format used here gives 19 characters, well within buf.
std::string Now(const char* fmt) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

// Logging is on unless the open root's setting is exactly "0". With no root open it is on too, so
// early lines reach memory. The setting is asked for on each line, so a changed host.ini takes
// effect without a restart.
bool Enabled() {
  return !HostEnv::IsOpen() || HostEnv::Get().Setting("Log", "Enabled", "1") != "0";
}

// Off unless a root is open and the setting is exactly "1". It gates the ENTER and EXIT lines
// alone.
bool DebugEnabled() { return HostEnv::IsOpen() && HostEnv::Get().Setting("Log", "Debug", "0") == "1"; }

// Turns the interface's text calls into WriteHostLogLine calls, one level name per method, and
// ignores their integer argument. The Op methods accept the call and do nothing.
class THostLogHelper : public Implements<ComObject, ILogHelper> {
 public:
  void Op1() override {}
  void Op2() override {}
  bool IsEnabled() override { return Enabled(); }
  void Op4() override {}
  void Op5() override {}
  void Op6() override {}
  std::u16string GetDefaultSource() override { return u"KTRX"; }
  void Op8() override {}
  void Op9() override {}
  void Op10() override {}
  void Op11() override {}
  void Op12() override {}
  void Op13() override {}
  void Op14() override {}
  void Op15() override {}
  void Op16() override {}
  void Op17() override {}
  void Op18() override {}
  void Op19() override {}
  void Op20() override {}
  void Op21() override {}
  void Op22() override {}
  void Op23() override {}
  void PushMethodW(const char16_t*, int32_t) override {}
  void PopMethodW(const char16_t*, int32_t) override {}
  void Op26() override {}
  void Op27() override {}
  void Op28() override {}
  void EnterMethod(const char* name, const char* source) override {
    if (DebugEnabled()) WriteHostLogLine("ENTER", source, name);
  }
  void ExitMethod(const char* name, const char* source) override {
    if (DebugEnabled()) WriteHostLogLine("EXIT", source, name);
  }
  void Msg(const char* text, const char* source, int32_t) override { WriteHostLogLine("INFO", source, text); }
  void Op32() override {}
  void MsgW(const char16_t* text, const char16_t* source, int32_t) override {
    WriteHostLogLine("INFO", Utf16ToUtf8(source), Utf16ToUtf8(text));
  }
  // Does not ask DebugEnabled: these lines are written whenever logging is on.
  void DebugW(const char16_t* text, const char16_t* source, int32_t) override {
    WriteHostLogLine("DEBUG", Utf16ToUtf8(source), Utf16ToUtf8(text));
  }
  void Op35() override {}
  void Op36() override {}
  void Op37() override {}
  void Op38() override {}
  void Op39() override {}
  void Op40() override {}
  void Op41() override {}
  void Error(const char* text, const char* source, int32_t) override { WriteHostLogLine("ERROR", source, text); }
  void Op43() override {}
  void WarningW(const char16_t* text, const char16_t* source, int32_t) override {
    WriteHostLogLine("WARN", Utf16ToUtf8(source), Utf16ToUtf8(text));
  }
  void Op45() override {}
  void ErrorW(const char16_t* text, const char16_t* source, int32_t) override {
    WriteHostLogLine("ERROR", Utf16ToUtf8(source), Utf16ToUtf8(text));
  }
};

// Guards g_published and the creation of g_helper.
std::mutex g_block_mu;
bool g_published = false;
uint8_t g_disabled = 0;
ILogHelper* g_helper = nullptr;
// Holds the addresses of g_disabled and g_helper, not their values, so whoever has the block reads
// their current contents. g_helper stays null until the first PublishLogHelper.
PublishedLogBlock g_block{nullptr, &g_disabled, &g_helper, nullptr};

}  // namespace

// Keeps the line in memory, then appends it to the day's file if a root is open. It calls HostEnv
// while holding the sink's mutex, so HostEnv must not log while holding its own locks, or two
// threads could block each other.
void WriteHostLogLine(const std::string& level, const std::string& source, const std::string& text) {
  if (!Enabled()) return;
  std::string line = Now("%Y-%m-%d %H:%M:%S") + " [" + level + "] " + source + " " + text;
  LogSink& s = Sink();
  std::lock_guard lock(s.mu);
  s.lines.push_back(line);
  if (s.lines.size() > kKeptLines) s.lines.pop_front();
  if (!HostEnv::IsOpen()) return;
  std::string folder = HostEnv::Get().LogFolder();
  std::error_code ec;
  // With the error_code form a folder that cannot be made does not throw; fopen then fails and the
  // line stays in memory only.
  std::filesystem::create_directories(folder, ec);
  // Opening the file for each line lets the name follow the date, so a new file starts after
  // midnight.
  if (FILE* f = std::fopen((folder + Now("%Y%m%d") + ".log").c_str(), "a")) {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

// Gives null before publishing, after unpublishing, and for a null or different class name.
void* PublishedBlock(const char* className) {
  std::lock_guard lock(g_block_mu);
  if (!g_published || !className || std::string(className) != kLogHelperClassName) return nullptr;
  return &g_block;
}

// Publishing again reuses the same helper, so pointers taken earlier still lead to the live
// object.
void PublishLogHelper() {
  std::lock_guard lock(g_block_mu);
  if (!g_helper) g_helper = new THostLogHelper;  // one per process, never freed
  g_published = true;
}

// Stops new lookups only; a module that already has the block can go on logging.
void UnpublishLogHelper() {
  std::lock_guard lock(g_block_mu);
  g_published = false;
}

std::vector<std::string> LoggedLines() {
  LogSink& s = Sink();
  std::lock_guard lock(s.mu);
  return {s.lines.begin(), s.lines.end()};
}

// Empties the memory list; the files keep their lines.
void ClearLoggedLines() {
  LogSink& s = Sink();
  std::lock_guard lock(s.mu);
  s.lines.clear();
}

}  // namespace ktrx::host
