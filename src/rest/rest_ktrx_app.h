// TRestKTRXApp "KTRXApp.svr": the start page's driver of the application manager
// (initialisation with progress shown in the page, the sub-application path,
// main-view reload, waiting for the workers at exit, finalisation).
#pragma once

#include "frame/restful_service.h"

namespace ktrx {

class TRestKTRXApp : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoNotify(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoDelete(IRestfulRequest* request, IRestfulResponse* response) override;
};

// The page of one initialisation request: the manager's progress handler shows
// "正在准备历史数据[current/total]..." through the request's "show" event, then
// runs the host's message pump ("ApplicationProcessMessages").
class TInitProgressPage {
 public:
  explicit TInitProgressPage(IRestfulRequest* request);
  void Show(int32_t current, int32_t total);

 private:
  ComPtr<IRestfulRequest> request_;
  ComPtr<IRestfulCallback> process_messages_;
};

}  // namespace ktrx
