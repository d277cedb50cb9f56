// The ready stream client with the user's proxy settings, the JSON facade and the
// form encoder.
#include <typeinfo>

#include "frame/log.h"
#include "ktrx/format.h"
#include "ktrx/host/module_lib.h"
#include "net/http_clients.h"
#include "net/http_core.h"
#include "util/encoding.h"
#include "frame/cipher_keys.h"
#include "util/text_cipher.h"

namespace ktrx {

UserProxySettings ReadUserProxySettings() {
  auto read = [](const char* key, const char* def = "") { return GetUserConfigParam("NetWork", key, def); };
  UserProxySettings s;
  s.enable = read("ProxyEnable") == "1";
  if (!s.enable) return s;
  s.mode = read("ProxyMode");
  s.author = read("ProxyAuthor");
  s.user = read("ProxyUser");
  s.server = read("ProxyServer");
  std::string port = read("ProxyPort", "80");
  bool number = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  s.port = number ? std::stoi(port) : 80;
  std::string error;
  if (!DecodeProxyPassword(read("ProxyPassword"), ProxyPasswordKey(), s.password, &error)) {
    s.password.clear();
    LogWarning("代理密码无法解密: " + error);
  }
  return s;
}

ComPtr<IHttpStreamClient> THttpClientWin::CreateHttpClient() {
  try {
    ComPtr<IHttpStreamClient> client = GetSharedHttpClient()->Clone();
    UserProxySettings s = ReadUserProxySettings();
    if (!s.enable) return client;
    client->SetAccessType(3);
    client->SetProxy(Format(s.mode == "0" ? "HTTP=%s:%d" : "SOCKS=%s:%d", s.server, s.port));
    client->SetProxyUser(s.user);
    client->SetProxyPassword(s.password);
    return client;
  } catch (const std::exception& e) {
    WriteLogText(Format("CreateHttpClient 失败: classname: %s; message: %s", typeid(e).name(), e.what()));
    return nullptr;
  }
}

namespace {

bool JsonRequest(const std::string& url, const std::string* body, std::string& response) {
  response.clear();
  try {
    ComPtr<IHttpStreamClient> client = THttpClientWin::CreateHttpClient();
    if (!client) return false;
    ComPtr<IHttpHeader> req = NewHttpHeader(), resp = NewHttpHeader();
    req->SetContentType("application/json;charset=UTF-8");
    resp->SetContentType("application/json;charset=UTF-8");
    const std::string logged = net::MaskUrlSecrets(url);
    WriteLogText("开始访问: " + logged);
    std::string result;
    bool ok = body ? client->PostBytes(url, req.get(), resp.get(), *body, result)
                   : client->GetBytes(url, req.get(), resp.get(), result);
    WriteLogText("结束访问: " + logged);
    response = std::move(result);
    return ok;
  } catch (...) {
    response.clear();
    return false;
  }
}

}  // namespace

bool THttpClientFacade::GetJson(const std::string& url, std::string& response) {
  return JsonRequest(url, nullptr, response);
}

bool THttpClientFacade::PostJson(const std::string& url, const std::string& body, std::string& response) {
  return JsonRequest(url, &body, response);
}

std::string UrlEncodeBytes(std::string_view bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@' ||
                c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.';
    if (keep) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UrlEncode(std::string_view text) { return UrlEncodeBytes(Utf8ToGbk(text)); }

}  // namespace ktrx
