/*
 * Serves HTTP/1.x on the loopback address. The thread that calls Serve runs an epoll reactor,
 * which accepts connections, parses requests as bytes arrive and hands each whole request to the
 * direct hook or to a worker thread. A connection goes from Head through Body to Busy; after the
 * reply it waits in Head again, passes through Writing while bytes are unsent, or is closed. While
 * it is Busy its holder owns it, and Release gives it back through returned_ and a wake-up. mu_
 * guards the queues and these hand-overs, and while Serve runs only its thread adds or removes
 * entries of conns_. Bind must come before Serve, which blocks until Stop is called and open
 * replies have ended.
 */
#include "host/rest/http_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDrainMs = 2000;        // a refused connection's unread bytes are read this long,
constexpr size_t kDrainBytes = 256 * 1024;  // up to this many, so the client reads its refusal
constexpr int kStopGraceMs = 3000;    // replies still being written at a stop get this long
// Bounds an unfinished chunk-size, chunk-end or trailer line, which would otherwise let the input
// buffer grow while its line end is awaited.
constexpr size_t kChunkLineMax = 1024;
constexpr size_t kTrimAfterBytes = 1024 * 1024;
constexpr size_t kReadBlock = 64 * 1024;

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status < 300 ? "OK" : status < 500 ? "Client Error" : "Server Error";
  }
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Accepts visible ASCII without separators. As a space is refused too, a header written "Name : x"
// or a folded continuation line fails here.
bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 32 || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
  return true;
}

std::string HeadText(int status, const HttpHeaders& headers) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  for (const auto& [k, v] : headers) head += k + ": " + v + "\r\n";
  head += "\r\n";
  return head;
}

// A whole reply with its length; a HEAD's reply is its head alone.
std::string ReplyText(int status, const std::string& contentType, const std::string& body,
                      const HttpHeaders& headers, bool close, bool head) {
  HttpHeaders all = headers;
  all.emplace_back("Content-Type", contentType);
  all.emplace_back("Content-Length", std::to_string(body.size()));
  if (close) all.emplace_back("Connection", "close");
  std::string out = HeadText(status, all);
  if (!head) out += body;
  return out;
}

}  // namespace

// The first match wins when a name occurs more than once. The pointer leads into headers, so it is
// good only while that list stays unchanged.
const std::string* HttpRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (EqualsIgnoreCase(k, name)) return &v;
  return nullptr;
}

// The text is returned undecoded: "/a?x=1" gives "x=1", and a target without a question mark gives
// an empty string.
std::string HttpRequest::Query() const {
  size_t q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// Blocks the calling thread until the data is out, although the socket is non-blocking: when the
// socket is full it polls for room. The timeout applies to one such wait, not to the whole reply.
// After a failure ok_ stays false and later calls send nothing.
bool HttpExchange::Send(std::string_view data) {
  while (ok_ && !data.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE,
    // which by default ends the process.
    ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      if (poll(&p, 1, write_timeout_ms_) <= 0 || (p.revents & (POLLERR | POLLHUP))) ok_ = false;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      ok_ = false;
    }
  }
  return ok_;
}

void HttpExchange::Reply(int status, const std::string& contentType, const std::string& body,
                         const HttpHeaders& headers) {
  // The first reply wins; a second one would be read by the client as the answer to its next
  // request.
  if (replied_) return;
  replied_ = true;
  Send(ReplyText(status, contentType, body, headers, close_, head_));
}

bool HttpExchange::BeginStream(int status, const std::string& contentType, const HttpHeaders& headers) {
  if (replied_) return false;
  replied_ = true;
  // A stream has no length and no chunking, so closing the connection is what marks the end of its
  // body. It therefore cannot be kept for another request.
  close_ = true;
  HttpHeaders all = headers;
  all.emplace_back("Content-Type", contentType);
  all.emplace_back("Cache-Control", "no-cache");
  all.emplace_back("Connection", "close");
  return Send(HeadText(status, all));
}

// False means the client can no longer be written to, so a streaming handler can stop producing
// data.
bool HttpExchange::Write(std::string_view data) { return Send(data); }

