// TRestMainViewAfterShow "mainViewAfterShow.svr": what the main page runs once the
// main view shows ("aftershow") and the database maintenance page's actions
// ("dataclean.GetList", "dataclean.CleanDB", "dbcheck.GetList", "dbcheck.Repair").
#pragma once

#include <functional>

#include "app/view_models.h"
#include "frame/restful_service.h"

namespace ktrx {

class TRestMainViewAfterShow : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
};

// The after-show action of the main view: true on success, else false with the
// error record filled. Until one is installed it is the single sign-on start of
// TMainViewAfterShowMgr::AfterShow.
using MainViewAfterShowAction = std::function<bool(TViewErrorInfo& error)>;
void SetMainViewAfterShowAction(MainViewAfterShowAction action);

}  // namespace ktrx
