/*
 * Carries requests from the messaging library to a handler on the main loop. InitIPC stores the
 * handler before the library starts, Receive passes each request to DoIpcReceiver, and StopIPC
 * raises stopping_ before it unregisters, so later requests get the error answer. InitIPC and
 * StopIPC exclude each other through mu_; DoIpcReceiver does not take it, because StopIPC holds it
 * while requests may still be ending.
 */
#include "frame/ipc_mgr.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include "frame/log.h"
#include "ktrx/host/main_loop.h"

namespace ktrx {
namespace {

// The library gets the answer as a malloc'd, zero-terminated copy that is not freed here, or null
// when memory runs out; a null request is handled as empty text.
char* Receive(void* context, const char*, const char* request) {
  std::string answer = static_cast<TIPCMgr*>(context)->DoIpcReceiver(request ? request : "");
  char* out = static_cast<char*>(std::malloc(answer.size() + 1));
  if (out) std::memcpy(out, answer.c_str(), answer.size() + 1);
  return out;
}

}  // namespace

TIPCMgr& TIPCMgr::Instance() {
  static TIPCMgr mgr;
  return mgr;
}

int32_t TIPCMgr::InitIPC(const std::string& folder, Handler handler) {
  MethodTrace trace("TIPCMgr.InitIPC");
  std::lock_guard lock(mu_);
  if (running_) return 0;
  std::string error;
  if (!intf_.Load(error)) {
    LogError(error);
    return -1;
  }
  handler_ = std::move(handler);
  stopping_ = false;
  if (intf_.IpcInitialze(folder.c_str()) != 0) {
    LogErrorFmt("进程通信目录[%s]不可用。", folder);
    return -1;
  }
  if (intf_.IpcRegisterReceiver(kIpcReceiverName, &Receive, this) != 0 || intf_.IpcStart() != 0) {
    LogErrorFmt("注册进程通信接收者[%s]失败。", kIpcReceiverName);
    intf_.IpcUnRegisterReceiver(kIpcReceiverName);
    intf_.IpcFinallize();
    return -1;
  }
  running_ = true;
  return 0;
}

void TIPCMgr::StopIPC() {
  MethodTrace trace("TIPCMgr.StopIPC");
  std::lock_guard lock(mu_);
  if (!running_) return;
  stopping_ = true;
  auto stop = [this] {
    intf_.IpcUnRegisterReceiver(kIpcReceiverName);
    intf_.IpcStop();
    intf_.IpcFinallize();
  };
  if (MainLoopIsLoopThread()) {
    // A request may be waiting for the main loop: keep it running until the
    // library has let go.
    std::atomic<bool> done{false};
    std::thread t([&] {
      stop();
      done = true;
    });
    while (!done) MainLoopRunUntil([&] { return done.load(); }, 100);
    // done turns true shortly before the thread ends; only after the join may done and stop,
    // captured by reference, leave scope.
    t.join();
  } else {
    stop();
  }
  handler_ = nullptr;
  running_ = false;
}

std::string TIPCMgr::DoIpcReceiver(const std::string& request) {
  std::string answer;
  if (stopping_ || !handler_) return R"({"response":{"result":"-1","errcode":"-1","errmsg":"系统正在退出。"}})";
  std::string error;
  Handler h = handler_;
  if (!MainLoopSend([&] { answer = h(request); }, &error)) {
    LogError("[TIPCMgr.DoIpcReceiver]" + error);
    return R"({"response":{"result":"-1","errcode":"-1","errmsg":"系统正在退出。"}})";
  }
  return answer;
}

}  // namespace ktrx
