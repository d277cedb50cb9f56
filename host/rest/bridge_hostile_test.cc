// ktrx-host serve against clients that misbehave: odd addresses, huge or endless
// heads, slow and silent connections, oversized chunked bodies, bodies costly to
// read, a FIFO at the token's path, settings out of range. Real sockets against a
// started host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/rest/bridge.h"
#include "host/testing/host_process.h"
#include "host/testing/test_root.h"
#include "util/ini_file.h"

namespace ktrx::host {
namespace {

using namespace std::chrono_literals;
using ktrx::testing::HostProcess;
using Clock = std::chrono::steady_clock;

// One raw connection to the host.
class Socket {
 public:
  explicit Socket(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool ok() const { return ok_; }
  // False when the host has closed the connection (or refuses more bytes).
  bool Send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // What arrives until the host closes, or within `within` of silence.
  std::string Read(std::chrono::milliseconds within = 5s) {
    std::string out;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(within.count())) <= 0) return out;
      char buf[4096];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        return out;
      }
      out.append(buf, static_cast<size_t>(n));
    }
  }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  bool closed_ = false;
};

std::string Head(const std::string& method, const std::string& target, const std::string& token,
                 const std::string& extra = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (token.empty() ? "" : "X-Ktrx-Token: " + token + "\r\n") +
         extra + "\r\n";
}

int StatusOf(const std::string& reply) {
  return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(reply.substr(9, 3)) : -1;
}

size_t ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

void SetHostSettings(const ktrx::testing::TestRoot& root, const std::vector<std::pair<std::string, std::string>>& kv) {
  IniFile ini = IniFile::Load(root.root() + "host.ini");
  for (const auto& [k, v] : kv) ini.Write("Host", k, v);
  ASSERT_TRUE(ini.Save(root.root() + "host.ini"));
}

// Answers the probe's notification promptly: the host is not held up.
int QuickStatus(const HostProcess& host, Clock::duration* took = nullptr) {
  auto start = Clock::now();
  int status = 0;
  host.Call("NOTIFY", "/velmora.ktrx/restProbe.svr?type=q", nullptr, &status);
  if (took) *took = Clock::now() - start;
  return status;
}

class HostileClients : public ::testing::Test {
 protected:
  void SetUp() override {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &lim);
    SetHostSettings(root_, {{"MaxRequestBytes", "4096"}, {"ReadTimeoutSeconds", "1"}, {"IdleTimeoutSeconds", "1"}});
    host_ = std::make_unique<HostProcess>(root_.root(), KTRX_RESTTESTMOD_PATH);
    ASSERT_GT(host_->port(), 0);
    rss_before_ = ResidentKiB(host_->pid());
  }
  void TearDown() override {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // the sanitizers' allocators keep freed memory
    // Whatever the clients did, the host holds no more memory for it.
    EXPECT_LT(ResidentKiB(host_->pid()), rss_before_ + 32 * 1024);
#endif
    EXPECT_EQ(host_->Terminate(5s), 0);
  }

  ktrx::testing::TestRoot root_;
  std::unique_ptr<HostProcess> host_;
  size_t rss_before_ = 0;
};

TEST_F(HostileClients, ServiceAddressesAreDecodedOnceAndStrictly) {
  const std::string victim = root_.root() + "victim.db";
  struct Case {
    std::string target;
    int status;
  };
  const std::vector<Case> cases = {
      {"/%C1%B3ervicelib/DBConnection.svr?File=" + victim, 400},  // overlong "s"
      {"/%73ervicelib/DBConnection.svr?File=" + victim, 404},     // "servicelib" itself
      {"/servicelib/DBConnection.svr?File=" + victim, 404},
      {"/velmora.ktrx/%FF.svr", 400},
      {"/velmora.ktrx/%ED%A0%80.svr", 400},  // a surrogate
      {"/velmora.ktrx/a%2Fb.svr", 400},
      {"/velmora.ktrx/%zz.svr", 400},
      {"/velmora.ktrx/x%00.svr", 400},
      {"/velmora.ktrx", 404},
      {"/a/b/c", 404},
      {"/velmora.ktrx/rest%50robe.svr?type=ok", 200},  // one decoding: "restProbe.svr"
  };
  for (const Case& c : cases) {
    Socket s(host_->port());
    ASSERT_TRUE(s.Send(
        Head("POST", c.target, host_->token(), "X-Ktrx-Verb: NOTIFY\r\nContent-Length: 0\r\nConnection: close\r\n")));
    std::string reply = s.Read();
    EXPECT_EQ(StatusOf(reply), c.status) << c.target << "\n" << reply;
    EXPECT_NE(reply.find("\"events\":[]"), std::string::npos) << reply;
  }
  EXPECT_FALSE(std::filesystem::exists(victim));
}

