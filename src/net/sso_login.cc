#include "net/sso_login.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "ktrx/host/module_lib.h"
#include "net/http_clients.h"
#include "net/http_core.h"
#include "net/js_rsa.h"
#include "net/wininet_client.h"
#include "util/json_io.h"

namespace ktrx {
namespace {

using Json = nlohmann::json;

constexpr const char* kPublicKeyPath = "/login-web/base/getRsaPublicKey.do";
constexpr const char* kLoginPath = "/login-web/login";
constexpr const char* kChannel = "56703614";
constexpr const char* kSingle = "02";
constexpr const char* kServerError = "连接服务器发生异常";

struct BureauReply {
  std::string success;
  std::string message;
  Json data;  // `data` parsed again from its text
};

// Throws on a reply that is no JSON object.
BureauReply ParseReply(const std::string& text) {
  Json j = Json::parse(text);
  if (!j.is_object()) throw std::runtime_error("reply is no JSON object");
  BureauReply r{JsonMemberText(j, "success"), JsonMemberText(j, "message"), Json()};
  std::string data = JsonMemberText(j, "data");
  if (!data.empty()) r.data = Json::parse(data, nullptr, false);
  return r;
}

std::string Encrypted(const std::string& text, const std::string& publicKey) {
  std::string out = TJsRsa(text, publicKey).Encrypt();
  if (out.empty()) throw std::runtime_error("RSA encryption failed");
  return out;
}

// The ticket of a sign-on reply, or the failure in errMsg.
void TakeTicket(const BureauReply& r, std::string& errMsg, std::string& tgc) {
  if (r.success != "true") {
    errMsg = r.message;
    return;
  }
  tgc = JsonMemberText(r.data, "dzswj_tgc");
  if (tgc.empty()) errMsg = r.message.empty() ? "登录成功但未返回票据" : r.message;
}

std::string LoginQuery(const std::string& encUser, const std::string& encPassword, const std::string& nsrsbh) {
  return std::string("qd=") + kChannel + "&single=" + kSingle + "&username=" + UrlEncode(encUser) +
         "&password=" + UrlEncode(encPassword) + "&nsrsbh=" + UrlEncode(nsrsbh);
}

// Lends a client the sign-on's cookie store for the scope, on every path.
class OwnCookies {
 public:
  OwnCookies(IHttpStreamClient* client, net::HttpCookieJar* jar) : client_(dynamic_cast<TWinInetHttpClient*>(client)) {
    if (client_) client_->SetCookieJar(jar);
  }
  ~OwnCookies() {
    if (client_) client_->SetCookieJar(nullptr);
  }
  OwnCookies(const OwnCookies&) = delete;
  OwnCookies& operator=(const OwnCookies&) = delete;

