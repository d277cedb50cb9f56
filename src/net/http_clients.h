// The module's HTTP clients: the factories of the stream client (shared, cloned
// per caller with the user's proxy settings), the header list and the simple
// client; the JSON facade; the form and query encoder.
#pragma once

#include <string>
#include <string_view>

#include "ktrx/http_client.h"
#include "ktrx/simple_http_client.h"

namespace ktrx {

// The one module-wide stream client with the default settings. Callers that change
// settings work on a Clone.
ComPtr<IHttpStreamClient> GetSharedHttpClient();
// A new, empty header list.
ComPtr<IHttpHeader> NewHttpHeader();
// A new simple client with no extra headers.
ComPtr<ISimpleHttpClient> NewHttpClient();

// The user's proxy settings (section NetWork of the user configuration).
struct UserProxySettings {
  bool enable = false;  // ProxyEnable is exactly "1"
  std::string mode;     // ProxyMode: "0" HTTP, "1" SOCKS 4, anything else SOCKS 5
  std::string author;   // ProxyAuthor: "1" when the proxy wants user and password
  std::string user;
  std::string server;
  int port = 80;          // ProxyPort, 80 when missing or no number
  std::string password;   // deciphered ("(*)" + cipher text) or as stored (plain)
};
UserProxySettings ReadUserProxySettings();

class THttpClientWin {
 public:
  // A Clone of the shared client with the user's proxy settings; nil (logged) when
  // it cannot be made.
  static ComPtr<IHttpStreamClient> CreateHttpClient();
};

class THttpClientFacade {
 public:
  // One JSON request through CreateHttpClient. response is the reply, or the
  // failure text when the request failed (empty when no client could be made);
  // the result tells success apart.
  static bool GetJson(const std::string& url, std::string& response);
  static bool PostJson(const std::string& url, const std::string& body, std::string& response);
};

// Percent-encodes a form or query value: the bytes of "!$'()*-.", digits, "@",
// letters and "_" stay, a blank becomes "+", every other byte "%xx" (lower-case
// hex). The text is encoded in GBK, as the peers expect; UrlEncodeBytes takes the
// bytes as they are.
std::string UrlEncode(std::string_view text);
std::string UrlEncodeBytes(std::string_view bytes);

}  // namespace ktrx
