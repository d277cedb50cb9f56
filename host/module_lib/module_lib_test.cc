// The module library's functions, the platform's wide strings and the agency
// root's environment.
#include <gtest/gtest.h>

#include <string>

#include "host/testing/test_root.h"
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
