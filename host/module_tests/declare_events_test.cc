// The host messages about declarations, raised through the host's platform
// manager as a sub-application raises them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "host/module_tests/declare_sync_fixture.h"
#include "ktrx/host/main_loop.h"

namespace ktrx {
namespace {

using testing_support::Logged;
using Json = nlohmann::json;

// Drives the host's declaration messages end to end and compares what they leave behind in the
// business tables qy_sbzb and qy_sbfb, the context's declaration list, the log and the change
// counter. A test typically seeds matching data with Declared, alters the sub-application's
// database so that the two sides differ, raises a JSON message and reads the result back through
// Rows and Listed. Because the sides differ, the outcome shows whether the host read the
// sub-application or worked from the message alone. The tests share the company c_ and the period
// cur_, both set before any message is raised.
class DeclareEvents : public testing_support::DeclareSyncFixture {
 protected:
  // The order matters: the base SetUp starts the system and sets cur_, SwitchTo picks the company
  // and empties the business tables, and ClearSubApp needs that company's number. The callback is
  // registered last and counts into changes_.
  void SetUp() override {
    DeclareSyncFixture::SetUp();
    c_ = SwitchTo("56");
    ClearSubApp("56", c_.nsrsbh);
    manager_->SetOnDataChanged([this] { ++changes_; });
  }
  // The body is serialised here, so what goes out this way is well-formed JSON; a test of
  // malformed text has to call the platform directly.
  void Raise(const std::string& message, const Json& body) { Platform()->RaiseMessage(message, body.dump()); }
  // A declaration of kind 10101 the sub-system holds and the context lists.
  void Declared(const std::string& sbzt, const std::vector<std::string>& reports) {
    // The state name follows from the state: "0" gives 未填写, and any other value gives 已填写.
    AddSubAppDeclaration("56", c_.nsrsbh, "10101", cur_, sbzt, sbzt == "0" ? "未填写" : "已填写", reports);
    // A failed sync leaves Declared here, before the report rows are put and the counter is reset,
    // though the calling test itself goes on.
    ASSERT_EQ(Sync("56", c_.nsrsbh, cur_, "10101", false), 0) << ErrorOf();
    // The report rows are written directly, so a test starts with known rows in qy_sbfb whatever a
    // single-kind sync stores there.
    for (const std::string& r : reports) PutReport(c_.nsrsbh, cur_, "56", "10101", r);
    // Notifications caused by the seeding are dropped, so a later count of 1 or 0 belongs to the
    // message under test.
    changes_ = 0;
  }
  // The entry is looked up afresh on each call, so a replaced entry is seen. It is null when the
  // list has no such declaration, which is why tests assert it before reading from it.
  ComPtr<ITaxDeclareInfoV2> Listed() {
    return Context()->GetDeclareInfoList()->FindByApp(c_.nsrsbh, "56", "10101", cur_);
  }
  // The entries go in as the SBB array, one object with TYPE and BBDM per form. With SDBZ left at
  // "0" the tests check the outcome directly after raising, without running the main loop.
  Json ReportMessage(const Json& entries, const std::string& sdbz = "0") {
    return {{"NSRSBH", c_.nsrsbh}, {"AppCode", "56"}, {"SBZLDM", "10101"}, {"SBSSQ", cur_},
            {"Type", ""},          {"SDBZ", sdbz},    {"SBB", entries}};
  }
  std::vector<std::string> Reports() { return Rows("qy_sbfb", c_.nsrsbh, "56", cur_); }

  host::StoredCompany c_;
  int changes_ = 0;
};

TEST_F(DeclareEvents, StateChangeWithoutPeriodSynchronisesTheCurrentOneAndNotifies) {
  Declared("1", {"1010101"});
  // Only the sub-application moves to state 5; the business database still holds 1, so a 5 found
  // there later must have been read during the message.
  Exec(SubAppDb("56", c_.nsrsbh), "update sb_sbxx set sbzt='5', sbztmc='申报成功'");
  // SBSSQ is left out on purpose: the row expected below is that of cur_, so the host has to fill
  // in the current period itself.
  Raise("GB_MSGID_SBZTChanged", {{"NSRSBH", c_.nsrsbh}, {"AppCode", "56"}, {"SBZLDM", "10101"}});
  EXPECT_TRUE(Logged("成功处理申报状态改变消息，数据同步成功！"));
  EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "56", cur_), std::vector<std::string>{"10101:5"});
  ASSERT_TRUE(Listed());
  EXPECT_EQ(Listed()->GetSBZTMC(), "申报成功");
  EXPECT_EQ(changes_, 1);
}

