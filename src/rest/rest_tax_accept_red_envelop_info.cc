#include "rest/rest_tax_accept_red_envelop_info.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "frame/cipher_keys.h"
#include "frame/env.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/declare_info.h"
#include "net/http_clients.h"
#include "rest/rest_util.h"
#include "util/crypto.h"
#include "util/encoding.h"
#include "util/json_io.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr const char* kNetworkDown = "当前网络不通畅，请稍后再领取红包。";

// The activity service's application: its secrets (one for region 65, one for the
// others) and its identifier are settings; these are the built-in values.
std::string AppSecret65() { return CipherKey("RedEnvelopAppSecret65", "6Qln65R"); }
std::string AppSecret() { return CipherKey("RedEnvelopAppSecret", "8QlnRedP"); }
std::string AppId() { return CipherKey("RedEnvelopAppId", "728360"); }

std::string OpenStatusUrl() {
  return SysConfigValue("WEBHOST", "AcceptRedEnvelop_OpenStatus_Url",
                        "http://activity.ktrx.invalid/qln-portal-web/redPack/checkActivityGoing");
}
std::string OldOrNewShUrl() {
  return SysConfigValue("WEBHOST", "AcceptRedEnvelop_OldOrNewSh_Url",
                        "http://activity.ktrx.invalid/qln-portal-web/redPack/checkRegularCustomer");
}

// The reply's `body` when its head's code is "00000000"; false otherwise.
bool ActivityBody(const std::string& reply, std::string& body) {
  nlohmann::json j = nlohmann::json::parse(reply, nullptr, false);
  if (!j.is_object() || !j.contains("head") || !j["head"].is_object()) return false;
  const nlohmann::json& code = j["head"]["code"];
  if (!code.is_string() || !EqualsIgnoreCase(code.get<std::string>(), "00000000")) return false;
  const nlohmann::json& b = j.contains("body") ? j["body"] : nlohmann::json();
  body = b.is_string() ? b.get<std::string>() : b.is_null() ? std::string() : b.dump();
  return true;
}

}  // namespace

std::string RedEnvelopSign(const std::string& actCode, const std::string& appSecret, const std::string& timestamp,
                           const std::string& appId, const std::string& nsrsbh) {
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"actCode", actCode}, {"appSecret", appSecret}, {"timestamp", timestamp}};
  if (!appId.empty()) pairs.emplace_back("appId", appId);
  if (!nsrsbh.empty()) pairs.emplace_back("nsrsbh", nsrsbh);
  std::sort(pairs.begin(), pairs.end());
  std::string text;
  for (const auto& [name, value] : pairs) text += (text.empty() ? "" : "&") + name + "=" + value;
  return Md5Hex(text);
}

void TRestTaxAcceptRedEnvelopInfo::DoPut(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxAcceptRedEnvelopInfo.DoPut", response, [&] {
    std::string region = CurrentEnv().RegionCode();
    signAppId_ = region.substr(0, 2) == "65";
    actCode_ = signAppId_ ? "redPackage_650000_1" : "redPackage_440300_1";
    appSecret_ = signAppId_ ? AppSecret65() : AppSecret();
    if (request->GetParam("type") == "OpenOrNot")
      GetOpenStatus(request, response);
    else
      GetOldOrNewShStatus(request, response);
  });
}

bool TRestTaxAcceptRedEnvelopInfo::Ask(const char* name, const std::string& url, const std::string& body,
                                       std::string& reply) {
  return RunFrame({.method = name, .trace = false}, [&] {
    ComPtr<ISimpleHttpClient> client = NewHttpClient();
    client->AddHeader("Content-Type", "application/json");
    client->Post(url, body, reply);
    return true;
  }, [](const std::string&) { return false; });
}

void TRestTaxAcceptRedEnvelopInfo::GetOldOrNewShStatus(IRestfulRequest* request, IRestfulResponse* response) {
  std::string sh = request->GetParam("sh");
  if (sh.empty()) {
    response->AnswerMessage(500, "税号不能为空。");
    return;
  }
  std::string timestamp = EpochMillisText(), appId = AppId();
  nlohmann::ordered_json body = {
      {"actCode", actCode_},
      {"sign", RedEnvelopSign(actCode_, appSecret_, timestamp, signAppId_ ? appId : std::string(), sh)},
      {"timestamp", timestamp},
      {"nsrsbh", sh},
      {"appId", appId}};
  std::string reply, answer;
  if (!Ask("GetOldOrNewShStatus", OldOrNewShUrl(), DumpJson(body), reply) || !ActivityBody(reply, answer)) {
    response->AnswerMessage(500, kNetworkDown);
    return;
  }
  AnswerJsonValue(response, 200, {{"succ", "1"}, {"type", EqualsIgnoreCase(answer, "true") ? "old" : "new"}});
}

void TRestTaxAcceptRedEnvelopInfo::GetOpenStatus(IRestfulRequest*, IRestfulResponse* response) {
  RunVerb("TRestTaxAcceptRedEnvelopInfo.GetOpenStatus", response, [&] {
    std::string timestamp = EpochMillisText(), appId = AppId();
    nlohmann::ordered_json body = {
        {"actCode", actCode_},
        {"sign", RedEnvelopSign(actCode_, appSecret_, timestamp, signAppId_ ? appId : std::string(), "")},
        {"timestamp", timestamp},
        {"appId", appId}};
    std::string reply, answer;
    if (!Ask("GetOpenStatus", OpenStatusUrl(), DumpJson(body), reply) || !ActivityBody(reply, answer)) {
      response->AnswerMessage(500, kNetworkDown);
      return;
    }
    AnswerJsonValue(response, 200, {{"type", EqualsIgnoreCase(answer, "true") ? "yes" : "no"}});
  });
}

void TRestTaxAcceptRedEnvelopInfo::DoGet(IRestfulRequest*, IRestfulResponse* response) {
  const std::string name = "TRestTaxAcceptRedEnvelopInfo.DoGet";
  RunFrame({.method = name, .trace = false}, [&] {
    response->AnswerMessage(403, "禁止访问！");
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    std::string period = ctx->GetDefaultSbssq();
    ComPtr<ITaxDeclareInfoList> declares = DeclareListOfPeriod(period);
    nlohmann::ordered_json details = nlohmann::ordered_json::array();
    ComPtr<IKTRXCompanyInfoList> companies = ctx->GetCompanyInfoList();
    for (int32_t i = 0; companies && i < companies->Count(); ++i) {
      ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
      if (!c) continue;
      std::string nsrsbh = c->GetQYSBH();
      auto declared = [&](const char* kind) {
        ComPtr<ITaxDeclareInfoV2> d = declares ? declares->Find(nsrsbh, kind, period) : nullptr;
        return d && d->IsDeclared();
      };
      if (!declared("10101") && !declared("10110")) continue;
      details.push_back({{"nsrsbh", nsrsbh},
                         {"qymc", c->GetQYMC()},
                         {"djxh", c->GetQYDJXH()},
                         {"lhb", UserConfigValue("AcceptRedEnvelop", nsrsbh) != period ? "领红包:red" : "查看"}});
    }
    AnswerJsonValue(response, 200, {{"details", std::move(details)}, {"ssq", period}});
  }, [&](const std::string& text) { response->AnswerMessage(500, name + text); });
}

}  // namespace ktrx
