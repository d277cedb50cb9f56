// The platform manager's sent data and host messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/service_lib/platform_manager.h"
#include "host/testing/test_root.h"
#include "ktrx/host/main_loop.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/host/servicelib.h"

namespace ktrx {
namespace {

// What the module sends is kept one JSON line each; a text that is not UTF-8 (a
// GBK name, say) is an error the caller sees, not an exception out of the call.
TEST(HostPlatformManager, SendDataKeepsALinePerSendAndRefusesTextThatIsNotUtf8) {
  testing::TestRoot root;
  ComPtr<IPlatformManager> pm;
  ASSERT_EQ(SvrLibCreateService(u"svrlib://servicelib/PlatformManager.svr", &IPlatformManager::kIID, pm.PutVoid()),
            kS_OK);
  EXPECT_EQ(pm->SendData("{\"text\":\"中\"}", "", "B1", "Q1"), 0);
  int32_t rc = 0;
  EXPECT_NO_THROW(rc = pm->SendData("{}", "", "B1", "\xD6\xD0"));
  EXPECT_EQ(rc, -1);
  std::string text = root.ReadFile(host::kSentDataFile);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("\"qyid\":\"Q1\""), std::string::npos) << text;
}

// Host messages reach the module on the main loop while it runs: raised on another
// thread, the handlers run on the loop and the caller waits for them; raised on the
// loop, they run at once; with no loop running, on the calling thread.
TEST(HostPlatformManager, MessagesRaisedOffTheRunningLoopRunOnIt) {
  testing::TestRoot root;
  ComPtr<IPlatformManager> pm;
  ASSERT_EQ(SvrLibCreateService(u"svrlib://servicelib/PlatformManager.svr", &IPlatformManager::kIID, pm.PutVoid()),
            kS_OK);
  std::mutex mu;
  std::vector<std::pair<std::string, std::thread::id>> seen;
  auto last = [&] {
    std::lock_guard lock(mu);
    return seen.empty() ? std::pair<std::string, std::thread::id>() : seen.back();
  };
  const intptr_t owner = 41;
  pm->Subscribe("Test_LoopMsg", owner, [&](const std::string& json) {
    std::lock_guard lock(mu);
    seen.emplace_back(json, std::this_thread::get_id());
  });
  const auto self = std::this_thread::get_id();
  EXPECT_EQ(pm->RaiseMessage("test_loopmsg", "before"), 1);
  EXPECT_EQ(last(), std::make_pair(std::string("before"), self));

  std::atomic<bool> running{false};
  std::thread::id loopId;
  std::thread loop([&] {
    loopId = std::this_thread::get_id();
    MainLoopPost([&] { running = true; });
    MainLoopRun();
  });
  while (!running) std::this_thread::yield();
  // From two other threads at once: each waits for its handler, which ran on the loop.
  std::vector<std::thread> raisers;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 2; ++i)
    raisers.emplace_back([&, i] {
      for (int n = 0; n < 20; ++n) {
        std::string body = "off" + std::to_string(i) + "_" + std::to_string(n);
        if (pm->RaiseMessage("Test_LoopMsg", body) != 1) ++wrong;
        std::lock_guard lock(mu);
        auto hit = std::find_if(seen.begin(), seen.end(), [&](const auto& e) { return e.first == body; });
        if (hit == seen.end() || hit->second != loopId) ++wrong;
      }
    });
  for (auto& t : raisers) t.join();
  EXPECT_EQ(wrong, 0);
  // On the loop: at once, before the task goes on.
  bool inlineOnLoop = false;
  EXPECT_TRUE(MainLoopSend([&] {
    int32_t n = pm->RaiseMessage("Test_LoopMsg", "on");
    inlineOnLoop = n == 1 && last() == std::make_pair(std::string("on"), std::this_thread::get_id());
  }));
  EXPECT_TRUE(inlineOnLoop);
  MainLoopQuit(0);
  loop.join();

  EXPECT_EQ(pm->RaiseMessage("Test_LoopMsg", "after"), 1);
  EXPECT_EQ(last(), std::make_pair(std::string("after"), self));
  pm->Unsubscribe("Test_LoopMsg", owner);
  MainLoopPump();  // this thread is the loop thread again for later tests
}

}  // namespace
}  // namespace ktrx