TEST_F(DeclareEvents, StateChangeOfAnotherSubSystemStopsAndChangesNothing) {
  Declared("1", {"1010101"});
  // The sub-application now differs from the stored state 1, so a sync that ran in spite of a
  // rejected message would show up as "10101:5".
  Exec(SubAppDb("56", c_.nsrsbh), "update sb_sbxx set sbzt='5'");
  Raise("GB_MSGID_SBZTChanged", {{"NSRSBH", c_.nsrsbh}, {"AppCode", "67"}, {"SBZLDM", "10101"}, {"SBSSQ", cur_}});
  EXPECT_TRUE(Logged("消息处理失败：请求报文中的子系统[67]与当前申报信息中子系统[56]不一致。"));
  // Here the sub-system matches but the kind is unknown, so the lookup of the declaration fails
  // instead of the sub-system comparison.
  Raise("GB_MSGID_SBZTChanged", {{"NSRSBH", c_.nsrsbh}, {"AppCode", "56"}, {"SBZLDM", "99999"}, {"SBSSQ", cur_}});
  EXPECT_TRUE(Logged("消息处理失败：未找到相关申报信息："));
  Raise("GB_MSGID_SBZTChanged", {{"NSRSBH", c_.nsrsbh}});  // no such declaration either
  // Raise would turn this text into a valid JSON string, so the platform is called directly to
  // reach the parse failure.
  Platform()->RaiseMessage("GB_MSGID_SBZTChanged", "not json");
  EXPECT_TRUE(Logged("消息处理失败，消息报文解析失败：not json"));
  EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "56", cur_), std::vector<std::string>{"10101:1"});
  EXPECT_EQ(changes_, 0);
}

// Deletes form 1010101 in two situations. As the sole form it leaves no rows and the state falls
// from 1 to 0; with 1010102 beside it, "10101:1010102" remains and the state stays 1.
TEST_F(DeclareEvents, DeletingTheLastFormEmptiesTheStateDeletingOneOfSeveralKeepsIt) {
  struct Case {
    std::vector<std::string> forms;
    std::string state, name;
    std::vector<std::string> left;
  } cases[] = {{{"1010101"}, "0", "未填写", {}}, {{"1010101", "1010102"}, "1", "已填写", {"10101:1010102"}}};
  for (const Case& k : cases) {
    // Each round starts with no report rows, so those compared below come from this case's forms.
    Exec(DataDb(), "delete from qy_sbfb");
    Declared("1", k.forms);
    // The sub-application's sb_bbxx still holds 1010101, so a fresh read would bring the form
    // back; its absence shows that the entry's TYPE was followed.
    Raise("GB_MSGID_SBBChanged", ReportMessage(Json::array({{{"TYPE", "delete"}, {"BBDM", "1010101"}}})));
    EXPECT_EQ(Reports(), k.left);
    EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "56", cur_), std::vector<std::string>{"10101:" + k.state});
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Listed()->GetSBZTMC(), k.name);
    // The list in memory has to shrink together with the table: 0 forms in the first case, 1 in
    // the second.
    EXPECT_EQ(Listed()->GetReportList()->Count(), static_cast<int32_t>(k.left.size()));
  }
}