// Raw pointers to a Conn sit in work_, returned_ and Pending. conns_ holds it by unique_ptr, so
// its address stays the same while the map changes.
struct HttpFront::Conn {
  // Busy: a worker or a Pending holds it. Writing: the reactor sends the rest of a
  // reply (out).
  enum class State { Head, Body, Busy, Writing, Draining };
  int fd = -1;
  State state = State::Head;
  // Received bytes not yet consumed. They may already include the start of the next request, and
  // stay here while the current one is handled.
  std::string in;
  // Where the next search for the end of the head begins, so bytes already searched are not
  // searched again.
  size_t scanned = 0;
  HttpRequest req;
  bool chunked = false;
  // Body bytes still to come under Content-Length; a chunked body counts with chunkLeft instead.
  size_t remaining = 0;
  enum class Chunk { Size, Data, DataEnd, Trailer } chunk = Chunk::Size;
  size_t chunkLeft = 0;
  size_t trailerBytes = 0;
  // Its meaning follows the state: end of the head, idle, body, write or drain time. It is ignored
  // while the connection is Busy.
  Clock::time_point deadline;
  // Separates an idle connection, which is closed silently when its time is up, from one with part
  // of a request, which gets a 408.
  bool headStarted = false;
  bool closeAfter = false;
  bool registered = false;  // with the reactor's epoll (one-shot: armed again after each event)
  bool closeOnReturn = false;
  int served = 0;
  size_t drained = 0;
  std::string out;
  bool sendOnly = false;  // a worker only sends out (a Pending's reply)
  bool sendClose = false;
  std::shared_ptr<void> keep;  // let go once sent
};

// A Pending dropped without an answer still replies with 500. Otherwise its connection would stay
// Busy for good and hold up a stop.
HttpFront::Pending::~Pending() {
  if (!conn_) return;
  Made made = front_->make_(500, "请求处理异常！");
  Reply(500, made.contentType, made.body, made.headers);
}

const HttpRequest& HttpFront::Pending::request() const { return conn_->req; }

void HttpFront::Pending::Reply(int status, const std::string& contentType, const std::string& body,
                               const HttpHeaders& headers) {
  if (!conn_) return;
  Conn* c = conn_;
  // Cleared before the hand-over, because the reactor may already have closed and freed the
  // connection when Finish returns. It also makes a second reply, and the destructor, do nothing.
  conn_ = nullptr;
  front_->Finish(*c, ReplyText(status, contentType, body, headers, close_, head_), close_);
}

// The reply text is built on the calling thread, while a worker does the sending and then lets go
// of keep, so the cost of freeing what it holds does not fall on the caller.
void HttpFront::Pending::ReplyByWorker(int status, const std::string& contentType, const std::string& body,
                                       const HttpHeaders& headers, std::shared_ptr<void> keep) {
  if (!conn_) return;
  Conn* c = conn_;
  conn_ = nullptr;
  front_->SendByWorker(*c, ReplyText(status, contentType, body, headers, close_, head_), close_, std::move(keep));
}

// The connection stays Busy and in busy_fds_ until the worker's Release, so a stop waits for it.
// The fields are set under the same lock the worker takes to pop the entry, so it sees them
// complete.
void HttpFront::SendByWorker(Conn& c, std::string out, bool close, std::shared_ptr<void> keep) {
  {
    std::lock_guard lock(mu_);
    c.out = std::move(out);
    c.sendOnly = true;
    c.sendClose = close;
    c.keep = std::move(keep);
    work_.push_back(&c);
  }
  work_cv_.notify_one();
}

HttpFront::HttpFront(HttpLimits limits, Admit admit, Handler handler, MakeReply make)
    : limits_(limits), admit_(std::move(admit)), handler_(std::move(handler)), make_(std::move(make)) {
  // A request the direct hook leaves alone is answered by a worker, so at least one must exist.
  if (limits_.workers < 1) limits_.workers = 1;
}

