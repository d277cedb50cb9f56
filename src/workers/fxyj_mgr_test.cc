// The risk-warning manager against a warning service on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/testing/remote_server.h"
#include "workers/fxyj_mgr.h"
#include "workers/workers_test_support.h"

namespace ktrx::testing {
namespace {

using namespace std::chrono_literals;

class FxyjMgrTest : public WorkersTest {
 protected:
  FxyjMgrTest() : WorkersTest(3) {}
  void SetUp() override {
    WorkersTest::SetUp();
    SetSysConfig("WEBHOST", "FxyjUrl", server_.Url("/fxyj"));
    FxyjMgr().SetRetryPause(5ms);
    server_.On("GET", "/fxyj/fxyjsl", [this](const httplib::Request& req, httplib::Response& res) {
      std::string sh = req.get_param_value("nsrsbh");
      if (hold_) std::this_thread::sleep_for(hold_.load() * 1ms);
      if (status_ != 200) {
        res.status = status_;
        return;
      }
      res.set_content(answer_.empty() ? "{\"success\":\"true\",\"value\":\"" + std::to_string(sh.size()) + "\"}"
                                      : answer_,
                      "application/json");
    });
  }
  void TearDown() override {
    FxyjMgr().Stop();
    WorkersTest::TearDown();
  }

  RemoteServer server_;
  std::atomic<int> status_{200}, hold_{0};
  std::string answer_;
};

TEST_F(FxyjMgrTest, RefreshFetchesTheValueOnItsOwnThreadAndWaitingEndsWhenDone) {
  std::string sh = Companies().at(0);
  EXPECT_EQ(FxyjMgr().GetCommonUrl(), server_.Url("/fxyj"));
  EXPECT_TRUE(FxyjMgr().IsDone(sh));  // never asked
  EXPECT_EQ(FxyjMgr().GetValue(sh), "");
  FxyjMgr().Refresh(sh);
  ASSERT_TRUE(FxyjMgr().WaitDone(sh, 5s));
  EXPECT_EQ(FxyjMgr().GetValue(sh), std::to_string(sh.size()));
  EXPECT_EQ(server_.Last().Param("nsrsbh"), sh);
}

TEST_F(FxyjMgrTest, WaitingHasADeadlineAndAnswersWhileTheQueryRuns) {
  std::string sh = Companies().at(0);
  hold_ = 400;
  auto t0 = std::chrono::steady_clock::now();
  FxyjMgr().Refresh(sh);
  EXPECT_FALSE(FxyjMgr().WaitDone(sh, 50ms));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 300ms);
  EXPECT_FALSE(FxyjMgr().IsDone(sh));
  EXPECT_TRUE(FxyjMgr().WaitDone(sh, 5s));
}

TEST_F(FxyjMgrTest, FailedQueriesAreRetriedABoundedNumberOfTimesAndKeepTheOldValue) {
  std::string sh = Companies().at(0);
  FxyjMgr().Refresh(sh);
  ASSERT_TRUE(FxyjMgr().WaitDone(sh, 5s));
  std::string before = FxyjMgr().GetValue(sh);
  struct Case {
    int status;
    std::string answer;
    size_t requests;  // a refused service is asked three times, an answer once
  } cases[] = {{500, "", 3}, {200, "not json", 3}, {200, "{\"success\":\"false\",\"message\":\"无权限\"}", 1}};
  for (const Case& c : cases) {
    status_ = c.status;
    answer_ = c.answer;
    server_.ClearReceived();
    FxyjMgr().Refresh(sh);
    ASSERT_TRUE(FxyjMgr().WaitDone(sh, 5s)) << c.answer;
    EXPECT_EQ(server_.Received("/fxyj/fxyjsl").size(), c.requests) << c.status << c.answer;
    EXPECT_EQ(FxyjMgr().GetValue(sh), before);
  }
  EXPECT_TRUE(Logged("获取企业[" + sh + "]的风险预警失败：无权限"));
}

TEST_F(FxyjMgrTest, RefreshAllAsksForEveryCompanyOnceEvenWhenAskedTwice) {
  hold_ = 50;  // the first query runs while the rest wait in the queue
  FxyjMgr().RefreshAll();
  FxyjMgr().RefreshAll();
  for (const std::string& sh : Companies()) {
    ASSERT_TRUE(FxyjMgr().WaitDone(sh, 5s)) << sh;
    EXPECT_EQ(FxyjMgr().GetValue(sh), std::to_string(sh.size()));
  }
  // The first company may be asked again (its second refresh came while it ran);
  // the others waited in the queue and were asked once.
  size_t n = Companies().size();
  EXPECT_GE(server_.Received("/fxyj/fxyjsl").size(), n);
  EXPECT_LE(server_.Received("/fxyj/fxyjsl").size(), n + 1);
}

TEST_F(FxyjMgrTest, StartedByTheManagerItRefreshesAllWhenWarningsAreOnAndStopsAtShutDown) {
  manager_->WaitForThreadOver();
  SetSysConfig("SysConfig", "FxyjVisible", "true");
  TThreadList threads;
  FxyjMgr().Start(&threads);
  EXPECT_EQ(threads.Kinds(), std::vector<std::string>{"TFxyjMgr"});
  for (const std::string& sh : Companies()) EXPECT_TRUE(FxyjMgr().WaitDone(sh, 5s)) << sh;
  EXPECT_EQ(server_.Received("/fxyj/fxyjsl").size(), Companies().size());
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(JoinDrainingMainLoop(threads.TerminateAndClear(), 2s).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  // A refresh after the shut-down gets a worker of its own.
  FxyjMgr().Refresh(Companies().at(0));
  EXPECT_TRUE(FxyjMgr().WaitDone(Companies().at(0), 5s));
}

}  // namespace
}  // namespace ktrx::testing