TEST_F(DeclareEvents, AddingAFormReadsTheFormsAndMarksTheDeclarationFilled) {
  // The declaration starts in state 0 with no forms on either side, so both the form and the state
  // 1 expected below result from the message.
  Declared("0", {});
  Exec(SubAppDb("56", c_.nsrsbh), "insert into sb_bbxx (sbzldm, sbssq, bbdm, bbmc) values ('10101', ?, '1010101', '主表')",
       {{"", cur_}});
  // Two entries with SDBZ "1": handled at once, in one transaction.
  Raise("GB_MSGID_SBBChanged", ReportMessage(Json::array({{{"TYPE", "add"}, {"BBDM", "1010101"}},
                                                          {{"TYPE", "modify"}, {"BBDM", "1010101"}}}),
                                             "1"));
  EXPECT_TRUE(Logged("SDBZ不是1，非异步操作！"));
  // Both entries name 1010101, first as add and then as modify, and must still end in a single
  // row.
  EXPECT_EQ(Reports(), std::vector<std::string>{"10101:1010101"});
  EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "56", cur_), std::vector<std::string>{"10101:1"});
  EXPECT_EQ(Listed()->GetSBZTMC(), "已填写");
  // The message notifies once, not once for each of its two entries.
  EXPECT_EQ(changes_, 1);
}

TEST_F(DeclareEvents, OneEntryWithSdbzRunsThroughTheWorker) {
  Declared("0", {});
  Exec(SubAppDb("56", c_.nsrsbh), "insert into sb_bbxx (sbzldm, sbssq, bbdm, bbmc) values ('10101', ?, '1010101', '主表')",
       {{"", cur_}});
  // The same SDBZ "1" as in the test above, but with a single entry: this is the combination that
  // goes to the worker thread.
  Raise("GB_MSGID_SBBChanged", ReportMessage(Json::array({{{"TYPE", "add"}, {"BBDM", "1010101"}}}), "1"));
  EXPECT_TRUE(Logged("启动线程，异步执行同步数据..."));
  // The main loop has to run for the notification to arrive, and the tables are read only after
  // it. Reading them right after Raise would race with the worker; the timeout turns a missing
  // notification into a failure instead of a hang.
  ASSERT_TRUE(MainLoopRunUntil([&] { return changes_ == 1; }, 10000));
  EXPECT_EQ(Reports(), std::vector<std::string>{"10101:1010101"});
  EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "56", cur_), std::vector<std::string>{"10101:1"});
}

TEST_F(DeclareEvents, AFailedReadRollsTheWholeMessageBack) {
  Declared("1", {"1010101", "1010102"});
  // From here on reads from the sub-application fail with this message. The file is written after
  // Declared because the sync in there has to succeed.
  root_.WriteFile("SubApps/56/TaxAgencyServer.ini", "[Server]\nAppCode=56\n[Support]\nResult=-1\nMessage=读表失败\n");
  // The delete comes first and succeeds; the add fails: neither stays.
  Raise("GB_MSGID_SBBChanged", ReportMessage(Json::array({{{"TYPE", "delete"}, {"BBDM", "1010101"}},
                                                          {{"TYPE", "add"}, {"BBDM", "1010103"}}})));
  EXPECT_TRUE(Logged("消息处理失败：同步报表数据失败：读表失败"));
  // Had the delete been committed on its own, 1010101 would be missing here.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"10101:1010101", "10101:1010102"}));
  // The list in memory follows the rollback too: 2 forms, not the 1 that the delete alone would
  // leave.
  EXPECT_EQ(Listed()->GetReportList()->Count(), 2);
  EXPECT_EQ(changes_, 0);
}

TEST_F(DeclareEvents, ReSyncReplacesTheFormsOnlyAfterTheyWereRead) {
  Declared("1", {"1010101"});
  // OLD exists only in the business database, so it can disappear only if the stored forms are
  // replaced and not merely added to.
  PutReport(c_.nsrsbh, cur_, "56", "10101", "OLD");
  Exec(SubAppDb("56", c_.nsrsbh), "insert into sb_bbxx (sbzldm, sbssq, bbdm, bbmc) values ('10101', ?, '1010109', '附表')",
       {{"", cur_}});
  // The manager is called directly here, without a message. The sub-application holds 1010101 and
  // 1010109, and exactly these two must remain.
  manager_->SyncSBBData("56", c_.nsrsbh, cur_);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"10101:1010101", "10101:1010109"}));
  EXPECT_EQ(Listed()->GetReportList()->Count(), 2);

  root_.WriteFile("SubApps/56/TaxAgencyServer.ini", "[Server]\nAppCode=56\n[Support]\nResult=-1\nMessage=读表失败\n");
  // With the read failing, the rows of the first run must survive; a delete that was not undone
  // would leave the table empty.
  manager_->SyncSBBData("56", c_.nsrsbh, cur_);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"10101:1010101", "10101:1010109"}));
}

