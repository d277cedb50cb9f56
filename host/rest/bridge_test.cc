// ktrx-host serve end to end: the built program on a temporary root, over real
// HTTP on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "host/rest/bridge.h"
#include "host/testing/test_root.h"
#include "util/ini_file.h"

namespace ktrx::host {
namespace {

using namespace std::chrono_literals;

// A running `ktrx-host serve --port 0`; module: the given library file.
class HostProcess {
 public:
  HostProcess(const std::string& root, const std::string& module) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      setenv("KTRX_MODULE", module.c_str(), 1);
      std::string host = ktrx::testing::HostPath();
      execl(host.c_str(), host.c_str(), "serve", "--root", root.c_str(), "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    // Wait for "serving http://127.0.0.1:<port>/".
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
      size_t at = text.find("127.0.0.1:");
      if (at != std::string::npos && text.find('/', at) != std::string::npos) {
        port_ = std::stoi(text.substr(at + 10));
        break;
      }
    }
    std::ifstream in(root + kTokenFileName);
    std::getline(in, token_);
  }
  ~HostProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // Sends SIGTERM and waits up to `within` for the exit status; -1 when it did not end.
  int Terminate(std::chrono::milliseconds within) {
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  httplib::Headers Auth() const { return {{kTokenHeader, token_}}; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  bool reaped_ = false;
  std::string token_;
};

Json BodyOf(const httplib::Result& r) { return r ? Json::parse(r->body) : Json(); }

TEST(HostBridge, GuardsEveryRequestAndServesTheModule) {
  ktrx::testing::TestRoot root;
  IniFile ini = IniFile::Load(root.root() + "host.ini");
  ini.Write("Host", "MaxRequestBytes", "4096");
  ASSERT_TRUE(ini.Save(root.root() + "host.ini"));
  HostProcess host(root.root(), ktrx::testing::ModulePath());
  ASSERT_GT(host.port(), 0);
  ASSERT_EQ(host.token().size(), 64u);
  struct stat st {};
  ASSERT_EQ(stat((root.root() + kTokenFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  httplib::Client c = host.Client();
  const std::string path = "/velmora.ktrx/currentCompany.svr?AppCode=56";

  auto none = c.Get(path);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 401);
  EXPECT_EQ(BodyOf(none)["status"], 401);
  auto wrong = c.Get(path, {{kTokenHeader, std::string(64, '0')}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);

  auto bad = c.Post(path, host.Auth(), "{\"type\":", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(BodyOf(bad)["message"].get<std::string>().rfind("请求内容不是有效的JSON：", 0), 0u);

  auto unknown = c.Get("/velmora.ktrx/nope.svr", host.Auth());
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(BodyOf(unknown)["message"], "nope.svr服务不存在或尚未注册！");

  auto big = c.Post(path, host.Auth(), std::string(8192, ' '), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);

  // A registered service answers; until its class lands that is the base's answer.
  auto answered = c.Get(path, host.Auth());
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 403);
  EXPECT_EQ(BodyOf(answered),
            Json({{"status", 403}, {"message", "禁止访问！"}, {"data", Json::object()}, {"params", Json::object()}}));
  auto notify = c.Post(path, {{kTokenHeader, host.token()}, {kVerbHeader, "NOTIFY"}}, "{\"type\":\"update\"}",
                       "application/json");
  ASSERT_TRUE(notify);
  EXPECT_EQ(notify->status, 403);
  auto badVerb = c.Post(path, {{kTokenHeader, host.token()}, {kVerbHeader, "BREW"}}, "{}", "application/json");
  ASSERT_TRUE(badVerb);
  EXPECT_EQ(badVerb->status, 405);

  EXPECT_EQ(host.Terminate(5s), 0);
  EXPECT_FALSE(std::filesystem::exists(root.root() + kTokenFileName));
}

// A second start on a root whose port is taken fails and leaves the running
// host's token file alone: its clients read their token from there.
TEST(HostBridge, AStartThatCannotBindKeepsTheRunningHostsToken) {
  ktrx::testing::TestRoot root;
  HostProcess host(root.root(), ktrx::testing::ModulePath());
  ASSERT_GT(host.port(), 0);
  BridgeOptions options;
  options.root = root.root();
  options.port = host.port();
  RestBridge second(options);
  EXPECT_THROW(second.Bind(), std::runtime_error);
  std::ifstream in(root.root() + kTokenFileName);
  std::string token;
  std::getline(in, token);
  EXPECT_EQ(token, host.token());
  auto answered = host.Client().Get("/velmora.ktrx/currentCompany.svr", host.Auth());
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 403);
  EXPECT_EQ(host.Terminate(5s), 0);
}

TEST(HostBridge, RoutesVerbsAndFinishesRunningRequestsOnShutDown) {
  ktrx::testing::TestRoot root;
  HostProcess host(root.root(), KTRX_RESTTESTMOD_PATH);
  ASSERT_GT(host.port(), 0);
  const std::string probe = "/velmora.ktrx/restProbe.svr";

  httplib::Client c = host.Client();
  auto notify = c.Post(probe, {{kTokenHeader, host.token()}, {kVerbHeader, "notify"}}, R"({"type":"x"})",
                       "application/json");
  ASSERT_TRUE(notify);
  EXPECT_EQ(notify->status, 200);
  EXPECT_EQ(BodyOf(notify)["message"], "notified[x]");

  auto get = c.Get(probe + "?AppCode=56", host.Auth());
  ASSERT_TRUE(get);  // GET without a body: no parameters, the base's answer stands
  EXPECT_EQ(get->status, 403);

  auto post = c.Post(probe + "?AppCode=56&qyid=q1", host.Auth(), R"({"n":1,"list":[1,2]})", "application/json");
  ASSERT_TRUE(post);
  Json data = BodyOf(post)["data"];
  EXPECT_EQ(data["AppCode"], "56");
  EXPECT_EQ(data["qyid"], "q1");
  EXPECT_EQ(data["params"], 2);

  // A status outside the HTTP range goes out as 500 with its code in the body.
  auto app = c.Post(probe, {{kTokenHeader, host.token()}, {kVerbHeader, "GET"}}, R"({"mode":"app"})",
                    "application/json");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->status, 500);
  EXPECT_EQ(BodyOf(app)["status"], 10000001);
  EXPECT_EQ(BodyOf(app)["message"], "切换企业失败。");

  // What the verb sent the page travels back in "events".
  auto patch = c.Patch(probe, host.Auth(), "{}", "application/json");
  ASSERT_TRUE(patch);
  EXPECT_EQ(BodyOf(patch)["events"][0]["callback"], "AskPage");

  // Several clients at once, one of them slow and still running when SIGTERM arrives.
  auto slow = std::async(std::launch::async, [&] {
    httplib::Client s = host.Client();
    return s.Post(probe, {{kTokenHeader, host.token()}, {kVerbHeader, "GET"}}, R"({"mode":"sleep","ms":"1200"})",
                  "application/json");
  });
  std::vector<std::future<int>> quick;
  for (int i = 0; i < 6; ++i)
    quick.push_back(std::async(std::launch::async, [&] {
      httplib::Client q = host.Client();
      auto r = q.Post(probe, {{kTokenHeader, host.token()}, {kVerbHeader, "NOTIFY"}}, R"({"type":"q"})",
                      "application/json");
      return r ? r->status : -1;
    }));
  for (auto& f : quick) EXPECT_EQ(f.get(), 200);
  std::this_thread::sleep_for(300ms);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.Terminate(6s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  auto finished = slow.get();
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, 200);
  EXPECT_EQ(BodyOf(finished)["message"], "slept");
}

}  // namespace
}  // namespace ktrx::host