HttpFront::~HttpFront() {
  // Stop raises a flag and returns without waiting. Serve must have returned before destruction,
  // since the descriptors are closed here with no lock and no join.
  Stop();
  for (auto& [fd, c] : conns_) close(fd);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (epoll_fd_ >= 0) close(epoll_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

// Opens the listener and the reactor's descriptors, and returns the port in use. A failure throws.
int HttpFront::Bind(int port) {
  // Room for the connections the front end keeps.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
    rlim_t want = static_cast<rlim_t>(limits_.maxConnections + 256);
    if (lim.rlim_cur < want) {
      // Raises the soft limit as far as the hard limit permits. With maxConnections 1000, want is
      // 1256; a hard limit of 1024 gives 1024. Falling short is not an error here, because Accept
      // makes room when descriptors run out.
      lim.rlim_cur = lim.rlim_max == RLIM_INFINITY || lim.rlim_max > want ? want : lim.rlim_max;
      setrlimit(RLIMIT_NOFILE, &lim);
    }
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("cannot open a socket");
  // SO_REUSEADDR only (a restart need not wait for old connections); without
  // SO_REUSEPORT a port another server holds fails to bind.
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1024) != 0) {
    close(fd);
    throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port));
  }
  socklen_t len = sizeof addr;
  // Port 0 lets the system choose a port, so the real one is read back for the return value.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  listen_fd_ = fd;
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_fd_ < 0 || wake_fd_ < 0) throw std::runtime_error("cannot set up the connection reactor");
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listen_fd_;
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev);
  ev.data.fd = wake_fd_;
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev);
  return ntohs(addr.sin_port);
}

// Runs the reactor on the calling thread and returns at once if no listener is bound.
void HttpFront::Serve() {
  if (listen_fd_ < 0) return;
  for (int i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { Worker(); });
  Reactor();
  {
    std::lock_guard lock(mu_);
    // Set under the lock so that a worker between testing the condition and going to sleep cannot
    // miss the notification.
    workers_quit_ = true;
  }
  work_cv_.notify_all();
  // The workers must be gone before the connections are freed, because they work on raw Conn
  // pointers.
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  TakeBack();
  for (auto& [fd, c] : conns_) close(fd);
  conns_.clear();
}

// The reactor notices the flag at the top of its loop; the wake-up spares it the rest of its epoll
// wait.
void HttpFront::Stop() {
  stopping_ = true;
  Wake();
}

void HttpFront::Wake() {
  if (wake_fd_ < 0) return;
  uint64_t one = 1;
  // The result can be ignored: a write that would block means the counter is full, so the eventfd
  // is readable and the reactor wakes anyway.
  [[maybe_unused]] ssize_t n = write(wake_fd_, &one, sizeof one);
}

// A connection's readiness is reported once per arming; only the reactor arms.
void HttpFront::Arm(Conn& c, bool write) {
  epoll_event ev{};
  // One-shot arming keeps a Busy connection silent, so the reactor does not read from a socket
  // whose request another thread is answering.
  ev.events = (write ? EPOLLOUT : EPOLLIN) | EPOLLONESHOT;
  ev.data.fd = c.fd;
  epoll_ctl(epoll_fd_, c.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &ev);
  c.registered = true;
}

void HttpFront::Close(Conn& c) {
  int fd = c.fd;  // closing it takes it out of the epoll set
  {
    // A connection a worker handed back is closed here (at a stop, or to make
    // room), so the reactor must not take it back afterwards.
    std::lock_guard lock(mu_);
    returned_.erase(std::remove(returned_.begin(), returned_.end(), &c), returned_.end());
  }
  // No accept can reuse the number before the entry is erased, since accepting happens on this
  // same thread.
  close(fd);
  conns_.erase(fd);  // c is gone
}

// Ranks by the nearest deadline, which covers both idle connections and those with part of a head.
// Ones in other states are passed over, so null means there is none to give up.
HttpFront::Conn* HttpFront::LongestWaitingForHead() {
  std::lock_guard lock(mu_);  // workers change a connection's state under it
  Conn* oldest = nullptr;
  for (auto& [fd, c] : conns_)
    if (c->state == Conn::State::Head && (!oldest || c->deadline < oldest->deadline)) oldest = c.get();
  return oldest;
}

