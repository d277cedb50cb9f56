// TWinHttpClient: the simple client over the HTTP core. One request per call,
// direct (no proxy), the body and the reply in UTF-8, failures raised.
#include <cstdlib>

#include "ktrx/format.h"
#include "net/http_clients.h"
#include "net/http_core.h"
#include "net/net_errors.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr const char* kAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";

// The URL as the client reads it: "https://" (any case) at the start is the secure
// scheme, "http://" or no scheme plain HTTP; a plain host's ":port" that is no
// number means 80. Another scheme is refused.
std::string NormalizeUrl(const std::string& url) {
  std::string lower = AsciiLower(url);
  bool secure = lower.rfind("https://", 0) == 0;
  std::string rest = url;
  if (secure) {
    rest = url.substr(8);
  } else if (lower.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else {
    size_t scheme = url.find("://");
    if (scheme != std::string::npos && scheme < url.find('/'))
      throw HttpClientError(net::WinHttpErrorText(12006));
  }
  size_t slash = rest.find('/');
  std::string host = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (!secure) {
    size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
      std::string port = host.substr(colon + 1);
      bool number = !port.empty() && port.find_first_not_of("0123456789") == std::string::npos;
      host = host.substr(0, colon) + ":" + (number ? port : "80");
    }
  }
  if (host.empty()) throw HttpClientError(net::WinHttpErrorText(12005));
  return (secure ? "https://" : "http://") + host + path;
}

class TWinHttpClient : public Implements<ComObject, ISimpleHttpClient> {
 public:
  void Post(const std::string& url, const std::string& body, std::string& response) override {
    Call("POST", url, &body, true, response);
  }
  void Put(const std::string& url, const std::string& body, std::string& response) override {
    Call("PUT", url, &body, false, response);
  }
  void Delete(const std::string& url, std::string& response) override { Call("DELETE", url, nullptr, false, response); }
  void Get(const std::string& url, std::string& response) override { Call("GET", url, nullptr, true, response); }
  void AddHeader(const std::string& name, const std::string& value) override {
    headers_.push_back(Format("%s:%s", name, value));
  }
  void AssignHeaders(const std::vector<std::string>& lines) override { headers_ = lines; }
  void ClearHeaders() override { headers_.clear(); }

 private:
  void Call(const std::string& verb, const std::string& url, const std::string* body, bool only200,
            std::string& response) {
    net::HttpCall call;
    call.method = verb;
    call.url = NormalizeUrl(url);
    call.body = body;
    call.proxy.kind = net::HttpProxy::Kind::kDirect;
    call.stallTimeoutMs = 30000;
    // The transport adds no header of its own beyond the agent.
    call.headers = {std::string("User-Agent:") + kAgent, "Accept:", "Content-Type:"};
    for (const std::string& line : headers_) {
      size_t colon = line.find(':');
      bool emptyValue = colon != std::string::npos && line.find_first_not_of(' ', colon + 1) == std::string::npos;
      call.headers.push_back(emptyValue ? line.substr(0, colon) + ";" : line);
    }
    net::HttpResult r = net::PerformHttp(call);
    if (r.status == 0) {
      // Nothing was answered: the connection or the send failed.
      if (verb == "GET") throw HttpClientError("发送请求失败," + net::WinHttpErrorText(r.winError));
      throw HttpClientError("发送请求失败");
    }
    if (only200 && r.status != 200) throw HttpClientError(Format("请求失败,Http StatusCode=%d", r.status));
    if (!r.transportOk) throw HttpClientError(net::WinHttpErrorText(r.winError));
    response = std::move(r.body);
  }

  std::vector<std::string> headers_;
};

}  // namespace

ComPtr<ISimpleHttpClient> NewHttpClient() { return MakeComAs<ISimpleHttpClient, TWinHttpClient>(); }

}  // namespace ktrx
