// The background downloads against a bureau download service on 127.0.0.1, with
// the test thread as the host's main loop.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/info_lists.h"
#include "host/host.h"
#include "host/testing/declaration_bureau.h"
#include "host/testing/remote_server.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/main_loop.h"
#include "util/json_io.h"
#include "workers/company_hdxx_tool.h"
#include "workers/download_threads.h"
#include "workers/workers_test_support.h"

namespace ktrx::testing {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

class DownloadThreadsTest : public WorkersTest {
 protected:
  DownloadThreadsTest() : WorkersTest(3) {}
  void SetUp() override {
    WorkersTest::SetUp();
    SetDownloadStartDelay(0ms);
    TDownloadCBQKThread::SetRetryPause(1ms);
    SetSubAppIni("56", "Download", "Url", bureau_.Url("/dl"));
    server_ = GetTaxAgencyServerList()->GetItemByKey("56");
    ASSERT_TRUE(server_);
  }
  void TearDown() override {
    JoinDrainingMainLoop(threads_.TerminateAndClear(), 2s);
    SetDownloadStartDelay(3000ms);
    WorkersTest::TearDown();
  }
  template <class I>
  ComPtr<I> Support() {
    ComPtr<IInterface> s;
    server_->Support(I::kIIDText, nullptr, s);
    return s.template As<I>();
  }
  // Runs the main loop until the thread has ended.
  void RunUntilDone(const std::shared_ptr<TManagedThread>& t) {
    EXPECT_TRUE(MainLoopRunUntil([&] { return t->Finished(); }, 10000));
  }
  ComPtr<ITaxApprovedInfoList> Queue(const std::vector<std::string>& companies) {
    ComPtr<ITaxApprovedInfoList> list = MakeComAs<ITaxApprovedInfoList, TTaxApprovedInfoList>();
    for (const std::string& sh : companies) {
      ComPtr<ITaxApprovedInfo> item = GetAppContext()->GetApprovedInfoList()->NewItem();
      item->SetAppCode("56");
      item->SetNsrsbh(sh);
      item->SetSbssq(Sbssq());
      list->Add(item.get());
    }
    return list;
  }
  ComPtr<ITaxCBSQKInfoList> Cards(const std::vector<std::string>& companies) {
    ComPtr<ITaxCBSQKInfoList> list = GetAppContext()->GetCBSQKInfoList()->NewList();
    for (const std::string& sh : companies) list->Add(list->NewItem(sh, Sbssq(), "56").get());
    return list;
  }
  // The stored tax-copy states of the period by taxpayer number.
  std::map<std::string, std::string> StoredCards() {
    ComPtr<ICbqkManager> m;
    GetDataManager()->GetCbqkManager(m);
    ComPtr<ITaxCBSQKInfoList> list = GetAppContext()->GetCBSQKInfoList()->NewList();
    EXPECT_EQ(m->Query(list.get(), "", Sbssq()), 0);
    std::map<std::string, std::string> out;
    for (int32_t i = 0; i < list->Count(); ++i)
      out[list->Items(i)->GetNsrsbh()] = list->Items(i)->GetCszt() + "/" + list->Items(i)->GetCsztmc();
    return out;
  }
  static std::string Xml(const char* type) { return std::string("<hdxx><nsrlx>") + type + "</nsrlx></hdxx>"; }

  RemoteServer bureau_;
  ComPtr<ITaxAgencyServer> server_;
  TThreadList threads_;
  TThreadWindow window_;
};

TEST_F(DownloadThreadsTest, ApprovedItemsAreSavedOnTheMainLoopAndTheRunEndsWithTheCallback) {
  std::vector<std::string> all = Companies();
  bureau_.On("GET", "/dl/hdxx/download", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("nsrsbh") == all[1]) {
      res.status = 500;
      res.set_content("核定信息不存在", "text/plain");
      return;
    }
    res.set_content(Xml("1"), "application/xml");
  });
  int callbacks = 0;
  bool callbackOnLoop = false;
  auto t = TDownloadHDThread::Create(&threads_, Queue(all), Support<IKTRXApprovedInfoDownload>(), &window_,
                                     [&](const std::string&) {
                                       ++callbacks;
                                       callbackOnLoop = MainLoopIsLoopThread();
                                     });
  RunUntilDone(t);
  EXPECT_EQ(callbacks, 1);
  EXPECT_TRUE(callbackOnLoop);
  EXPECT_EQ(TCompanyHdxxTool::LoadHdxx("56", all[0], Sbssq()), Xml("1"));
  EXPECT_EQ(TCompanyHdxxTool::LoadHdxx("56", all[1], Sbssq()), "");
  EXPECT_EQ(TCompanyHdxxTool::LoadHdxx("56", all[2], Sbssq()), Xml("1"));
  EXPECT_TRUE(GetUserConfig()->IsApprovedInfoSavedRecently("56_" + Sbssq(), all[0]));
  EXPECT_FALSE(GetUserConfig()->IsApprovedInfoSavedRecently("56_" + Sbssq(), all[1]));
  EXPECT_TRUE(Logged("下载[" + all[1] + "]企业[" + Sbssq() + "]所属期的核定信息失败：核定信息不存在"));
  EXPECT_TRUE(Logged("下载[" + all[0] + "]企业[" + Sbssq() + "]所属期的核定信息成功。"));
}

