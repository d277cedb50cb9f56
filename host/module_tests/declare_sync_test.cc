// Declaration synchronisation from the sub-application stand-ins' company
// databases into the business database and the context's declaration list.
#include <gtest/gtest.h>

#include "host/module_tests/declare_sync_fixture.h"
#include "host/company/plat_company_manager.h"

#include <tuple>


namespace ktrx {
namespace {

using testing_support::DeclareSyncFixture;
using testing_support::Logged;

using DeclareSync = DeclareSyncFixture;

// Checks how declarations travel from a sub-application's database through SyncSBDatas into
// qy_sbzb, qy_sbfb and the context's list. Tests seed the source, put older rows in the target
// where replacement matters, run the sync for a single kind or for the history "999999", and
// compare what was replaced, kept or rolled back. Failing runs must return -1 with the earlier
// rows intact. Later fixtures cover the progress reported at start-up and annual kinds, which are
// stored by year.
TEST_F(DeclareSync, AKindIsWrittenMergedAndTheChangeFlagCleared) {
  const host::StoredCompany c = SwitchTo("56");
  ClearSubApp("56", c.nsrsbh);
  AddSubAppDeclaration("56", c.nsrsbh, "10101", cur_, "1", "已填写", {"1010101", "1010102"});
  // The same kind in the month before has another state, so a row written for the wrong period
  // would be noticed.
  AddSubAppDeclaration("56", c.nsrsbh, "10101", prev_, "5", "申报成功", {"1010101"});
  // The flag is raised by hand so that its clearing by the sync can be seen.
  Cookie()->SetSBZTChanged(c.nsrsbh, true);
  ASSERT_EQ(Sync("56", c.nsrsbh, cur_, "10101", false), 0) << ErrorOf();
  EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "56", cur_), std::vector<std::string>{"10101:1"});
  ComPtr<ITaxDeclareInfoV2> d = Context()->GetDeclareInfoList()->FindByApp(c.nsrsbh, "56", "10101", cur_);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetSBZTMC(), "已填写");
  EXPECT_EQ(d->GetReportList()->Count(), 2);
  EXPECT_FALSE(Cookie()->IsSBZTChanged(c.nsrsbh));

  // Another period is written but enters the list only with the flag.
  for (bool flag : {false, true}) {
    // false has to come first: once the run with true has put the declaration into the list, it
    // would be found there whatever the flag.
    ASSERT_EQ(Sync("56", c.nsrsbh, prev_, "10101", flag), 0) << ErrorOf();
    EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "56", prev_), std::vector<std::string>{"10101:5"});
    EXPECT_EQ(static_cast<bool>(Context()->GetDeclareInfoList()->FindByApp(c.nsrsbh, "56", "10101", prev_)), flag);
  }
}

TEST_F(DeclareSync, NoConnectionFailsBeforeAnyDelete) {
  host::StoredCompany c = SwitchTo("56");
  // SwitchTo prepared the databases of c alone, so this other company has no connection to read
  // from.
  host::StoredCompany other = OtherCompany(c.nsrsbh);
  // A history sync would replace this row; finding it afterwards shows that the connection is
  // checked before anything is deleted.
  PutRecord(other.nsrsbh, cur_, "56", "OLD1");
  EXPECT_EQ(Sync("56", other.nsrsbh, cur_, "999999", false), -1);
  EXPECT_TRUE(Logged("未找到[56]系统[" + other.nsrsbh + "]企业的数据库连接，请检查环境是否正确！"));
  EXPECT_EQ(Rows("qy_sbzb", other.nsrsbh, "56", cur_), std::vector<std::string>{"OLD1:0"});
}

