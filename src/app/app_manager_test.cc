// The application manager's worker seam, thread window and housekeeping routines.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "app/app_manager.h"
#include "app/appmgr_housekeeping.h"
#include "app/appmgr_threads.h"
#include "datamgr/data_manager_mgr.h"
#include "frame/registry.h"
#include "frame/services.h"
#include "host/company/plat_company_manager.h"
#include "host/host.h"
#include "host/subapp/sub_app_servers.h"
#include "host/testing/test_root.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/module.h"
#include "ktrx/host/main_loop.h"

namespace ktrx {
namespace {
namespace fs = std::filesystem;

// The object a worker posts: it records the messages it handled and on which thread.
class Reporter : public ComObject {
 public:
  void DispatchMessage(void* message) override {
    auto* m = static_cast<TThreadMessage*>(message);
    handled.push_back(m->Msg);
    resultSeen = m->Result;
    onLoop = MainLoopIsLoopThread();
  }
  std::vector<uint32_t> handled;
  intptr_t resultSeen = 0;
  bool onLoop = false;
};

TEST(ThreadWindow, HandsWorkerMessagesToTheirObjectOnTheMainLoop) {
  TThreadMessage nil;
  nil.Msg = kWmDownloadHD;
  DoThreadWndMethod(nil);
  EXPECT_EQ(nil.Result, -1);

  TThreadMessage other;
  other.Msg = 1024;
  other.Result = 5;
  DoThreadWndMethod(other);
  EXPECT_EQ(other.Result, 0);

  auto* reporter = new Reporter;  // the worker's object: its first reference is the test's
  TThreadWindow window;
  std::thread worker([&] { EXPECT_TRUE(window.Post(kWmDownloadCBQK, reporter)); });
  worker.join();
  EXPECT_TRUE(reporter->handled.empty());  // nothing runs before the loop does
  ASSERT_TRUE(MainLoopRunUntil([&] { return !reporter->handled.empty(); }, 2000));
  EXPECT_EQ(reporter->handled, std::vector<uint32_t>{kWmDownloadCBQK});
  EXPECT_EQ(reporter->resultSeen, -1);
  EXPECT_TRUE(reporter->onLoop);
  EXPECT_EQ(reporter->RefCount(), 1);  // the message gave its reference back
  reporter->DoRelease();
}

TEST(Workers, OnlyRegisteredKindsStartAndAllAreJoined) {
  TThreadList threads;
  TThreadWindow window;
  WorkerArgs args{&window, &threads, "[]"};
  EXPECT_FALSE(HasWorkerKind("TTestWorker"));
  EXPECT_EQ(CreateWorker("TTestWorker", args), nullptr);
  EXPECT_EQ(threads.Count(), 0);

  std::atomic<int> stopped{0};
  RegisterWorkerKind("TTestWorker", [&](const WorkerArgs& a) {
    auto t = std::make_shared<TManagedThread>("TTestWorker");
    TThreadWindow* w = a.window;
    t->Start([&stopped, w](std::stop_token st) {
      // A worker that hands a result to the main loop and waits for it (a Send),
      // then runs until asked to stop.
      MainLoopSend([] {});
      while (!st.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      (void)w;
      ++stopped;
    });
    return t;
  });
  ASSERT_TRUE(CreateWorker("TTestWorker", args));
  ASSERT_TRUE(CreateWorker("TTestWorker", args));
  EXPECT_EQ(threads.Count(), 2);
  EXPECT_EQ(threads.Kinds(), (std::vector<std::string>{"TTestWorker", "TTestWorker"}));

  auto taken = threads.TerminateAndClear();
  EXPECT_EQ(threads.Count(), 0);
  // The workers wait in Send for the main loop: joining keeps the loop running.
  JoinDrainingMainLoop(taken);
  EXPECT_EQ(stopped.load(), 2);
  for (auto& t : taken) EXPECT_TRUE(t->Finished());
  UnregisterWorkerKind("TTestWorker");
}

// A worker that ignores its stop token is reported and left running: shut-down
// does not wait for it past the limit.
TEST(Workers, AJoinThatOutlastsItsLimitReportsTheWorker) {
  std::atomic<bool> release{false};
  auto polite = std::make_shared<TManagedThread>("TPolite");
  polite->Start([](std::stop_token st) {
    while (!st.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  auto stubborn = std::make_shared<TManagedThread>("TStubborn");
  stubborn->Start([&release](std::stop_token) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  polite->Terminate();
  stubborn->Terminate();
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(JoinDrainingMainLoop({polite, stubborn}, std::chrono::milliseconds(200)),
            std::vector<std::string>{"TStubborn"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(polite->Finished());
  EXPECT_FALSE(stubborn->Finished());
  release = true;
  while (!stubborn->Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Housekeeping, RegistrySettingsComeFromTheHost) {
  testing::TestRoot root;
  EXPECT_EQ(HostPortalInstallFolder(), "");
  EXPECT_FALSE(AssistantInstalled());
  fs::create_directories(root.path() / "ptwh");
  std::string ini = root.ReadFile("host.ini");
  root.WriteFile("host.ini", ini + "\n[Registry:Software\\Quillon\\Velmora_GS3.0]\nGS_InstalledPath=/opt/gs\n"
                                   "\n[Registry:Software\\Quillon\\ptwh2.0]\nInstalledPath=" +
                                   (root.path() / "ptwh").string() + "\n[Host]\nRegionCode=130100\n");
  EXPECT_EQ(HostPortalInstallFolder(), "/opt/gs");
  EXPECT_TRUE(AssistantInstalled());
  EXPECT_TRUE(RegionalTaxClientMissing());  // region 13 without its client
}

TEST(Housekeeping, AppCenterSettingOnlyWhenItsFileExists) {
  testing::TestRoot root;
  setenv("SYSTEMDRIVE", root.path().c_str(), 1);
  AppCenterPreDownload();
  EXPECT_FALSE(fs::exists(root.path() / "Quillon"));
  root.WriteFile("Quillon/Common/AppCenter.ini", "[Other]\nA=1\n");
  AppCenterPreDownload();
  EXPECT_NE(root.ReadFile("Quillon/Common/AppCenter.ini").find("ktrx=ktrx"), std::string::npos);
  unsetenv("SYSTEMDRIVE");
}

TEST(Housekeeping, SearchPathTakesOnlyExistingFoldersUnderTheInstallation) {
  testing::TestRoot root;
  fs::create_directories(root.path() / "bin" / "a");
  fs::create_directories(root.path() / "lib");
  std::string before = std::getenv("PATH") ? std::getenv("PATH") : "";
  auto added = AddSearchPaths(root.root(), "bin\\a;missing;../..;lib");
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0], (root.path() / "bin" / "a").string());
  EXPECT_EQ(added[1], (root.path() / "lib").string());
  std::string after = std::getenv("PATH");
  EXPECT_EQ(after, before + ":" + added[0] + ":" + added[1]);
  // A second start (after Final) finds them there and adds nothing.
  EXPECT_EQ(AddSearchPaths(root.root(), "lib;bin/a;lib").size(), 3u);
  EXPECT_EQ(std::string(std::getenv("PATH")), after);
  setenv("PATH", before.c_str(), 1);
}

pid_t Spawn(const std::string& exe, bool ignoreTerm) {
  pid_t pid = fork();
  if (pid == 0) {
    if (ignoreTerm) signal(SIGTERM, SIG_IGN);
    execl(exe.c_str(), exe.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

TEST(Housekeeping, KillAllProcessbyFileEndsTheExactProgramOnly) {
  testing::TestRoot root;
  fs::path mine = root.path() / "sleeper";
  fs::path other = root.path() / "sleeper2";
  fs::copy_file("/bin/sleep", mine);
  fs::copy_file("/bin/sleep", other);
  pid_t a = Spawn(mine, false), b = Spawn(mine, true), c = Spawn(other, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string error;
  EXPECT_TRUE(KillAllProcessbyFile(mine.string(), error)) << error;
  int status = 0;
  EXPECT_EQ(waitpid(a, &status, 0), a);
  EXPECT_EQ(waitpid(b, &status, 0), b);  // it ignored SIGTERM: ended by SIGKILL
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(waitpid(c, &status, WNOHANG), 0);  // another program is left alone
  kill(c, SIGKILL);
  waitpid(c, &status, 0);
  EXPECT_TRUE(KillAllProcessbyFile(mine.string(), error));  // none left
}

}  // namespace
}  // namespace ktrx

namespace ktrx {
namespace {

// The module's own registry serves "velmora.ktrx" in this process, as the loaded
// module's exports do for the host.
class InProcessModule {
 public:
  InProcessModule() {
    // The manager's own registration procedure, as the module's start-up list holds it.
    RegisterServiceClass("KTRXAppManager.svr", ServerClassOf<TKTRXAppManager>(), true);
    RegisterServiceClassPlain("DataManager.svr", ServerClassOf<TDataManagerMgr>());
    SvrLibRegisterLibrary(u"velmora.ktrx", GetServiceClass_50F165E61988);
    ServicesInit_50F165E61988(0);
    host::RegisterSubAppLibraries();
  }
  ~InProcessModule() {
    host::UnregisterSubAppLibraries();
    ClearServiceCache();
    host::ClearServiceCache();
    ServicesFinal_50F165E61988();
    SvrLibUnregisterLibrary(u"velmora.ktrx");
  }
};

TEST(AppManagerWorkers, ShutDownTerminatesThenJoinsWorkersWaitingOnTheMainLoop) {
  testing::TestRoot root;
  InProcessModule module;
  std::atomic<int> started{0}, ended{0};
  for (const char* kind : {"TFxyjMgr", "TUploadSBDataThread", "TSyncToLmbkThread"})
    RegisterWorkerKind(kind, [&, kind](const WorkerArgs&) {
      auto t = std::make_shared<TManagedThread>(kind);
      t->Start([&](std::stop_token st) {
        ++started;
        // Each round waits for the main loop: a shut-down that did not run the loop
        // while joining would wait for ever.
        while (!st.stop_requested()) MainLoopSend([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        ++ended;
      });
      return t;
    });
  ComPtr<IKTRXAppManager> manager = GetAppManager();
  ASSERT_EQ(manager->InitBusinessSystem(), 0) << [&] { std::string m; manager->GetErrorInfo()->GetMessage(m); return m; }();
  auto* impl = static_cast<TKTRXAppManager*>(manager.get());
  EXPECT_EQ(impl->Threads().Count(), 3);
  EXPECT_EQ(GetUserConfig()->ReadValue("UserConfig", "SyncLMBK_First", ""), "0");
  manager->WaitForThreadOver();
  EXPECT_EQ(started.load(), 3);
  EXPECT_EQ(ended.load(), 3);
  EXPECT_EQ(impl->Threads().Count(), 0);
  EXPECT_EQ(manager->Final(), 0);
  for (const char* kind : {"TFxyjMgr", "TUploadSBDataThread", "TSyncToLmbkThread"}) UnregisterWorkerKind(kind);
}

}  // namespace
}  // namespace ktrx

namespace ktrx {
namespace {

// A list loaded on first use calls the manager while the context holds its lists;
// a host switch calls the manager, which then reads those lists. Run side by side
// they must both finish.
TEST(AppManagerCallbacks, ListLoadsAndHostSwitchesRunSideBySide) {
  testing::TestRoot root;
  InProcessModule module;
  ComPtr<IKTRXAppManager> manager = GetAppManager();
  ASSERT_EQ(manager->InitBusinessSystem(), 0);
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  ComPtr<ICompanySwitchHandler> handler = host::InstalledSwitchHandler();
  ASSERT_TRUE(handler);
  std::atomic<bool> stop{false};
  auto loads = std::async(std::launch::async, [&] {
    while (!stop) {
      ctx->SetDeclareInfoList(nullptr);
      ctx->GetDeclareInfoList();
    }
  });
  auto switches = std::async(std::launch::async, [&] {
    while (!stop) {
      std::string params;
      handler->BeforeSwitchCompany("91330100MA27NONE0X", params, false, 0);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop = true;
  bool finished = loads.wait_for(std::chrono::seconds(10)) == std::future_status::ready &&
                  switches.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!finished) {
    ADD_FAILURE() << "list loads and host switches deadlocked";
    std::abort();  // the blocked threads can never be joined
  }
  manager->WaitForThreadOver();
  manager->Final();
}

TEST(AppManagerRealName, StoredLoginsReachTheirCompaniesAndSubApplicationB1) {
  testing::TestRoot root;
  InProcessModule module;
  ComPtr<IKTRXAppManager> manager = GetAppManager();
  ASSERT_EQ(manager->InitBusinessSystem(), 0);
  auto* impl = static_cast<TKTRXAppManager*>(manager.get());
  ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
  ComPtr<IKTRXCompanyInfo> known = list->NewCompanyInfo();
  known->SetQYSBH("91330100MA27ABCD1X");
  list->Add(known.get());

  // An empty table hands nothing over and changes no company.
  ASSERT_EQ(impl->DoInitRealNameLogin(), 0);
  EXPECT_EQ(known->GetAccount(), "");
  EXPECT_EQ(GetPlatformManager()->GetSubAppValue("B1", "SMRZXX_91330100MA27ABCD1X"), "");

  ComPtr<ISmrzxxManager> smrzxx;
  GetDataManager()->GetSmrzxxManager(smrzxx);
  ASSERT_EQ(smrzxx->Update("91330100MA27ABCD1X", "zh01", "pw01"), 0);
  ASSERT_EQ(smrzxx->Update("91330100MA27ZZZZ9X", "zh02", "pw02"), 0);  // not a listed company
  ASSERT_EQ(impl->DoInitRealNameLogin(), 0);
  EXPECT_EQ(known->GetAccount(), "zh01");
  EXPECT_EQ(known->GetPassword(), "pw01");
  EXPECT_NE(GetPlatformManager()->GetSubAppValue("B1", "SMRZXX_91330100MA27ABCD1X").find("\"password\":\"pw01\""),
            std::string::npos);
  EXPECT_EQ(GetPlatformManager()->GetSubAppValue("B1", "SMRZXX_91330100MA27ZZZZ9X"), "");
  manager->WaitForThreadOver();
  manager->Final();
}

// A cut-short or malformed login message fails with a clear error that holds none
// of the message's text: the parser's own messages quote what it last read.
TEST(AppManagerRealName, AMalformedWriteBackMessageNeverShowsItsPassword) {
  testing::TestRoot root;
  InProcessModule module;
  ComPtr<IKTRXAppManager> manager = GetAppManager();
  auto* impl = static_cast<TKTRXAppManager*>(manager.get());
  for (const char* json : {R"({"nsrsbh":"91330100MA27WXYZ2X","account":"zh01","password":"Pw-Secret-77)",
                           R"({"nsrsbh":"91330100MA27WXYZ2X","account":"zh01","password":Pw-Secret-77})"}) {
    manager->GetErrorInfo()->SetError(0, "");
    impl->DoSmrzxxWriteBackEventHandler(json);
    std::string message;
    manager->GetErrorInfo()->GetMessage(message);
    EXPECT_NE(message, "") << json;
    EXPECT_EQ(message.find("Pw-Secret"), std::string::npos) << message;
  }
  EXPECT_EQ(GetPlatformManager()->GetSubAppValue("B1", "SMRZXX_91330100MA27WXYZ2X"), "");
}

}  // namespace
}  // namespace ktrx
