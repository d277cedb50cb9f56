// The one frame of a public method, an application-manager step or a REST verb.
// In its order:
//   1. trace in: "Class.Method" (plus an optional suffix, such as the request text),
//   2. the work,
//   3. when the work throws: the log line, then the stored error ("Class.Method" +
//      text, code -1, in the given error information), then the failure result the
//      caller's fail(text) answers (a -1, a nil, a 500 answer),
//   4. trace out: "Class.Method".
// The work's own result is answered as it stands. An exception that is no
// std::exception ends the work as "unknown exception".
//
//   return RunFrame({.method = "TFoo.Bar", .store = error_info_.get()}, [&] { return DoBar(); },
//                   [](const std::string&) { return -1; });
//   RunFrame({.method = "TFoo.OnMessage"}, [&] { Handle(json); });  // nothing to answer
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "frame/log.h"
#include "ktrx/error_info.h"

namespace ktrx {

// How the log line names the method.
enum class FrameLog {
  kNameFirst,  // "[Class.Method]" + text
  kTextFirst,  // text + "[Class.Method]"
  kNone,       // no line: the caller's fail logs what it needs
};

struct FrameSpec {
  std::string_view method;
  std::string_view traceSuffix = {};  // written after the method on the way in only
  bool trace = true;
  FrameLog log = FrameLog::kNameFirst;
  IErrorInfo* store = nullptr;  // nil: nothing stored
  bool clearFirst = false;      // clear store before the work (errors are per call)
};

namespace frame_detail {

// Steps 1 and 4: trace in now, out when the scope ends.
class FrameTrace {
 public:
  explicit FrameTrace(const FrameSpec& spec) : spec_(spec) {
    if (!spec_.trace) return;
    if (spec_.traceSuffix.empty()) {
      LogEnter(spec_.method);
    } else {
      LogEnter(std::string(spec_.method) + std::string(spec_.traceSuffix));
    }
  }
  ~FrameTrace() {
    if (spec_.trace) LogExit(spec_.method);
  }
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

 private:
  const FrameSpec& spec_;
};

// Step 3's log line and stored error.
void LogAndStore(const FrameSpec& spec, const std::string& text);

}  // namespace frame_detail

template <class Work, class Fail>
auto RunFrame(const FrameSpec& spec, Work&& work, Fail&& fail) -> decltype(work()) {
  frame_detail::FrameTrace trace(spec);
  if (spec.clearFirst && spec.store) spec.store->Clear();
  std::string text;
  try {
    return work();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown exception";
  }
  frame_detail::LogAndStore(spec, text);
  return fail(text);
}

// A frame whose work answers nothing: a failure ends with the log line and the
// stored error.
template <class Work>
void RunFrame(const FrameSpec& spec, Work&& work) {
  RunFrame(spec, std::forward<Work>(work), [](const std::string&) {});
}

}  // namespace ktrx
