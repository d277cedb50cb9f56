/*
 * Exercises the data managers for declarations, report forms, company records and parameters
 * against the fixture's database. The usual path stores rows through UpdateRow or Update, then
 * reads them back through the manager's Query or through raw SQL, so both the mapping and the
 * stored columns are checked. Calls return 0 on success and -1 on failure, with the text then read
 * through ErrorOf. Tests steer the managers through the fixture's companies, sysConfig and
 * userConfig, and RecordProgress collects its calls in ProgressCalls.
 */
#include <gtest/gtest.h>

#include <thread>
#include <zlib.h>

#include "datamgr/company_records_managers.h"
#include "datamgr/data_manager_mgr.h"
#include "datamgr/params_manager.h"
#include "datamgr/sbfb_manager.h"
#include "datamgr/sbzb_manager.h"
#include "datamgr/test_fixture.h"

namespace ktrx::testing {
namespace {

using SbzbTest = DataManagerTest;

Row Declaration(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm,
                const std::string& sbzt, const std::string& se) {
  // The length is given for fkjg because its first byte is NUL, and a plain literal would become
  // an empty string. kzxx packs name=value pairs that the manager spreads over the columns sbpc,
  // sblx and sblxmc.
  return Row{{"nsrsbh", nsrsbh}, {"sbssq", sbssq}, {"appcode", "56"}, {"sbzldm", sbzldm}, {"sbzt", sbzt},
             {"se", se},         {"sfysc", "true"}, {"fkjg", std::string("\0\1", 2)}, {"kzxx", "sbpc=P1;sblx=2;sblxmc=批量"}};
}

// A declaration made with the object's own setters and added.
void AddDeclaration(ITaxDeclareInfoList* list, const std::string& nsrsbh, const std::string& sbssq,
                    const std::string& sbzldm) {
  ComPtr<ITaxDeclareInfoV2> d = list->NewDeclareInfo();
  d->SetNSRSBH(nsrsbh);
  d->SetSBSSQ(sbssq);
  d->SetAPPCODE("56");
  d->SetSBZLDM(sbzldm);
  d->SetSBZT("3");
  d->SetSE(1);
  list->Add(d.get());
}

TEST_F(SbzbTest, UpdateAndQueryRoundTripWithEveryValueBound) {
  TSbzbManager m;
  // The quotes in the taxpayer number would break a statement that spliced the value into its
  // text; the row is stored and found again only if the value is bound.
  ASSERT_EQ(m.UpdateRow(Declaration("91'OR'1", "201905", "10101", "3", "12.50")), 0) << ErrorOf(m);
  ASSERT_EQ(m.UpdateRow(Declaration("222", "201905", "10101", "0", "1")), 0);
  ASSERT_EQ(m.UpdateRow(Declaration("222", "2019", "10101", "0", "1")), 0);
  // Rows sort as text, so 222 comes before 91. SQLite's length() stops at the first NUL in a text
  // value, so the 2 also shows that fkjg is stored as a blob.
  EXPECT_EQ(Select("select nsrsbh, se, sfysc, sbpc, sblxmc, length(fkjg) from qy_sbzb where sbssq='201905' order by 1"),
            (std::vector<std::string>{"222|1|1|P1|批量|2", "91'OR'1|12.5|1|P1|批量|2"}));
  auto list = NewDeclareList();
  ASSERT_EQ(m.Query(list.get(), "91'OR'1", "201901~201912", false, false, ""), 0) << ErrorOf(m);
  ASSERT_EQ(list->Count(), 1);
  ComPtr<ITaxDeclareInfoV2> d = list->Items(0);
  EXPECT_EQ(d->GetSBZT(), "3");
  EXPECT_EQ(d->GetExtParams(), "sbpc=P1;sblx=2;sblxmc=批量");
  EXPECT_EQ(d->GetExtValue("sblxmc"), "批量");
  EXPECT_DOUBLE_EQ(d->GetSE(), 12.5);
  EXPECT_TRUE(d->GetSFYSC());
  EXPECT_FALSE(d->GetSFYSCLMBK());
  EXPECT_EQ(d->GetFKJG(), std::string("\0\1", 2));
  EXPECT_EQ(d->GetSBSSQ(), "201905");
  // The length test keeps the year row out of a month range; the previous-year form admits it.
  list->Clear();
  ASSERT_EQ(m.Query(list.get(), "222", "201901~201912", false, false, ""), 0);
  EXPECT_EQ(list->Count(), 1);
  list->Clear();
  ASSERT_EQ(m.Query(list.get(), "222", "202005", true, false, ""), 0);
  EXPECT_EQ(list->Count(), 1);  // "2019" is the previous year of 2020
}

TEST_F(SbzbTest, AnItemIsSavedFromItsOwnProperties) {
  TSbzbManager m;
  auto list = NewDeclareList();
  ComPtr<ITaxDeclareInfoV2> d = list->NewDeclareInfo();
  d->SetNSRSBH("111");
  d->SetSBSSQ("201905");
  d->SetAPPCODE("56");
  d->SetSBZLDM("10101");
  d->SetSBZT("4");
  d->SetSBZTMC("申报成功");
  d->SetSBSJ("2019-06-10 09:00:00");
  d->SetSE(1234.5678);
  d->SetFKJG("fk");
  d->SetFKSJ("t");
  d->SetSBGLWJ(std::string("\0x", 2));
  d->SetSFYSC(true);
  d->SetRPTZT("1");
  d->SetRPTZTMC("已填写");
  d->SetExtValue("sbpc", "P9");
  d->SetExtValue("sblx", "1");
  ASSERT_EQ(m.Update(d.get()), 0) << ErrorOf(m);
  // The trailing bar is the empty sblxmc, which was never set, and sfysclmbk is stored as 0 for
  // the same reason. The length 2 shows that the leading NUL of sbglwj survived.
  EXPECT_EQ(Select("select sbzt, sbztmc, sbsj, se, fkjg, fksj, length(sbglwj), sfysc, sfysclmbk, rptzt, rptztmc, "
                   "sbpc, sblx, sblxmc from qy_sbzb"),
            std::vector<std::string>{"4|申报成功|2019-06-10 09:00:00|1234.5678|fk|t|2|1|0|1|已填写|P9|1|"});
  // Reusing the item that was just saved leaves the emptied kind as the sole reason for the
  // refusal.
  d->SetSBZLDM("");
  EXPECT_EQ(m.Update(d.get()), -1);
  EXPECT_EQ(ErrorOf(m), "参数[SBZLDM]不能为空！");
}

TEST_F(SbzbTest, QuerySeSumsDeclaredStatesOfValidCompaniesOnly) {
  TSbzbManager m;
  // For 111 in 2019 the sum is 10 + 5.5 = 15.5: the 100 is in state 2 and the 1000 belongs to
  // 2018, so neither counts.
  for (auto [n, p, z, se] : std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
           {"111", "201903", "3", "10"}, {"111", "201906", "6", "5.5"}, {"111", "201909", "2", "100"},
           {"111", "201803", "4", "1000"}, {"222", "201903", "3", "7"}})
    ASSERT_EQ(m.UpdateRow(Declaration(n, p, "10101", z, se)), 0);
  // yxbz '0' takes company 222 out of the sum although its declaration of 7 is in a counted state.
  Exec("insert into qy_xxb (nsrsbh, yxbz) values ('222', '0'), ('111', '1')");
  double se = -1;
  ASSERT_EQ(m.QuerySe("111", "56", "10101", "2019", se), 0);
  EXPECT_DOUBLE_EQ(se, 15.5);
  ASSERT_EQ(m.QuerySe("222", "56", "10101", "2019", se), 0);
  // se still held 15.5 from the call before, so this also shows that an empty sum is written out
  // as 0 and the old value is not left in place.
  EXPECT_DOUBLE_EQ(se, 0);
}

TEST_F(SbzbTest, FailuresCarryTheirMessages) {
  TSbzbManager m;
  Row noKind = Declaration("111", "201905", "", "3", "1");
  EXPECT_EQ(m.UpdateRow(noKind), -1);
  EXPECT_EQ(ErrorOf(m), "参数[SBZLDM]不能为空！");
  EXPECT_EQ(m.GetErrorInfo()->GetCode(), -1);
  // Dropping the table makes the next statements fail in the database itself, after the parameter
  // checks have passed.
  Exec("drop table qy_sbzb");
  auto list = NewDeclareList();
  EXPECT_EQ(m.Query(list.get(), "111", "", false, false, ""), -1);
  // rfind with position 0 tests for a prefix. The message holds the SQL in brackets followed
  // directly by the database's own text.
  EXPECT_EQ(ErrorOf(m).rfind("SQL语句执行失败：[select   a.nsrsbh", 0), 0u) << ErrorOf(m);
  EXPECT_NE(ErrorOf(m).find("order by a.nsrsbh]no such table: qy_sbzb"), std::string::npos) << ErrorOf(m);
  double se;
  EXPECT_EQ(m.QuerySe("111", "56", "10101", "2019", se), -1);
  // QuerySe words its failure differently: the statement ends, then a line break, then the
  // database's text. The four placeholders show that the states are bound as well.
  EXPECT_NE(ErrorOf(m).find("a.sbzt in (?,?,?,?)\r\nno such table: qy_sbzb"), std::string::npos) << ErrorOf(m);
}

TEST_F(SbzbTest, ListSavingReportsProgressAndRollsBackOnAFailingItem) {
  TSbzbManager m;
  auto list = NewDeclareList();
  // The third item has no kind, so saving fails there after two items have already been written.
  for (const char* kind : {"1", "2", "", "4"}) AddDeclaration(list.get(), "111", "201905", kind);
  EXPECT_EQ(m.Update(list.get(), RecordProgress, true), -1);
  // The calls count 1 and 2 of 4; the last one repeats 2 with true, since the third item was never
  // completed.
  EXPECT_EQ(ProgressCalls(), (std::vector<ProgressCall>{{4, 1, false}, {4, 2, false}, {4, 2, true}}));
  EXPECT_EQ(Select("select count(*) from qy_sbzb"), std::vector<std::string>{"0"});
  // Indexes start at 0, so this removes the item without a kind and leaves three that can be
  // saved.
  list->Delete(2);
  ProgressCalls().clear();
  EXPECT_EQ(m.Update(list.get(), RecordProgress, true), 0);
  EXPECT_EQ(Select("select count(*) from qy_sbzb"), std::vector<std::string>{"3"});
}

TEST_F(SbzbTest, DeleteByFilterNeedsAValueAndMatchesEitherPeriod) {
  TSbzbManager m;
  for (const char* p : {"201904", "201905", "201906"}) ASSERT_EQ(m.UpdateRow(Declaration("111", p, "1", "3", "1")), 0);
  EXPECT_EQ(m.Delete("", "", "", "", "", true), -1);
  EXPECT_EQ(ErrorOf(m), "参数[NSRSBH]不能为空！");
  EXPECT_EQ(Select("select count(*) from qy_sbzb"), std::vector<std::string>{"3"});
  // The two periods are alternatives and not the ends of a range: 201904 and 201906 go, 201905
  // stays. This overload takes the application code before the taxpayer number, while the
  // four-argument one below starts with the taxpayer number and has the code third; all are
  // strings, so a swap would still compile.
  EXPECT_EQ(m.Delete("56", "111", "201904", "201906", "", true), 0);
  EXPECT_EQ(Select("select sbssq from qy_sbzb"), std::vector<std::string>{"201905"});
  EXPECT_EQ(m.Delete("111", "201905", "56", ""), -1);
  EXPECT_EQ(ErrorOf(m), "参数[SBZLDM]不能为空！");
  EXPECT_EQ(m.Delete("111", "201905", "56", "1"), 0);
  EXPECT_EQ(Select("select count(*) from qy_sbzb"), std::vector<std::string>{"0"});
}

// A deferred constraint makes the commit itself fail: the delete is rolled back
// and must not be reported as done.
TEST_F(SbzbTest, DeleteByFilterReportsAFailedCommit) {
  TSbzbManager m;
  ASSERT_EQ(m.UpdateRow(Declaration("111", "201905", "1", "3", "1")), 0) << ErrorOf(m);
  ASSERT_TRUE(db->ExecScript(
      "PRAGMA foreign_keys=ON;"
      "create table owner (id integer primary key);"
      "create table owned (owner_id integer references owner(id) deferrable initially deferred);"
      "create trigger sbzb_deleted after delete on qy_sbzb begin insert into owned values (42); end;"))
      << LastDbError();
  EXPECT_EQ(m.Delete("56", "111", "201905", "", "", true), -1);
  EXPECT_NE(ErrorOf(m).find("FOREIGN KEY"), std::string::npos) << ErrorOf(m);
  EXPECT_EQ(Select("select count(*) from qy_sbzb"), std::vector<std::string>{"1"});
  // SQLite keeps the transaction open when a commit fails on a deferred constraint, so the manager
  // has to roll back itself or later work would run inside it.
  EXPECT_FALSE(db->InTransaction());
}

TEST_F(SbzbTest, StatesPeriodsAndTheFinancialStatementRule) {
  TSbzbManager m;
  ASSERT_EQ(m.UpdateRow(Declaration("111", "201905", "10101", "-1", "0")), 0);
  ASSERT_EQ(m.UpdateRow(Declaration("111", "201905", "29802", "0", "0")), 0);
  ASSERT_EQ(m.UpdateRow(Declaration("111", "201904", "10101", "7", "0")), 0);
  std::map<std::string, std::string> states;
  ASSERT_EQ(m.QueryRdcjSbzt("111,222", "201905", "", states), 0) << ErrorOf(m);
  // The size is checked before the lookup below, because operator[] would add an absent key. 222
  // has no declarations and gets no entry.
  EXPECT_EQ(states.size(), 1u);
  // Entries are kind,flag joined by semicolons: 10101 in state -1 gives 0, and 29802 in state 0
  // gives 1. The 201904 row is outside the period asked for.
  EXPECT_EQ(states["111"], "10101,0;29802,1");
  std::vector<std::string> periods;
  ASSERT_EQ(m.QuerySbssq("111", 1, periods), 0);
  // Two periods are stored; with 1 passed, only the later one comes back.
  EXPECT_EQ(periods, std::vector<std::string>{"201905"});

  sysConfig["individuation/CWBB_SZ"] = "1";
  // The key joins taxpayer number and period, and the value lists the chosen codes separated by
  // bars. 29802 is not in the list and is dropped, while 10101 is not in it either and stays, so
  // the rule does not touch ordinary kinds.
  userConfig["Sz_Cwbb_Code/111_201905"] = "29803|29804";
  Rows rows;
  ASSERT_EQ(m.QueryRows(rows, "111", "201905", false, false, ""), 0);
  ASSERT_EQ(rows.size(), 1u);  // the financial statement 29802 is not chosen
  EXPECT_EQ(rows[0]["sbzldm"], "10101");
}

using SbfbTest = DataManagerTest;

Row Form(const std::string& bbdm, const std::string& file, const std::string& flag = "1") {
  return Row{{"nsrsbh", "111"}, {"sbssq", "201905"}, {"appcode", "56"}, {"sbzldm", "10101"},
             {"bbdm", bbdm},    {"bbmc", "表" + bbdm}, {"flag", flag},   {"bbwj", file}};
}

TEST_F(SbfbTest, ReportFileIsStoredCompressedAndComesBackAsStored) {
  TSbfbManager m;
  ASSERT_EQ(m.UpdateRow(Form("A", "<report>1</report>")), 0) << ErrorOf(m);
  // These bytes begin like a zlib stream but are not a complete one. They must be stored
  // untouched, which means the manager goes by the leading bytes and does not try to decompress.
  std::string already("\x78\x9c\x01\x02", 4);
  ASSERT_EQ(m.UpdateRow(Form("B", already, "0")), 0);
  // The column holds the opposite of the flag passed in: A was given "1" and stores 0, B was given
  // "0" and stores 1. GetSFKB turns it round again, so A reads as true and B as false.
  EXPECT_EQ(Select("select bbdm, sfkb from qy_sbfb order by bbdm"), (std::vector<std::string>{"A|0", "B|1"}));
  auto list = NewReportList();
  ASSERT_EQ(m.Query(list.get(), "111", "201905", false, "", "表"), 0) << ErrorOf(m);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Items(0)->GetCODE(), "A");
  EXPECT_EQ(list->Items(0)->GetNAME(), "表A");
  EXPECT_EQ(list->Items(0)->GetAPPCODE(), "56");
  // The report data comes back still compressed; the caller has to uncompress it.
  std::string blob = list->Items(0)->GetReportData();
  ASSERT_GE(blob.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(blob[0]), 0x78);
  std::string plain(64, '\0');
  // uncompress takes the buffer's capacity in len and replaces it with the real size, here 18 of
  // 64 bytes, which is why the comparison cuts plain to len.
  uLongf len = plain.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &len, reinterpret_cast<const Bytef*>(blob.data()),
                       blob.size()),
            Z_OK);
  EXPECT_EQ(plain.substr(0, len), "<report>1</report>");
  EXPECT_TRUE(list->Items(0)->GetSFKB());
  EXPECT_EQ(list->Items(1)->GetReportData(), already);
  EXPECT_FALSE(list->Items(1)->GetSFKB());
  int32_t count = 0;
  ASSERT_EQ(m.GetSbfbRecordCount(count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(m.UpdateRow(Form("", "x")), -1);
  // The message uses the item's property name CODE, not the column name bbdm.
  EXPECT_EQ(ErrorOf(m), "参数[CODE]不能为空！");
  // A form of the list saves from its own properties and deletes by its key.
  ComPtr<ITaxDeclareReportInfoV3> a = list->Items(0);
  a->SetNAME("改名");
  ASSERT_EQ(m.Update(a.get()), 0) << ErrorOf(m);
  // sfkb must still be 0: reading and saving each invert the flag, so a round trip that inverted
  // only once would change it to 1.
  EXPECT_EQ(Select("select bbmc, sfkb from qy_sbfb where bbdm='A'"), std::vector<std::string>{"改名|0"});
  ASSERT_EQ(m.Delete(a.get()), 0) << ErrorOf(m);
  EXPECT_EQ(Select("select bbdm from qy_sbfb"), std::vector<std::string>{"B"});
}

TEST_F(SbfbTest, DeleteByPairsAndByPeriodOrItsPreviousYear) {
  TSbfbManager m;
  for (const char* c : {"A", "B", "C"}) ASSERT_EQ(m.UpdateRow(Form(c, "x")), 0);
  Row prevYear = Form("D", "x");
  prevYear["sbssq"] = "2018";
  ASSERT_EQ(m.UpdateRow(prevYear), 0);
  // Pairs marked 0 are deleted and those marked 1 are kept, so A and C go and B stays. D is marked
  // 0 too, but its row belongs to 2018 and this call leaves it alone.
  EXPECT_EQ(m.Delete("111", "201905", true, "A=0;B=1;C=0;D=0", "56", "10101"), 0) << ErrorOf(m);
  EXPECT_EQ(Select("select bbdm from qy_sbfb order by bbdm"), (std::vector<std::string>{"B", "D"}));
  // No code is marked 0, so nothing is deleted and the call still succeeds. It must not fall back
  // to deleting the whole period, and the trailing semicolon is accepted.
  EXPECT_EQ(m.Delete("111", "201905", true, "B=1;", "", ""), 0);
  EXPECT_EQ(Select("select count(*) from qy_sbfb"), std::vector<std::string>{"2"});
  EXPECT_EQ(m.Delete("", "", false, "", "", ""), -1);
  EXPECT_EQ(ErrorOf(m), "参数[NSRSBH]不能为空！");
  EXPECT_EQ(m.Delete("111", "201905", false, "", "", ""), 0);  // 201905 and 2018
  EXPECT_EQ(Select("select count(*) from qy_sbfb"), std::vector<std::string>{"0"});
  auto empty = NewReportList();
  // An empty list counts as success, not as a missing parameter.
  EXPECT_EQ(m.Delete(empty.get(), RecordProgress, true), 0);
}

using RecordsTest = DataManagerTest;

TEST_F(RecordsTest, BackupClientAndTaxCopyRecords) {
  companies = {{"111", "甲公司", ""}, {"222", "乙公司", ""}};
  TTaxBackupManager backup;
  ASSERT_EQ(backup.UpdateRow({{"nsrsbh", "111"}, {"bfhflx", "2"}}), 0);
  ASSERT_EQ(backup.UpdateRow({{"nsrsbh", "222"}, {"bfhflx", "2"}}), 0);
  EXPECT_EQ(backup.UpdateRow({{"nsrsbh", "222"}}), -1);
  EXPECT_EQ(ErrorOf(backup), "参数[BFHFLX]不能为空！");
  auto bl = NewBackupList();
  // The backup rows were given no company name; the filter reaches 222 through the fixture's
  // companies, where that number is 乙公司.
  ASSERT_EQ(backup.Query("2", bl.get(), "", "乙"), 0) << ErrorOf(backup);
  ASSERT_EQ(bl->Count(), 1);
  EXPECT_EQ(bl->Items(0)->GetNSRSBH(), "222");
  EXPECT_EQ(bl->Items(0)->GetBFHFLX(), 2);
  // No time was passed to UpdateRow, so the manager fills it in.
  EXPECT_EQ(bl->Items(0)->GetGXSJ().size(), 19u);  // "yyyy-mm-dd hh:nn:ss"
  // The items of the lists save from their own properties.
  bl->Items(0)->SetBFHFLX(3);
  ASSERT_EQ(backup.Update(bl->Items(0).get()), 0) << ErrorOf(backup);
  EXPECT_EQ(Select("select bfhflx from qy_sjbf where nsrsbh='222'"), std::vector<std::string>{"3"});
  bl->Clear();
  // A name that matches no company must give an empty result. If the filter were dropped instead,
  // both rows would come back.
  ASSERT_EQ(backup.Query("", bl.get(), "", "丙"), 0);
  EXPECT_EQ(bl->Count(), 0);

  TTaxClientManager client;
  ASSERT_EQ(client.UpdateRow({{"nsrsbh", "111"}, {"ycckbsjg", "1"}, {"autoupdatesq", "0"}}), 0);
  auto cl = NewClientList();
  // The list of numbers may contain blanks, and 333, which has no row, is simply not found.
  ASSERT_EQ(client.Query(cl.get(), "111, 333", ""), 0);
  ASSERT_EQ(cl->Count(), 1);
  EXPECT_EQ(cl->Items(0)->GetAutoUpdateSQ(), "0");
  EXPECT_EQ(cl->Items(0)->GetYCCKBSJG(), 1);
  cl->Items(0)->SetYCCKBSJG(5);
  ASSERT_EQ(client.Update(cl.get(), RecordProgress, true), 0) << ErrorOf(client);
  // Only YCCKBSJG was changed, so the 0 in autoUpdateSQ shows that saving a listed item does not
  // lose its other values.
  EXPECT_EQ(Select("select ycckbsjg, autoUpdateSQ from qy_khfwb"), std::vector<std::string>{"5|0"});

  TCbqkManager cbqk;
  ASSERT_EQ(cbqk.UpdateRow({{"nsrsbh", "111"}, {"sbssq", "201905"}, {"appcode", "56"}, {"cbszt", "1"}}), 0);
  auto ql = NewCbqkList();
  ASSERT_EQ(cbqk.Query(ql.get(), "111", "201901~201912"), 0) << ErrorOf(cbqk);
  ASSERT_EQ(ql->Count(), 1);
  EXPECT_EQ(ql->Items(0)->GetCszt(), "1");
  EXPECT_EQ(ql->Items(0)->GetAppCode(), "56");
  EXPECT_FALSE(ql->Items(0)->GetModified());  // as stored
  ql->Items(0)->SetQkzt("2");
  ASSERT_EQ(cbqk.Update(ql->Items(0).get()), 0) << ErrorOf(cbqk);
  // cbszt keeps the 1 it was loaded with while qkzt receives the new value.
  EXPECT_EQ(Select("select cbszt, qkzt from qy_cbqkb"), std::vector<std::string>{"1|2"});
  ql->Clear();
  Exec("insert into qy_xxb (nsrsbh, yxbz) values ('111', '0')");
  ASSERT_EQ(cbqk.Query(ql.get(), "", "201901~201912"), 0);
  EXPECT_EQ(ql->Count(), 0);  // deleted company
  // Dropped last because the backup checks above still need the table.
  Exec("drop table qy_sjbf");
  EXPECT_EQ(backup.Query("", bl.get(), "", ""), -1);
  EXPECT_EQ(ErrorOf(backup).rfind("SQL语句执行失败：[select", 0), 0u);
  EXPECT_NE(ErrorOf(backup).find("order by a.nsrsbh]no such table"), std::string::npos);
}

using ParamsTest = DataManagerTest;

TEST_F(ParamsTest, ValuesAndCompanyRemarks) {
  TParamsManager m;
  // This overload returns the value itself, so an empty string alone does not tell a refused call
  // from an empty value; the error text does.
  EXPECT_EQ(m.Query("", "x"), "");
  EXPECT_EQ(ErrorOf(m), "TParamsManager.Query参数不能为空。");
  ASSERT_EQ(m.Update("T", "a", "1"), 0);
  // Saving the same type and name again replaces the value, so the listing below has one line for
  // a and not two.
  ASSERT_EQ(m.Update("T", "a", "2"), 0);
  ASSERT_EQ(m.Update("T", "b", "x'y"), 0);
  EXPECT_EQ(m.Query("T", "a"), "2");
  std::vector<std::string> lines;
  ASSERT_EQ(m.Query("T", lines), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"a=2", "b=x'y"}));
  EXPECT_EQ(m.Delete("T", ""), -1);
  EXPECT_EQ(ErrorOf(m), "TParamsManager.Delete参数不能为空。");
  CompanyRemark r;
  r.titles[0] = "联系人";
  r.visible[0] = true;
  r.titles[4] = "备注5";
  ASSERT_EQ(m.SetCompanyRemark(r), 0);
  CompanyRemark back;
  ASSERT_EQ(m.GetCompanyRemark(back), 0);
  EXPECT_EQ(back.titles[0], "联系人");
  EXPECT_TRUE(back.visible[0]);
  EXPECT_EQ(back.titles[4], "备注5");
  // Title 5 was stored without being made visible, and both facts come back: a hidden title is not
  // lost.
  EXPECT_FALSE(back.visible[4]);
}

