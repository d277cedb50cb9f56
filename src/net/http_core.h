// The one HTTP transport under every client flavour: a synchronous libcurl request
// with its status, response head, body and transport error. TLS always verifies
// the certificate and the host name against the system's CAs plus the extra CA
// file the settings name; nothing here relaxes that. The flavours (stream, simple,
// sign-on) decide success, texts, encodings and proxies on top of it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ktrx::net {

struct HttpProxy {
  enum class Kind { kSystem, kDirect, kHttp, kSocks4, kSocks5 };
  Kind kind = Kind::kSystem;  // kSystem: the environment's proxy variables
  std::string host;
  int port = 0;
  // Credentials for the proxy only; never sent to the server.
  std::string user;
  std::string password;
};

// A cookie store shared by the requests that name it (a libcurl share). The
// process-wide one serves the module's clients; a sign-on takes its own.
class HttpCookieJar {
 public:
  HttpCookieJar();
  ~HttpCookieJar();
  HttpCookieJar(const HttpCookieJar&) = delete;
  HttpCookieJar& operator=(const HttpCookieJar&) = delete;

  static HttpCookieJar& Process();
  // The cookies as "Set-Cookie" lines in the Netscape format libcurl lists.
  std::vector<std::string> List();
  // The value of the first cookie of that name; empty when there is none.
  std::string Value(std::string_view name);
  void* handle() const { return share_; }

 private:
  struct Locks;
  void* share_ = nullptr;
  std::unique_ptr<Locks> locks_;
};

struct HttpCall {
  std::string method = "GET";
  std::string url;
  // Lines "Name:value"; a line "Name:" removes a header the transport would add.
  std::vector<std::string> headers;
  // The request body; sent when set (an empty one too).
  const std::string* body = nullptr;
  HttpProxy proxy;
  // A transfer that moves no byte for this long fails as timed out (0: none).
  int32_t stallTimeoutMs = 0;
  int32_t connectTimeoutMs = 60000;
  // The size of one read from the connection (0: the transport's own).
  int32_t bufferSize = 0;
  // Nil: the process-wide store.
  HttpCookieJar* cookies = nullptr;
  // Called once the final response head has arrived; false stops the transfer.
  std::function<bool(int status, const std::string& rawHeaders)> onHead;
  // Receives the body in blocks; false stops the transfer. Without it the body is
  // collected in the result.
  std::function<bool(std::string_view block)> onBody;
};

struct HttpResult {
  bool transportOk = false;  // the request was sent and the reply read to its end
  bool stopped = false;      // a callback stopped the transfer
  int status = 0;
  std::string statusText;
  // The final response's status line and header lines, CR LF separated.
  std::string rawHeaders;
  std::string body;
  int curlCode = 0;
  std::string curlText;  // libcurl's detail of a transport error
  int winError = 0;      // the Windows error number of the transport error
};

HttpResult PerformHttp(const HttpCall& call);

// The extra CA file named by the settings ("Configs/KTRXNet.ini" under the agency
// root, [TLS] CAFile; a relative name is taken from the agency root); empty for none.
std::string ExtraCaFile();

// Every byte from 0x80 on written as "%" and two lower-case hex digits (the
// non-ASCII characters of a URL as UTF-8); the rest unchanged.
std::string EncodeUrlNonAscii(std::string_view url);
// The URL with the values of credential and ticket parameters replaced by "***",
// for logs.
std::string MaskUrlSecrets(std::string_view url);
// Appends "【time】text" (and the masked URL when given) to the monthly HTTP log
// beside the executable ("<exe>_http_YYYYMM.log"). Failures are ignored.
void WriteHttpLog(std::string_view text, std::string_view url = {});

// The status code of a status line ("HTTP/1.1 200 OK"): three digits from 100 on
// after the first blank, ending there or at a blank; 0 when there is none.
int ParseStatusCode(std::string_view statusLine);

// Parses an HTTP date (RFC 7231 and the older forms); 0 when it is none. Unix
// seconds, UTC.
int64_t ParseHttpDate(std::string_view text);

}  // namespace ktrx::net
