// The bridge's HTTP front end with clients that leave the moment their reply is
// written: the worker hands each kept-alive connection back while the reactor is
// already reading its end. (The sanitizer builds show a use after free here.)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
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

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Reads until the text holds `replies` whole replies (each with its length).
std::string ReadReplies(int fd, int replies) {
  std::string in;
  char buf[65536];
  for (;;) {
    size_t at = 0;
    int whole = 0;
    for (; whole < replies; ++whole) {
      size_t end = in.find("\r\n\r\n", at);
      if (end == std::string::npos) break;
      size_t len = in.find("Content-Length: ", at);
      if (len == std::string::npos || len > end) break;
      size_t next = end + 4 + std::stoul(in.substr(len + 16));
      if (in.size() < next) break;
      at = next;
    }
    if (whole == replies) return in;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return in;
    in.append(buf, static_cast<size_t>(n));
  }
}

// Requests taken by the direct hook are answered on a thread of their own, as the
// bridge's main loop does: "/big" with 8 MiB, "/drop" not at all, "/worker" through
// a worker, anything else with its path.
class DirectFront : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpLimits limits;
    limits.workers = 2;
    limits.writeTimeoutMs = 60000;
    front_ = std::make_unique<HttpFront>(
        limits, [](const HttpRequest&) { return std::pair<int, std::string>(0, ""); },
        [](const HttpRequest& req, HttpExchange& x) { x.Reply(200, "text/plain", "worker" + req.Path()); },
        [](int status, const std::string& message) {
          return HttpFront::Made{"text/plain", std::to_string(status) + message, {}};
        });
    front_->SetDirect([this](std::shared_ptr<HttpFront::Pending>& pending) {
      if (pending->request().Path() == "/handler") return;  // left to a worker
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(pending));
      cv_.notify_one();
    });
    port_ = front_->Bind(0);
    serving_ = std::thread([this] { front_->Serve(); });
    answerer_ = std::thread([this] { Answer(); });
  }
  void TearDown() override {
    front_->Stop();
    serving_.join();
    {
      std::lock_guard lock(mu_);
      quit_ = true;
      cv_.notify_one();
    }
    answerer_.join();
  }

  void Answer() {
    for (;;) {
      std::shared_ptr<HttpFront::Pending> p;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (queue_.empty()) return;
        p = std::move(queue_.front());
        queue_.pop_front();
      }
      std::string path = p->request().Path();
      if (path == "/big") {
        p->Reply(200, "text/plain", big_);
      } else if (path == "/worker") {
        auto freedOn = std::shared_ptr<void>(nullptr, [this](void*) { keepFreedOn_ = std::this_thread::get_id(); });
        p->ReplyByWorker(200, "text/plain", "sent by a worker", {}, std::move(freedOn));
      } else if (path != "/drop") {
        p->Reply(200, "text/plain", "direct" + path);
      }
      p.reset();
      ++answered_;
    }
  }

  std::unique_ptr<HttpFront> front_;
  int port_ = 0;
  std::thread serving_, answerer_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<HttpFront::Pending>> queue_;
  bool quit_ = false;
  std::atomic<int> answered_{0};
  std::atomic<std::thread::id> keepFreedOn_{};
  const std::string big_ = [] {
    std::string s(8u << 20, '.');
    for (size_t i = 0; i < s.size(); i += 4096) s[i] = static_cast<char>('a' + (i / 4096) % 26);
    return s;
  }();
};

// The answering thread hands a reply the client does not read to the reactor and
// goes on: another client is answered meanwhile, and the reply arrives whole later.
TEST_F(DirectFront, AReplyTheClientDoesNotReadHoldsNeitherTheAnswererNorOthers) {
  int slow = Connect(port_);
  ASSERT_GE(slow, 0);
  std::string get = "GET /big HTTP/1.1\r\nHost: a\r\n\r\n";
  send(slow, get.data(), get.size(), MSG_NOSIGNAL);
  for (int i = 0; i < 500 && answered_ < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(answered_, 1) << "the answerer waits for a client that does not read";

  std::string quick = Exchange(port_, "GET /quick HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(quick.rfind("HTTP/1.1 200", 0), 0u) << quick;
  EXPECT_NE(quick.find("direct/quick"), std::string::npos) << quick;

  std::string reply = ReadReplies(slow, 1);
  close(slow);
  size_t body = reply.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_TRUE(reply.substr(body + 4) == big_) << reply.size();
}

// Pipelined requests on one kept-alive connection, each answered its own way, come
// back in order; a request taken and let go unanswered gets a 500.
TEST_F(DirectFront, PipelinedRequestsAreAnsweredInOrderWhoeverAnswersThem) {
  int fd = Connect(port_);
  ASSERT_GE(fd, 0);
  std::string requests;
  for (const char* path : {"/one", "/worker", "/handler", "/drop", "/two"})
    requests += std::string("GET ") + path + " HTTP/1.1\r\nHost: a\r\n\r\n";
  send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
  std::string replies = ReadReplies(fd, 5);
  close(fd);
  size_t at = 0;
  for (const char* expected : {"direct/one", "sent by a worker", "worker/handler", "500请求处理异常！", "direct/two"}) {
    size_t found = replies.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected << " in " << replies;
    at = found;
  }
  EXPECT_NE(replies.find("HTTP/1.1 500"), std::string::npos);
  // What came with a reply sent by a worker is freed off the answering thread.
  EXPECT_NE(keepFreedOn_.load(), answerer_.get_id());
  EXPECT_NE(keepFreedOn_.load(), std::thread::id());
}

}  // namespace
}  // namespace ktrx::host