// Besides dispatching events, each round takes back answered connections and, at most every 100
// ms, checks the deadlines. It returns only after a stop, once no reply is outstanding.
void HttpFront::Reactor() {
  bool stopSeen = false;
  Clock::time_point stopAt;
  bool cut = false;
  epoll_event events[128];
  auto lastScan = Clock::now();
  for (;;) {
    if (stopping_ && !stopSeen) {
      stopSeen = true;
      stopAt = Clock::now();
      epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
      close(listen_fd_);
      listen_fd_ = -1;
      // Collected first and closed afterwards, because Close takes mu_ itself and erases from the
      // map being walked.
      std::vector<int> waiting;
      {
        std::lock_guard lock(mu_);
        for (auto& [fd, c] : conns_)
          if (c->state != Conn::State::Busy && c->state != Conn::State::Writing) waiting.push_back(fd);
      }
      for (int fd : waiting) Close(*conns_[fd]);
    }
    if (stopSeen) {
      TakeBack();
      bool busy;
      std::vector<Conn*> writing;
      bool late = Clock::now() - stopAt > std::chrono::milliseconds(kStopGraceMs);
      {
        std::lock_guard lock(mu_);
        for (auto& [fd, c] : conns_)
          if (c->state == Conn::State::Writing) writing.push_back(c.get());
        // Work is outstanding while a request is held, queued or still being written. The value is
        // taken before the closes below, so a round that closes late writers is followed by
        // another.
        busy = !busy_fds_.empty() || !work_.empty() || !writing.empty();
        if (busy && !cut && late) {
          // Replies that are still being written to clients that do not read.
          for (int fd : busy_fds_) shutdown(fd, SHUT_RDWR);
          cut = true;
        }
      }
      if (late)
        for (Conn* c : writing) Close(*c);
      if (!busy) return;
    }
    // The 100 ms limit keeps deadlines and the stop grace moving when no event arrives.
    int n = epoll_wait(epoll_fd_, events, 128, 100);
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == listen_fd_) {
        Accept();
      } else if (fd == wake_fd_) {
        uint64_t v;
        // Reading resets the counter; the eventfd is level-triggered and would otherwise be
        // reported again in every round.
        [[maybe_unused]] ssize_t r = read(wake_fd_, &v, sizeof v);
      } else if (auto it = conns_.find(fd); it != conns_.end()) {
        if (it->second->state == Conn::State::Writing) OnWritable(*it->second);
        else OnReadable(*it->second);
      }
    }
    TakeBack();
    if (Clock::now() - lastScan >= std::chrono::milliseconds(100)) {
      lastScan = Clock::now();
      ExpireTimers();
    }
  }
}

void HttpFront::Accept() {
  for (;;) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // Make room: the connection that has waited longest for a head goes.
        Conn* oldest = LongestWaitingForHead();
        // With nothing to give up, the new connection stays in the listen queue and is reported
        // again later.
        if (!oldest) return;
        Close(*oldest);
        continue;
      }
      return;  // EAGAIN: all taken
    }
    if (conns_.size() >= limits_.maxConnections) {
      // At the limit the newcomer replaces a connection still waiting for a head. If the others
      // are all further along, the newcomer is closed without a reply.
      if (Conn* oldest = LongestWaitingForHead()) {
        Close(*oldest);
      } else {
        close(fd);
        continue;
      }
    }
    int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    c->deadline = Clock::now() + std::chrono::milliseconds(limits_.headTimeoutMs);
    Conn& ref = *c;
    conns_[fd] = std::move(c);
    Arm(ref);
  }
}

