#include "net/wininet_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <iterator>
#include <memory>
#include <ostream>

#include "frame/log.h"
#include "frame/paths.h"
#include "net/http_clients.h"
#include "net/net_errors.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr int32_t kSchemeHttp = 3;
constexpr int32_t kSchemeHttps = 4;

std::string ReadAll(std::istream* in) {
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
}

void WriteTo(std::ostream* out, const std::string& bytes) {
  if (out) out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// "host:port" (optionally with a "scheme://" prefix) into a proxy.
net::HttpProxy ParseProxyAddress(std::string_view text, net::HttpProxy::Kind kind) {
  net::HttpProxy p;
  p.kind = kind;
  if (size_t s = text.find("://"); s != std::string_view::npos) text.remove_prefix(s + 3);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  size_t colon = text.rfind(':');
  p.port = kind == net::HttpProxy::Kind::kHttp ? 80 : 1080;
  if (colon != std::string_view::npos) {
    int port = std::atoi(std::string(text.substr(colon + 1)).c_str());
    if (port > 0 && port < 65536) p.port = port;
    text = text.substr(0, colon);
  }
  p.host = std::string(text);
  return p;
}

}  // namespace

ComPtr<IHttpStreamClient> TWinInetHttpClient::Clone() {
  auto c = MakeCom<TWinInetHttpClient>();
  c->agent_ = agent_;
  c->accessType_ = accessType_;
  c->timeout_ = timeout_;
  c->option_ = option_;
  c->proxy_ = proxy_;
  c->proxyUser_ = proxyUser_;
  c->proxyPassword_ = proxyPassword_;
  c->maxDownloadSize_ = maxDownloadSize_;
  c->bufferSize_ = bufferSize_;
  c->retryCount_ = retryCount_;
  c->resume_ = resume_;
  c->onBeforeDownload_ = onBeforeDownload_;
  c->cookies_ = cookies_;
  return ComPtr<IHttpStreamClient>(c.get());
}

void TWinInetHttpClient::ResetDefaults() {
  agent_ = ModuleFileName();
  accessType_ = 0;
  timeout_ = 60000;
  proxy_.clear();
  proxyUser_.clear();
  proxyPassword_.clear();
  maxDownloadSize_ = kDefaultMaxDownloadSize;
  bufferSize_ = 131072;
  retryCount_ = 1;
  resume_ = false;
  onBeforeDownload_ = nullptr;
}