TEST_F(DeclareSync, HistoryReplacesThisSubSystemsRowsOfThePeriodAndTheYearBefore) {
  const host::StoredCompany c = SwitchTo("56");
  ClearSubApp("56", c.nsrsbh);
  AddSubAppDeclaration("56", c.nsrsbh, "10101", cur_, "1", "已填写", {"1010101"});
  // The year before is a four-digit period, for example "2023" when cur_ is "202403".
  std::string lastYear = std::to_string(std::stoi(cur_.substr(0, 4)) - 1);
  PutRecord(c.nsrsbh, cur_, "56", "OLD1");
  PutRecord(c.nsrsbh, lastYear, "56", "OLD2");
  // This row has the same company and period but another sub-system, so it must outlive the
  // replacement.
  PutRecord(c.nsrsbh, cur_, "67", "KEEP");
  PutReport(c.nsrsbh, cur_, "56", "OLD1", "B1");

  ASSERT_EQ(Sync("56", c.nsrsbh, cur_, "999999", false), 0) << ErrorOf();
  EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "56", cur_), std::vector<std::string>{"10101:1"});
  // The sub-application has nothing for that year, so OLD2 is deleted and nothing takes its place.
  EXPECT_TRUE(Rows("qy_sbzb", c.nsrsbh, "56", lastYear).empty());
  EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "67", cur_), std::vector<std::string>{"KEEP:0"});
  // The history sync also stores the report forms it read.
  EXPECT_EQ(Rows("qy_sbfb", c.nsrsbh, "56", cur_), std::vector<std::string>{"10101:1010101"});
}

TEST_F(DeclareSync, AFailedReadRollsTheDeletesBack) {
  const host::StoredCompany c = SwitchTo("56");
  PutRecord(c.nsrsbh, cur_, "56", "OLD1");
  PutReport(c.nsrsbh, cur_, "56", "OLD1", "B1");
  // The read is made to fail with a recognisable message, which has to reappear inside the host's
  // own error text.
  root_.WriteFile("SubApps/56/TaxAgencyServer.ini", "[Server]\nAppCode=56\n[Support]\nResult=-1\nMessage=申报库已损坏\n");
  EXPECT_EQ(Sync("56", c.nsrsbh, cur_, "999999", false), -1);
  // Searched for as a part because the error may carry more text around it.
  EXPECT_NE(ErrorOf().find("错误消息3[SSQ:" + cur_ + ",AppCode:56]：申报库已损坏"), std::string::npos) << ErrorOf();
  // Both tables must be back as they were: the history sync deletes from each of them, so undoing
  // one alone would not do.
  EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "56", cur_), std::vector<std::string>{"OLD1:0"});
  EXPECT_EQ(Rows("qy_sbfb", c.nsrsbh, "56", cur_), std::vector<std::string>{"OLD1:B1"});
}

TEST_F(DeclareSync, MissingSupportServiceOrObjectStopsTheRun) {
  const host::StoredCompany c = SwitchTo("56");
  PutRecord(c.nsrsbh, cur_, "56", "OLD1");
  // The two cases fail at different steps: in the first the support service is not found, in the
  // second it is found but does not give a usable object. The log line tells them apart.
  struct Case {
    const char* ini;
    const char* log;
  } cases[] = {
      {"[Support]\nService=0\n", "消息处理失败：未找到请求报文中的子系统[56]对应的代理申报支持服务。"},
      {"[Support]\nObject=0\n", "消息处理失败：LAgencyServer.Support为反馈正确的IKTRXTaxGetDeclareInfosSupport实例。"},
  };
  for (const Case& k : cases) {
    root_.WriteFile("SubApps/56/TaxAgencyServer.ini", std::string("[Server]\nAppCode=56\n") + k.ini);
    EXPECT_EQ(Sync("56", c.nsrsbh, cur_, "999999", false), -1);
    EXPECT_TRUE(Logged(k.log)) << k.log;
    // The old row is checked in each round, since neither failure may reach the replacement of
    // stored data.
    EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "56", cur_), std::vector<std::string>{"OLD1:0"});
  }
}

