// The application manager's end of the inter-process channel.
#include "app/app_manager.h"
#include "app/main_view_after_show.h"
#include "frame/ipc_mgr.h"
#include "frame/log.h"
#include "ktrx/host/module_lib.h"

namespace ktrx {

void TKTRXAppManager::DoInitIPC() {
  Frame("DoInitIPC", [&] {
    // The sockets live in the agency's own folder, shared with the host's sender.
    std::string folder = GetAppPath() + "Ipc";
    if (TIPCMgr::Instance().InitIPC(folder, &TMainViewAfterShowMgr::IpcInvoke) != 0) LogError("进程通信启动失败。");
    return 0;
  });
}

void TKTRXAppManager::DoFinalIPC() {
  Frame("DoFinalIPC", [&] {
    TIPCMgr::Instance().StopIPC();
    return 0;
  });
}

}  // namespace ktrx
