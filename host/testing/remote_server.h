// Test support: the remote services a test talks to, started on 127.0.0.1 with an
// ephemeral port. A RemoteServer answers what the test scripts (per method and
// path) and records every request it received; it speaks HTTP, or HTTPS with a
// certificate signed by a CA made at test time (TestCaFile() is what the clients'
// extra CA setting names), or HTTPS with a certificate nobody trusts. A
// ConnectProxy is an HTTP proxy (CONNECT tunnels and absolute-URI requests) that
// records the request heads it was sent. Both only ever connect to loopback.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace ktrx::testing {

// One request as the server received it.
struct ReceivedRequest {
  std::string method;
  std::string path;    // decoded path, without the query
  std::string target;  // the request target as sent (path and raw query)
  std::string body;
  httplib::Headers headers;
  httplib::Params params;  // query and form parameters, decoded

  // First value of a header or parameter; empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const { return headers.count(name) != 0; }
  std::string Param(const std::string& name) const;
};

class RemoteServer {
 public:
  enum class Tls { kNone, kTrusted, kUntrusted };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit RemoteServer(Tls tls = Tls::kNone);
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https), without a trailing slash.
  std::string BaseUrl() const;
  // BaseUrl() + pathAndQuery (which starts with "/").
  std::string Url(const std::string& pathAndQuery) const { return BaseUrl() + pathAndQuery; }

  // Scripts the answer to method ("*" for any) and the exact path; a later script
  // for the same pair replaces it. Unscripted requests get 404 "no script".
  void On(const std::string& method, const std::string& path, Handler handler);
  // A fixed answer.
  void Reply(const std::string& method, const std::string& path, int status, std::string body,
             std::string contentType = "application/json;charset=UTF-8");

  std::vector<ReceivedRequest> Received() const;
  // Only the requests to one path.
  std::vector<ReceivedRequest> Received(const std::string& path) const;
  // The last request; throws std::runtime_error when there was none.
  ReceivedRequest Last() const;
  size_t Count() const;
  void ClearReceived();

 private:
  void Dispatch(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, Handler> scripts_;
  std::vector<ReceivedRequest> received_;
};

// The PEM file of the CA that signs the trusted servers' certificate (made once per
// process, removed at exit).
std::string TestCaFile();

// An HTTP proxy on 127.0.0.1. With credentials set it answers 407 to requests
// without the matching Basic Proxy-Authorization.
class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return port_; }
  void RequireAuth(const std::string& user, const std::string& password);

  struct Head {
    std::string method;
    std::string target;  // "host:port" for CONNECT, the absolute URI otherwise
    httplib::Headers headers;
    int status = 0;  // what the proxy answered (200 tunnel or forwarded, 403, 407, 502)
  };
  std::vector<Head> Received() const;

 private:
  void AcceptLoop();
  void Serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_thread_;
  mutable std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<Head> received_;
  std::string auth_;  // the expected "Basic ..." value, empty for none
};

// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
int ClosedPort();

}  // namespace ktrx::testing