// Unlike a state change, a confirmation does not fall back to the current period: without SBSSQ it
// is refused and the declaration keeps its state.
TEST_F(DeclareEvents, ConfirmNeedsEveryKeyAndMarksTheDeclarationUndeclared) {
  Declared("1", {"1010101"});
  Raise("GB_MSGID_SBChangeConfirm", {{"NSRSBH", c_.nsrsbh}, {"AppCode", "56"}, {"SBZLDM", "10101"}});
  EXPECT_TRUE(Logged("消息处理失败，消息报文数据项缺失。"));
  EXPECT_EQ(Listed()->GetSBZTMC(), "已填写");
  Raise("GB_MSGID_SBChangeConfirm", {{"NSRSBH", c_.nsrsbh}, {"AppCode", "56"}, {"SBZLDM", "10101"}, {"SBSSQ", cur_}});
  // The sub-application still says state 1, so the 0 comes from the confirmation itself and not
  // from a sync.
  EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "56", cur_), std::vector<std::string>{"10101:0"});
  // State 0 carries the name 未申报 here, whereas a declaration emptied of its forms is named 未填写;
  // the number alone does not tell the two apart.
  EXPECT_EQ(Listed()->GetSBZTMC(), "未申报");
}

TEST_F(DeclareEvents, ApprovedInformationWithBadXmlGoesOnWithoutIt) {
  // Nothing was declared before, so the declaration found below is created from the SBZL entry.
  // SBSSQ is absent and the current period is used.
  Raise("GB_MSGID_HDDownloaded", {{"AppCode", "56"},
                                  {"NSRSBH", c_.nsrsbh},
                                  {"SBZL", Json::array({{{"SBZLDM", "10101"}, {"SBZLMC", "增值税"}}})},
                                  {"HdxxInfo", " <hdxx><unclosed> "}});
  // The text was sent with a blank at each end and is logged without them. The failure concerns
  // the XML alone, so the success line is expected as well.
  EXPECT_TRUE(Logged("消息处理失败，核定信息xml格式不正确：<hdxx><unclosed>"));
  EXPECT_TRUE(Logged("成功处理核定信息下载消息！"));
  ASSERT_TRUE(Listed());
  EXPECT_EQ(Listed()->GetSBZTMC(), "未填写");
  EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "56", cur_), std::vector<std::string>{"10101:0"});
  // An approval sets the company's change flag, the opposite of a successful sync, which clears
  // it.
  EXPECT_TRUE(Cookie()->IsSBZTChanged(c_.nsrsbh));

  // Without SBZL there are no kinds to create, so this message ends with an error.
  Raise("GB_MSGID_HDDownloaded", {{"AppCode", "56"}, {"NSRSBH", c_.nsrsbh}});
  EXPECT_TRUE(Logged("消息处理失败，消息报文没有SBZL节点："));
}

TEST_F(DeclareEvents, FinancialStatementKindsOfTheMessageAreRecordedAndOthersDropped) {
  AddSubAppDeclaration("56", c_.nsrsbh, "29802", cur_, "1", "已填写", {"29802"});
  AddSubAppDeclaration("56", c_.nsrsbh, "29823", cur_, "1", "已填写", {"29823"});
  // The kind "999999" requests the history sync, which brings in both kinds at once, so 29802 is
  // listed before the message drops it.
  ASSERT_EQ(Sync("56", c_.nsrsbh, cur_, "999999", false), 0) << ErrorOf();
  Raise("GB_MSGID_HDDownloaded", {{"AppCode", "56"},
                                  {"NSRSBH", c_.nsrsbh},
                                  {"SBSSQ", cur_},
                                  {"SzCwbb", "1"},
                                  {"SBZL", Json::array({{{"SBZLDM", "29823"}}})},
                                  {"HdxxInfo", "<hdxx/>"}});
  // Each code in the stored value is preceded by a bar, and the value is kept twice: under company
  // and period, and under the company alone.
  EXPECT_EQ(UserConfig()->ReadValue("Sz_Cwbb_Code", c_.nsrsbh + "_" + cur_, ""), "|29823");
  EXPECT_EQ(UserConfig()->ReadValue("Sz_Cwbb_Code", c_.nsrsbh, ""), "|29823");
  ComPtr<ITaxDeclareInfoList> list = Context()->GetDeclareInfoList();
  // The message names just 29823, so the other financial statement leaves the list although the
  // sub-application still holds it.
  EXPECT_FALSE(list->FindByApp(c_.nsrsbh, "56", "29802", cur_));
  EXPECT_TRUE(list->FindByApp(c_.nsrsbh, "56", "29823", cur_));
}

