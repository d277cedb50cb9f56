/*
 * Opens the messaging library and binds its entry points by name, storing the handle only once
 * every symbol was found, so a failed Load can be repeated and a Load after a success returns at
 * once.
 */
#include "frame/ipc_intf.h"

#include <dlfcn.h>

#include "frame/log.h"
#include "frame/paths.h"

namespace ktrx {

std::string TIpcIntf::LibraryPath() { return ModuleFolder() + kIpcLibraryName; }

bool TIpcIntf::Load(std::string& error) {
  if (handle_) return true;
  std::string path = LibraryPath();
  // The library stays loaded for the process: its threads may still be ending.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!h) {
    const char* why = dlerror();
    error = "进程通信库[" + path + "]加载失败：" + (why ? why : "");
    return false;
  }
  auto bind = [&](const char* name, auto& fn) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
    if (!fn && error.empty()) error = std::string("进程通信库中没有函数[") + name + "]";
  };
  // Emptied first, since bind records only the first missing name and a non-empty text afterwards
  // means failure.
  error.clear();
  bind("IpcInitialze", IpcInitialze);
  bind("IpcStart", IpcStart);
  bind("IpcStop", IpcStop);
  bind("IpcFinallize", IpcFinallize);
  bind("IpcSendProgressMessage", IpcSendProgressMessage);
  bind("IpcRegisterReceiver", IpcRegisterReceiver);
  bind("IpcUnRegisterReceiver", IpcUnRegisterReceiver);
  if (!error.empty()) {
    dlclose(h);
    return false;
  }
  handle_ = h;
  return true;
}

}  // namespace ktrx
