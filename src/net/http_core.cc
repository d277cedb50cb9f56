#include "net/http_core.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "frame/log.h"
#include "ktrx/host/module_lib.h"
#include "net/net_errors.h"
#include "util/encoding.h"
#include "util/ini_file.h"
#include "util/paths.h"
#include "util/strings.h"

namespace ktrx::net {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

// Loopback never goes through the environment's proxy.
std::string NoProxyList() {
  std::string list = "127.0.0.1,localhost,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* v = std::getenv(name); v && *v) return list + "," + v;
  }
  return list;
}

CURLcode AddExtraCa(CURL*, void* sslCtx, void* data) {
  const std::string& file = *static_cast<const std::string*>(data);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
  // A CA file that cannot be read leaves only the system's CAs: the server is then
  // refused, never accepted unchecked.
  if (store) X509_STORE_load_file(store, file.c_str());
  return CURLE_OK;
}

struct Transfer {
  const HttpCall* call;
  HttpResult* result;
  bool headDone = false;
  std::string head;  // the lines of the response being read
};

size_t OnHeaderLine(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (t->headDone) return line.size();  // trailers
  if (line.substr(0, 5) == "HTTP/") {
    t->head.clear();
    HttpResult& r = *t->result;
    std::string status = Trim(line);
    size_t sp = status.find(' ');
    r.status = ParseStatusCode(status);
    size_t sp2 = sp == std::string::npos ? std::string::npos : status.find(' ', sp + 1);
    r.statusText = sp2 == std::string::npos ? std::string() : status.substr(sp2 + 1);
  }
  if (line == "\r\n" || line == "\n") {
    HttpResult& r = *t->result;
    if (r.status >= 200) {
      t->headDone = true;
      r.rawHeaders = t->head;
      if (!r.rawHeaders.empty() && r.rawHeaders.size() >= 2) r.rawHeaders.resize(r.rawHeaders.size() - 2);
      if (t->call->onHead && !t->call->onHead(r.status, r.rawHeaders)) {
        r.stopped = true;
        return 0;
      }
    }
    return line.size();
  }
  t->head += Trim(line) + "\r\n";
  return line.size();
}

size_t OnBodyData(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view block(data, size * n);
  if (t->call->onBody) {
    if (!t->call->onBody(block)) {
      t->result->stopped = true;
      return 0;
    }
  } else {
    t->result->body.append(block);
  }
  return block.size();
}

struct CurlSetup {
  CURL* h;
  CURLcode first = CURLE_OK;
  template <class T>
  void operator()(CURLoption opt, T value) {
    CURLcode c = curl_easy_setopt(h, opt, value);
    if (c != CURLE_OK && first == CURLE_OK) first = c;
  }
};

std::string ProxyUrl(const HttpProxy& p) {
  const char* scheme = p.kind == HttpProxy::Kind::kHttp     ? "http://"
                       : p.kind == HttpProxy::Kind::kSocks4 ? "socks4a://"
                                                            : "socks5h://";
  return scheme + p.host + ":" + std::to_string(p.port);
}

}  // namespace

// ---- cookie jars ---------------------------------------------------------------

struct HttpCookieJar::Locks {
  std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> mu;
};

HttpCookieJar::HttpCookieJar() : locks_(std::make_unique<Locks>()) {
  GlobalInit();
  CURLSH* sh = curl_share_init();
  curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(sh, CURLSHOPT_USERDATA, locks_.get());
  curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void* u) {
    static_cast<Locks*>(u)->mu[d].lock();
  });
  curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data d, void* u) {
    static_cast<Locks*>(u)->mu[d].unlock();
  });
  share_ = sh;
}

HttpCookieJar::~HttpCookieJar() { curl_share_cleanup(static_cast<CURLSH*>(share_)); }

HttpCookieJar& HttpCookieJar::Process() {
  static HttpCookieJar jar;
  return jar;
}

std::vector<std::string> HttpCookieJar::List() {
  std::vector<std::string> out;
  Easy h(curl_easy_init());
  if (!h) return out;
  curl_easy_setopt(h.get(), CURLOPT_SHARE, share_);
  curl_easy_setopt(h.get(), CURLOPT_COOKIEFILE, "");
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(h.get(), CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (curl_slist* p = list; p; p = p->next) out.emplace_back(p->data);
    curl_slist_free_all(list);
  }
  return out;
}

std::string HttpCookieJar::Value(std::string_view name) {
  // Netscape lines: domain, tailmatch, path, secure, expires, name, value (tabs).
  for (const std::string& line : List()) {
    std::vector<std::string_view> f;
    std::string_view rest(line);
    for (size_t tab; (tab = rest.find('\t')) != std::string_view::npos; rest.remove_prefix(tab + 1))
      f.push_back(rest.substr(0, tab));
    f.push_back(rest);
    if (f.size() >= 7 && f[5] == name) return std::string(f[6]);
  }
  return {};
}

// ---- the request -------------------------------------------------------------