TEST_F(DownloadThreadsTest, AllFailedOrStoppedRunsSendNoEndMessage) {
  bureau_.Reply("GET", "/dl/hdxx/download", 503, "服务不可用");
  int callbacks = 0;
  auto t = TDownloadHDThread::Create(&threads_, Queue(Companies()), Support<IKTRXApprovedInfoDownload>(), &window_,
                                     [&](const std::string&) { ++callbacks; });
  RunUntilDone(t);
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(bureau_.Received("/dl/hdxx/download").size(), Companies().size());
  EXPECT_FALSE(Logged("TDownloadHDThread.DoRefreshApprovedInfoCallback"));

  // A stop asked while the first item downloads ends the run after it: no more
  // downloads, no end message.
  bureau_.ClearReceived();
  bureau_.On("GET", "/dl/hdxx/download", [&](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(200ms);
    res.set_content(Xml("2"), "application/xml");
  });
  t = TDownloadHDThread::Create(&threads_, Queue(Companies()), Support<IKTRXApprovedInfoDownload>(), &window_,
                                [&](const std::string&) { ++callbacks; });
  while (bureau_.Count() == 0) std::this_thread::sleep_for(5ms);
  t->Terminate();
  RunUntilDone(t);
  EXPECT_EQ(bureau_.Count(), 1u);
  EXPECT_EQ(callbacks, 0);
}

TEST_F(DownloadThreadsTest, TheManagerStartsNoApprovedDownloadWhenNothingIsDue) {
  manager_->WaitForThreadOver();
  ComPtr<ITaxAgencyServerList> servers = GetTaxAgencyServerList();
  for (int32_t i = 0; i < servers->GetCount(); ++i)
    for (const std::string& sh : Companies())
      GetUserConfig()->SetApprovedInfoSaved(servers->GetKey(i) + "_" + Sbssq(), sh, true);
  host::ClearLoggedLines();
  ASSERT_EQ(static_cast<TKTRXAppManager*>(manager_.get())->DoInitThreads(), 0);
  EXPECT_TRUE(Logged("无需启动后台下载核定。"));
  EXPECT_FALSE(Logged("启动后台下载核定，下载数量"));
}

TEST_F(DownloadThreadsTest, TheManagerHandsEachDownloadTheCompaniesDueInItsSubSystem) {
  manager_->WaitForThreadOver();
  std::vector<std::string> all = Companies();
  ASSERT_EQ(all.size(), 3u);
  // The first company's approved items were saved today, the others' never; none
  // has a tax-copy record of the period.
  ASSERT_TRUE(StoredCards().empty());
  GetUserConfig()->SetApprovedInfoSaved("56_" + Sbssq(), all[0], true);
  bureau_.On("GET", "/dl/hdxx/download",
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(Xml("1"), "application/xml"); });
  bureau_.Reply("POST", "/dl/cbqk/download", 200, Json{{"code", "0000"}, {"fkxx", Json::array()}}.dump());
  host::ClearLoggedLines();
  auto* manager = static_cast<TKTRXAppManager*>(manager_.get());
  ASSERT_EQ(manager->DoInitThreads(), 0);
  EXPECT_TRUE(MainLoopRunUntil(
      [&] { return bureau_.Received("/dl/hdxx/download").size() >= 2 && !bureau_.Received("/dl/cbqk/download").empty(); },
      10000));
  std::vector<std::pair<std::string, std::string>> asked;
  for (const auto& r : bureau_.Received("/dl/hdxx/download")) asked.emplace_back(r.Param("nsrsbh"), r.Param("sbssq"));
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{all[1], Sbssq()}, {all[2], Sbssq()}}));
  Json cards = Json::parse(bureau_.Received("/dl/cbqk/download").front().body);
  EXPECT_EQ(cards["sssq"], Sbssq());
  EXPECT_EQ(cards["nsrsbhs"], Json::array({{{"nsrsbh", all[0]}}, {{"nsrsbh", all[1]}}, {{"nsrsbh", all[2]}}}));
  EXPECT_TRUE(Logged("启动后台下载核定，下载数量:2"));
  EXPECT_TRUE(Logged("启动后台下载抄税清卡信息，下载数量:3"));
}