TEST_F(ParamsTest, RegistryHandsOutOneManagerOfEachKindWithPerThreadErrors) {
  auto mgr = MakeCom<TDataManagerMgr>();
  ComPtr<ISbzbManager> a, b;
  mgr->GetSbzbManager(a);
  mgr->GetSbzbManager(b);
  EXPECT_EQ(a.get(), b.get());
  ComPtr<ITaxBurdenManager> burden;
  mgr->GetTaxBurdenManager(burden);
  // As asks the object for the interface, which checks more than that some pointer was handed out.
  EXPECT_TRUE(burden.As<ITaxBurdenManager>());
  ComPtr<ISbztwtManager> wt;
  mgr->GetSbztwtManager(wt);
  EXPECT_TRUE(wt.As<ISbztwtManager>());
  // This error is set before the other thread runs and read after it has ended. With one shared
  // error, the worker's SBSSQ text would replace the NSRSBH text expected at the end.
  EXPECT_EQ(a->Delete("", "201905", "56", "1"), -1);
  // The starting text tells an error that was never fetched from one that was fetched empty.
  std::string other = "unset";
  std::thread t([&] {
    EXPECT_EQ(a->Delete("1", "", "56", "1"), -1);
    a->GetErrorInfo()->GetMessage(other);
  });
  t.join();
  EXPECT_EQ(other, "参数[SBSSQ]不能为空！");
  std::string mine;
  a->GetErrorInfo()->GetMessage(mine);
  EXPECT_EQ(mine, "参数[NSRSBH]不能为空！");
}

// A manager lives as long as the module while request and worker threads come and
// go: it keeps the errors of live threads only.
TEST_F(ParamsTest, AManagerForgetsTheErrorsOfThreadsThatEnded) {
  TParamsManager m;
  EXPECT_EQ(m.Update("", "a", "b"), -1);
  // Each thread is joined before the next starts, so no two workers are alive together. A table
  // that kept every thread's error could grow to 51 entries: 50 workers and this thread.
  for (int i = 0; i < 50; ++i) std::thread([&] { EXPECT_EQ(m.Update("", "a", "b"), -1); }).join();
  std::string mine;
  m.GetErrorInfo()->GetMessage(mine);
  // This thread is still running, so clearing out the ended ones must not take its own error with
  // them.
  EXPECT_FALSE(mine.empty());
  EXPECT_LE(m.ErrorTableSize(), 2u);  // this thread's, and the last thread's until another asks
}

}  // namespace
}  // namespace ktrx::testing
