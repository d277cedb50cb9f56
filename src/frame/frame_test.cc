#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "frame/error_info.h"
#include "frame/log.h"
#include "frame/paths.h"
#include "frame/server_object.h"
#include "frame/services.h"
#include "host/testing/test_root.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/service_registry.h"
#include "util/param_text.h"

namespace ktrx {
namespace {

struct IProbe : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{6A0D3E19-52B7-4C84-9F1E-D08B3C6A2F75}");
  virtual int32_t Value() = 0;

 protected:
  ~IProbe() = default;
};

struct IOther : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{C1F2E3D4-B5A6-4978-8695-A4B3C2D1E0F9}");
  virtual int32_t Other() = 0;

 protected:
  ~IOther() = default;
};

int g_destroyed = 0;

class TProbe : public Implements<TServerObject, IProbe, IOther> {
 public:
  using Implements::Implements;
  ~TProbe() override {
    ++g_destroyed;
    // Releases during destruction neither change the count nor free twice.
    destroying_count_ = AddRef();
    Release();
    Release();
  }
  int32_t Value() override { return 42; }
  int32_t Other() override { return 7; }
  int32_t destroying_count_ = -1;
};

TEST(ServerObject, ServerNameFromTheParameterText) {
  struct Case {
    const char* params;
    const char* name;
  } cases[] = {
      {"A=1;ServerName=Ctx.svr;B=2", "Ctx.svr"},  // in the middle
      {"A=1;ServerName=Last", "Last"},             // last, no trailing ";"
      {"ServerName=;B=2", ""},                     // nothing after "="
      {"MyServerName=Mine;B=2", "Mine"},           // a longer key ending in the same letters
      {"A=1;B=2", ""},                             // absent
      {"", ""},
      {"servername=lower", ""},  // case-sensitive
  };
  for (const Case& c : cases) {
    auto obj = MakeCom<TProbe>(std::string(c.params));
    EXPECT_EQ(obj->ServerName(), c.name) << c.params;
  }
  std::string v = "stale";
  GetParamValue("A=1", "", v);
  EXPECT_EQ(v, "");
}

TEST(ServerObject, ReferenceCountingAndInterfaces) {
  g_destroyed = 0;
  {
    ComPtr<TProbe> obj = MakeCom<TProbe>(std::string("ServerName=P"));
    EXPECT_EQ(obj->GetRefCount(), 1);
    ComPtr<IProbe> probe = obj.As<IProbe>();
    ComPtr<IOther> other = probe.As<IOther>();
    ComPtr<IServerObject> so = other.As<IServerObject>();
    ASSERT_TRUE(probe && other && so);
    EXPECT_EQ(obj->GetRefCount(), 4);
    EXPECT_EQ(probe->Value(), 42);
    EXPECT_EQ(other->Other(), 7);
    std::string name;
    so->GetServerName(name);
    EXPECT_EQ(name, "P");
    so->SetTag1(11);
    EXPECT_EQ(probe->GetTag1(), 11);
    EXPECT_THROW(so->NotImplemented(), std::runtime_error);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(obj->QueryInterface(IKTRXServiceRegistry::kIID, &none), kE_NoInterface);
    EXPECT_EQ(none, nullptr);
    ComPtr<IInterface> unk1 = probe.As<IInterface>(), unk2 = other.As<IInterface>();
    EXPECT_EQ(unk1.get(), unk2.get());  // one identity
  }
  EXPECT_EQ(g_destroyed, 1);
}

TEST(ServerObject, DebugRefCountLogsEachChange) {
  testing::TestRoot root;
  host::ClearLoggedLines();
  ComPtr<TProbe> obj = MakeCom<TProbe>(std::string());
  obj->AddRef();
  obj->Release();
  EXPECT_TRUE(host::LoggedLines().empty());
  obj->SetDebugRefCount(true);
  obj->AddRef();
  obj->Release();
  auto lines = host::LoggedLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("对象[TProbe]的引用计数[1]加1，现在为[2]"), std::string::npos);
  EXPECT_NE(lines[1].find("对象[TProbe]的引用计数[2]减1，现在为[1]"), std::string::npos);
  obj->SetDebugRefCount(false);
}