TEST_F(DownloadThreadsTest, ATaxCopyListFailingForOneCompanyKeepsTheOthersStates) {
  std::vector<std::string> all = Companies();
  bureau_.On("POST", "/dl/cbqk/download", [&](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body);
    Json fkxx = Json::array();
    for (const auto& n : body["nsrsbhs"]) {
      if (n["nsrsbh"] == all[1]) {
        res.set_content(Json{{"code", "9999"}, {"message", "企业未登记"}}.dump(), "application/json");
        return;
      }
      fkxx.push_back({{"nsrsbh", n["nsrsbh"]}, {"cszt", "Y"}, {"csztmc", "抄税成功"}, {"qkzt", "Y"}, {"qkztmc", "已清卡"}});
    }
    res.set_content(Json{{"code", "0000"}, {"fkxx", fkxx}}.dump(), "application/json");
  });
  auto t = TDownloadCBQKThread::Create(&threads_, &window_, Support<IKTRXCBSQKDownload>(), Cards(all));
  RunUntilDone(t);
  // The list, then each company alone.
  EXPECT_EQ(bureau_.Received("/dl/cbqk/download").size(), 4u);
  auto stored = StoredCards();
  EXPECT_EQ(stored[all[0]], "Y/抄税成功");
  EXPECT_EQ(stored[all[2]], "Y/抄税成功");
  EXPECT_EQ(stored.count(all[1]), 0u);
  EXPECT_TRUE(Logged("企业未登记"));
}

TEST_F(DownloadThreadsTest, ATaxCopyDownloadThatFailsForEveryCompanySavesNothing) {
  bureau_.Reply("POST", "/dl/cbqk/download", 200, Json{{"code", "9999"}, {"message", "维护中"}}.dump());
  auto t = TDownloadCBQKThread::Create(&threads_, &window_, Support<IKTRXCBSQKDownload>(), Cards(Companies()));
  RunUntilDone(t);
  EXPECT_EQ(bureau_.Received("/dl/cbqk/download").size(), 1u + Companies().size());
  EXPECT_TRUE(StoredCards().empty());
  EXPECT_FALSE(Logged("正在保存["));
}

TEST_F(DownloadThreadsTest, TheGuangdongServletIsAskedWithItsHeadersAndItsCodesMapped) {
  std::vector<std::string> all = Companies();
  SetSysConfig("individuation", "SBSubappCode", "67");
  SetSysConfig("individuation", "GDCbsUrl", bureau_.Url("/slptSoa/bondegate/bondeServiceServlet"));
  int calls = 0;
  bureau_.On("POST", "/slptSoa/bondegate/bondeServiceServlet", [&](const httplib::Request&, httplib::Response& res) {
    // The first answer refuses: the query is tried again.
    if (++calls == 1) return res.set_content(Json{{"code", "1001"}, {"message", "系统繁忙"}}.dump(), "application/json");
    Json context{{"fkxx", Json::array({{{"nsrsbh", all[0]}, {"cszt", "Y"}}, {{"nsrsbh", all[1]}, {"cszt", "A"}},
                                       {{"nsrsbh", "91000000000000000X"}, {"cszt", "N"}}})}};
    res.set_content(Json{{"code", "0000"}, {"message", ""}, {"context", context.dump()}}.dump(), "application/json");
  });
  auto t = TDownloadCBQKThread::Create(&threads_, &window_, nullptr, Cards(all));
  RunUntilDone(t);
  auto got = bureau_.Received("/slptSoa/bondegate/bondeServiceServlet");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Header("MessageType"), "JSON-HTTP");
  EXPECT_EQ(got[0].Header("ChannelId"), "QuillonClient");
  EXPECT_EQ(got[0].Header("TradeId"), "CBSZT");
  EXPECT_EQ(got[0].Header("Content-Type").rfind("application/plain", 0), 0u) << got[0].Header("Content-Type");
  Json body = Json::parse(got[0].body);
  EXPECT_EQ(body["sssq"], Sbssq());
  EXPECT_EQ(body["nsrsbhs"], Json::array({{{"nsrsbh", all[0]}}, {{"nsrsbh", all[1]}}, {{"nsrsbh", all[2]}}}));
  EXPECT_TRUE(Logged("广东抄报税查询失败- 系统繁忙"));
  auto stored = StoredCards();
  EXPECT_EQ(stored[all[0]], "Y/抄税成功");
  EXPECT_EQ(stored[all[1]], "A/未开通抄报税");
  EXPECT_EQ(stored.count(all[2]), 0u);  // not in the answer: not modified, not saved
}

