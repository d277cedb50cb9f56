// TRestKTRXApp "KTRXApp.svr": the start page's driver of the application manager
// (initialisation with progress shown in the page, the sub-application path,
// main-view reload, waiting for the workers at exit, finalisation).
#pragma once

#include <mutex>

#include "frame/restful_service.h"

namespace ktrx {

class TRestKTRXApp : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
  ~TRestKTRXApp() override;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoNotify(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoDelete(IRestfulRequest* request, IRestfulResponse* response) override;

  // The manager's progress handler: "正在准备历史数据[current/total]..." to the
  // stored page through its "show" event, then the host's message pump.
  void ShowProgress(int32_t current, int32_t total);

 private:
  // Keeps the request (and its "ApplicationProcessMessages" callback) while an
  // initialisation runs; cleared when the verb ends, so no page is reached after.
  void Store(IRestfulRequest* request);
  void Forget();

  std::mutex mu_;
  ComPtr<IRestfulRequest> request_;
  ComPtr<IRestfulCallback> process_messages_;
};

}  // namespace ktrx
