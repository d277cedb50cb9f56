// The stream HTTP client and its header list. The module's sign-on and JSON calls
// run through it. Requests never raise: a failed request returns false, its
// failure text (UTF-8) stands in the response, and the text is appended to the
// monthly HTTP log. Success is a request answered with status 200 or 206 whose
// body was read to its end. Texts are UTF-8; "bytes" operations pass the body
// through unchanged, the code-page operations send and read GBK on the wire.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "ktrx/com.h"
#include "ktrx/company_info.h"  // TDateTime

namespace ktrx {

// An ordered list of header lines "Name:Value" and one date (Last-Modified, UTC).
// Values are kept trimmed; names compare without regard to case and the first line
// with a name wins.
struct IHttpHeader : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{29860DBB-1EF2-4C14-B506-F14F6EF944F2}");

  virtual int32_t GetCount() = 0;
  virtual std::string GetName(int32_t index) = 0;
  // Empty when there is no such line.
  virtual std::string GetValue(const std::string& name) = 0;
  virtual std::string GetValueFromIndex(int32_t index) = 0;
  virtual std::string GetContentType() = 0;
  // 0 when the server sent none.
  virtual TDateTime GetLastModified() = 0;
  // Sets the first line of that name, or appends one.
  virtual void SetValue(const std::string& name, const std::string& value) = 0;
  virtual void SetValueFromIndex(int32_t index, const std::string& value) = 0;
  virtual void SetContentType(const std::string& value) = 0;
  virtual void SetLastModified(TDateTime value) = 0;
  virtual void Clear() = 0;
  virtual int32_t IndexOfName(const std::string& name) = 0;
  virtual void Delete(int32_t index) = 0;
  // The index of the removed line, or -1.
  virtual int32_t Remove(const std::string& name) = 0;
  // Replaces the lines: split at delimiter, or at CR LF (and LF) when it is 0.
  virtual void SetText(const std::string& text, char delimiter) = 0;
  virtual void SetRawText(const char* text, char delimiter) = 0;
  // The lines joined by CR LF.
  virtual std::string GetText() = 0;

 protected:
  ~IHttpHeader() = default;
};

// The parts of a URL as the client splits it.
struct HttpUrlParts {
  int32_t scheme = 0;  // 3 http, 4 https, 0 other
  std::string schemeName;
  std::string host;
  uint16_t port = 0;
  std::string user;
  std::string password;
  std::string path;
  std::string extra;  // query and fragment, with their "?" / "#"
};

// A progress report of Download.
struct THttpDownloadInfo {
  enum State : int32_t { kStart = 0, kProgress = 1, kDone = 2, kFailed = 3 };
  int32_t state = kStart;
  int64_t position = 0;  // bytes of the file so far (a resumed part included)
  int64_t received = 0;  // bytes received by this download
  int64_t total = 0;     // size of the whole file, 0 while unknown
  std::string message;   // the failure text for kFailed
  int64_t timeMs = -1;   // the estimated remaining time, -1 while unknown
  std::string speed;     // e.g. "12.50KB/s"
  std::string timeText;  // e.g. "00:01:05"
};

struct IHttpStreamClient;
using HttpDownloadProgress = std::function<void(const THttpDownloadInfo&)>;
// Called before a download's transfer; may replace the URL.
using HttpBeforeDownload = std::function<void(IHttpStreamClient* client, std::string& url)>;

