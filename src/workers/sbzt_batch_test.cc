// The declaration-state download against a bureau on 127.0.0.1: how companies
// are split over the workers, what a company's states write, each company's
// result and progress, and a shut-down in the middle of a batch.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/sbzt_lists.h"
#include "host/testing/declaration_bureau.h"
#include "ktrx/data_managers.h"
#include "util/json_io.h"
#include "workers/sbzt_batch.h"
#include "workers/workers_test_support.h"

namespace ktrx::testing {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

TEST(SbztBatchSplit, AtMostFourWorkersTheFirstCarryingTheRest) {
  struct Case {
    int n;
    std::vector<int> counts;
  } cases[] = {{0, {}}, {1, {1}}, {3, {1, 1, 1}}, {4, {1, 1, 1, 1}}, {9, {3, 2, 2, 2}}, {10, {3, 3, 2, 2}}};
  for (const Case& c : cases) EXPECT_EQ(TGetSbztInfo::SplitCounts(c.n), c.counts) << c.n;
}

TEST(SbztBatchMaps, BureauCodesBecomeLocalOnes) {
  EXPECT_EQ(TGetSbztInfo::LocalKind("10440"), "10423");
  EXPECT_EQ(TGetSbztInfo::LocalKind("10448"), "10423");
  EXPECT_EQ(TGetSbztInfo::LocalKind("10447"), "10422");
  EXPECT_EQ(TGetSbztInfo::LocalKind("10101"), "10101");
  struct Case {
    const char* dm;
    bool ok;
    const char* code;
    const char* text;
  } cases[] = {{"01", true, "3", "申报成功"}, {"3", true, "8", "申报作废"}, {"2x", true, "2", "已发送"},
               {"1", true, "7", "申报失败"},  {"9", false, "", ""},         {"", false, "", ""}};
  for (const Case& c : cases) {
    std::string code, text;
    EXPECT_EQ(TGetSbztInfo::LocalState(c.dm, code, text), c.ok) << c.dm;
    EXPECT_EQ(code, c.code) << c.dm;
    EXPECT_EQ(text, c.text) << c.dm;
  }
}

class SbztBatchTest : public WorkersTest {
 protected:
  explicit SbztBatchTest(int companies = 9) : WorkersTest(companies) {}
  void SetUp() override {
    WorkersTest::SetUp();
    SetSysConfig("WEBHOST", "WSBSDT_Url", bureau_.server.BaseUrl() + "/");
    GetDataManager()->GetSmrzxxManager(accounts_);
    GetDataManager()->GetSbztwtManager(states_);
    // A period that is not the current one: no tax-copy check.
    period_ = PeriodBefore();
  }
  std::string PeriodBefore() {
    std::string p = Sbssq();
    int y = std::stoi(p.substr(0, 4)), m = std::stoi(p.substr(4, 2)) - 1;
    if (m == 0) --y, m = 12;
    return Format("%04d%02d", y, m);
  }
  void StoreAccounts(const std::vector<std::string>& companies) {
    for (const std::string& sh : companies)
      ASSERT_EQ(accounts_->Update(sh, "zh-" + sh, DeclarationBureau::PasswordOf(sh)), 0);
  }
  Json Rows(const std::string& sh) {
    std::string json;
    EXPECT_EQ(states_->Query(sh, period_, 0, json), 0);
    return Json::parse(json);
  }
  static std::string Reply(const Json& value) { return Json{{"success", "true"}, {"message", ""}, {"value", value}}.dump(); }
  static Json Entry(const char* kind, const char* state, const char* text, const char* date) {
    return Json{{"sbzlDm", kind}, {"sbztDm", state}, {"sbztms", text}, {"sbrq", date}};
  }

