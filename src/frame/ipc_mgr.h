// TIPCMgr: the module's end of the inter-process channel. It starts the library,
// registers the receiver "ktrx.sb" and answers its requests on the host's main
// loop through the handler it was given.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "frame/ipc_intf.h"

namespace ktrx {

inline constexpr const char* kIpcReceiverName = "ktrx.sb";

class TIPCMgr {
 public:
  // A request's JSON text in, the answer's JSON text out.
  using Handler = std::function<std::string(const std::string& request)>;

  static TIPCMgr& Instance();

  // Loads and starts the library over the socket folder and registers the
  // receiver; 0, or -1 with the reason logged.
  int32_t InitIPC(const std::string& folder, Handler handler);
  // Unregisters the receiver and stops the library; requests being answered end
  // first (the main loop keeps running meanwhile).
  void StopIPC();
  bool Running() const { return running_; }

  // The receiver's procedure: runs the handler on the main loop and answers
  // its text; while stopping, an error answer.
  std::string DoIpcReceiver(const std::string& request);

 private:
  TIpcIntf intf_;
  std::mutex mu_;
  Handler handler_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace ktrx