TEST_F(DeclareSync, NothingReadAnswersZeroWritesNothingAndClearsTheFlag) {
  const host::StoredCompany c = SwitchTo("56");
  ClearSubApp("56", c.nsrsbh);
  Cookie()->SetSBZTChanged(c.nsrsbh, true);
  // An empty answer counts as success, so the result is 0 and the change flag is cleared as after
  // any good run; only the log mentions that nothing came.
  EXPECT_EQ(Sync("56", c.nsrsbh, cur_, "10101", false), 0) << ErrorOf();
  EXPECT_TRUE(Logged("提示：未同步到[56]系统[" + c.nsrsbh + "]企业的[10101]申报种类信息。"));
  EXPECT_TRUE(Rows("qy_sbzb", c.nsrsbh, "56", cur_).empty());
  EXPECT_FALSE(Cookie()->IsSBZTChanged(c.nsrsbh));
}

TEST_F(DeclareSync, AnnualHistoryReadsThisMonthAndTheSameMonthOfTheYearBefore) {
  const host::StoredCompany c = SwitchTo("99");
  // For the annual sub-system "99" the earlier period keeps its month: "202403" gives "202303",
  // not the bare year used for "56".
  std::string before = std::to_string(std::stoi(cur_.substr(0, 4)) - 1) + cur_.substr(4, 2);
  ClearSubApp("99", c.nsrsbh);
  AddSubAppDeclaration("99", c.nsrsbh, "99901", cur_, "0", "未填写", {});
  AddSubAppDeclaration("99", c.nsrsbh, "99902", before, "5", "申报成功", {});
  ASSERT_EQ(Sync("99", c.nsrsbh, cur_, "999999", false), 0) << ErrorOf();
  EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "99", cur_), std::vector<std::string>{"99901:0"});
  // The row of the year before is stored under its own period, not moved to the current one.
  EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "99", before), std::vector<std::string>{"99902:5"});
}

TEST_F(DeclareSync, ClientListsOfFinancialStatementsCompareCodeByCode) {
  const host::StoredCompany c = SwitchTo("56");
  ClearSubApp("56", c.nsrsbh);
  AddSubAppDeclaration("56", c.nsrsbh, "29802", cur_, "1", "已填写", {"29802"});
  AddSubAppDeclaration("56", c.nsrsbh, "29823", cur_, "1", "已填写", {"29823"});
  // The setting and the company's chosen codes are written before the sync, so they are in place
  // when it selects the financial statements.
  SysConfig()->WriteValue("individuation", "CWBB_SZ", "1");
  // "298021" is not "29802": only 29823 is chosen.
  UserConfig()->WriteValue("Sz_Cwbb_Code", c.nsrsbh + "_" + cur_, "|298021|29823");
  ASSERT_EQ(Sync("56", c.nsrsbh, cur_, "999999", false), 0) << ErrorOf();
  ComPtr<ITaxDeclareInfoList> list = Context()->GetDeclareInfoList();
  // A plain substring search would find "29802" inside "|298021" and let this kind through;
  // comparing whole codes between the bars keeps it out.
  EXPECT_FALSE(list->FindByApp(c.nsrsbh, "56", "29802", cur_));
  EXPECT_TRUE(list->FindByApp(c.nsrsbh, "56", "29823", cur_));
}

}  // namespace
}  // namespace ktrx