  DeclarationBureau bureau_;
  ComPtr<ISmrzxxManager> accounts_;
  ComPtr<ISbztwtManager> states_;
  std::string period_;
};

TEST_F(SbztBatchTest, EveryCompanyWithAnAccountGetsOneResultAndOneProgressCall) {
  std::vector<std::string> all = Companies();
  ASSERT_EQ(all.size(), 9u);
  StoreAccounts({all.begin(), all.begin() + 7});
  ASSERT_EQ(accounts_->Update(all[7], "zh", ""), 0);  // no password
  // all[8] has no account and is not part of the batch.
  ASSERT_EQ(accounts_->Update(all[6], "zh", "wrong"), 0);
  bureau_.delayMs = 40;
  std::vector<int> done;
  std::mutex mu;
  std::string results, error;
  ASSERT_TRUE(TGetSbztInfo::StartBatch(
      period_,
      [&](const Json& r, int d, int total) {
        std::lock_guard lock(mu);
        EXPECT_EQ(total, 8);
        EXPECT_TRUE(r.contains("sh") && r.contains("qymc") && r.contains("sfcg") && r.contains("error"));
        done.push_back(d);
      },
      results, error))
      << error;
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_LE(bureau_.mostAtOnce.load(), 4);
  EXPECT_GE(bureau_.mostAtOnce.load(), 2);
  std::map<std::string, Json> bySh;
  for (const auto& r : Json::parse(results)) bySh[r["sh"]] = r;
  ASSERT_EQ(bySh.size(), 8u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(bySh[all[i]]["sfcg"], "成功") << i;
    EXPECT_EQ(bySh[all[i]]["error"], "") << i;
  }
  EXPECT_EQ(bySh[all[6]]["sfcg"], "失败");
  EXPECT_EQ(bySh[all[6]]["error"], all[6] + ":账号或密码错误");
  EXPECT_EQ(bySh[all[7]]["error"], all[7] + ":账户或密码为空。");
  EXPECT_EQ(bySh.count(all[8]), 0u);
  ComPtr<IKTRXCompanyInfo> c = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(all[0]);
  EXPECT_EQ(bySh[all[0]]["qymc"], c->GetQYMC());
}

TEST_F(SbztBatchTest, NoStoredAccountStartsNothing) {
  std::string results, error;
  EXPECT_FALSE(TGetSbztInfo::StartBatch(period_, nullptr, results, error));
  EXPECT_EQ(error, "所有企业都没有实名认证信息。");
  EXPECT_EQ(bureau_.server.Count(), 0u);
}

TEST_F(SbztBatchTest, AStateQueryReplacesTheCompanysRowsOfItsKindsTheLaterReturnWinning) {
  std::string sh = Companies().at(0), tgc = DeclarationBureau::TicketOf(sh), error;
  ASSERT_EQ(states_->Update(sh, period_, "10423", "1", "旧"), 0);
  ASSERT_EQ(states_->Update(sh, period_, "30000", "1", "别的种类"), 0);
  size_t changesBefore = GetSBZTChangeInfoList()->Count();
  bureau_.SetStates(sh, Reply(Json::array({Entry("10440", "0", "申报成功", "2024-02-15"),
                                           Entry("10448", "1", "申报失败", "2024-02-10"),  // earlier: skipped
                                           Entry("10101", "1", "申报失败", "2024-02-01"),
                                           Entry("10101", "0", "申报成功", "2024-02-03")})));  // later: stands
  ASSERT_TRUE(TGetSbztInfo::QuerySbqk(sh, period_, tgc, error)) << error;
  std::map<std::string, std::pair<std::string, std::string>> rows;
  for (const auto& r : Rows(sh)) rows[r["sbzldm"]] = {r["sbzt"], r["sbztmc"]};
  EXPECT_EQ(rows["10423"], (std::pair<std::string, std::string>{"3", "申报成功"}));
  EXPECT_EQ(rows["10101"], (std::pair<std::string, std::string>{"3", "申报成功"}));
  EXPECT_EQ(rows["30000"].second, "别的种类");  // a kind the reply does not name stays
  EXPECT_EQ(GetSBZTChangeInfoList()->Count() - changesBefore, 3u);
  // The request asks for the period's month and the month after.
  Json q = Json::parse(bureau_.server.Received("/sbzx-web/api/sb/jgcx/sbqkcx").back().body);
  int y = std::stoi(period_.substr(0, 4)), m = std::stoi(period_.substr(4, 2));
  EXPECT_EQ(q["sssqq"], Format("%04d-%02d-01", y, m));
  EXPECT_EQ(q["sbrqQ"], Format("%04d-%02d-01", m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1));
  EXPECT_EQ(q["sbzlDm"], "");
  EXPECT_EQ(q["zsxmDm"], "");
}

TEST_F(SbztBatchTest, EmptyOrRefusedAnswersWriteNothing) {
  std::string sh = Companies().at(0), tgc = DeclarationBureau::TicketOf(sh), error;
  ASSERT_EQ(states_->Update(sh, period_, "10101", "1", "旧"), 0);
  bureau_.SetStates(sh, Reply(Json::array()));
  EXPECT_TRUE(TGetSbztInfo::QuerySbqk(sh, period_, tgc, error)) << error;
  bureau_.SetStates(sh, Json{{"success", "false"}, {"message", "会话已过期"}}.dump());
  EXPECT_FALSE(TGetSbztInfo::QuerySbqk(sh, period_, tgc, error));
  EXPECT_EQ(error, "会话已过期");
  bureau_.SetStates(sh, "not json");
  EXPECT_FALSE(TGetSbztInfo::QuerySbqk(sh, period_, tgc, error));
  EXPECT_EQ(error, "获取申报状态信息失败。");
  ASSERT_EQ(Rows(sh).size(), 1u);
  EXPECT_EQ(Rows(sh)[0]["sbztmc"], "旧");
}

TEST_F(SbztBatchTest, TheCurrentPeriodAlsoChecksAndSavesTheTaxCopyState) {
  std::string sh = Companies().at(1), error;
  GetAppContext()->GetCompanyInfoList()->GetByQYSBH(sh)->SetNSRTYPE("XGM");
  bureau_.SetCopied(sh);
  StoreAccounts({sh});
  ASSERT_TRUE(TGetSbztInfo::SyncCompanySbzt(sh, "zh-" + sh, DeclarationBureau::PasswordOf(sh), Sbssq(), error))
      << error;
  ASSERT_EQ(bureau_.server.Received("/sbzx-web/api/base/xgmCbjy").size(), 1u);
  ComPtr<ITaxCBSQKInfo> rec = GetAppContext()->GetCBSQKInfoList()->FindItem(sh, Sbssq());
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->GetCszt(), "Y");
  EXPECT_EQ(rec->GetCsztmc(), "已抄报");
  // Copied: a second run asks no more.
  ASSERT_TRUE(TGetSbztInfo::SyncCompanySbzt(sh, "zh-" + sh, DeclarationBureau::PasswordOf(sh), Sbssq(), error));
  EXPECT_EQ(bureau_.server.Received("/sbzx-web/api/base/xgmCbjy").size(), 1u);
  // A company of no known kind cannot be checked.
  std::string other = Companies().at(2);
  GetAppContext()->GetCompanyInfoList()->GetByQYSBH(other)->SetNSRTYPE("");
  EXPECT_FALSE(TGetSbztInfo::RefreshCbzt(other, Sbssq(), DeclarationBureau::TicketOf(other), error));
  EXPECT_EQ(error, "不支持此种类型的企业。");
}

TEST_F(SbztBatchTest, ShutDownDuringABatchStopsAndJoinsEveryWorkerWithinASecond) {
  StoreAccounts(Companies());
  bureau_.delayMs = 300;
  auto batch = std::async(std::launch::async, [&] {
    std::string results, error;
    bool ok = TGetSbztInfo::StartBatch(period_, nullptr, results, error);
    return std::make_tuple(ok, results, error);
  });
  while (bureau_.running.load() < 4) std::this_thread::sleep_for(5ms);
  auto t0 = std::chrono::steady_clock::now();
  manager_->WaitForThreadOver();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  ASSERT_EQ(batch.wait_for(1s), std::future_status::ready);
  auto [ok, results, error] = batch.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "申报状态下载已中止。");
  EXPECT_LT(Json::parse(results).size(), Companies().size());
}

}  // namespace
}  // namespace ktrx::testing
