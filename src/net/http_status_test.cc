// The status of a reply as the transport reads it off the status line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "net/http_core.h"

namespace ktrx::net {
namespace {

TEST(ParseStatusCode, ThreeDigitsAfterTheFirstBlankOrNone) {
  struct Case {
    const char* line;
    int status;
  } cases[] = {{"HTTP/1.1 200 OK", 200},        {"HTTP/1.1 404", 404},          {"HTTP/2 503 ", 503},
               {"HTTP/1.1 2100 OK", 0},         {"HTTP/.1 2100Cont", 0},        {"HTTP/1.1 99999999999 X", 0},
               {"HTTP/1.1 -5 Bad", 0},          {"HTTP/1.1 20 OK", 0},          {"HTTP/1.1 099 Low", 0},
               {"HTTP/1.1", 0},                 {"HTTP/1.1 2x0 OK", 0},         {"HTTP/1.1 201\r\n", 201}};
  for (const Case& c : cases) EXPECT_EQ(ParseStatusCode(c.line), c.status) << c.line;
}

// A server that answers one connection with raw bytes.
std::string Answer(const std::string& raw) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  listen(fd, 1);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread server([&] {
    int c = accept(fd, nullptr, nullptr);
    char buf[4096];
    recv(c, buf, sizeof buf, 0);
    send(c, raw.data(), raw.size(), MSG_NOSIGNAL);
    shutdown(c, SHUT_WR);
    close(c);
  });
  HttpCall call;
  call.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  call.proxy.kind = HttpProxy::Kind::kDirect;
  HttpResult r = PerformHttp(call);
  server.join();
  close(fd);
  return std::to_string(r.status) + " " + r.body;
}

// A status line with a number that is no status code (too long, out of any
// integer's range) answers no status, so no caller reads it as success.
TEST(ParseStatusCode, AReplyWithAnOverlongStatusHasNone) {
  EXPECT_EQ(Answer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), "200 ok");
  EXPECT_EQ(Answer("HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nok").substr(0, 2), "0 ");
  EXPECT_EQ(Answer("HTTP/1.1 20000000000000000000 OK\r\nContent-Length: 2\r\n\r\nok").substr(0, 2), "0 ");
}

}  // namespace
}  // namespace ktrx::net