 private:
  TWinInetHttpClient* client_;
};

}  // namespace

bool IsTransportFailure(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n"), e = text.find_last_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  std::string_view t(text.data() + b, e - b + 1);
  for (std::string_view end : {"[12029]", "[12157]", "]无法验证证书的签名。", "[2]系统找不到指定的文件。"})
    if (t.size() >= end.size() && t.substr(t.size() - end.size()) == end) return true;
  return false;
}

std::string NewGuidName() {
  std::string out;
  for (char c : NewGuidText())
    if (c != '{' && c != '}' && c != '-') out += c;
  return out;
}

void TaxBureauSsoLoginWith(const std::function<ComPtr<IHttpStreamClient>()>& makeClient, const std::string& baseUrl,
                           const std::string& nsrsbh, const std::string& userName, const std::string& password,
                           std::string& errMsg, std::string& tgc) {
  tgc.clear();
  std::string reply;
  try {
    ComPtr<IHttpStreamClient> client = makeClient();
    if (!client) throw std::runtime_error("no HTTP client");
    net::HttpCookieJar cookies;
    OwnCookies scope(client.get(), &cookies);
    ComPtr<IHttpHeader> req = NewHttpHeader(), resp = NewHttpHeader();
    req->SetContentType("application/json;charset=UTF-8");
    resp->SetContentType("application/json;charset=UTF-8");

    client->GetBytes(baseUrl + kPublicKeyPath, req.get(), resp.get(), reply);
    if (IsTransportFailure(reply)) {
      WriteLog("单点登录获取公钥返回1:" + reply);
      TaxBureauSsoLoginIndy(baseUrl, nsrsbh, userName, password, errMsg, tgc);
      return;
    }
    BureauReply key = ParseReply(reply);
    if (key.success != "true") {
      errMsg = key.message;
      WriteLog("单点登录获取公钥返回2:" + reply);
      return;
    }
    std::string pk = JsonMemberText(key.data, "pk");
    std::string url = baseUrl + kLoginPath + "?" +
                      LoginQuery(Encrypted(userName, pk), Encrypted(password, pk), nsrsbh);
    std::string login;
    client->PostBytes(url, req.get(), resp.get(), "", login);
    TakeTicket(ParseReply(login), errMsg, tgc);
  } catch (const std::exception&) {
    tgc.clear();
    errMsg = kServerError;
    WriteLog("单点登录获取公钥返回:" + reply);
  }
}

void TaxBureauSsoLogin(const std::string& baseUrl, const std::string& nsrsbh, const std::string& userName,
                       const std::string& password, std::string& errMsg, std::string& tgc) {
  TaxBureauSsoLoginWith(&THttpClientWin::CreateHttpClient, baseUrl, nsrsbh, userName, password, errMsg, tgc);
}

void TaxBureauSsoLoginIndy(const std::string& baseUrl, const std::string& nsrsbh, const std::string& userName,
                           const std::string& password, std::string& errMsg, std::string& tgc) {
  tgc.clear();
  std::string reply;
  try {
    net::HttpCookieJar cookies;
    net::HttpCall call;
    call.cookies = &cookies;
    call.stallTimeoutMs = 25000;
    call.connectTimeoutMs = 25000;
    call.proxy.kind = net::HttpProxy::Kind::kDirect;
    UserProxySettings s = ReadUserProxySettings();
    if (s.enable) {
      using Kind = net::HttpProxy::Kind;
      call.proxy.kind = s.mode == "0" ? Kind::kHttp : s.mode == "1" ? Kind::kSocks4 : Kind::kSocks5;
      call.proxy.host = s.server;
      call.proxy.port = s.port;
      if (s.author == "1") {
        call.proxy.user = s.user;
        call.proxy.password = s.password;
      }
    }
    call.headers = {"User-Agent:Mozilla/3.0 (compatible; Indy Library)", "Accept:text/html, */*"};
    auto perform = [&](std::string& text) {
      net::HttpResult r = net::PerformHttp(call);
      if (!r.transportOk) throw std::runtime_error(r.curlText);
      if (r.status != 200) throw std::runtime_error("HTTP/1.1 " + std::to_string(r.status) + " " + r.statusText);
      text = std::move(r.body);
    };

    call.url = baseUrl + kPublicKeyPath;
    perform(reply);
    BureauReply key = ParseReply(reply);
    if (key.success != "true") {
      errMsg = key.message;
      WriteLog("单点登录获取公钥返回indy:" + reply);
      return;
    }
    std::string pk = JsonMemberText(key.data, "pk");
    const std::string form = LoginQuery(Encrypted(userName, pk), Encrypted(password, pk), nsrsbh);
    call.method = "POST";
    call.url = baseUrl + kLoginPath;
    call.body = &form;
    call.headers.push_back("Content-Type:application/x-www-form-urlencoded");
    std::string login;
    perform(login);
    TakeTicket(ParseReply(login), errMsg, tgc);
  } catch (const std::exception&) {
    tgc.clear();
    errMsg = kServerError;
    WriteLog("单点登录获取公钥返回indy:" + reply);
  }
}

}  // namespace ktrx
