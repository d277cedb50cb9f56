// The HTTP bridge of ktrx-host: serves the module's REST services to pages on
// the same machine at http://127.0.0.1:<port>/<library>/<Name>.svr?<query>.
//
// The request's named parameters are the query's decoded pairs followed by the
// JSON body's top-level members (a member replaces a pair of its name); the query
// also sets the published properties AppCode, FuncCode, qyid. HTTP GET, POST, PUT,
// DELETE, PATCH and HEAD reach the verb of the same name; NOTIFY, EXTRA and a HEAD
// that wants its reply body travel as POST with the header "X-Ktrx-Verb". Every
// request carries the token of the root's token file in "X-Ktrx-Token". Verbs run
// on the host's main loop, one at a time. The front end's reactor reads each request
// whole and hands a plain one with a small body straight to the loop, which sends
// the reply without waiting (a worker sends it while other requests wait for the
// loop; the reactor writes what the client has not taken yet); streams, the answer
// address and large bodies go through the workers.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/rest/http_front.h"
#include "host/rest/json_value.h"
#include "host/rest/restful_handler.h"

namespace ktrx::host {

inline constexpr const char* kTokenFileName = "ktrx-host.token";
inline constexpr const char* kTokenHeader = "X-Ktrx-Token";
inline constexpr const char* kVerbHeader = "X-Ktrx-Verb";
// Where a page answers a question of a streamed request (POST, token required):
// {"request": "<id>", "question": <n>, "answer": <JSON>}.
inline constexpr const char* kAnswerPath = "/ktrx-host/answer";
inline constexpr size_t kDefaultMaxRequestBytes = 16u * 1024 * 1024;
inline constexpr int kDefaultPort = 18450;

struct BridgeOptions {
  std::string root;  // the agency root: the token file goes there
  int port = kDefaultPort;  // 0 takes any free port
  size_t maxRequestBytes = kDefaultMaxRequestBytes;
  int threads = 16;
  int askTimeoutSeconds = 300;  // an unanswered question of a streamed request counts as empty then
  int readTimeoutSeconds = 10;  // a request's head, and each pause in its body
  int idleTimeoutSeconds = 5;   // a kept-alive connection between requests
  // From host.ini [Host]: Port (0-65535), MaxRequestBytes (1024-1073741824),
  // Threads (2-256), AskTimeoutSeconds (1-86400), ReadTimeoutSeconds and
  // IdleTimeoutSeconds (1-3600); defaults above. A value that is not a number in
  // its range throws, naming the setting.
  static BridgeOptions FromSettings(const std::string& root);
};

// What one request answers over HTTP.
struct BridgeReply {
  int httpStatus = 500;
  std::string body;  // JSON
};

// One request made ready by the HTTP side: its parameters read, its request and
// response objects made. Run() runs the verb (on the calling thread); Reply() is
// then the response's Reply() JSON with the answer's status as the HTTP status, or
// 500 when that lies outside 200..599.
struct RestCall {
  RestVerb verb = RestVerb::Get;
  std::string address;
  std::shared_ptr<RestPage> page;
  ComPtr<THostRestfulRequest> request;
  ComPtr<THostRestfulResponse> response;

  void Run();
  BridgeReply Reply();
};

// Reads one request: verb (the HTTP method or X-Ktrx-Verb), address
// "svrlib://<library>/<Name>.svr?<query>", body (blank means {}), the caller's
// headers and the page that made it (nil: a page that answers nothing). False, with
// the host's answer in refused, for an unknown verb or a body that is not one JSON
// object (400, reaching no service).
bool PrepareRestCall(const std::string& verb, const std::string& address, const std::string& body,
                     const Json& headers, std::shared_ptr<RestPage> page, RestCall& call, BridgeReply& refused);
// PrepareRestCall and Run on the calling thread.
BridgeReply HandleRestCall(const std::string& verb, const std::string& address, const std::string& body,
                           const Json& headers = Json::object());
// The host's own answer in the reply's shape:
// {"status": status, "message": message, "data": {}, "params": {}, "events": []}
// with the HTTP status mapped as above.
BridgeReply HostReply(int status, const std::string& message);

class LiveRequest;

class RestBridge {
 public:
  explicit RestBridge(BridgeOptions options);
  ~RestBridge();
  RestBridge(const RestBridge&) = delete;
  RestBridge& operator=(const RestBridge&) = delete;

  // Binds 127.0.0.1, then writes a new token into <root>/ktrx-host.token (a new
  // regular file, mode 0600). Throws std::runtime_error when the port cannot be
  // bound (also when another server listens on it) or something other than a
  // regular file stands at the token's path; the token file is then left as it was.
  void Bind();
  // Serves until Stop(); returns once the requests that were running have
  // finished. Removes the token file.
  void Serve();
  // Stops accepting and answers every waiting question empty; any thread, also
  // before Serve.
  void Stop();

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string TokenFile() const;

 private:
  void Handle(const HttpRequest& req, HttpExchange& x);
  void Direct(std::shared_ptr<HttpFront::Pending>& pending);
  void Answer(const HttpRequest& req, HttpExchange& x);
  void Stream(RestCall call, HttpExchange& x);

  BridgeOptions options_;
  std::unique_ptr<HttpFront> front_;
  std::string token_;
  int port_ = 0;
  std::atomic<bool> stopped_{false};
  std::mutex lives_mu_;
  std::map<std::string, std::weak_ptr<LiveRequest>> lives_;
};

}  // namespace ktrx::host