struct IHttpStreamClient : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{17447337-0737-4A11-981B-73C885598DCD}");

  // Settings. AccessType: 0 the system's proxy settings (the environment's), 1
  // direct, 3 the named proxy of Proxy ("HTTP=host:port" or "SOCKS=host:port");
  // any other value fails every request. Timeout in ms (0: the transport's own)
  // bounds a stalled send or receive. Proxy user and password go to the proxy only.
  virtual std::string GetAgent() = 0;
  virtual uint8_t GetAccessType() = 0;
  virtual int32_t GetTimeout() = 0;
  virtual int32_t GetOption() = 0;
  virtual std::string GetProxy() = 0;
  virtual std::string GetProxyUser() = 0;
  virtual std::string GetProxyPassword() = 0;
  virtual int64_t GetMaxDownloadSize() = 0;
  virtual int32_t GetBufferSize() = 0;
  virtual int32_t GetRetryCount() = 0;
  virtual bool GetResume() = 0;
  virtual HttpBeforeDownload GetOnBeforeDownload() = 0;
  // The text of the last send failure ("[code]text").
  virtual std::string GetLastError() = 0;
  virtual void SetAgent(const std::string& value) = 0;
  virtual void SetAccessType(uint8_t value) = 0;
  virtual void SetTimeout(int32_t value) = 0;
  virtual void SetOption(int32_t value) = 0;
  virtual void SetProxy(const std::string& value) = 0;
  virtual void SetProxyUser(const std::string& value) = 0;
  virtual void SetProxyPassword(const std::string& value) = 0;
  virtual void SetMaxDownloadSize(int64_t value) = 0;
  virtual void SetBufferSize(int32_t value) = 0;
  virtual void SetRetryCount(int32_t value) = 0;
  virtual void SetResume(bool value) = 0;
  virtual void SetOnBeforeDownload(HttpBeforeDownload value) = 0;

  // A new client with a copy of every setting and no last error.
  virtual ComPtr<IHttpStreamClient> Clone() = 0;
  // The default settings again (LastError and Option untouched).
  virtual void ResetDefaults() = 0;
  virtual bool Head(const std::string& url) = 0;
  virtual bool CrackUrl(const std::string& url, HttpUrlParts& parts) = 0;
  // The temporary folder + a new GUID text + ext.
  virtual std::string GetTempFileName(const std::string& ext) = 0;
  // Downloads to fileName through fileName + ".tmp"; with Resume a partial file of
  // the same server file (length and Last-Modified kept in the ".sdc" state file)
  // is continued with a Range request.
  virtual bool Download(const std::string& url, const std::string& fileName, HttpDownloadProgress progress) = 0;
  virtual bool DeleteDownloadFiles(const std::string& fileName) = 0;
  virtual std::string GetStateFileName(const std::string& fileName) = 0;
  virtual std::string GetPartFileName(const std::string& fileName) = 0;
  // The size of the partial file, else of the file, else 0.
  virtual int64_t GetLocalSize(const std::string& fileName) = 0;

  // reqHeader and respHeader may be nil. GetText decodes the body as UTF-8.
  virtual bool GetText(const std::string& url, IHttpHeader* reqHeader, IHttpHeader* respHeader,
                       std::string& response) = 0;
  virtual bool GetBytes(const std::string& url, IHttpHeader* reqHeader, IHttpHeader* respHeader,
                        std::string& response) = 0;
  virtual bool GetStream(const std::string& url, IHttpHeader* reqHeader, IHttpHeader* respHeader,
                         std::ostream* response) = 0;
  // Body sent in GBK, reply read as GBK.
  virtual bool PostText(const std::string& url, IHttpHeader* reqHeader, IHttpHeader* respHeader,
                        const std::string& body, std::string& response) = 0;
  virtual bool PostBytes(const std::string& url, IHttpHeader* reqHeader, IHttpHeader* respHeader,
                         const std::string& body, std::string& response) = 0;
  // Reply read as GBK.
  virtual bool PostStream(const std::string& url, IHttpHeader* reqHeader, IHttpHeader* respHeader,
                          std::istream* body, std::string& response) = 0;
  // Body sent in UTF-8, reply into the stream unchanged.
  virtual bool PostUtf8(const std::string& url, IHttpHeader* reqHeader, IHttpHeader* respHeader,
                        const std::string& body, std::ostream* response) = 0;
  virtual bool PostStreams(const std::string& url, IHttpHeader* reqHeader, IHttpHeader* respHeader,
                           std::istream* body, std::ostream* response) = 0;
  // Any verb; body sent in GBK, reply read as GBK.
  virtual bool Request(const std::string& verb, const std::string& url, IHttpHeader* reqHeader,
                       IHttpHeader* respHeader, const std::string& body, std::string& response) = 0;

 protected:
  ~IHttpStreamClient() = default;
};

}  // namespace ktrx
