// TIpcIntf: the inter-process messaging library beside the module, loaded by
// absolute path from the module's own folder (never from a search path) and
// bound entry by entry.
#pragma once

#include <string>

#include "ktrx/host/ipc_lib.h"

namespace ktrx {

class TIpcIntf {
 public:
  // Loads the library and binds its seven entries; false with the reason.
  bool Load(std::string& error);
  bool Loaded() const { return handle_ != nullptr; }
  static std::string LibraryPath();

  IpcInitialzeFn IpcInitialze = nullptr;
  IpcStartFn IpcStart = nullptr;
  IpcStopFn IpcStop = nullptr;
  IpcFinallizeFn IpcFinallize = nullptr;
  IpcSendProgressMessageFn IpcSendProgressMessage = nullptr;
  IpcRegisterReceiverFn IpcRegisterReceiver = nullptr;
  IpcUnRegisterReceiverFn IpcUnRegisterReceiver = nullptr;

 private:
  void* handle_ = nullptr;
};

}  // namespace ktrx
