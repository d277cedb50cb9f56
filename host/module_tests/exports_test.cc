// The frame's registry and exports, through a module loaded as the host loads one.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/service_lib/frame_names.h"
#include "host/testing/test_root.h"
#include "ktrx/host/servicelib.h"
#include "testmod/test_module.h"
#include "util/encoding.h"

namespace ktrx {
namespace {

// Loads a test module the way the host does and checks the contract between the two: the class
// record, service lookup, start-up and shut-down procedures, and creation through svrlib URLs.
// Tests obtain a record from LoadedModule, create an object from it and ask that object what it
// was given or what has run so far. Start may register a name again, so a record fetched before it
// can differ from one fetched later. The last test repeats loading and listing with the real
// module.
constexpr const char* kLibrary = "velmora.testmod";

// Goes through the record's own function pointers: CreateInstance yields a raw object, and
// GetInterface turns it into a counted reference. An unregistered name gives null.
ComPtr<testmod::IEcho> CreateEcho(const host::LoadedModule& module, const std::string& name,
                                  const char16_t* params = u"ServerName=abc") {
  const TServerClassRec* rec = module.GetServiceClass(name);
  if (!rec) return nullptr;
  void* obj = rec->CreateInstance(rec, params);
  ComPtr<testmod::IEcho> echo;
  EXPECT_TRUE(rec->GetInterface(rec, obj, &testmod::IEcho::kIID, echo.PutVoid()));
  return echo;
}

std::string EchoOf(testmod::IEcho* e) {
  std::string s;
  e->Echo(s);
  return s;
}

TEST(ModuleExports, RecordLayoutAndProcedures) {
  testing::TestRoot root;
  host::LoadedModule module(KTRX_TESTMOD_PATH, kLibrary);
  const TServerClassRec* rec = module.GetServiceClass("Echo.svr");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->RefCount, 1);
  // The size stored by the module must equal the host's sizeof; a difference would mean that the
  // two sides disagree about the record's layout.
  EXPECT_EQ(rec->Size, static_cast<int32_t>(sizeof(TServerClassRec)));
  EXPECT_EQ(rec->Version, 150);
  EXPECT_EQ(Utf16ToUtf8(rec->ServiceName), "Echo.svr");
  EXPECT_EQ(Utf16ToUtf8(rec->ClassName), "TEchoFirst");
  // Only the low byte is compared; the other bits of the field are ignored.
  EXPECT_EQ(rec->CreateWithParams & 0xFF, 1);
  EXPECT_NE(rec->ModuleInstance, nullptr);
  EXPECT_GT(rec->InstanceSize(rec), 0);
  EXPECT_NE(rec->GetInterfaceTable(rec), nullptr);

