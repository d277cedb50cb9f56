#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/platform_extras.h"
#include "host/testing/test_root.h"
#include "ktrx/host/main_loop.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/oleaut.h"

namespace ktrx {
namespace {

TEST(HostModuleLib, PathsComeFromTheAgencyRoot) {
  testing::TestRoot root;
  EXPECT_EQ(GetAppPath(), root.root());
  EXPECT_EQ(GetSubAppPath("56"), root.root() + "SubApps/56/");
  EXPECT_EQ(GetSubAppPath(""), "");
  EXPECT_EQ(GetSubAppPath("nope"), "");
  EXPECT_EQ(GetSubAppUserConfigFile("67"), root.root() + "Users/admin/67/UserConfig.ini");
  EXPECT_EQ(GetCurSubAppCode(), "56");
  SubAppInfo info;
  ASSERT_TRUE(GetSubAppMoudleByPath(root.root() + "SubApps/67/lib/x.so", &info));
  EXPECT_EQ(info.code, "67");
  EXPECT_FALSE(GetSubAppMoudleByPath(root.root() + "Elsewhere/x.so", &info));
}

TEST(HostModuleLib, ExecuteFuncDispatchesToRegisteredHandlers) {
  testing::TestRoot root;
  host::RegisterFunction("56", "1001", [](std::string& p) {
    p += ";ResultMsgStr=ok";
    return 0;
  });
  std::string params = "A=1";
  EXPECT_EQ(ExecuteFuncEx("56", "1001", params), 0);
  EXPECT_EQ(params, "A=1;ResultMsgStr=ok");
  params.clear();
  EXPECT_EQ(ExecuteFuncEx("56", "9999", params), -1);
  EXPECT_EQ(params, "ResultMsgStr=功能点[56-9999]不存在！");
  host::RegisterFunction("56", "big", [](std::string& p) {
    p.assign(200000, 'x');
    return 0;
  });
  EXPECT_EQ(ExecuteFuncEx("56", "big", params), 0);
  EXPECT_EQ(params.size(), kExecuteFuncBufferSize - 1);
  // A cut that would fall inside a character leaves the character out whole.
  host::RegisterFunction("56", "wide", [](std::string& p) {
    p.assign(kExecuteFuncBufferSize - 3, 'x');
    p += "税务";  // three bytes each: the first ends past the buffer
    return 0;
  });
  EXPECT_EQ(ExecuteFuncEx("56", "wide", params), 0);
  EXPECT_EQ(params, std::string(kExecuteFuncBufferSize - 3, 'x'));
  host::UnregisterFunction("56", "wide");
  host::UnregisterFunction("56", "1001");
  host::UnregisterFunction("56", "big");
}

TEST(HostModuleLib, UserConfigParamReadsTheCurrentSubAppsUserFile) {
  testing::TestRoot root;
  root.WriteFile("Users/admin/56/UserConfig.ini", "[NetWork]\nProxyHost=10.0.0.1\n");
  EXPECT_EQ(GetUserConfigParam("network", "proxyhost", "none"), "10.0.0.1");
  EXPECT_EQ(GetUserConfigParam("NetWork", "ProxyPort", "8080"), "8080");
}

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

TEST(HostOleStrings, KeepLengthAndText) {
  BStr s = SysAllocString(u"代理机构");
  EXPECT_EQ(SysStringLen(s), 4u);
  EXPECT_EQ(std::u16string(s), u"代理机构");
  SysFreeString(s);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

// A reference Get handed out stays valid when another root is opened or the root
// is closed (it still names its own root).
TEST(HostEnv, AReferenceOutlivesOpenAndClose) {
  testing::TestRoot first;
  host::HostEnv& held = host::HostEnv::Get();
  std::string root = held.root();
  {
    testing::TestRoot second;
    EXPECT_NE(host::HostEnv::Get().root(), root);
  }
  EXPECT_EQ(held.root(), root);
  EXPECT_EQ(held.Setting("Host", "User"), "admin");
}

// host.ini is parsed again only when it changed, and every change is seen.
TEST(HostEnv, SettingsFollowTheFile) {
  testing::TestRoot root;
  host::HostEnv& env = host::HostEnv::Get();
  EXPECT_EQ(env.Setting("Host", "User"), "admin");
  std::string ini = root.ReadFile("host.ini");
  root.WriteFile("host.ini", ini + "\n[Probe]\nValue=" + std::string(1 << 20, 'v') + "\n");
  EXPECT_EQ(env.Setting("Probe", "Value").size(), size_t{1} << 20);
  root.WriteFile("host.ini", ini + "\n[Probe]\nValue=w\n");
  EXPECT_EQ(env.Setting("Probe", "Value"), "w");
}

}  // namespace
}  // namespace ktrx