HttpResult PerformHttp(const HttpCall& call) {
  GlobalInit();
  HttpResult result;
  Easy easy(curl_easy_init());
  if (!easy) {
    result.curlCode = CURLE_FAILED_INIT;
    result.winError = kErrorInternalError;
    result.curlText = "cannot create a transfer";
    return result;
  }
  CURL* h = easy.get();
  CurlSetup set{h};
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Transfer transfer{&call, &result};
  std::string caFile = ExtraCaFile();
  std::string noProxy, proxyUrl;

  set(CURLOPT_ERRORBUFFER, errorBuffer);
  // A blank cannot travel in a request line.
  const std::string url = StrReplace(call.url, " ", "%20");
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) {
    set(CURLOPT_SSL_CTX_FUNCTION, &AddExtraCa);
    set(CURLOPT_SSL_CTX_DATA, &caFile);
  }
  set(CURLOPT_SHARE, (call.cookies ? call.cookies : &HttpCookieJar::Process())->handle());
  set(CURLOPT_COOKIEFILE, "");
  set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_WRITEFUNCTION, &OnBodyData);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (call.connectTimeoutMs > 0) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(call.connectTimeoutMs));
  if (call.bufferSize > 0) set(CURLOPT_BUFFERSIZE, static_cast<long>(call.bufferSize));
  if (call.stallTimeoutMs > 0) {
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>((call.stallTimeoutMs + 999) / 1000));
  }

  switch (call.proxy.kind) {
    case HttpProxy::Kind::kSystem:
      noProxy = NoProxyList();
      set(CURLOPT_NOPROXY, noProxy.c_str());
      break;
    case HttpProxy::Kind::kDirect:
      set(CURLOPT_PROXY, "");
      break;
    default:
      proxyUrl = ProxyUrl(call.proxy);
      set(CURLOPT_PROXY, proxyUrl.c_str());
      set(CURLOPT_NOPROXY, "");
      if (!call.proxy.user.empty() || !call.proxy.password.empty()) {
        set(CURLOPT_PROXYUSERNAME, call.proxy.user.c_str());
        set(CURLOPT_PROXYPASSWORD, call.proxy.password.c_str());
        set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      }
      break;
  }

  if (call.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (call.body) {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body->size()));
    set(CURLOPT_POSTFIELDS, call.body->data());
    if (call.method != "POST") set(CURLOPT_CUSTOMREQUEST, call.method.c_str());
  } else if (call.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, call.method.c_str());
  }

  HeaderList headers;
  auto append = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next) {
      (void)headers.release();
      headers.reset(next);
    }
  };
  append("Expect:");
  for (const std::string& line : call.headers) append(line);
  set(CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = set.first;
  if (code == CURLE_OK) code = curl_easy_perform(h);
  long verify = 0;
  curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify);
  result.curlCode = code;
  if (code == CURLE_OK) {
    result.transportOk = true;
  } else {
    result.curlText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    result.winError = WinErrorFromCurl(code, verify);
  }
  return result;
}

// ---- settings, URLs, the log -----------------------------------------------

std::string ExtraCaFile() {
  std::string app = GetAppPath();
  if (app.empty()) return {};
  std::string file = ReadIniValue(app + "Configs/KTRXNet.ini", "TLS", "CAFile", "");
  if (file.empty() || IsAbsolutePath(file)) return file;
  return app + file;
}

std::string EncodeUrlNonAscii(std::string_view url) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string MaskUrlSecrets(std::string_view url) {
  static const char* kSecret[] = {"password", "pwd", "passwd", "username", "ticket", "tgc",
                                  "dzswj_tgc", "token", "appsecret"};
  size_t q = url.find('?');
  if (q == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, q + 1));
  std::string_view query = url.substr(q + 1);
  size_t hash = query.find('#');
  std::string_view fragment = hash == std::string_view::npos ? std::string_view() : query.substr(hash);
  query = query.substr(0, hash);
  bool first = true;
  while (true) {
    size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    size_t eq = item.find('=');
    bool secret = false;
    if (eq != std::string_view::npos) {
      for (const char* name : kSecret) secret = secret || EqualsIgnoreCase(item.substr(0, eq), name);
    }
    if (!first) out += '&';
    first = false;
    out += secret ? std::string(item.substr(0, eq + 1)) + "***" : std::string(item);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out + std::string(fragment);
}

void WriteHttpLog(std::string_view text, std::string_view url) {
  std::string line(text);
  if (!url.empty()) line += " URL:" + MaskUrlSecrets(url);
  AppendExecutableLog("_http_", line);
}

int ParseStatusCode(std::string_view statusLine) {
  size_t sp = statusLine.find(' ');
  if (sp == std::string_view::npos) return 0;
  std::string_view code = statusLine.substr(sp + 1);
  if (code.size() < 3 || (code.size() > 3 && code[3] != ' ' && code[3] != '\r' && code[3] != '\n')) return 0;
  int n = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (code[i] < '0' || code[i] > '9') return 0;
    n = n * 10 + (code[i] - '0');
  }
  return n >= 100 ? n : 0;
}

int64_t ParseHttpDate(std::string_view text) {
  std::string s = Trim(text);
  if (s.empty()) return 0;
  time_t t = curl_getdate(s.c_str(), nullptr);
  return t < 0 ? 0 : static_cast<int64_t>(t);
}

}  // namespace ktrx::net
