// The bridge's HTTP front end with clients that leave the moment their reply is
// written: the worker hands each kept-alive connection back while the reactor is
// already reading its end. (The sanitizer builds show a use after free here.)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/rest/http_front.h"

namespace ktrx::host {
namespace {

std::string Exchange(int port, const std::string& bytes) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

TEST(HttpFront, KeptAliveConnectionsClosedRightAfterTheirReplyAreServedAndFreedOnce) {
  HttpLimits limits;
  limits.workers = 4;
  HttpFront front(
      limits, [](const HttpRequest&) { return std::pair<int, std::string>(0, ""); },
      [](const HttpRequest& req, HttpExchange& x) { x.Reply(200, "text/plain", req.Path()); },
      [](int status, const std::string& message) {
        return HttpFront::Made{"text/plain", std::to_string(status) + message, {}};
      });
  int port = front.Bind(0);
  std::thread serving([&] { front.Serve(); });
  std::atomic<int> served{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 400; ++i) {
        std::string path = "/c" + std::to_string(t) + "_" + std::to_string(i);
        std::string reply = Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: a\r\n\r\n");
        if (reply.rfind("HTTP/1.1 200", 0) == 0 && reply.find(path) != std::string::npos) ++served;
      }
    });
  }
  for (std::thread& c : clients) c.join();
  EXPECT_EQ(served.load(), 1600);
  front.Stop();
  serving.join();
}

}  // namespace
}  // namespace ktrx::host
