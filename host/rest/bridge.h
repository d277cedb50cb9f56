// The HTTP bridge of ktrx-host: serves the module's REST services to pages on
// the same machine at http://127.0.0.1:<port>/<library>/<Name>.svr?<query>.
//
// The query is the service address's (the published properties AppCode, FuncCode,
// qyid); the JSON body is the request's JSON value and its members are the named
// parameters. HTTP GET, POST, PUT, DELETE, PATCH and HEAD reach the verb of the
// same name; NOTIFY and EXTRA travel as POST with the header "X-Ktrx-Verb". Every
// request carries the token of the root's token file in "X-Ktrx-Token".
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "host/rest/json_value.h"

namespace httplib {
class Server;
}

namespace ktrx::host {

inline constexpr const char* kTokenFileName = "ktrx-host.token";
inline constexpr const char* kTokenHeader = "X-Ktrx-Token";
inline constexpr const char* kVerbHeader = "X-Ktrx-Verb";
inline constexpr size_t kDefaultMaxRequestBytes = 16u * 1024 * 1024;
inline constexpr int kDefaultPort = 18450;

struct BridgeOptions {
  std::string root;  // the agency root: the token file goes there
  int port = kDefaultPort;  // 0 takes any free port
  size_t maxRequestBytes = kDefaultMaxRequestBytes;
  int threads = 16;
  // From host.ini: [Host] Port, MaxRequestBytes, Threads (defaults above).
  static BridgeOptions FromSettings(const std::string& root);
};

// What one request answers over HTTP.
struct BridgeReply {
  int httpStatus = 500;
  std::string body;  // JSON
};

// Runs one request: verb (the HTTP method or X-Ktrx-Verb), address
// "svrlib://<library>/<Name>.svr?<query>", body (empty means {}), the caller's
// headers. The reply is the response's Reply() JSON; its HTTP status is the answer's
// status, or 500 when that lies outside 100..599. A body that is not JSON answers
// 400 and reaches no service.
BridgeReply HandleRestCall(const std::string& verb, const std::string& address, const std::string& body,
                           const Json& headers = Json::object());
// {"status": status, "message": message} with the HTTP status mapped as above.
BridgeReply HostReply(int status, const std::string& message);

class RestBridge {
 public:
  explicit RestBridge(BridgeOptions options);
  ~RestBridge();
  RestBridge(const RestBridge&) = delete;
  RestBridge& operator=(const RestBridge&) = delete;

  // Binds 127.0.0.1, then writes a new token into <root>/ktrx-host.token (mode
  // 0600). Throws std::runtime_error when the port cannot be bound (also when
  // another server listens on it); the token file is then left as it was.
  void Bind();
  // Serves on several threads until Stop(); returns once the requests that were
  // running have finished. Removes the token file.
  void Serve();
  // Stops accepting; may be called from any thread, also before Serve.
  void Stop();

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string TokenFile() const;

 private:
  BridgeOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::string token_;
  int port_ = 0;
  std::atomic<bool> stopped_{false};
};

}  // namespace ktrx::host
