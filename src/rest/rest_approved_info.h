// TRestApprovedInfo "approvedInfo.svr": the approved (assessed) tax items of the
// companies. GET lists the companies; NOTIFY keeps the page's
// "refreshApprovedInfo" handler and has the application manager call it whenever
// approved information was refreshed; POST downloads the approved information of
// one company (`nsrsbh`) for the current period from every sub-system that offers
// the download, answering 200 only when every one succeeded.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "frame/restful_service.h"
#include "ktrx/app_manager.h"

namespace ktrx {

class TRestApprovedInfo : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
  // Uninstalls the handler this object installed on the application manager.
  ~TRestApprovedInfo() override;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoNotify(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;

  // What the installed handler reaches: the page's handler while the object
  // lives (shared with the handler, so a late call finds it empty).
  struct PageHandler {
    std::mutex mu;
    ComPtr<IRestfulCallback> callback;
  };

 private:
  // A verb's frame: entry and exit logged, an exception logged, kept in the
  // error information and answered 500.
  void Guard(const char* verb, IRestfulResponse* response, const std::function<void()>& body);

  std::shared_ptr<PageHandler> page_ = std::make_shared<PageHandler>();
  // The manager the handler was installed on (nil until then).
  ComPtr<IKTRXAppManager> manager_;
};

}  // namespace ktrx
