// The host's side of the application manager's life: what ktrx-host serve does
// after loading the module (sub-application libraries, create the manager, Init,
// InitBusinessSystem) and before unloading it (WaitForThreadOver, Final).
#pragma once

#include <string>

#include "ktrx/app_manager.h"

namespace ktrx::host {

class AppSession {
 public:
  AppSession() = default;
  ~AppSession() { Stop(); }
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  // 0 when both start-up calls succeeded; otherwise -1 with the manager's message.
  int Start(std::string& error);
  // Stops the workers, removes the subscriptions and finalises; once.
  void Stop();
  IKTRXAppManager* manager() const { return manager_.get(); }

 private:
  ComPtr<IKTRXAppManager> manager_;
  bool libraries_ = false;
};

}  // namespace ktrx::host
