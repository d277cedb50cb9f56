#include "rest/rest_subscribe.h"

#include <nlohmann/json.hpp>

#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"

namespace ktrx {

// Until the module has an HTTP client the remote service cannot be asked: every
// company is reported unsubscribed with the reason of a failed request.
void GetBatchList(std::string& reason, std::string& json) {
  MethodTrace trace("TRestSubscribe.GetBatchList");
  ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
  nlohmann::ordered_json marks = nlohmann::ordered_json::object();
  for (int32_t i = 0; i < list->Count(); ++i)
    if (ComPtr<IKTRXCompanyInfo> c = list->Items(i)) marks[c->GetQYSBH()] = false;
  LogError("[TRestSubscribe.GetBatchList]订阅服务不可用。");
  reason = "获取失败";
  json = marks.dump();
}

}  // namespace ktrx