// Takes one block per event and arms again, so a fast sender cannot keep the reactor from the
// other connections.
void HttpFront::OnReadable(Conn& c) {
  char buf[kReadBlock];
  ssize_t n = recv(c.fd, buf, sizeof buf, 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (n <= 0) {
    Close(c);
    return;
  }
  if (c.state == Conn::State::Draining) {  // read and dropped
    c.drained += static_cast<size_t>(n);
    if (c.drained > kDrainBytes) Close(c);
    else Arm(c);
    return;
  }
  c.in.append(buf, static_cast<size_t>(n));
  // The body's time starts anew with each read, so it limits a pause. The head's time is not
  // renewed and covers the whole head.
  if (c.state == Conn::State::Body) c.deadline = Clock::now() + std::chrono::milliseconds(limits_.bodyTimeoutMs);
  if (Advance(c)) Arm(c);
}

// Answers from the reactor and turns the connection to Draining. It clears c.in and c.req, so
// callers must return at once: views and pointers into either are no longer good.
void HttpFront::Refuse(Conn& c, int status, const std::string& message) {
  Made made = make_(status, message);
  std::string out = ReplyText(status, made.contentType, made.body, made.headers, true, c.req.method == "HEAD");
  // A refusal is small: one try, no waiting for a client that does not read.
  [[maybe_unused]] ssize_t sent = send(c.fd, out.data(), out.size(), MSG_NOSIGNAL);
  // Only the sending side is closed. Closing a socket with unread input makes TCP reset the
  // connection, which can destroy the reply before the client reads it.
  shutdown(c.fd, SHUT_WR);
  c.state = Conn::State::Draining;
  c.in.clear();
  c.in.shrink_to_fit();
  c.req = HttpRequest();
  c.deadline = Clock::now() + std::chrono::milliseconds(kDrainMs);
}

// Parses as much of c.in as it can and resumes where it left off when more arrives. True means the
// caller must arm the connection for reading, also after a refusal; false means it was handed on
// and must not be touched.
bool HttpFront::Advance(Conn& c) {
  for (;;) {
    if (c.state == Conn::State::Head) {
      if (!c.headStarted) {
        size_t skip = 0;  // blank lines before a request are allowed
        while (skip < c.in.size() && (c.in[skip] == '\r' || c.in[skip] == '\n')) ++skip;
        c.in.erase(0, skip);
        if (c.in.empty()) return true;
        c.headStarted = true;
        c.scanned = 0;
        c.deadline = Clock::now() + std::chrono::milliseconds(limits_.headTimeoutMs);
      }
      size_t end = c.in.find("\r\n\r\n", c.scanned);
      if (end == std::string::npos) {
        if (c.in.size() > limits_.maxHeadBytes) {
          Refuse(c, 431, "请求头超过" + std::to_string(limits_.maxHeadBytes) + "字节的限制！");
          return true;
        }
        // Steps back three bytes because the four-byte end mark may be split between reads. With
        // 100 bytes held and no end found, the next search starts at 97.
        c.scanned = c.in.size() > 3 ? c.in.size() - 3 : 0;
        return true;
      }
      // One read can bring the head and much of what follows, so the head's own length, blank line
      // included, is checked here too.
      if (end + 4 > limits_.maxHeadBytes) {
        Refuse(c, 431, "请求头超过" + std::to_string(limits_.maxHeadBytes) + "字节的限制！");
        return true;
      }
      // The request line and the headers.
      std::string_view head(c.in.data(), end);
      HttpRequest req;
      size_t lineEnd = head.find("\r\n");
      std::string_view line = head.substr(0, lineEnd);
      size_t sp1 = line.find(' ');
      // Without this test a missing first space would make sp1 + 1 wrap to 0 and restart the
      // search at the line's beginning.
      size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
      if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
        Refuse(c, 400, "请求行格式错误！");
        return true;
      }
      req.method = std::string(line.substr(0, sp1));
      req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
      std::string_view version = line.substr(sp2 + 1);
      if (!IsToken(req.method) || req.target.empty() || req.target[0] != '/') {
        Refuse(c, 400, "请求行格式错误！");
        return true;
      }
      for (unsigned char ch : req.target) {
        if (ch <= 32 || ch >= 127) {
          Refuse(c, 400, "请求行格式错误！");
          return true;
        }
      }
      if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        Refuse(c, 505, "只支持HTTP/1.1！");
        return true;
      }
      // HTTP/1.0 closes by default and HTTP/1.1 stays open; the Connection header read below can
      // change either.
      c.closeAfter = version == "HTTP/1.0";
      size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
      while (at < head.size()) {
        size_t next = head.find("\r\n", at);
        // The last header has no line end of its own here, because head stops before the blank
        // line.
        if (next == std::string_view::npos) next = head.size();
        std::string_view h = head.substr(at, next - at);
        at = next + 2;
        size_t colon = h.find(':');
        if (colon == std::string_view::npos || !IsToken(h.substr(0, colon))) {
          Refuse(c, 400, "请求头格式错误！");
          return true;
        }
        if (req.headers.size() >= limits_.maxHeaders) {
          Refuse(c, 431, "请求头超过" + std::to_string(limits_.maxHeaders) + "个的限制！");
          return true;
        }
        req.headers.emplace_back(std::string(h.substr(0, colon)), std::string(TrimSpace(h.substr(colon + 1))));
      }
      // What remains is the body or the next request. head points into this buffer and is not used
      // from here on; req holds copies.
      c.in.erase(0, end + 4);
      c.headStarted = false;
      if (const std::string* conn = req.Header("Connection")) {
        if (EqualsIgnoreCase(*conn, "close")) c.closeAfter = true;
        else if (EqualsIgnoreCase(*conn, "keep-alive")) c.closeAfter = false;
      }
      c.req = std::move(req);
      // Asked before the body is read, so a refused request's body is not stored. It runs on the
      // reactor thread, where a slow check delays every connection.
      if (auto [status, message] = admit_(c.req); status != 0) {
        Refuse(c, status, message);
        return true;
      }
      // The body's framing.
      const std::string* te = c.req.Header("Transfer-Encoding");
      const std::string* cl = c.req.Header("Content-Length");
      c.chunked = false;
      c.remaining = 0;
      size_t framings = 0;  // more than one framing header leaves the body's end in doubt
      for (const auto& [k, v] : c.req.headers)
        framings += EqualsIgnoreCase(k, "Content-Length") || EqualsIgnoreCase(k, "Transfer-Encoding") ? 1 : 0;
      // Two Content-Length headers are refused even when they agree, as is one beside
      // Transfer-Encoding.
      if (framings > 1) {
        Refuse(c, 400, "请求内容的长度不明确！");
        return true;
      }
      if (te) {
        if (!EqualsIgnoreCase(*te, "chunked")) {
          Refuse(c, 501, "不支持的请求内容编码！");
          return true;
        }
        c.chunked = true;
        c.chunk = Conn::Chunk::Size;
        c.trailerBytes = 0;
      } else if (cl) {
        // Nineteen digits stay below 2 to the 64th, which has twenty, so stoull cannot go out of
        // range.
        if (cl->empty() || cl->size() > 19 || cl->find_first_not_of("0123456789") != std::string::npos) {
          Refuse(c, 400, "Content-Length格式错误！");
          return true;
        }
        c.remaining = std::stoull(*cl);
        if (c.remaining > limits_.maxBodyBytes) {
          Refuse(c, 413, "请求内容超过" + std::to_string(limits_.maxBodyBytes) + "字节的限制！");
          return true;
        }
      }
      c.req.declaredBody = c.chunked || c.remaining > 0;
      if (c.req.declaredBody) {
        if (const std::string* expect = c.req.Header("Expect"); expect && EqualsIgnoreCase(*expect, "100-continue")) {
          static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
          // A client that asked for this may hold its body back until it arrives, so it must go
          // out before the body is awaited.
          [[maybe_unused]] ssize_t sent = send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
        }
      }
      c.state = Conn::State::Body;
      c.deadline = Clock::now() + std::chrono::milliseconds(limits_.bodyTimeoutMs);
    }
    if (c.state == Conn::State::Body) {
      bool done = false;
      if (!c.chunked) {
        size_t take = std::min(c.remaining, c.in.size());
        c.req.body.append(c.in, 0, take);
        c.in.erase(0, take);
        c.remaining -= take;
        // A request without a body has nothing remaining and is complete at once.
        done = c.remaining == 0;
      } else {
        // pos marks what has been consumed. The buffer is cut once after the loop, so many small
        // chunks do not each shift the rest.
        size_t pos = 0;
        while (!done && pos < c.in.size()) {
          if (c.chunk == Conn::Chunk::Size || c.chunk == Conn::Chunk::DataEnd || c.chunk == Conn::Chunk::Trailer) {
            size_t eol = c.in.find("\r\n", pos);
            if (eol == std::string::npos) {
              if (c.in.size() - pos > kChunkLineMax) {
                Refuse(c, 400, "分块请求内容格式错误！");
                return true;
              }
              break;
            }
            std::string_view l(c.in.data() + pos, eol - pos);
            pos = eol + 2;
            if (c.chunk == Conn::Chunk::DataEnd) {
              if (!l.empty()) {
                Refuse(c, 400, "分块请求内容格式错误！");
                return true;
              }
              c.chunk = Conn::Chunk::Size;
            } else if (c.chunk == Conn::Chunk::Trailer) {
              // Trailer lines are counted and dropped. The line end counts as well, so a long run
              // of short lines also reaches the limit.
              c.trailerBytes += l.size() + 2;
              if (c.trailerBytes > limits_.maxHeadBytes) {
                Refuse(c, 431, "请求头超过" + std::to_string(limits_.maxHeadBytes) + "字节的限制！");
                return true;
              }
              if (l.empty()) done = true;
            } else {
              // Chunk extensions are ignored: "1A;x=y" leaves "1A", which gives 1 * 16 + 10 = 26.
              std::string_view hex = TrimSpace(l.substr(0, l.find(';')));
              size_t size = 0;
              // Fifteen hex digits stay below 2 to the 60th, so the sum built below cannot
              // overflow.
              if (hex.empty() || hex.size() > 15) {
                Refuse(c, 400, "分块请求内容格式错误！");
                return true;
              }
              for (char h : hex) {
                int d = HexDigitValue(h);
                if (d < 0) {
                  Refuse(c, 400, "分块请求内容格式错误！");
                  return true;
                }
                size = size * 16 + static_cast<size_t>(d);
              }
              // Written as a subtraction so that no sum can overflow; it cannot go below zero
              // because earlier chunks passed the same test. With a limit of 100 and 70 bytes
              // held, a chunk of 31 is refused.
              if (size > limits_.maxBodyBytes - c.req.body.size()) {
                Refuse(c, 413, "请求内容超过" + std::to_string(limits_.maxBodyBytes) + "字节的限制！");
                return true;
              }
              c.chunkLeft = size;
              c.chunk = size == 0 ? Conn::Chunk::Trailer : Conn::Chunk::Data;
            }
          } else {  // Data
            size_t take = std::min(c.chunkLeft, c.in.size() - pos);
            c.req.body.append(c.in, pos, take);
            pos += take;
            c.chunkLeft -= take;
            if (c.chunkLeft == 0) c.chunk = Conn::Chunk::DataEnd;
          }
        }
        c.in.erase(0, pos);
      }
      if (!done) return true;
      // Whole: the direct hook or a worker takes it. Whoever answers it may hand the
      // connection back at once: c is not touched after it has been taken.
      {
        std::lock_guard lock(mu_);
        c.state = Conn::State::Busy;
        busy_fds_.insert(c.fd);
      }
      // The hook runs on the reactor thread, so small bodies alone are offered to it and it must
      // not block. It takes the request by moving the pointer out; a pointer left in place means a
      // worker should answer.
      if (direct_ && c.req.body.size() <= limits_.directBodyBytes) {
        std::shared_ptr<Pending> pending(new Pending(this, &c, c.req.method == "HEAD", LastRequest(c)));
        direct_(pending);
        if (!pending) return false;
        // Detached so that the Pending's destructor does not send a 500 for a request a worker is
        // about to answer.
        pending->conn_ = nullptr;  // left to a worker
      }
      {
        std::lock_guard lock(mu_);
        work_.push_back(&c);
      }
      work_cv_.notify_one();
      return false;
    }
    return true;
  }
}

