// "KTRXApp.svr" through the host's request handler.
#include <gtest/gtest.h>

#include "host/module_tests/app_manager_fixture.h"
#include "host/rest/rest_test_util.h"
#include "ktrx/host/module_lib.h"

namespace ktrx {
namespace {

using host::CallRest;
using host::RestVerb;
using testing_support::AppManagerFixture;

// The address shared by the tests below; the type parameter selects what a verb does.
constexpr const char* kApp = "svrlib://velmora.ktrx/KTRXApp.svr";

using KTRXAppService = AppManagerFixture;

TEST_F(KTRXAppService, GetInitialisesAndAnswersThePath) {
  auto r = CallRest(RestVerb::Get, kApp, {{"type", "0"}});
  EXPECT_EQ(r.response->GetStatus(), 200);
  EXPECT_EQ(r.response->GetMessage(), "处理成功！");
  EXPECT_TRUE(manager_->IsInited());

  // The current sub-application's folder, not the application folder.
  r = CallRest(RestVerb::Get, kApp, {{"type", "GETSUBAPPPATH"}});
  EXPECT_EQ(r.response->GetStatus(), 200);
  std::string current = GetCurSubAppCode();
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(r.response->ResponseJson().value("subAppPath", std::string()), GetSubAppPath(current));
  EXPECT_NE(GetSubAppPath(current), root_.root());
  // With "67" current the expected path can be written out: the root, then SubApps/67/. The type
  // is also spelled in another case here, and it is answered like GETSUBAPPPATH.
  host::HostEnv::Get().SetCurrentSubApp("67");
  r = CallRest(RestVerb::Get, kApp, {{"type", "getSubAppPath"}});
  EXPECT_EQ(r.response->ResponseJson().value("subAppPath", std::string()), root_.root() + "SubApps/67/");
  // HostEnv is shared by the whole process, so the earlier code is put back.
  host::HostEnv::Get().SetCurrentSubApp(current);

  // An unknown type is no error for Get, while Notify answers one with 400.
  r = CallRest(RestVerb::Get, kApp, {{"type", "other"}});
  EXPECT_EQ(r.response->GetStatus(), 200);
  EXPECT_EQ(r.response->GetMessage(), "处理成功！");
}

// Without the database configuration file the manager's start fails, and the request carries the
// manager's own message with status 500.
TEST_F(KTRXAppService, GetAnswersTheManagersFailure) {
  std::filesystem::remove(root_.path() / "Configs" / "KTRXDB.xml");
  auto r = CallRest(RestVerb::Get, kApp, {{"type", "1"}});
  EXPECT_EQ(r.response->GetStatus(), 500);
  EXPECT_EQ(r.response->GetMessage(), "本系统数据库配置文件不存在，请检查环境是否完整。");
}

// The manager outlives the request: after the verb it keeps no handler that
// reaches the request's page.
TEST_F(KTRXAppService, InitialisationLeavesNoProgressHandlerBehind) {
  // A handler is set beforehand, so the empty one found after the request shows that the verb
  // cleared it and not that none was ever there.
  manager_->SetOnProgress([](int32_t, int32_t) {});
  auto r = CallRest(RestVerb::Get, kApp, {{"type", "1"}});
  EXPECT_EQ(r.response->GetStatus(), 200) << r.response->GetMessage();
  EXPECT_FALSE(manager_->GetOnProgress());
}

TEST_F(KTRXAppService, NotifyKnowsReloadAndExitOnly) {
  auto r = CallRest(RestVerb::Notify, kApp, {{"type", "xyz"}});
  EXPECT_EQ(r.response->GetStatus(), 400);
  EXPECT_EQ(r.response->GetMessage(), "不支持的请求类型[xyz]");

  int reloads = 0;
  manager_->SetOnReloadMainView([&] { ++reloads; });
  r = CallRest(RestVerb::Notify, kApp, {{"type", "RELOADMAINVIEW"}});
  EXPECT_EQ(r.response->GetStatus(), 200);
  EXPECT_EQ(reloads, 1);
  // The handler refers to the local counter, so it is removed before the test body ends and the
  // counter with it.
  manager_->SetOnReloadMainView(nullptr);

  // The business start makes one subscription for each of the five messages. They are counted
  // first, so that the zeros after "exit" prove a removal; the first and the last message stand
  // for the list there.
  ASSERT_EQ(manager_->InitBusinessSystem(), 0) << ErrorOf();
  for (const char* m : {"GB_MSGID_SBZTChanged", "GB_MSGID_SBBChanged", "GB_MSGID_HDDownloaded",
                        "GB_MSGID_SmrzxxWriteBack", "GB_MSGID_SBChangeConfirm"})
    EXPECT_EQ(Platform()->SubscriptionCount(m), 1) << m;
  r = CallRest(RestVerb::Notify, kApp, {{"type", "exit"}});
  EXPECT_EQ(r.response->GetStatus(), 200);
  EXPECT_EQ(Platform()->SubscriptionCount("GB_MSGID_SBZTChanged"), 0);
  EXPECT_EQ(Platform()->SubscriptionCount("GB_MSGID_SBChangeConfirm"), 0);
}

// Runs Delete twice, once before and once after Init. The first call must answer 200 and leave the
// running module open; the second must reset IsInited and close the module.
TEST_F(KTRXAppService, DeleteFinalisesOnlyWhatWasInitialised) {
  // Before any initialisation nothing is finalised: the running module stays open.
  auto r = CallRest(RestVerb::Delete, kApp);
  EXPECT_EQ(r.response->GetStatus(), 200);
  EXPECT_FALSE(Platform()->GetRunningModule()->IsClosed());

  ASSERT_EQ(manager_->Init(), 0);
  r = CallRest(RestVerb::Delete, kApp);
  EXPECT_EQ(r.response->GetStatus(), 200);
  EXPECT_FALSE(manager_->IsInited());
  EXPECT_TRUE(Platform()->GetRunningModule()->IsClosed());
}

}  // namespace
}  // namespace ktrx
