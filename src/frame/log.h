// The module's logging and error-information helpers. Logging forwards to the log
// helper the host publishes; without one, only errors and warnings are written, to
// the native trace file. Texts are UTF-8; an empty source means the default source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ktrx/com.h"
#include "ktrx/error_info.h"
#include "ktrx/format.h"

namespace ktrx {

// A new error information object (the published factory's when there is one).
ComPtr<IErrorInfo> CreateErrorInfo();

void LogMsg(std::string_view text, std::string_view source = {}, int32_t level = 0);
void LogEnter(std::string_view method, std::string_view source = {});
void LogExit(std::string_view method, std::string_view source = {});
void LogError(std::string_view text, std::string_view source = {}, int32_t level = 0);
void LogWarning(std::string_view text, std::string_view source = {}, int32_t level = 0);

template <class... Args>
void LogMsgFmt(std::string_view fmt, const Args&... args) { LogMsg(Format(fmt, args...)); }
template <class... Args>
void LogErrorFmt(std::string_view fmt, const Args&... args) { LogError(Format(fmt, args...)); }
template <class... Args>
void LogWarningFmt(std::string_view fmt, const Args&... args) { LogWarning(Format(fmt, args...)); }

// A debug line (the helper's wide debug operation).
void LogDebug(std::string_view text);
template <class... Args>
void LogDebugFmt(std::string_view fmt, const Args&... args) { LogDebug(Format(fmt, args...)); }
// One line to the host's log (ModuleLib WriteLog).
void WriteLogText(std::string_view text);

// Appends "【yyyy-mm-dd hh:nn:ss】text" as one line to "<executable without
// extension><suffix>YYYYMM.log" beside the executable, under a lock; false when the
// file cannot be written.
bool AppendExecutableLog(std::string_view suffix, std::string_view text);
// That file for this month; empty when the executable's path is unknown.
std::string ExecutableLogFile(std::string_view suffix);
// "[" + errno + "]" + its system message.
std::string LastErrorText();

// Frames a public method: logs entry now and exit when the scope ends.
class MethodTrace {
 public:
  explicit MethodTrace(std::string method) : method_(std::move(method)) { LogEnter(method_); }
  ~MethodTrace() { LogExit(method_); }
  MethodTrace(const MethodTrace&) = delete;
  MethodTrace& operator=(const MethodTrace&) = delete;

 private:
  std::string method_;
};

// Looks the published log helper up again (after the host published it late).
void ResetLogHelperLookup();

}  // namespace ktrx