TEST_F(HostileClients, OptionsAndUnknownMethodsAnswer405WithAllow) {
  for (const std::string method : {"OPTIONS", "TRACE", "BREW"}) {
    Socket s(host_->port());
    ASSERT_TRUE(s.Send(Head(method, "/velmora.ktrx/restProbe.svr", host_->token(), "Connection: close\r\n")));
    std::string reply = s.Read();
    EXPECT_EQ(StatusOf(reply), 405) << reply;
    EXPECT_NE(reply.find("Allow: GET, HEAD, POST, PUT, DELETE, PATCH\r\n"), std::string::npos) << reply;
  }
  Socket s(host_->port());
  ASSERT_TRUE(s.Send(Head("GET", "/velmora.ktrx/restProbe.svr", "")));
  std::string reply = s.Read();
  EXPECT_EQ(StatusOf(reply), 401);
  EXPECT_NE(reply.find("WWW-Authenticate: "), std::string::npos) << reply;
}

TEST_F(HostileClients, HeadsAreBoundedBeforeTheTokenIsChecked) {
  {  // an endless head without a token: refused once it passes the bound
    Socket s(host_->port());
    ASSERT_TRUE(s.Send("GET /velmora.ktrx/restProbe.svr HTTP/1.1\r\n"));
    std::string filler = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    bool refused = false;
    for (int i = 0; i < 256 * 1024 && !refused; ++i) refused = !s.Send(filler);  // up to 256 MiB
    EXPECT_TRUE(refused);
    std::string reply = s.Read(1s);  // the refusal, unless the reset overtook it
    if (!reply.empty()) {
      EXPECT_EQ(StatusOf(reply), 431) << reply;
    }
  }
  {  // too many headers
    Socket s(host_->port());
    std::string many;
    for (int i = 0; i < 200; ++i) many += "X-H" + std::to_string(i) + ": 1\r\n";
    ASSERT_TRUE(s.Send(Head("GET", "/velmora.ktrx/restProbe.svr", host_->token(), many)));
    EXPECT_EQ(StatusOf(s.Read()), 431);
  }
  EXPECT_EQ(QuickStatus(*host_), 200);
}

TEST_F(HostileClients, SlowSilentAndIdleClientsHoldNoWorker) {
  std::vector<std::unique_ptr<Socket>> held;
  for (int i = 0; i < 32; ++i) {  // heads that never end
    held.push_back(std::make_unique<Socket>(host_->port()));
    held.back()->Send("GET /velmora.ktrx/restProbe.svr HTTP/1.1\r\nX-Slow: ");
  }
  for (int i = 0; i < 900; ++i) held.push_back(std::make_unique<Socket>(host_->port()));  // silent
  std::vector<std::unique_ptr<httplib::Client>> idle;
  for (int i = 0; i < 300; ++i) {  // kept alive after one request
    idle.push_back(std::make_unique<httplib::Client>(host_->Client()));
    idle.back()->set_keep_alive(true);
    auto r = idle.back()->Post("/velmora.ktrx/restProbe.svr?type=k", {{kTokenHeader, host_->token()}, {kVerbHeader, "NOTIFY"}},
                               "", "application/json");
    ASSERT_TRUE(r);
  }
  Clock::duration took{};
  EXPECT_EQ(QuickStatus(*host_, &took), 200);
  EXPECT_LT(took, 500ms);

  // The read time-out ends a head that does not come; the idle time-out a
  // connection that sends nothing.
  std::string late = held[0]->Read(3s);
  EXPECT_EQ(StatusOf(late), 408) << late;
  EXPECT_TRUE(held[0]->closed());
  held[100]->Read(3s);
  EXPECT_TRUE(held[100]->closed());
  held.clear();
  idle.clear();
}

TEST_F(HostileClients, TheHostEndsOnSigtermWithSlowClientsConnected) {
  std::vector<std::unique_ptr<Socket>> held;
  for (int i = 0; i < 40; ++i) {
    held.push_back(std::make_unique<Socket>(host_->port()));
    held.back()->Send("POST /velmora.ktrx/restProbe.svr HTTP/1.1\r\nX-Ktrx-Token: " + host_->token() +
                      "\r\nContent-Length: 100\r\n\r\n{\"a\":");  // a body that stops half way
  }
  auto start = Clock::now();
  EXPECT_EQ(host_->Terminate(5s), 0);
  EXPECT_LT(Clock::now() - start, 3s);
  host_ = std::make_unique<HostProcess>(root_.root(), KTRX_RESTTESTMOD_PATH);  // for TearDown
  rss_before_ = ResidentKiB(host_->pid());
}

