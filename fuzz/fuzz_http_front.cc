// The bridge's HTTP/1.1 front end as a client on 127.0.0.1 speaks to it: the
// input is the bytes the client sends on one connection (requests, pipelined,
// chunked or cut short) before it shuts its side. Every request that reaches the
// handler was read whole and within the limits; the front end keeps serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "host/rest/http_front.h"

using ktrx::fuzz::Check;

namespace {

ktrx::host::HttpLimits Limits() {
  ktrx::host::HttpLimits l;
  l.maxHeadBytes = 4096;
  l.maxHeaders = 20;
  l.maxBodyBytes = 8192;
  l.headTimeoutMs = 2000;
  l.bodyTimeoutMs = 2000;
  l.idleTimeoutMs = 2000;
  l.workers = 2;
  return l;
}

// The invariant with the system's reason for failing it.
const char* Failed(const char* what, int err) {
  static std::string text;
  text = std::string(what) + " (" + std::strerror(err) + ")";
  return text.c_str();
}

ktrx::host::HttpFront* front;
std::thread* serving;
int port;

std::string Exchange(std::string_view bytes) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Two connections an input, each closed by this side first: past some
  // thousands of inputs every local port can be waiting out its TIME_WAIT, and
  // the kernel refuses new ones until some are free. That is the machine, not
  // the front end: wait for a port.
  int fd = -1;
  for (int tries = 0;; ++tries) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Check(fd >= 0, "the client gets a socket");
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int err = rc == 0 ? 0 : errno;
    if (err == EINTR) {
      // libFuzzer's timer signal cut the wait (a SYN that met an old
      // connection's TIME_WAIT is resent after a second): the connection goes
      // on being made; wait for its outcome.
      pollfd p{fd, POLLOUT, 0};
      while (poll(&p, 1, -1) < 0 && errno == EINTR) {
      }
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    }
    if (err == 0) break;
    close(fd);
    Check(err == EADDRNOTAVAIL && tries < 2000, Failed("the front end accepts", err));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  timeval tv{20, 0};  // generous: CI machines run several targets at once
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string reply;
  char buf[8192];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;  // the timer signal, not the front end
    if (n < 0) Check(false, Failed("the front end ends the connection in time", errno));
    if (n == 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ktrx::host::HttpLimits limits = Limits();
  front = new ktrx::host::HttpFront(
      limits, [](const ktrx::host::HttpRequest&) { return std::pair<int, std::string>(0, ""); },
      [limits](const ktrx::host::HttpRequest& req, ktrx::host::HttpExchange& x) {
        Check(req.body.size() <= limits.maxBodyBytes, "a body within its limit");
        Check(req.headers.size() <= limits.maxHeaders, "headers within their limit");
        Check(!req.method.empty() && !req.target.empty(), "a request line read whole");
        req.Header("content-type");
        x.Reply(200, "text/plain", req.method + " " + req.Path() + "?" + req.Query() + " " + std::to_string(req.body.size()));
      },
      [](int status, const std::string& message) {
        return ktrx::host::HttpFront::Made{"text/plain", std::to_string(status) + " " + message, {}};
      });
  port = front->Bind(0);
  serving = new std::thread([] { front->Serve(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string reply = Exchange(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply.empty()) Check(reply.rfind("HTTP/1.1 ", 0) == 0, "every answer is an HTTP reply");
  // The front end still serves a plain request after whatever came before.
  std::string ok = Exchange("GET /x?y=1 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  Check(ok.find("GET /x?y=1 0") != std::string::npos, "a plain request is served after any other");
  return 0;
}