void HttpFront::Worker() {
  for (;;) {
    Conn* c;
    {
      std::unique_lock lock(mu_);
      work_cv_.wait(lock, [&] { return workers_quit_ || !work_.empty(); });
      // Tested on the queue, not on the quit flag, so queued work is finished before the thread
      // ends.
      if (work_.empty()) return;
      c = work_.front();
      work_.pop_front();
    }
    if (c->sendOnly) {
      c->sendOnly = false;
      std::string out;
      out.swap(c->out);
      std::shared_ptr<void> keep = std::move(c->keep);  // freed here, after the send
      // The reactor may own the connection, or have freed it, as soon as this returns, so the loop
      // goes on without touching it.
      Finish(*c, std::move(out), c->sendClose);
      continue;
    }
    HttpExchange x(c->fd, c->req.method == "HEAD", limits_.writeTimeoutMs, LastRequest(*c));
    try {
      handler_(c->req, x);
    } catch (const std::exception&) {
    }
    // Covers a handler that threw as well as one that returned without answering. Once a reply has
    // begun, nothing is added to it.
    if (!x.replied()) {
      Made made = make_(500, "请求处理异常！");
      x.Reply(500, made.contentType, made.body, made.headers);
    }
    Release(*c, x.keepAlive(), {});
  }
}