TEST_F(DownloadThreadsTest, AnEmptyAnswerAndRegion62SaveNothingOnTheMainLoop) {
  SetSysConfig("individuation", "SBSubappCode", "67");
  SetSysConfig("individuation", "GDCbsUrl", bureau_.Url("/gd"));
  bureau_.Reply("POST", "/gd", 200, Json{{"code", "0000"}, {"context", Json{{"fkxx", Json::array()}}.dump()}}.dump());
  auto t = TDownloadCBQKThread::Create(&threads_, &window_, nullptr, Cards(Companies()));
  RunUntilDone(t);
  EXPECT_TRUE(Logged("没有需要保存的抄税清卡信息。"));

  SetSysConfig("individuation", "SBSubappCode", "56");
  SetIni("host.ini", "Host", "RegionCode", "620100");
  host::ClearLoggedLines();
  t = TDownloadCBQKThread::Create(&threads_, &window_, Support<IKTRXCBSQKDownload>(), Cards(Companies()));
  RunUntilDone(t);
  EXPECT_EQ(bureau_.Received("/dl/cbqk/download").size(), 0u);  // the regional query instead
  EXPECT_TRUE(Logged("下载[" + Sbssq() + "]所属期的抄税清卡信息成功。"));
  EXPECT_FALSE(Logged("TDownloadCBQKThread.DoSaveCBSQKInfo"));
  EXPECT_TRUE(StoredCards().empty());
}

TEST_F(DownloadThreadsTest, InRegion62ApprovedItemsComeThroughAFileOfB1ThatIsAlwaysRemoved) {
  std::vector<std::string> all = Companies();
  DeclarationBureau bureau;
  SetSysConfig("WEBHOST", "WSBSDT_Url", bureau.server.BaseUrl());
  ComPtr<ISmrzxxManager> accounts;
  GetDataManager()->GetSmrzxxManager(accounts);
  for (const std::string& sh : all) ASSERT_EQ(accounts->Update(sh, "zh", DeclarationBureau::PasswordOf(sh)), 0);
  bureau.SetHdxx(all[0], Xml("2"));  // all[1] and all[2] have none at the bureau
  SetIni("host.ini", "SubApp.B1", "Path", "SubApps/B1");
  SetIni("host.ini", "Host", "RegionCode", "620100");
  int callbacks = 0;
  auto t = TDownloadHDThread::Create(&threads_, Queue(all), Support<IKTRXApprovedInfoDownload>(), &window_,
                                     [&](const std::string&) { ++callbacks; });
  RunUntilDone(t);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(TCompanyHdxxTool::LoadHdxx("56", all[0], Sbssq()), Xml("2"));
  EXPECT_EQ(TCompanyHdxxTool::LoadHdxx("56", all[1], Sbssq()), "");
  EXPECT_TRUE(Logged("下载[" + all[1] + "]企业[" + Sbssq() + "]所属期的核定信息失败：核定信息不存在"));
  EXPECT_EQ(bureau_.Received("/dl/hdxx/download").size(), 0u);  // the sub-system took the regional file
  EXPECT_EQ(bureau.server.Received("/sbzx-web/api/base/hdxxcx").size(), all.size());
  std::string folder = agency_->root().root() + "SubApps/B1/TempHdxx";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace ktrx::testing