// Kinds the sub-system held before an approval that lists 10101 and 10104 of them.
class ApprovedKinds : public DeclareEvents {
 protected:
  // Sets up one kind for each outcome of an approval: 10101 is filled and will be listed, 10102 is
  // already declared, 10103 is filled but will not be listed, and 29802 is a financial statement.
  void SetUp() override {
    DeclareEvents::SetUp();
    AddSubAppDeclaration("56", c_.nsrsbh, "10101", cur_, "1", "已填写", {"1010101"});
    AddSubAppDeclaration("56", c_.nsrsbh, "10102", cur_, "5", "申报成功", {"1010201"});
    AddSubAppDeclaration("56", c_.nsrsbh, "10103", cur_, "1", "已填写", {"1010301"});
    AddSubAppDeclaration("56", c_.nsrsbh, "29802", cur_, "0", "未填写", {});
    ASSERT_EQ(Sync("56", c_.nsrsbh, cur_, "999999", false), 0) << ErrorOf();
    // The first five characters of a form code are its kind, so "1010201" is stored under "10102".
    // The rows are put after the history sync because that sync replaces the sub-system's rows of
    // the period.
    for (const char* r : {"1010101", "1010201", "1010301"}) PutReport(c_.nsrsbh, cur_, "56", std::string(r, 5), r);
  }
  void RaiseApproval() {
    Raise("GB_MSGID_HDDownloaded",
          {{"AppCode", "56"},
           {"NSRSBH", c_.nsrsbh},
           {"SBSSQ", cur_},
           {"SBZL", Json::array({{{"SBZLDM", "10101"}, {"SBZLMC", "增值税"}}, {{"SBZLDM", "10104"}, {"SBZLMC", "附加税"}}})},
           {"HdxxInfo", "<hdxx/>"}});
  }
  // Collects the kinds listed for the company and period, whatever their sub-system.
  // GetDeclareInfos fills a list supplied by the caller, hence NewList; sorting makes the
  // comparison independent of the list's order.
  std::vector<std::string> ListedKinds() {
    ComPtr<ITaxDeclareInfoList> have = Context()->GetDeclareInfoList()->NewList();
    Context()->GetDeclareInfoList()->GetDeclareInfos(c_.nsrsbh, cur_, have.get());
    std::vector<std::string> kinds;
    for (int32_t i = 0; i < have->Count(); ++i) kinds.push_back(have->Items(i)->GetSBZLDM());
    std::sort(kinds.begin(), kinds.end());
    return kinds;
  }
};

TEST_F(ApprovedKinds, AnApprovalAddsNewKindsAndReplacesUndeclaredOnesItNoLongerLists) {
  RaiseApproval();
  EXPECT_TRUE(Logged("成功处理核定信息下载消息！"));
  // A kind that is already there is reported in the log and left alone, which is why 10101 keeps
  // state 1 below instead of falling to 0.
  EXPECT_TRUE(Logged("[56]系统[" + c_.nsrsbh + "]企业[" + cur_ + "]所属期[10101]申报信息已存在。"));
  // 10101 listed and kept as it was; 10104 new; 10103 (filled, no longer approved)
  // replaced with its forms; 10102 declared and 29802 a financial statement: kept.
  EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "56", cur_),
            (std::vector<std::string>{"10101:1", "10102:5", "10104:0", "29802:0"}));
  // Form 1010301 went with its declaration 10103, and the new 10104 has no forms yet.
  EXPECT_EQ(Rows("qy_sbfb", c_.nsrsbh, "56", cur_), (std::vector<std::string>{"10101:1010101", "10102:1010201"}));
  EXPECT_EQ(ListedKinds(), (std::vector<std::string>{"10101", "10102", "10104", "29802"}));
}

