/*
 * Runs the application manager's life in a fixed order. Start registers the sub-application
 * libraries, finds or creates the manager and initialises it. Stop goes back the other way and
 * also fits a Start that failed half way, because it checks manager_ and libraries_; a second Stop
 * finds both cleared and does nothing.
 */
#include "host/program/app_session.h"

#include "host/host.h"
#include "host/subapp/sub_app_servers.h"
#include "ktrx/host/servicelib.h"
#include "util/encoding.h"

namespace ktrx::host {

int AppSession::Start(std::string& error) {
  RegisterSubAppLibraries();
  libraries_ = true;
  std::u16string url = u"svrlib://velmora.ktrx/KTRXAppManager.svr";
  if (SvrLibFindService(url.c_str(), &IKTRXAppManager::kIID, manager_.PutVoid()) != kS_OK || !manager_) {
    if (SvrLibCreateService(url.c_str(), &IKTRXAppManager::kIID, manager_.PutVoid()) != kS_OK || !manager_) {
      error = SvrLibLastError();
      return -1;
    }
    SvrLibAddService(url.c_str(), manager_.get());
  }
  // The business system is started only after Init has returned 0.
  if (manager_->Init() != 0 || manager_->InitBusinessSystem() != 0) {
    manager_->GetErrorInfo()->GetMessage(error);
    return -1;
  }
  return 0;
}

void AppSession::Stop() {
  if (manager_) {
    manager_->WaitForThreadOver();
    if (manager_->IsInited() || manager_->IsBusinessInited()) manager_->Final();
    manager_ = nullptr;
  }
  if (libraries_) UnregisterSubAppLibraries();
  libraries_ = false;
}

}  // namespace ktrx::host