bool HttpFront::LastRequest(const Conn& c) const {
  // The current request is not yet in served, hence the + 1: with a limit of 100, the request that
  // finds served at 99 is the last. It is asked before replying so that the reply can announce the
  // close.
  return c.closeAfter || stopping_ || c.served + 1 >= limits_.maxRequestsPerConnection;
}

// A direct reply: sent as far as the socket takes it now, the rest by the reactor.
void HttpFront::Finish(Conn& c, std::string out, bool close) {
  size_t sent = 0;
  bool failed = false;
  while (sent < out.size()) {
    ssize_t n = send(c.fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full socket is no failure: the rest goes to the reactor. After a real error the rest is
      // dropped and the connection is marked to be closed.
      failed = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
      break;
    }
  }
  if (failed) out.clear();
  else out.erase(0, sent);
  Release(c, !close && !failed, std::move(out));
}

// The end of a request's handling, on the thread that answered it: the connection
// goes back to the reactor, which arms it itself (armed from here, its next event
// could reach the reactor, which may close it, while this thread is still in
// epoll_ctl on it) or writes the rest of its reply.
void HttpFront::Release(Conn& c, bool keepAlive, std::string unsent) {
  if (c.req.body.size() > kTrimAfterBytes) {
    c.req = HttpRequest();
    malloc_trim(0);  // a large body's memory goes back, whichever thread's arena held it
  }
  {
    std::lock_guard lock(mu_);
    ++c.served;
    c.closeOnReturn = !keepAlive || stopping_;
    busy_fds_.erase(c.fd);
    c.req = HttpRequest();
    c.headStarted = false;
    if (!unsent.empty()) {
      c.state = Conn::State::Writing;
      c.out = std::move(unsent);
      c.deadline = Clock::now() + std::chrono::milliseconds(limits_.writeTimeoutMs);
    } else {
      c.state = Conn::State::Head;
      c.deadline = Clock::now() + std::chrono::milliseconds(limits_.idleTimeoutMs);
    }
    // Once the lock is released the reactor may take the connection and free it, so it is not
    // touched after this block.
    returned_.push_back(&c);
  }
  Wake();
}

