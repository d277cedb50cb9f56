// Function requests of other programs over the inter-process channel: the
// module's receiver "ktrx.sb" started with the business system, reached by
// `ktrx-host ipc-send` over the real socket.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/module_tests/app_manager_fixture.h"
#include "host/company/plat_company_manager.h"
#include "host/program/ipc_send.h"
#include "ktrx/host/main_loop.h"

namespace ktrx {
namespace {

using Json = nlohmann::json;

// Puts s in single quotes for the shell and turns each inner single quote into '\'' (close,
// escaped quote, reopen): a'b becomes 'a'\''b', and the double quotes of a JSON request arrive
// unchanged.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class IpcRequests : public testing_support::AppManagerFixture {
 protected:
  void SetUp() override {
    AppManagerFixture::SetUp();
    ASSERT_EQ(manager_->InitBusinessSystem(), 0) << ErrorOf();
    // The lambda holds this, so TearDown has to unregister F100 before the fixture object goes.
    host::RegisterFunction("B1", "F100", [this](std::string& params) {
      calls_.push_back(params);
      return 0;
    });
  }
  void TearDown() override {
    host::UnregisterFunction("B1", "F100");
    // Two tests point the peer check at another uid; the own uid is put back here so that the next
    // test in this process does not start out refused.
    ExpectPeer(geteuid());
    AppManagerFixture::TearDown();
  }
  // Runs `ktrx-host ipc-send` while this thread keeps the main loop going; the
  // exit status in status.
  std::string Send(const std::string& request, int* status = nullptr) {
    std::string cmd = testing::HostPath() + " ipc-send --root " + Quote(root_.root()) + " " + Quote(request) + " 2>&1";
    std::string out;
    std::atomic<bool> done{false};
    int rc = -1;
    // Reading the pipe blocks until the child closes it, so it happens on a second thread and
    // leaves this one free to run the main loop.
    std::thread t([&] {
      FILE* p = popen(cmd.c_str(), "r");
      char buf[4096];
      size_t n;
      while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      rc = p ? pclose(p) : -1;
      done = true;
    });
    MainLoopRunUntil([&] { return done.load(); }, 30000);
    // After the join out and rc no longer change and can be read here without a lock.
    t.join();
    // A normal exit gives its code, such as 1 for a refused request; a child ended by a signal or
    // a failed popen (rc is -1) gives -1.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
  }
  Json Response(const std::string& request) {
    // Parsing without exceptions turns output that is no JSON, such as an error line, into a
    // discarded value. The result is then null, and value() on it throws, which fails the test.
    Json j = Json::parse(Send(request), nullptr, false);
    return j.is_object() && j.contains("response") ? j["response"] : Json();
  }
  // The peer check of the channel's library, pointed at another user.
  static void ExpectPeer(int64_t uid) {
    auto f = reinterpret_cast<void (*)(int64_t)>(dlsym(RTLD_DEFAULT, "IpcExpectPeerUid"));
    ASSERT_TRUE(f);
    f(uid);
  }
  std::vector<std::string> calls_;
};

TEST_F(IpcRequests, TheSocketFolderIsTheUsersOnly) {
  struct stat st;
  ASSERT_EQ(stat(host::IpcFolder(root_.root()).c_str(), &st), 0);
  // The mask drops the file type bits of st_mode: 040700 & 0777 is 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

// "[1,2]" is valid JSON but no object and gets the same answer as broken text; a request without
// nsrsbh is answered like an unknown company. F100 is registered, so the empty calls_ shows that
// the refusal comes before the function.
TEST_F(IpcRequests, MalformedAndUnknownCompanyRequestsDoNothing) {
  struct Case {
    const char* request;
    const char* errmsg;
  } cases[] = {{"not json", "无效的json请求"},
               {"[1,2]", "无效的json请求"},
               {R"({"nsrsbh":"000000000000000","funccode":"F100"})", "该企业在本系统中不存在，请在本系统中添加。"},
               {R"({"funccode":"F100"})", "该企业在本系统中不存在，请在本系统中添加。"}};
  for (const Case& c : cases) {
    Json r = Response(c.request);
    EXPECT_EQ(r.value("errmsg", ""), c.errmsg) << c.request;
    EXPECT_EQ(r.value("result", ""), "-1");
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(IpcRequests, AKnownCompanyIsMadeCurrentAndItsFunctionOpened) {
  const std::string sh = Companies()[1].nsrsbh;
  Json r = Response(Json{{"nsrsbh", sh}, {"funccode", "F100"}, {"action", "open"}}.dump());
  EXPECT_EQ(r.value("result", ""), "00000000");
  EXPECT_EQ(r.value("name", ""), "execFunc");
  EXPECT_EQ(r.value("action", ""), "open");
  EXPECT_EQ(r.value("sender", ""), "34597691401182");
  EXPECT_EQ(r.value("receiver", ""), "09230100010000");
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_NE(calls_[0].find("nsrsbh=" + sh), std::string::npos) << calls_[0];
  EXPECT_EQ(host::HostCompanyManager()->GetCurrentCompany(), sh);

  // An unknown function is answered with the host's reason.
  r = Response(Json{{"nsrsbh", sh}, {"funccode", "NOPE"}}.dump());
  EXPECT_EQ(r.value("result", ""), "-1");
  EXPECT_NE(r.value("errmsg", "").find("不存在"), std::string::npos) << r.dump();
}

// Uses the number 000000000000000, which is refused with "-1" without the type ADD-COMPANY.
TEST_F(IpcRequests, AddingACompanySkipsOnlyTheMembershipCheck) {
  Json r = Response(R"({"type":"ADD-COMPANY","nsrsbh":"000000000000000","funccode":"F100"})");
  EXPECT_EQ(r.value("result", ""), "00000000") << r.dump();
  EXPECT_EQ(calls_.size(), 1u);
  // The peer check still holds for it.
  ExpectPeer(geteuid() + 1);
  int status = 0;
  std::string out = Send(R"({"type":"ADD-COMPANY","nsrsbh":"000000000000000","funccode":"F100"})", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(calls_.size(), 1u);
}

// The company is known and F100 is registered, so the peer check alone is left to refuse the
// request.
TEST_F(IpcRequests, APeerOfAnotherUserIsRefused) {
  ExpectPeer(geteuid() + 1);
  int status = 0;
  std::string out = Send(Json{{"nsrsbh", Companies()[0].nsrsbh}, {"funccode", "F100"}}.dump(), &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_TRUE(calls_.empty());
}

TEST_F(IpcRequests, ShutDownStopsTheChannel) {
  manager_->WaitForThreadOver();
  int status = 0;
  std::string out = Send("{}", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_FALSE(std::filesystem::exists(host::IpcFolder(root_.root()) + "/ktrx.sb.sock"));
}

}  // namespace
}  // namespace ktrx
