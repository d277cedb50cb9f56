#include "rest/rest_util.h"

#include <chrono>
#include <stdexcept>

#include "frame/env.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/error_info.h"
#include "ktrx/host/platform_manager.h"
#include "frame/restful_service.h"
#include "util/param_text.h"

namespace ktrx {

std::string SysConfigValue(const std::string& section, const std::string& key, const std::string& def) {
  return GetSysConfig()->ReadValue(section, key, def);
}

std::string UserConfigValue(const std::string& section, const std::string& key, const std::string& def) {
  return GetUserConfig()->ReadValue(section, key, def);
}

ComPtr<ITaxDeclareInfoList> DeclareListOfPeriod(const std::string& period) {
  ComPtr<ITaxDeclareInfoList> own = GetAppContext()->GetDeclareInfoList();
  if (own && !period.empty() && own->GetSbssq() == period) return own;
  ComPtr<ITaxDeclareInfoList> list = own->NewList();
  ComPtr<ISbzbManager> manager;
  GetDataManager()->GetSbzbManager(manager);
  if (!manager) throw std::runtime_error("未获取到申报数据管理器。");
  if (manager->Query(list.get(), "", period, false, false, "") != 0) {
    std::string msg;
    manager->GetErrorInfo()->GetMessage(msg);
    throw std::runtime_error(msg);
  }
  list->SetSbssq(period);
  return list;
}

bool IsPeriodText(const std::string& text) {
  if (text.size() != 4 && text.size() != 6) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  if (text.size() == 4) return true;
  int month = (text[4] - '0') * 10 + (text[5] - '0');
  return month >= 1 && month <= 12;
}

bool CheckPeriodParam(const std::string& value, const std::string& name, IRestfulResponse* response) {
  if (value.empty()) {
    response->AnswerMessage(400, "缺少" + name + "参数！");
    return false;
  }
  if (!IsPeriodText(value)) {
    response->AnswerMessage(400, name + "参数不是有效的所属期[" + value + "]！");
    return false;
  }
  return true;
}

void AnswerJsonValue(IRestfulResponse* response, int32_t status, const nlohmann::ordered_json& value) {
  response->AnswerJson(status, SOServiceCallMethod(value.dump()).get());
}

void AnswerWrittenJson(IRestfulResponse* response, int32_t status, std::string& text) {
  if (ComPtr<IRestfulResponseJsonText> taker = QueryAs<IRestfulResponseJsonText>(response))
    taker->AnswerWrittenJson(status, text);
  else
    response->AnswerJson(status, SOServiceCallMethod(text).get());
}

std::string EpochMillisText() {
  using namespace std::chrono;
  return std::to_string(duration_cast<milliseconds>(CurrentEnv().Now().time_since_epoch()).count());
}

std::string NewParamText(const std::string& name, const std::string& value) {
  std::string params;
  GetPlatformManager()->SetParam(params, name, value);
  return params;
}

}  // namespace ktrx