bool TWinInetHttpClient::CrackUrl(const std::string& url, HttpUrlParts& parts) {
  parts = HttpUrlParts{};
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
    return false;
  auto part = [&](CURLUPart what, unsigned flags = 0) {
    char* v = nullptr;
    std::string out;
    if (curl_url_get(u.get(), what, &v, flags) == CURLUE_OK && v) out = v;
    curl_free(v);
    return out;
  };
  parts.schemeName = part(CURLUPART_SCHEME);
  parts.host = part(CURLUPART_HOST);
  parts.port = static_cast<uint16_t>(std::atoi(part(CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str()));
  parts.user = part(CURLUPART_USER);
  parts.password = part(CURLUPART_PASSWORD);
  parts.path = part(CURLUPART_PATH);
  std::string query = part(CURLUPART_QUERY), fragment = part(CURLUPART_FRAGMENT);
  parts.extra = (query.empty() ? "" : "?" + query) + (fragment.empty() ? "" : "#" + fragment);
  std::string scheme = AsciiLower(parts.schemeName);
  parts.scheme = scheme == "http" ? kSchemeHttp : scheme == "https" ? kSchemeHttps : 0;
  return !parts.host.empty();
}

std::optional<net::HttpProxy> TWinInetHttpClient::ProxyFor(const std::string& scheme, std::string& failure) const {
  using Kind = net::HttpProxy::Kind;
  net::HttpProxy proxy;
  switch (accessType_) {
    case 0:
      proxy.kind = Kind::kSystem;
      return proxy;
    case 1:
      proxy.kind = Kind::kDirect;
      return proxy;
    case 3:
      break;
    default:
      failure = "打开一个Internet连接失败:[87]" + net::WinSystemMessage(87);
      return std::nullopt;
  }
  // The list "[scheme=]host:port ..." (blanks or ";" between entries): the entry of
  // the URL's scheme, else one without a scheme, else SOCKS, else the HTTP entry,
  // which serves https too.
  std::string exact, generic, socks, http;
  std::string_view rest(proxy_);
  while (!rest.empty()) {
    size_t end = rest.find_first_of(" ;");
    std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    std::string key = eq == std::string_view::npos ? std::string() : AsciiLower(item.substr(0, eq));
    std::string value(eq == std::string_view::npos ? item : item.substr(eq + 1));
    std::string* slot = key.empty() ? &generic : key == scheme ? &exact : key == "socks" ? &socks : key == "http" ? &http : nullptr;
    if (slot && slot->empty()) *slot = value;
  }
  if (!exact.empty()) {
    proxy = ParseProxyAddress(exact, Kind::kHttp);
  } else if (!generic.empty()) {
    proxy = ParseProxyAddress(generic, Kind::kHttp);
  } else if (!socks.empty()) {
    proxy = ParseProxyAddress(socks, Kind::kSocks5);
  } else if (!http.empty()) {
    proxy = ParseProxyAddress(http, Kind::kHttp);
  } else if (proxy_.empty()) {
    failure = "打开一个Internet连接失败:[87]" + net::WinSystemMessage(87);
    return std::nullopt;
  } else {
    proxy.kind = Kind::kDirect;  // no entry for this scheme
    return proxy;
  }
  proxy.user = proxyUser_;
  proxy.password = proxyPassword_;
  return proxy;
}

std::vector<std::string> TWinInetHttpClient::RequestHeaders(IHttpHeader* req, int64_t rangeFrom) const {
  std::vector<std::pair<std::string, std::string>> lines = {
      {"User-Agent", kUserAgent},
      {"Accept", "text/html,application/xhtml+xml,application/xml,application/json;q=0.9,*/*;q=0.8"},
      {"Content-type", "application/octet-stream"},
  };
  auto put = [&](const std::string& name, const std::string& value) {
    for (auto& l : lines) {
      if (EqualsIgnoreCase(l.first, name)) {
        l.second = value;
        return;
      }
    }
    lines.emplace_back(name, value);
  };
  if (rangeFrom > 0) {
    put("Accept-Ranges", "bytes");
    put("Range", "bytes=" + std::to_string(rangeFrom) + "-");
  }
  if (req) {
    for (int32_t i = 0; i < req->GetCount(); ++i) {
      std::string name = TrimBlanks(req->GetName(i));
      if (!name.empty()) put(name, req->GetValueFromIndex(i));
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : lines) out.push_back(value.empty() ? name + ";" : name + ":" + value);
  return out;
}

bool TWinInetHttpClient::Perform(const Exchange& x, std::string& response, std::string& failure) {
  response.clear();
  failure.clear();
  lastFailure_ = Failure::kNone;
  bool sent = false;
  try {
    std::string url = net::EncodeUrlNonAscii(x.url);
    HttpUrlParts parts;
    std::optional<net::HttpProxy> proxy;
    if (url.empty()) {
      failure = "URL地址为空！";
    } else if (!CrackUrl(url, parts)) {
      failure = "解析URL失败！";
    } else if (parts.scheme != kSchemeHttp && parts.scheme != kSchemeHttps) {
      failure = "URL类型不是HTTP/HTTPS！";
    } else {
      proxy = ProxyFor(AsciiLower(parts.schemeName), failure);
    }
    if (!failure.empty()) {
      lastFailure_ = Failure::kConnect;
      failure = "创建连接失败！" + failure;
    } else {
      net::HttpCall call;
      call.method = x.verb;
      call.url = url;
      call.headers = RequestHeaders(x.req, x.rangeFrom);
      call.body = x.body;
      call.proxy = *proxy;
      call.stallTimeoutMs = timeout_;
      call.connectTimeoutMs = timeout_ > 0 ? timeout_ : 60000;
      call.cookies = cookies_;
      call.bufferSize = bufferSize_;
      bool goodHead = false;
      call.onHead = [&](int status, const std::string& raw) {
        goodHead = status == 200 || status == 206;
        if (!goodHead) return false;
        return x.onHead ? x.onHead(status, raw) : true;
      };
      call.onBody = x.onBody ? x.onBody : [&](std::string_view block) {
        response.append(block);
        return true;
      };
      net::HttpResult r;
      int attempts = std::max(1, retryCount_);
      for (int a = 0; a < attempts; ++a) {
        response.clear();
        goodHead = false;
        r = net::PerformHttp(call);
        if (goodHead) break;
        if (r.status != 0) {
          lastError_ = "[" + std::to_string(r.status) + "]" + r.statusText;
        } else {
          lastError_ = "[" + std::to_string(r.winError) + "]" + net::WinSystemMessage(r.winError);
          // A certificate that was refused is refused again: no further attempt.
          if (net::IsCertificateError(r.winError)) break;
        }
      }
      if (!goodHead) {
        lastFailure_ = Failure::kSend;
        failure = "发送请求失败:" + lastError_;
      } else if (r.stopped) {
        lastFailure_ = Failure::kStopped;
        return false;  // the caller's callback stopped it and reports its own text
      } else if (!r.transportOk) {
        lastFailure_ = Failure::kRead;
        failure = "读取响应报文失败：[" + std::to_string(r.winError) + "]" + net::WinSystemMessage(r.winError);
      } else {
        sent = true;
        if (x.resp) {
          x.resp->SetRawText(r.rawHeaders.c_str(), 0);
          x.resp->SetLastModified(0);
          int64_t t = net::ParseHttpDate(x.resp->GetValue("Last-Modified"));
          if (t > 0) x.resp->SetLastModified(static_cast<double>(t) / 86400.0 + 25569.0);
        }
      }
    }
  } catch (const std::exception& e) {
    lastFailure_ = Failure::kConnect;
    failure = std::string("[TWinInetHttpClient._HttpRequest]") + e.what();
    sent = false;
  }
  if (!failure.empty()) {
    net::WriteHttpLog(failure, x.url);
    return false;
  }
  return sent;
}

bool TWinInetHttpClient::Run(const std::string& verb, const std::string& url, IHttpHeader* req, IHttpHeader* resp,
                             const std::string* body, std::string& response) {
  Exchange x;
  x.verb = verb;
  x.url = url;
  x.req = req;
  x.resp = resp;
  x.body = body;
  std::string failure;
  if (Perform(x, response, failure)) return true;
  response = failure;
  return false;
}

bool TWinInetHttpClient::Head(const std::string& url) {
  std::string response;
  return Run("HEAD", url, nullptr, nullptr, nullptr, response);
}

bool TWinInetHttpClient::GetText(const std::string& url, IHttpHeader* req, IHttpHeader* resp, std::string& response) {
  return Run("GET", url, req, resp, nullptr, response);
}

bool TWinInetHttpClient::GetBytes(const std::string& url, IHttpHeader* req, IHttpHeader* resp, std::string& response) {
  return Run("GET", url, req, resp, nullptr, response);
}

bool TWinInetHttpClient::GetStream(const std::string& url, IHttpHeader* req, IHttpHeader* resp,
                                   std::ostream* response) {
  std::string bytes;
  bool ok = Run("GET", url, req, resp, nullptr, bytes);
  WriteTo(response, bytes);
  return ok;
}

bool TWinInetHttpClient::PostText(const std::string& url, IHttpHeader* req, IHttpHeader* resp,
                                  const std::string& body, std::string& response) {
  return Request("POST", url, req, resp, body, response);
}

bool TWinInetHttpClient::PostBytes(const std::string& url, IHttpHeader* req, IHttpHeader* resp,
                                   const std::string& body, std::string& response) {
  return Run("POST", url, req, resp, &body, response);
}

bool TWinInetHttpClient::PostStream(const std::string& url, IHttpHeader* req, IHttpHeader* resp, std::istream* body,
                                    std::string& response) {
  std::string bytes = ReadAll(body);
  bool ok = Run("POST", url, req, resp, &bytes, response);
  if (ok) response = GbkToUtf8(response);
  return ok;
}

bool TWinInetHttpClient::PostUtf8(const std::string& url, IHttpHeader* req, IHttpHeader* resp,
                                  const std::string& body, std::ostream* response) {
  std::string bytes;
  bool ok = Run("POST", url, req, resp, &body, bytes);
  WriteTo(response, bytes);
  return ok;
}

bool TWinInetHttpClient::PostStreams(const std::string& url, IHttpHeader* req, IHttpHeader* resp, std::istream* body,
                                     std::ostream* response) {
  std::string in = ReadAll(body), bytes;
  bool ok = Run("POST", url, req, resp, &in, bytes);
  WriteTo(response, bytes);
  return ok;
}

bool TWinInetHttpClient::Request(const std::string& verb, const std::string& url, IHttpHeader* req,
                                 IHttpHeader* resp, const std::string& body, std::string& response) {
  std::string gbk = Utf8ToGbk(body);
  bool ok = Run(verb, url, req, resp, verb == "GET" || verb == "HEAD" ? nullptr : &gbk, response);
  if (ok) response = GbkToUtf8(response);
  return ok;
}

// ---- the shared client and the factories --------------------------------------

ComPtr<IHttpStreamClient> GetSharedHttpClient() {
  static ComPtr<IHttpStreamClient> shared = MakeComAs<IHttpStreamClient, TWinInetHttpClient>();
  return shared;
}

}  // namespace ktrx
