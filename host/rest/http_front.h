// The bridge's HTTP/1.1 front end on 127.0.0.1. One reactor thread owns every
// connection while it waits: it accepts, reads a request's head (bounded in size and
// count of headers, within a time-out), asks the admission check, reads the body
// (by length or chunked, held to the size limit) and only then hands the whole
// request on: to whoever the direct hook gives it (the bridge's main loop), or to a
// worker. Idle and slow connections cost no worker; a worker gives its connection
// back to the reactor after the reply (keep-alive, bounded), and a directly answered
// request's reply is sent without waiting, the reactor writing what the client has
// not taken yet.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ktrx::host {

struct HttpLimits {
  size_t maxHeadBytes = 64 * 1024;  // request line and headers
  size_t maxHeaders = 100;
  size_t maxBodyBytes = 16u * 1024 * 1024;
  int headTimeoutMs = 10000;  // a request's head arrives whole within this
  int bodyTimeoutMs = 10000;  // longest pause between the bytes of a body
  int idleTimeoutMs = 5000;   // a kept-alive connection waits this long for its next request
  int writeTimeoutMs = 10000;  // longest pause while a reply is written
  int maxRequestsPerConnection = 1000;
  size_t maxConnections = 4096;
  int workers = 16;
  size_t directBodyBytes = 64 * 1024;  // larger bodies always go to a worker
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  HttpHeaders headers;
  std::string body;
  bool declaredBody = false;  // a non-zero Content-Length or a chunked body

  // The first header of that name (any case), or nil.
  const std::string* Header(std::string_view name) const;
  std::string Path() const { return target.substr(0, target.find('?')); }
  std::string Query() const;  // after '?', "" when none
};

// A worker's side of one request: one reply, or a stream.
class HttpExchange {
 public:
  // close: the connection ends after this reply (said in the reply's head).
  HttpExchange(int fd, bool head, int writeTimeoutMs, bool close)
      : fd_(fd), head_(head), write_timeout_ms_(writeTimeoutMs), close_(close) {}

  // A whole reply with its length (a HEAD gets the head alone).
  void Reply(int status, const std::string& contentType, const std::string& body, const HttpHeaders& headers = {});
  // Starts a reply whose end is the connection's end; then Write its pieces.
  bool BeginStream(int status, const std::string& contentType, const HttpHeaders& headers = {});
  // False once the client is gone (or stopped reading for the write time-out).
  bool Write(std::string_view data);

  bool replied() const { return replied_; }
  bool keepAlive() const { return !close_ && ok_; }

 private:
  bool Send(std::string_view data);

  int fd_;
  bool head_;
  int write_timeout_ms_;
  bool replied_ = false;
  bool close_ = false;
  bool ok_ = true;
};

class HttpFront {
 public:
  class Pending;
  // Runs on the reactor for each whole request with a body of at most
  // directBodyBytes. To take the request, move pending away and answer it once, from
  // any thread (an unanswered Pending answers 500 when it goes). Left alone, a
  // worker runs the handler.
  using Direct = std::function<void(std::shared_ptr<Pending>& pending)>;
  // Runs on the reactor once a head is read, before its body: answers the status
  // and message of a refusal (the connection then closes), or 0 to go on.
  using Admit = std::function<std::pair<int, std::string>(const HttpRequest& head)>;
  using Handler = std::function<void(const HttpRequest&, HttpExchange&)>;
  // The body and content type of a reply the front end makes itself (a refusal, a
  // bad or oversized request, a time-out), and its extra headers.
  struct Made {
    std::string contentType;
    std::string body;
    HttpHeaders headers;
  };
  using MakeReply = std::function<Made(int status, const std::string& message)>;

  HttpFront(HttpLimits limits, Admit admit, Handler handler, MakeReply make);
  ~HttpFront();
  // Before Serve.
  void SetDirect(Direct direct) { direct_ = std::move(direct); }
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds 127.0.0.1:port (0: any free port) and answers the port; throws when it
  // cannot.
  int Bind(int port);
  // Serves until Stop(): returns once the workers have ended.
  void Serve();
  // Any thread: stops accepting and closes the waiting connections; requests being
  // handled finish (a reply still being written after a short grace is cut).
  void Stop();

 private:
  struct Conn;
  void Reactor();
  Conn* LongestWaitingForHead();
  void Worker();
  bool LastRequest(const Conn& c) const;
  void Finish(Conn& c, std::string out, bool close);
  void Release(Conn& c, bool keepAlive, std::string unsent);
  void SendByWorker(Conn& c, std::string out, bool close, std::shared_ptr<void> keep);
  void Accept();
  void OnReadable(Conn& c);
  void OnWritable(Conn& c);
  void AfterReply(Conn& c);
  bool Advance(Conn& c);  // false: the connection has been closed or handed on
  void Refuse(Conn& c, int status, const std::string& message);
  void Close(Conn& c);
  void Arm(Conn& c, bool write = false);
  void ExpireTimers();
  void TakeBack();
  void Wake();

  HttpLimits limits_;
  Admit admit_;
  Handler handler_;
  MakeReply make_;
  Direct direct_;
  int listen_fd_ = -1;
  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};

  // Reactor-owned.
  std::unordered_map<int, std::unique_ptr<Conn>> conns_;

  std::mutex mu_;
  std::condition_variable work_cv_;
  std::deque<Conn*> work_;      // complete requests for the workers
  std::deque<Conn*> returned_;  // connections the workers hand back
  std::set<int> busy_fds_;      // connections a worker holds now
  bool workers_quit_ = false;
  std::vector<std::thread> workers_;
};

// A request taken off the reactor by the direct hook. The request stays valid until
// it is answered.
class HttpFront::Pending {
 public:
  ~Pending();
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;

  const HttpRequest& request() const;
  bool answered() const { return conn_ == nullptr; }
  // The whole reply with its length (a HEAD gets the head alone), sent without
  // waiting; later calls do nothing.
  void Reply(int status, const std::string& contentType, const std::string& body, const HttpHeaders& headers = {});
  // The same, sent by one of the front end's workers: for a caller whose own time
  // is dearer than a hand-over (sending a reply costs as much as making a small one).
  // The worker lets go of keep after sending (what the caller would free after it).
  void ReplyByWorker(int status, const std::string& contentType, const std::string& body,
                     const HttpHeaders& headers = {}, std::shared_ptr<void> keep = nullptr);

 private:
  friend class HttpFront;
  Pending(HttpFront* front, Conn* conn, bool head, bool close)
      : front_(front), conn_(conn), head_(head), close_(close) {}

  HttpFront* front_;
  Conn* conn_;  // nil once answered or left to a worker
  bool head_;
  bool close_;
};

}  // namespace ktrx::host
