/*
 * Turns a failed frame's text into a log line of the chosen form, then into the stored error,
 * which is set even when no line is wanted.
 */
#include "frame/method_frame.h"

namespace ktrx::frame_detail {

void LogAndStore(const FrameSpec& spec, const std::string& text) {
  std::string method(spec.method);
  switch (spec.log) {
    case FrameLog::kNameFirst:
      LogError("[" + method + "]" + text);
      break;
    case FrameLog::kTextFirst:
      LogError(text + "[" + method + "]");
      break;
    case FrameLog::kNone:
      break;
  }
  if (spec.store) spec.store->SetError(-1, method + text);
}

}  // namespace ktrx::frame_detail
