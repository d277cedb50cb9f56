// TWinInetHttpClient: the stream client over the HTTP core. Each request is sent up
// to RetryCount times until it is answered 200 or 206; failures become a text that
// is logged to the monthly HTTP log and handed back in the response.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ktrx/http_client.h"
#include "net/http_core.h"

namespace ktrx {

class TWinInetHttpClient : public Implements<ComObject, IHttpStreamClient> {
 public:
  static constexpr int64_t kDefaultMaxDownloadSize = 2000LL * 1024 * 1024;
  static constexpr const char* kUserAgent =
      "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0) AppleWebKit/537.36 (KHTML, like "
      "Gecko) Chrome/30.0.1599.101 Safari/537.36";

  TWinInetHttpClient() { ResetDefaults(); }

  std::string GetAgent() override { return agent_; }
  uint8_t GetAccessType() override { return accessType_; }
  int32_t GetTimeout() override { return timeout_; }
  int32_t GetOption() override { return option_; }
  std::string GetProxy() override { return proxy_; }
  std::string GetProxyUser() override { return proxyUser_; }
  std::string GetProxyPassword() override { return proxyPassword_; }
  int64_t GetMaxDownloadSize() override { return maxDownloadSize_; }
  int32_t GetBufferSize() override { return bufferSize_; }
  int32_t GetRetryCount() override { return retryCount_; }
  bool GetResume() override { return resume_; }
  HttpBeforeDownload GetOnBeforeDownload() override { return onBeforeDownload_; }
  std::string GetLastError() override { return lastError_; }
  void SetAgent(const std::string& v) override { agent_ = v; }
  void SetAccessType(uint8_t v) override { accessType_ = v; }
  void SetTimeout(int32_t v) override { timeout_ = v; }
  void SetOption(int32_t v) override { option_ = v; }
  void SetProxy(const std::string& v) override { proxy_ = v; }
  void SetProxyUser(const std::string& v) override { proxyUser_ = v; }
  void SetProxyPassword(const std::string& v) override { proxyPassword_ = v; }
  void SetMaxDownloadSize(int64_t v) override { maxDownloadSize_ = v; }
  void SetBufferSize(int32_t v) override { bufferSize_ = v; }
  void SetRetryCount(int32_t v) override { retryCount_ = v; }
  void SetResume(bool v) override { resume_ = v; }
  void SetOnBeforeDownload(HttpBeforeDownload v) override { onBeforeDownload_ = std::move(v); }

  ComPtr<IHttpStreamClient> Clone() override;
  void ResetDefaults() override;
  bool Head(const std::string& url) override;
  bool CrackUrl(const std::string& url, HttpUrlParts& parts) override;
  std::string GetTempFileName(const std::string& ext) override;
  bool Download(const std::string& url, const std::string& fileName, HttpDownloadProgress progress) override;
  bool DeleteDownloadFiles(const std::string& fileName) override;
  std::string GetStateFileName(const std::string& fileName) override;
  std::string GetPartFileName(const std::string& fileName) override;
  int64_t GetLocalSize(const std::string& fileName) override;
  bool GetText(const std::string& url, IHttpHeader* req, IHttpHeader* resp, std::string& response) override;
  bool GetBytes(const std::string& url, IHttpHeader* req, IHttpHeader* resp, std::string& response) override;
  bool GetStream(const std::string& url, IHttpHeader* req, IHttpHeader* resp, std::ostream* response) override;
  bool PostText(const std::string& url, IHttpHeader* req, IHttpHeader* resp, const std::string& body,
                std::string& response) override;
  bool PostBytes(const std::string& url, IHttpHeader* req, IHttpHeader* resp, const std::string& body,
                 std::string& response) override;
  bool PostStream(const std::string& url, IHttpHeader* req, IHttpHeader* resp, std::istream* body,
                  std::string& response) override;
  bool PostUtf8(const std::string& url, IHttpHeader* req, IHttpHeader* resp, const std::string& body,
                std::ostream* response) override;
  bool PostStreams(const std::string& url, IHttpHeader* req, IHttpHeader* resp, std::istream* body,
                   std::ostream* response) override;
  bool Request(const std::string& verb, const std::string& url, IHttpHeader* req, IHttpHeader* resp,
               const std::string& body, std::string& response) override;

  // A cookie store of the caller's instead of the process-wide one (a sign-on's).
  void SetCookieJar(net::HttpCookieJar* jar) { cookies_ = jar; }

  // What one request needs besides its arguments.
  struct Exchange {
    std::string verb;
    std::string url;
    IHttpHeader* req = nullptr;
    IHttpHeader* resp = nullptr;
    const std::string* body = nullptr;
    int64_t rangeFrom = 0;  // > 0: ask for the rest of a file from there
    // Receives the body; without it the body is collected in the response.
    std::function<bool(std::string_view)> onBody;
    std::function<bool(int status, const std::string& rawHeaders)> onHead;
  };
  // The request flow: true on success; otherwise failure holds the text (already
  // logged). response gets the body (when no onBody is set).
  bool Perform(const Exchange& x, std::string& response, std::string& failure);

 private:
  // What stopped the last failed Perform.
  enum class Failure { kNone, kConnect, kSend, kRead, kStopped };
  Failure lastFailure_ = Failure::kNone;
  // The proxy for a URL of the given scheme, or a failure text.
  std::optional<net::HttpProxy> ProxyFor(const std::string& scheme, std::string& failure) const;
  // The fixed headers, the ranged-download lines and the caller's lines, a later
  // line replacing an earlier one of the same name.
  std::vector<std::string> RequestHeaders(IHttpHeader* req, int64_t rangeFrom) const;
  // Runs a request and hands back the failure text in the response.
  bool Run(const std::string& verb, const std::string& url, IHttpHeader* req, IHttpHeader* resp,
           const std::string* body, std::string& response);

  std::string agent_;
  uint8_t accessType_ = 0;
  int32_t timeout_ = 60000;
  int32_t option_ = 0;
  std::string proxy_;
  std::string proxyUser_;
  std::string proxyPassword_;
  int64_t maxDownloadSize_ = kDefaultMaxDownloadSize;
  int32_t bufferSize_ = 131072;
  int32_t retryCount_ = 1;
  bool resume_ = false;
  HttpBeforeDownload onBeforeDownload_;
  std::string lastError_;
  net::HttpCookieJar* cookies_ = nullptr;
};

// Speed "%.2f<unit>/s" scaled by 1024 through B, KB, MB, GB, TB, PB ("--" when
// negative), and a time in ms as "hh:nn:ss", "<n>天 " or "大于999天..." ("--:--:--"
// when negative).
std::string HttpSpeedText(double bytesPerSecond);
std::string HttpTimeText(int64_t ms);
// A new random GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string NewGuidText();

}  // namespace ktrx