TEST_F(HostileClients, ChunkedBodiesAreHeldToTheSizeLimit) {
  {
    Socket s(host_->port());
    ASSERT_TRUE(s.Send(Head("POST", "/velmora.ktrx/restProbe.svr", host_->token(), "Transfer-Encoding: chunked\r\n")));
    bool refused = false;
    std::string chunk = "400\r\n" + std::string(1024, ' ') + "\r\n";
    for (int i = 0; i < 64 && !refused; ++i) refused = !s.Send(chunk);
    EXPECT_EQ(StatusOf(s.Read()), 413);
  }
  {  // within the limit it reaches the verb, cut where the chunks say
    Socket s(host_->port());
    std::string body = R"({"mode":"params","x":"1"})";
    std::string half1 = body.substr(0, 10), half2 = body.substr(10);
    char size1[16], size2[16];
    std::snprintf(size1, sizeof size1, "%zx", half1.size());
    std::snprintf(size2, sizeof size2, "%zX;ext=1", half2.size());
    ASSERT_TRUE(s.Send(Head("POST", "/velmora.ktrx/restProbe.svr", host_->token(),
                            "X-Ktrx-Verb: GET\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n") +
                       size1 + "\r\n" + half1 + "\r\n" + size2 + "\r\n" + half2 + "\r\n0\r\n\r\n"));
    std::string reply = s.Read();
    EXPECT_EQ(StatusOf(reply), 200) << reply;
    EXPECT_NE(reply.find(R"("data":{"mode":"params","x":"1"})"), std::string::npos) << reply;
  }
  for (const std::string framing : {"Content-Length: 5\r\nContent-Length: 50\r\n",
                                    "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"}) {
    Socket s(host_->port());  // two framings: where the body ends is in doubt
    ASSERT_TRUE(s.Send(Head("POST", "/velmora.ktrx/restProbe.svr", host_->token(), framing) + "{}   "));
    EXPECT_EQ(StatusOf(s.Read()), 400) << framing;
  }
  {  // a declared length over the limit is refused before its body is read
    Socket s(host_->port());
    ASSERT_TRUE(s.Send(Head("POST", "/velmora.ktrx/restProbe.svr", host_->token(), "Content-Length: 100000000\r\n")));
    EXPECT_EQ(StatusOf(s.Read()), 413);
  }
}

TEST_F(HostileClients, AGetsDeclaredBodyIsReadBeforeIts400AndThePipelineStaysInStep) {
  Socket s(host_->port());
  ASSERT_TRUE(s.Send(Head("GET", "/velmora.ktrx/restProbe.svr?mode=params", host_->token(), "Content-Length: 13\r\n") +
                     R"({"mode":"x"})" + " " +
                     Head("GET", "/velmora.ktrx/restProbe.svr?mode=params&n=2", host_->token(), "Connection: close\r\n")));
  std::string replies = s.Read();
  EXPECT_EQ(StatusOf(replies), 400) << replies;
  size_t second = replies.find("HTTP/1.1 ", 9);
  ASSERT_NE(second, std::string::npos) << replies;
  EXPECT_EQ(StatusOf(replies.substr(second)), 200) << replies;
  EXPECT_NE(replies.find(R"("n":"2")"), std::string::npos) << replies;
}

TEST_F(HostileClients, ABodyWithVeryManyMembersIsReadInLinearTime) {
  // Bodies over the small limit of this fixture need a host of their own.
  EXPECT_EQ(host_->Terminate(5s), 0);
  SetHostSettings(root_, {{"MaxRequestBytes", "16777216"}});
  host_ = std::make_unique<HostProcess>(root_.root(), KTRX_RESTTESTMOD_PATH);
  std::string body = "{";
  for (int i = 0; i < 200000; ++i) body += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  body += "\"k0\":\"last\"}";  // a repeated name: the later value counts
  httplib::Client c = host_->Client();
  c.set_read_timeout(120, 0);  // generous: sanitizers and a loaded machine slow the parse, not its shape
  for (int round = 0; round < 3; ++round) {  // the memory of the first is used again
    auto r = c.Post("/velmora.ktrx/restProbe.svr", {{kTokenHeader, host_->token()}, {kVerbHeader, "POST"}}, body,
                    "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_NE(r->body.find("\"params\":200000"), std::string::npos) << r->body.substr(0, 300);
    if (round == 0) rss_before_ = ResidentKiB(host_->pid());
  }
}