namespace ktrx {
namespace {

using testing_support::AppManagerFixture;
using HistoryAtStartUp = AppManagerFixture;

// Uses the plain AppManagerFixture because DeclareSyncFixture already initialises the system in
// SetUp, which would be too early for the progress callback.
TEST_F(HistoryAtStartUp, EachSubSystemIsSynchronisedWithProgress) {
  std::string params;
  // The company is switched before initialisation, so the start-up sync has a current company to
  // work on.
  ASSERT_EQ(host::HostCompanyManager()->SwitchCompany(Companies()[0].nsrsbh, params), 0) << params;
  std::vector<std::string> steps;
  manager_->SetOnProgress([&](int32_t current, int32_t total) { steps.push_back(std::to_string(current) + "/" + std::to_string(total)); });
  ASSERT_EQ(manager_->InitBusinessSystem(), 0) << ErrorOf();
  ComPtr<IKTRXCompanyInfo> company = Context()->GetCurrentCompany();
  ASSERT_TRUE(company);
  // Progress counts from 1 and ends at the total, with one step for each of the three sub-systems.
  EXPECT_EQ(steps, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
  EXPECT_TRUE(testing_support::Logged("准备同步[56]系统[" + company->GetQYSBH() + "]企业[" + Context()->GetSbssq() +
                                      "]所属期[999999]申报种类的申报数据..."));
}

}  // namespace
}  // namespace ktrx

namespace ktrx {
namespace {

// The annual kind 29806 (report cycle "nb") known to the tax groups.
class AnnualSettlement : public testing_support::DeclareSyncFixture {
 protected:
  // The map has to be on disk before the base SetUp, because that is where the system starts and
  // 29806 has to be known by then.
  void SetUp() override {
    root_.WriteFile("Configs/TaxInfoMap.xml",
                    "<TaxInfoMap><channel channelCode=\"CHANL-GSSB\" channelName=\"国税申报\">"
                    "<item code=\"29806\" display=\"年度财务报表\" NianBao=\"nb\"/></channel></TaxInfoMap>");
    DeclareSyncFixture::SetUp();
  }
};

TEST_F(AnnualSettlement, AnAnnualKindTakesTheYearAndTheStateOfItsLatestSettlementRow) {
  const host::StoredCompany c = SwitchTo("56");
  ClearSubApp("56", c.nsrsbh);
  // The sub-application files the kind under a month with state 0; both are expected to change on
  // the way, to the year and to the state of the settlement row.
  AddSubAppDeclaration("56", c.nsrsbh, "29806", cur_, "0", "未填写", {"2980601"});
  const std::string year = cur_.substr(0, 4);
  std::string db = SubAppDb("56", c.nsrsbh);
  Exec(db, "delete from sb56_sbzlb");
  // The period decides before the batch: the row of the year before has the highest batch, 9, but
  // an older kjny. Of the two rows for this year, batch 2 beats batch 1, so the state becomes 5,
  // not 3 or 7.
  for (auto [kjny, sbpc, sbbz] : {std::tuple{year + "01", "1", "3"}, {year + "01", "2", "5"}, {std::to_string(std::stoi(year) - 1) + "12", "9", "7"}})
    Exec(db, "insert into sb56_sbzlb (sbzlbh, kjny, sbpc, sbbz) values ('29806', ?, ?, ?)",
         {{"", kjny}, {"", std::string(sbpc)}, {"", std::string(sbbz)}});
  ASSERT_EQ(Sync("56", c.nsrsbh, cur_, "999999", false), 0) << ErrorOf();
  // The row is looked up under the four-digit year, although the source row was filed under cur_.
  EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "56", year), std::vector<std::string>{"29806:5"});
  ComPtr<ITaxDeclareInfoV2> d = Context()->GetDeclareInfoList()->FindByApp(c.nsrsbh, "56", "29806", year);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetNDSBSSQ(), year);

  // A state that is no number stops the run and keeps what was stored.
  Exec(db, "update sb56_sbzlb set sbbz='x'");
  // The unreadable state ends the whole history run, so the 5 from the first run must still be
  // stored.
  EXPECT_EQ(Sync("56", c.nsrsbh, cur_, "999999", false), -1);
  EXPECT_EQ(ErrorOf(), "转换56申报库中汇算清缴报表29806失败！");
  EXPECT_EQ(Rows("qy_sbzb", c.nsrsbh, "56", year), std::vector<std::string>{"29806:5"});
}

}  // namespace
}  // namespace ktrx