TEST_F(ApprovedKinds, AFailedReplacementChangesNothing) {
  // In SQLite raise(abort) undoes just the failing statement, so anything the transaction did
  // before, such as adding 10104 or deleting forms, disappears only if the host rolls back.
  Exec(DataDb(), "create trigger keep_sbzb before delete on qy_sbzb begin select raise(abort, 'kept'); end");
  RaiseApproval();
  // 10103 is the one kind that is neither listed, declared nor a financial statement, so it is the
  // one whose delete meets the trigger.
  EXPECT_TRUE(Logged("删除[56]系统[" + c_.nsrsbh + "]企业[" + cur_ + "]所属期[10103]申报数据失败。"));
  EXPECT_FALSE(Logged("成功处理核定信息下载消息！"));
  EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "56", cur_),
            (std::vector<std::string>{"10101:1", "10102:5", "10103:1", "29802:0"}));
  EXPECT_EQ(Rows("qy_sbfb", c_.nsrsbh, "56", cur_),
            (std::vector<std::string>{"10101:1010101", "10102:1010201", "10103:1010301"}));
  // The list must match the untouched tables: 10103 is still in it and 10104 has not been added.
  EXPECT_EQ(ListedKinds(), (std::vector<std::string>{"10101", "10102", "10103", "29802"}));
}

// A kind of an annual group missing for the period is looked up in the year before,
// where it must belong to the annual-settlement sub-system "99".
TEST_F(DeclareEvents, AnAnnualKindFoundUnderAnotherSubSystemStopsTheStateChange) {
  // The lookup in the year before applies to kinds of an annual group, so a group holding 10444 is
  // built first.
  ComPtr<IKTRXTaxGroupList> groups = Context()->GetTaxGroupList();
  ComPtr<IKTRXTaxGroup> annual = groups->NewGroup();
  annual->SetCode("NDHS");
  annual->SetAnnual(true);
  ComPtr<IKTRXTaxInfo> kind = groups->NewTaxInfo();
  kind->SetCode("10444");
  annual->GetTaxInfoList()->Add(kind.get());
  groups->Add(annual.get());
  // Annual declarations are kept under a four-digit year: a current period of "202403" gives
  // "2023".
  const std::string year = std::to_string(std::stoi(cur_.substr(0, 4)) - 1);
  ComPtr<ITaxDeclareInfoList> list = Context()->GetDeclareInfoList();
  ComPtr<ITaxDeclareInfoV2> d = list->NewDeclareInfo();
  d->SetAPPCODE("67");
  d->SetNSRSBH(c_.nsrsbh);
  d->SetSBZLDM("10444");
  d->SetSBSSQ(year);
  d->SetSBZT("1");
  list->Add(d.get());
  // The same declaration goes into both the list and the table, so the lookup finds it and an
  // unwanted write would be visible.
  PutRecord(c_.nsrsbh, year, "67", "10444", "1");

  // For cur_ there is no 10444, so the search moves to the year before and finds it under "67",
  // which is not "99".
  Raise("GB_MSGID_SBZTChanged", {{"NSRSBH", c_.nsrsbh}, {"AppCode", "56"}, {"SBZLDM", "10444"}, {"SBSSQ", cur_}});
  EXPECT_TRUE(Logged("消息处理失败：请求报文中的子系统[56]申报代码[10444]与当前申报信息中子系统[67]不符合规则。"));
  EXPECT_FALSE(Logged("成功处理申报状态改变消息"));
  EXPECT_EQ(Rows("qy_sbzb", c_.nsrsbh, "67", year), std::vector<std::string>{"10444:1"});
  EXPECT_EQ(changes_, 0);
  // The group is removed again to leave the tax group list as it was found. The checks above are
  // not fatal, so this line is reached even when one of them fails.
  groups->Delete(groups->IndexOf("NDHS"));
}

}  // namespace
}  // namespace ktrx
