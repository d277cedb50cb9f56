#include "app/main_view_after_show.h"

#include <nlohmann/json.hpp>

#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "util/param_text.h"

namespace ktrx {
namespace {

constexpr const char* kSuccess = "00000000";

std::string Answer(const std::string& action, const std::string& code, const std::string& message) {
  nlohmann::ordered_json r = {{"name", "execFunc"}, {"action", action},  {"sender", "34597691401182"},
                              {"receiver", "09230100010000"}, {"result", code}, {"errcode", code},
                              {"errmsg", message}};
  return nlohmann::ordered_json{{"response", r}}.dump();
}

std::string Text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

std::string TMainViewAfterShowMgr::IpcInvoke(const std::string& request) {
  MethodTrace trace("TMainViewAfterShowMgr.IpcInvoke");
  try {
    nlohmann::json m = nlohmann::json::parse(request, nullptr, false);
    if (!m.is_object()) return Answer("", "-1", "无效的json请求");
    std::string nsrsbh = Text(m, "nsrsbh"), funccode = Text(m, "funccode"), action = Text(m, "action");
    if (action.empty()) action = funccode;
    bool adding = Text(m, "type") == "ADD-COMPANY";
    bool known = !nsrsbh.empty() && GetAppContext()->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
    if (!known && !adding) return Answer(action, "-1", "该企业在本系统中不存在，请在本系统中添加。");
    if (funccode.empty()) return Answer(action, "-1", "请求中没有功能代码funccode。");
    if (known) {
      std::string params;
      if (GetPlatCompanyManager()->SwitchCompany(nsrsbh, params) != 0)
        return Answer(action, "-1", "切换企业失败：" + ReadParamText(params, "ResultMsgStr"));
    }
    std::string appCode = Text(m, "appcode");
    if (appCode.empty()) appCode = GetAppContext()->GetAppCode();
    std::string params = Text(m, "params");
    WriteParamText(params, "nsrsbh", nsrsbh);
    if (GetPlatformManager()->ExecuteFunction(appCode, funccode, params) != 0) {
      std::string why = ReadParamText(params, "ResultMsgStr");
      return Answer(action, "-1", why.empty() ? "未知错误" : why);
    }
    return Answer(action, kSuccess, "");
  } catch (const std::exception& e) {
    LogError(std::string("[TMainViewAfterShowMgr.IpcInvoke]") + e.what());
    return Answer("", "-1", e.what());
  }
}

}  // namespace ktrx