TEST(ErrorInfo, CodesMessagesAndDisplay) {
  auto e = MakeComAs<IErrorInfo, TErrorInfo>();
  e->SetError(-1, "参数[nsrsbh]不能为空！");
  std::string m;
  e->GetDisplayMessage(m);
  EXPECT_EQ(m, "参数[nsrsbh]不能为空！");
  e->AppendMessage("second", "；");
  e->GetMessage(m);
  EXPECT_EQ(m, "参数[nsrsbh]不能为空！；second");
  e->Clear();
  EXPECT_EQ(e->GetCode(), 1);
  e->GetMessage(m);
  EXPECT_EQ(m, "");
  e->AppendMessageA("only", ";");
  EXPECT_STREQ(e->GetMessagePtr(), "only");

  e->SetError(1000000, "internal detail");
  e->GetDisplayMessage(m);
  EXPECT_EQ(m, "系统处理失败，请联系服务商。错误代码[1000000]");
  e->SetError(999999, "");
  e->GetDisplayMessage(m);
  EXPECT_EQ(m, "系统处理失败，请联系服务商。错误代码[999999]");
  e->SetErrorFmt(-1, "服务[%s]创建失败！", MakeFormatArgs("x.svr"));
  EXPECT_STREQ(e->GetMessagePtr(), "服务[x.svr]创建失败！");

  auto copy = MakeComAs<IErrorInfo, TErrorInfo>();
  copy->Assign(e.get());
  EXPECT_EQ(copy->GetCode(), -1);
  EXPECT_STREQ(copy->GetMessagePtr(), "服务[x.svr]创建失败！");
}

TEST(ErrorInfo, SetErrorLogsTheMessage) {
  testing::TestRoot root;
  host::ClearLoggedLines();
  auto e = CreateErrorInfo();
  e->SetError(-1, "坏了");
  auto lines = host::LoggedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("UpdateError:坏了"), std::string::npos);
  e->SetError(-1, "");
  EXPECT_EQ(host::LoggedLines().size(), 1u);
}

std::string NativeTraceFile() { return ExecutableLogFile("_"); }