  ComPtr<testmod::IEcho> echo = CreateEcho(module, "Echo.svr");
  ASSERT_TRUE(echo);
  // The value after "ServerName=" in the parameters arrives in the object, so "abc" comes back
  // behind the class's own prefix.
  EXPECT_EQ(EchoOf(echo.get()), "first:abc");
  // A count of 1 means that echo holds the sole reference and creation left none behind.
  EXPECT_EQ(echo->GetRefCount(), 1);
  ComPtr<IServerObject> so = echo.As<IServerObject>();
  ASSERT_TRUE(so);
  std::string cls;
  so->GetClassNameW(cls);
  EXPECT_EQ(cls, "TEchoFirst");
  EXPECT_EQ(so->ServerCall(7), -1);
  // Asking for an interface the object does not implement gives an empty pointer.
  EXPECT_FALSE(echo.As<IKTRXServiceRegistry>());
}

TEST(ModuleExports, LookupIgnoresCaseAndUnknownNamesGiveTheText) {
  testing::TestRoot root;
  host::LoadedModule module(KTRX_TESTMOD_PATH, kLibrary);
  EXPECT_EQ(module.GetServiceClass("echo.SVR"), module.GetServiceClass("Echo.svr"));
  // The text starts out as "stale" to show that a failed lookup overwrites it; the successful
  // lookup further down must then clear it.
  std::string error = "stale";
  EXPECT_EQ(module.GetServiceClass("Nope.svr", &error), nullptr);
  EXPECT_EQ(error, "Nope.svr服务不存在或尚未注册！");
  EXPECT_NE(module.GetServiceClass("Echo.svr", &error), nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(module.GetServiceClass(""), nullptr);  // the empty registration was ignored
}

TEST(ModuleExports, StartUpAndShutDownProcedures) {
  testing::TestRoot root;
  host::ClearLoggedLines();
  host::LoadedModule module(KTRX_TESTMOD_PATH, kLibrary);
  // This record is fetched before Start because a start-up procedure registers the same name
  // again, and the test needs the first one for comparison.
  const TServerClassRec* first = module.GetServiceClass("Echo.svr");
  module.Start();

  // Added twice, run once; the raising one is logged with its index and the rest run.
  ComPtr<testmod::IEcho> echo = CreateEcho(module, "Echo.svr");
  std::string trace;
  echo->Trace(trace);
  // Procedures 1 and 3 left their marks; the one between them raised "boom" and appears in the log
  // instead.
  EXPECT_EQ(trace, "i1i3");
  auto lines = host::LoggedLines();
  // The search stops at the opening bracket and resumes after it, so the index itself is not
  // pinned down.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("[ServicesInit_50F165E61988]ServicesInitList[") != std::string::npos &&
           l.find("]:boom") != std::string::npos;
  }));

  // Registered again in a start-up procedure: the second record answers, the first
  // is still readable.
  EXPECT_EQ(EchoOf(echo.get()), "second:abc");
  EXPECT_NE(module.GetServiceClass("Echo.svr"), first);
  EXPECT_EQ(Utf16ToUtf8(first->ClassName), "TEchoFirst");
  EXPECT_EQ(Utf16ToUtf8(first->ServiceName), "Echo.svr");
  ASSERT_TRUE(CreateEcho(module, "Echo.svr"));
  // Echo.svr once, beside the registry service and what the module's own units registered.
  std::vector<std::string> names = host::RegisteredNames(module);
  // Registering a name twice must not list it twice.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Echo.svr"), 1);

  module.Finish();
  echo->Trace(trace);
  EXPECT_EQ(trace, "i1i3f3f1");  // last first, past the raising one
  lines = host::LoggedLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("[ServicesFinal_50F165E61988]ServicesFinalList[") != std::string::npos &&
           l.find("]:bang") != std::string::npos;
  }));
}

TEST(ModuleExports, TheHostCreatesModuleServicesByPseudoUrl) {
  testing::TestRoot root;
  host::LoadedModule module(KTRX_TESTMOD_PATH, kLibrary);
  ComPtr<testmod::IEcho> echo;
  // The library part of the URL selects the loaded module and the last part the service. The
  // object reports the service name without the query "x=1".
  ASSERT_EQ(SvrLibCreateService(u"svrlib://velmora.testmod/Echo.svr?x=1", &testmod::IEcho::kIID, echo.PutVoid()),
            kS_OK);
  EXPECT_EQ(EchoOf(echo.get()), "first:Echo.svr");
  ComPtr<testmod::IEcho> none;
  EXPECT_NE(SvrLibCreateService(u"svrlib://velmora.testmod/Missing.svr", &testmod::IEcho::kIID, none.PutVoid()),
            kS_OK);
  // The text of the failed lookup inside the module is passed on unchanged to callers of the URL
  // function.
  EXPECT_STREQ(SvrLibLastError(), "Missing.svr服务不存在或尚未注册！");
  // An unknown library fails as well, even though the service name exists in the loaded module.
  EXPECT_NE(SvrLibCreateService(u"svrlib://nolib/Echo.svr", &testmod::IEcho::kIID, none.PutVoid()), kS_OK);
}

TEST(RealModule, LoadsAndListsItsServices) {
  testing::TestRoot root;
  host::LoadedModule module(testing::ModulePath());
  // Start runs before the names are listed, so services registered by start-up procedures are
  // included.
  module.Start();
  auto names = host::RegisteredNames(module);
  EXPECT_NE(std::find(names.begin(), names.end(), kServiceRegistryName), names.end());
  module.Finish();
}

}  // namespace
}  // namespace ktrx
