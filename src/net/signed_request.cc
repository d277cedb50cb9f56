#include "net/signed_request.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "frame/cipher_keys.h"
#include "frame/env.h"
#include "frame/log.h"
#include "ktrx/format.h"
#include "net/account_api.h"
#include "net/http_clients.h"
#include "util/crypto.h"
#include "util/encoding.h"
#include "util/json_io.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr const char* kDefaultHyCenterUrl = "http://127.0.0.1/apiweb/sisp/1/Vornq-edu/coupon/couponExpireRemind";

}  // namespace

std::string MemberAppSecret() { return CipherKey("MemberAppSecret", AccountSignValue()); }

std::string THttpReqSecurityA3::Signature() const {
  std::vector<std::pair<std::string, std::string>> items;
  if (size_t q = url.find('?'); q != std::string::npos) {
    std::string_view rest = std::string_view(url).substr(q + 1);
    while (!rest.empty()) {
      size_t amp = rest.find('&');
      std::string_view item = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      size_t eq = item.find('=');
      items.emplace_back(std::string(item.substr(0, eq)),
                         eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1)));
    }
  }
  items.emplace_back("appId", appId);
  items.emplace_back("appSecret", appSecret);
  items.emplace_back("timestamp", std::to_string(timestamp));
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& [name, value] : items) text += value;
  return Sha1HexUpper(text);
}

int THttpReqSecurityA3::Request(std::string& reply) {
  reply.clear();
  timestamp = std::chrono::duration_cast<std::chrono::milliseconds>(CurrentEnv().Now().time_since_epoch()).count();
  try {
    ComPtr<ISimpleHttpClient> client = NewHttpClient();
    client->AddHeader("appKey", Signature());
    client->AddHeader("appId", appId);
    client->AddHeader("timestamp", std::to_string(timestamp));
    client->Get(url, reply);
    return 0;
  } catch (const std::exception& e) {
    reply.clear();
    lastError = Format("THttpReqSecurityWithA3.Request URL：%s, ErrMsg:%s", url, e.what());
    return -1;
  }
}

TTxMMMsg::TTxMMMsg(const std::string& text) {
  if (text.empty()) return;
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return;
  auto str = [&](const char* k) { return JsonMemberText(j, k); };
  messageCode = str("messageCode");
  message = str("message");
  data = str("data");
  success = EqualsIgnoreCase(str("success"), "true");
}

TGetQyxxOnLine::TGetQyxxOnLine() {
  url = CurrentEnv().SysConfig("WEBHOST", "HyCenterUrl", "");
  if (url.empty()) url = kDefaultHyCenterUrl;
}

bool TGetQyxxOnLine::ReqQyxx() {
  LogMsg("begin TGetQyxxOnLine.ReqQyxx ");
  bool result = false;
  THttpReqSecurityA3 req;
  req.url = Format("%s?nsrsbh=%s&xzqhdm=%s", url, UrlEncode(nsrsbh), UrlEncode(xzqhdm));
  req.appId = AccountAppId();
  req.appSecret = MemberAppSecret();
  std::string reply;
  if (req.Request(reply) != 0) {
    error = "网络不通，请您确认网络连接正常后重试！";
    LogError(req.lastError);
  } else {
    TTxMMMsg msg(reply);
    result = msg.success;
    data = msg.data;
    if (!msg.success) {
      error = msg.message;
      LogMsg(Format("url:%s,Server ResponseCode:%s，ResponseMsg:%s", req.url, msg.messageCode, msg.message));
    }
  }
  LogMsg("end TGetQyxxOnLine.ReqQyxx");
  return result;
}

bool GetQyxxOnLine(const std::string& nsrsbh, const std::string& xzqhdm, std::string& reply) {
  TGetQyxxOnLine lookup;
  lookup.nsrsbh = nsrsbh;
  lookup.xzqhdm = xzqhdm;
  bool ok = lookup.ReqQyxx();
  reply = lookup.data;
  return ok;
}

}  // namespace ktrx
