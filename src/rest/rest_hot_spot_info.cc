#include "rest/rest_hot_spot_info.h"

#include <cstdio>

#include "frame/env.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/info_lists.h"
#include "rest/rest_util.h"
#include "util/json_io.h"

namespace ktrx {
namespace {

// The element of key in param, appended when missing.
nlohmann::ordered_json& ParamOf(nlohmann::ordered_json& param, const std::string& key) {
  for (auto& e : param)
    if (e.is_object() && e.value("key", std::string()) == key) return e;
  param.push_back({{"key", key}, {"value", ""}});
  return param.back();
}

std::string LocalNowText() {
  std::tm t = LocalTime(CurrentEnv().Now());
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

}  // namespace

nlohmann::ordered_json HotSpotRecord(const std::string& qyid, const std::string& theme, const std::string& type,
                                     const std::string& date, const std::string& version,
                                     const nlohmann::ordered_json& content) {
  nlohmann::ordered_json body = {{"files", {{"customField", nlohmann::ordered_json::array()}}},
                                 {"params", {{"param", nlohmann::ordered_json::array()}}}};
  nlohmann::ordered_json& param = body["params"]["param"];
  ParamOf(param, "qyid")["value"] = qyid;
  ParamOf(param, "qylx")["value"] = "1";
  ParamOf(param, "token")["value"] = theme;
  ParamOf(param, "type")["value"] = type.empty() ? "0" : type;
  ParamOf(param, "date")["value"] = date;
  ParamOf(param, "version")["value"] = version;
  ParamOf(param, "content")["value"] = content;
  return {{"channel", kHotSpotChannel}, {"body", std::move(body)}};
}

int32_t SendHotSpotRecord(const std::string& theme, const std::string& type, const nlohmann::ordered_json& content) {
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  ComPtr<ITaxAgencyInfo> agency = ctx->GetAgencyInfo();
  std::string qyid = agency ? agency->GetQYID() : std::string();
  std::string version = ctx->GetAppInfo()->GetAppVersion();
  nlohmann::ordered_json record = HotSpotRecord(qyid, theme, type, LocalNowText(), version, content);
  return GetPlatformManager()->SendData(DumpJson(record), NewParamText("AppVer", version), ctx->GetAppCode(), qyid);
}

void TRestHotSpotInfo::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestHotSpotInfo.DoPost", response, [&] {
    std::string theme = request->GetParam("theme");
    if (theme.empty()) {
      response->AnswerMessage(400, "主题ID不能为空！");
      return;
    }
    ComPtr<ISuperObject> page = request->GetRequestJson();
    nlohmann::ordered_json content = page ? ParseJsonText<nlohmann::ordered_json>(page->AsJson())
                                          : nlohmann::ordered_json::object();
    if (SendHotSpotRecord(theme, request->GetParam("type"), content) != 0) LogWarningFmt("热点数据发送失败：%s", theme);
    response->AnswerMessage(200, "处理成功！");
  });
}

}  // namespace ktrx