// May close and free the connection, so callers must not use it afterwards.
void HttpFront::OnWritable(Conn& c) {
  while (!c.out.empty()) {
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.out.erase(0, static_cast<size_t>(n));
      // Progress renews the time, so a slow client that keeps reading is not cut off.
      c.deadline = Clock::now() + std::chrono::milliseconds(limits_.writeTimeoutMs);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      Arm(c, true);
      return;
    } else {
      Close(c);
      return;
    }
  }
  AfterReply(c);
}

// A reply has gone out whole on the reactor: close, or wait for the next request.
void HttpFront::AfterReply(Conn& c) {
  // Swapping with a temporary frees the buffer; clear would keep its capacity for as long as the
  // connection idles.
  std::string().swap(c.out);
  if (c.closeOnReturn || stopping_) {
    Close(c);
    return;
  }
  c.state = Conn::State::Head;
  c.deadline = Clock::now() + std::chrono::milliseconds(limits_.idleTimeoutMs);
  // A pipelined request may already lie in c.in. Its bytes have left the socket, so no event would
  // announce them and it has to be parsed now.
  if (Advance(c)) Arm(c);
}

// Takes the whole list in one swap, so mu_ is free during the sends, parsing and closes below,
// some of which lock it themselves. What is returned meanwhile waits for the next round.
void HttpFront::TakeBack() {
  std::deque<Conn*> back;
  {
    std::lock_guard lock(mu_);
    back.swap(returned_);
  }
  for (Conn* c : back) {
    if (c->state == Conn::State::Writing) {
      OnWritable(*c);
      continue;
    }
    if (c->closeOnReturn || stopping_) {
      Close(*c);
      continue;
    }
    if (Advance(*c)) Arm(*c);  // the pipelined request, or what is left of it
  }
}

void HttpFront::ExpireTimers() {
  auto now = Clock::now();
  // Collected first, since closing erases from the map and needs the lock held here.
  std::vector<Conn*> late;
  {
    std::lock_guard lock(mu_);  // workers hand connections back under it
    for (auto& [fd, c] : conns_)
      if (c->state != Conn::State::Busy && c->deadline <= now) late.push_back(c.get());
  }
  for (Conn* c : late) {
    if (c->state == Conn::State::Draining || c->state == Conn::State::Writing ||
        (c->state == Conn::State::Head && !c->headStarted)) {
      Close(*c);  // idle, refused and drained, or not reading its reply
    } else {
      // The connection was armed when it began to wait, so its next input is still reported and
      // drained without arming it here.
      Refuse(*c, 408, "请求未在时限内到达！");
    }
  }
}

}  // namespace ktrx::host
