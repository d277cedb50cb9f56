// The host's main window as the module reaches it in process: the window a module
// sends its copy-data messages to. ModuleLib's GetMainFrameHandle hands it out.
#pragma once

#include <cstdint>

#include "ktrx/com.h"

namespace ktrx {

struct IHostMainFrame : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{6B1E2F0A-93C4-4D7E-8A51-C2F40D9B3E67}");

  // A copy-data message: msgId names the request, data points to a buffer of
  // capacity bytes holding a zero-ended parameter text of size bytes (its zero
  // included). The host may write its reply text into the buffer, zero-ended.
  // Answers the host's result; -999 when the reply did not fit.
  virtual intptr_t SendCopyData(int32_t msgId, char* data, int32_t size, int32_t capacity) = 0;

 protected:
  ~IHostMainFrame() = default;
};

}  // namespace ktrx