// Start-up refusals: each ends the host at once with a message naming the cause.
TEST(HostStartUp, RefusesAFifoAtTheTokensPathAndSettingsOutOfRange) {
  struct Case {
    std::string key, value;  // a [Host] setting, or "" for the FIFO
    std::string says;
  };
  const std::vector<Case> cases = {
      {"", "", "no regular file"},
      {"Threads", "200000", "[Host] Threads=200000 is not a number from 2 to 256"},
      {"Port", "70000", "[Host] Port=70000"},
      {"MaxRequestBytes", "-5", "[Host] MaxRequestBytes=-5"},
      {"AskTimeoutSeconds", "0", "[Host] AskTimeoutSeconds=0"},
      {"IdleTimeoutSeconds", "ten", "[Host] IdleTimeoutSeconds=ten"},
  };
  for (const Case& c : cases) {
    ktrx::testing::TestRoot root;
    if (c.key.empty()) ASSERT_EQ(mkfifo((root.root() + kTokenFileName).c_str(), 0600), 0);
    else SetHostSettings(root, {{c.key, c.value}});
    setenv("KTRX_MODULE", KTRX_RESTTESTMOD_PATH, 1);
    std::string command = "timeout 20 '" + ktrx::testing::HostPath() + "' serve --root '" + root.root() + "' --port 0 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << c.key << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace ktrx::host

namespace ktrx::host {
namespace {

// 256 clients at once: some trickle their heads byte by byte, some hold kept-alive
// connections and send nothing, the rest make requests one after another. Every
// request of the busy clients is answered; the read time-out cuts the tricklers
// and the idle time-out the silent ones, whatever the others do.
TEST_F(HostileClients, TwoHundredFiftySixClientsAtOnceAndNoneStarvesTheOthers) {
  constexpr int kSlow = 64, kIdle = 64, kBusy = 128, kRequests = 40;
  std::vector<std::unique_ptr<Socket>> slow;
  for (int i = 0; i < kSlow; ++i) slow.push_back(std::make_unique<Socket>(host_->port()));
  std::vector<std::unique_ptr<Socket>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<Socket>(host_->port()));
    ASSERT_TRUE(idle.back()->Send(Head("POST", "/velmora.ktrx/restProbe.svr?type=k", host_->token(),
                                       std::string(kVerbHeader) + ": NOTIFY\r\nContent-Length: 0\r\n")));
  }
  std::this_thread::sleep_for(300ms);  // the replies are there; the connections stay open
  for (auto& s : idle) ASSERT_EQ(StatusOf(s->Read(0ms)), 200);
  std::atomic<bool> busyDone{false};
  std::thread trickle([&] {
    const std::string head = "GET /velmora.ktrx/restProbe.svr HTTP/1.1\r\nX-Slow: " + std::string(64, 'x');
    for (size_t at = 0; at < head.size() && !busyDone; ++at) {
      for (auto& s : slow) s->Send(head.substr(at, 1));
      std::this_thread::sleep_for(100ms);
    }
  });
  std::atomic<int> answered{0};
  std::vector<std::thread> busy;
  for (int c = 0; c < kBusy; ++c) {
    busy.emplace_back([&] {
      httplib::Client client = host_->Client();
      client.set_keep_alive(true);
      client.set_read_timeout(30, 0);
      for (int i = 0; i < kRequests; ++i) {
        auto r = client.Post("/velmora.ktrx/restProbe.svr?type=q", {{kTokenHeader, host_->token()}, {kVerbHeader, "NOTIFY"}},
                             "", "application/json");
        if (r && r->status == 200) ++answered;
      }
    });
  }
  for (std::thread& t : busy) t.join();
  busyDone = true;
  trickle.join();
  EXPECT_EQ(answered.load(), kBusy * kRequests);
  // Past the read time-out (1 s) and the drain after a refusal, and past the idle
  // time-out (1 s): both kinds are cut.
  std::this_thread::sleep_for(3s);
  for (auto& s : slow) {
    std::string late = s->Read(1s);
    EXPECT_TRUE(late.empty() || StatusOf(late) == 408) << late;
    EXPECT_TRUE(s->closed());
  }
  for (auto& s : idle) {
    s->Read(1s);
    EXPECT_TRUE(s->closed());
  }
  EXPECT_EQ(QuickStatus(*host_), 200);
}

}  // namespace
}  // namespace ktrx::host