std::string ReadAll(const std::string& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Logging, WithThePublishedHelper) {
  testing::TestRoot root;
  ResetLogHelperLookup();
  host::ClearLoggedLines();
  LogMsg("hello");
  LogError("[TFoo.Bar]failed");
  LogError("plain failure", "Src");
  LogWarning("careful");
  auto lines = host::LoggedLines();
  ASSERT_EQ(lines.size(), 4u);
  // An empty source is the helper's default source plus the module file name.
  std::string source = "KTRX[" + ModuleFileName() + "]";
  EXPECT_NE(lines[0].find("[INFO] " + source + " hello"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("[ERROR] " + source + " [TFoo.Bar]failed"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("[ERROR] Src[" + ModuleFileName() + "] plain failure"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("[WARN] " + source + " careful"), std::string::npos) << lines[3];
}

TEST(Logging, DisabledHelperWritesNothing) {
  testing::TestRoot root;
  UpdateIniFile(root.root() + "host.ini", [](IniFile& f) { f.Write("Log", "Enabled", "0"); });
  host::ClearLoggedLines();
  ResetLogHelperLookup();
  LogMsg("quiet");
  EXPECT_TRUE(host::LoggedLines().empty());
}

TEST(Logging, WithoutHelperOnlyErrorsAndWarningsReachTheNativeTrace) {
  testing::TestRoot root;
  host::UnpublishLogHelper();
  ResetLogHelperLookup();
  host::ClearLoggedLines();
  std::string file = NativeTraceFile();
  std::string before = ReadAll(file);
  LogMsg("not written");
  LogError("native error line");
  LogWarning("native warning line");
  std::string after = ReadAll(file);
  ASSERT_GT(after.size(), before.size());
  std::string added = after.substr(before.size());
  EXPECT_EQ(added.find("not written"), std::string::npos);
  EXPECT_NE(added.find("】native error line\n"), std::string::npos) << added;
  EXPECT_NE(added.find("】[Warning]native warning line\n"), std::string::npos) << added;
  EXPECT_EQ(added.rfind("【", 0), 0u);
  EXPECT_TRUE(host::LoggedLines().empty());
  host::PublishLogHelper();
  ResetLogHelperLookup();
}

TEST(Logging, LastErrorTextUsesErrno) {
  errno = ENOENT;
  EXPECT_EQ(LastErrorText(), "[2]No such file or directory");
}

TEST(ServiceGetters, CacheTheServiceAndFailWithTheUrl) {
  testing::TestRoot root;
  ClearServiceCache();
  SvrLibRegisterLibrary(u"velmora.ktrx", &GetServiceClass_50F165E61988);
  auto a = GetService<IKTRXServiceRegistry>("svrlib://velmora.ktrx/KTRXServiceRegistry.svr");
  auto b = GetService<IKTRXServiceRegistry>("svrlib://velmora.ktrx/KTRXServiceRegistry.svr");
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  // The host's cache holds it too.
  ComPtr<IKTRXServiceRegistry> fromHost;
  EXPECT_EQ(SvrLibFindService(u"svrlib://velmora.ktrx/KTRXServiceRegistry.svr", &IKTRXServiceRegistry::kIID,
                              fromHost.PutVoid()),
            kS_OK);
  EXPECT_EQ(fromHost.get(), a.get());

  host::ClearLoggedLines();
  try {
    GetService<IKTRXServiceRegistry>("svrlib://velmora.ktrx/Missing.svr");
    FAIL() << "no exception";
  } catch (const ServiceError& e) {
    EXPECT_STREQ(e.what(), "服务[svrlib://velmora.ktrx/Missing.svr]创建失败！");
  }
  auto lines = host::LoggedLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("服务[svrlib://velmora.ktrx/Missing.svr]创建失败！"), std::string::npos);
  ClearServiceCache();
  SvrLibUnregisterLibrary(u"velmora.ktrx");
}

// Services fetched through the getters are the module's single instances: two
// threads asking for one at the same time must get the same object, created once.
TEST(ServiceGetters, ConcurrentFirstUsesCreateTheServiceOnce) {
  testing::TestRoot root;
  ClearServiceCache();
  static std::atomic<int> created{0};
  created = 0;
  host::RegisterHostService("SlowProbe.svr", [](const std::string&) -> ComPtr<IInterface> {
    ++created;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a service that takes a while to set up
    auto probe = MakeCom<TProbe>();
    return ComPtr<IInterface>(static_cast<IProbe*>(probe.get()));
  });
  const std::string url = "svrlib://servicelib/SlowProbe.svr";
  ComPtr<IProbe> a, b;
  std::thread first([&] { a = GetService<IProbe>(url); });
  std::thread second([&] { b = GetService<IProbe>(url); });
  first.join();
  second.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(created.load(), 1);
  a.reset();
  b.reset();
  ClearServiceCache();
  host::ClearServiceCache();
}

// No lock is held while the host creates a service: a service whose set-up waits
// for another thread's first use of a second service does not deadlock.
TEST(ServiceGetters, CreatingOneServiceDoesNotBlockAnotherThreadsCreation) {
  testing::TestRoot root;
  ClearServiceCache();
  host::RegisterHostService("InnerProbe.svr", [](const std::string&) -> ComPtr<IInterface> {
    auto probe = MakeCom<TProbe>();
    return ComPtr<IInterface>(static_cast<IProbe*>(probe.get()));
  });
  host::RegisterHostService("OuterProbe.svr", [](const std::string&) -> ComPtr<IInterface> {
    auto inner = std::async(std::launch::async, [] { return GetService<IProbe>("svrlib://servicelib/InnerProbe.svr"); });
    if (inner.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return nullptr;
    auto probe = MakeCom<TProbe>();
    return inner.get() ? ComPtr<IInterface>(static_cast<IProbe*>(probe.get())) : nullptr;
  });
  EXPECT_TRUE(GetService<IProbe>("svrlib://servicelib/OuterProbe.svr"));
  ClearServiceCache();
  host::ClearServiceCache();
}

TEST(Format, SpecifiersOfTheMessages) {
  EXPECT_EQ(Format("%s服务不存在或尚未注册！", "A.svr"), "A.svr服务不存在或尚未注册！");
  EXPECT_EQ(Format("[%d]-[%5d]-[%-3s]-[%.2f]-100%%", 7, 42, "x", 1.005), "[7]-[   42]-[x  ]-[1.00]-100%");
  EXPECT_EQ(Format("%s and %s", "one"), "one and %s");
  EXPECT_EQ(Format("%d", std::string("text")), "text");
}

}  // namespace
}  // namespace ktrx
