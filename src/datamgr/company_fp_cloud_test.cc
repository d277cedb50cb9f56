#include <gtest/gtest.h>

#include <cstring>

#include "datamgr/account_managers.h"
#include "datamgr/blob_codec.h"
#include "datamgr/company_info_manager.h"
#include "datamgr/fp_manager.h"
#include "datamgr/info_adapters.h"
#include "datamgr/json_text.h"
#include "datamgr/qy_cloud_manager.h"
#include "datamgr/tax_burden_manager.h"
#include "datamgr/tax_info_manager.h"
#include "datamgr/test_fixture.h"
#include "ktrx/host/plat_company_manager.h"
#include "util/encoding.h"

namespace ktrx::testing {
namespace {

// A fixed platform company record with a tax number and a name.
TPlatCompanyBaseInfo PlatRecord(const std::string& nsrsbh, const std::string& name) {
  TPlatCompanyBaseInfo rec;
  auto put = [&](size_t offset, const std::string& utf8) {
    std::string g = Utf8ToGbk(utf8);
    rec.bytes[offset] = static_cast<uint8_t>(g.size());
    std::memcpy(rec.bytes + offset + 1, g.data(), g.size());
  };
  put(21, nsrsbh);
  put(114, name);
  put(1217, "软件业");
  return rec;
}

// The host's company source over these companies: a number selects one, the
// filter keeps those whose number or name contains it.
void HostCompanies(TestEnv& env, std::vector<CompanyBrief> companies) {
  env.platCompanies = [companies](const std::string& n, const std::string& filter, TPlatCompanyBaseInfoList& out) {
    for (const CompanyBrief& c : companies)
      if ((n.empty() || c.nsrsbh == n) &&
          (filter.empty() || c.nsrsbh.find(filter) != std::string::npos || c.qymc.find(filter) != std::string::npos))
        out.push_back(PlatRecord(c.nsrsbh, c.qymc));
    return true;
  };
}

using CompanyTest = DataManagerTest;

TEST_F(CompanyTest, QueryMergesThePlatformCompaniesWithTheLocalRows) {
  env.platCompanies = [](const std::string& n, const std::string&, TPlatCompanyBaseInfoList& out) {
    if (!n.empty()) return false;
    out = {PlatRecord("333", "丙"), PlatRecord("111", "乙"), PlatRecord("111", "甲"), PlatRecord("222", "丁")};
    return true;
  };
  Exec("insert into qy_xxb (nsrsbh, lxr, bz2, yxbz, NSRTYPE) values ('111', '张三', 'r2', '1', 'YB'), "
       "('222', '', '', '0', ''), ('999', 'x', '', '1', '')");
  TCompanyInfoManager m;
  auto list = NewCompanyList();
  ASSERT_EQ(m.Query(list.get(), "", ""), 0) << ErrorOf(m);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Items(0)->GetQYMC(), "甲");  // same tax number: ordered by name
  EXPECT_EQ(list->Items(0)->GetLXR(), "张三");
  EXPECT_EQ(list->Items(0)->GetValue("remark2"), "r2");
  EXPECT_EQ(list->Items(0)->GetNSRTYPE(), "YB");
  EXPECT_EQ(list->Items(0)->GetHYMC(), "软件业");
  EXPECT_TRUE(list->Items(0)->GetYXBZ());
  EXPECT_EQ(list->Items(1)->GetQYMC(), "乙");
  EXPECT_EQ(list->Items(2)->GetQYSBH(), "333");  // 222 is deleted locally
  EXPECT_EQ(list->GetByQYSBH("333")->GetHYMC(), "软件业");

  auto other = NewCompanyList();
  EXPECT_EQ(m.Query(other.get(), "111", ""), -1);
  EXPECT_EQ(ErrorOf(m), "加载企业信息失败，税号：111");
}

// A text of its own for each field of a host record, with a two-byte character,
// that fits the field.
std::string FieldText(const FixedField& f) { return "值" + std::string(f.name).substr(0, f.capacity - 2u); }

// Every field of the host's records (built as the host builds them) and of qy_xxb
// reaches its property; records with the same number and name keep the host's order.
TEST_F(CompanyTest, QueryReadsEveryFieldOfBothSourcesAndKeepsTheHostsOrderOfEqualKeys) {
  auto record = [](const std::string& nsrsbh, const std::string& name, const std::string& qyid) {
    TPlatCompanyBaseInfo r;
    for (const FixedField& f : kCompanyBaseFields) {
      std::string text = f.name == std::string("QYSBH") ? nsrsbh
                         : f.name == std::string("QYMC") ? name
                         : f.name == std::string("QYID") ? qyid
                                                          : FieldText(f);
      WriteFixedField(r.bytes, f, Utf8ToGbk(text));
    }
    return r;
  };
  env.platCompanies = [&](const std::string&, const std::string&, TPlatCompanyBaseInfoList& out) {
    out = {record("222", "乙", "b2"), record("111", "甲", "a2"), record("111", "甲", "a1"), record("111", "乙", "a3")};
    return true;
  };
  Exec("insert into qy_xxb (qyid, nsrsbh, lxr, smr, sqr, sj, bz1, bz2, bz3, bz4, bz5, yxbz, LastSyncTimeZHZX, "
       "LastSyncTimeDZPT, NSRTYPE) values ('L1', '222', '李四', '王五', '赵六', '13800000000', '备一', '备二', "
       "'备三', '备四', '备五', '1', '2026-01-02 03:04:05', '2026-02-03 04:05:06', 'XGM')");
  TCompanyInfoManager m;
  auto list = NewCompanyList();
  ASSERT_EQ(m.Query(list.get(), "", ""), 0) << ErrorOf(m);
  ASSERT_EQ(list->Count(), 4);
  std::vector<std::string> order;
  for (int32_t i = 0; i < list->Count(); ++i) {
    ComPtr<IKTRXCompanyInfo> c = list->Items(i);
    order.push_back(c->GetQYSBH() + c->GetQYMC() + c->GetQYID());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"111甲a2", "111甲a1", "111乙a3", "222乙b2"}));

  ComPtr<IKTRXCompanyInfo> last = list->Items(3);
  for (const FixedField& f : kCompanyBaseFields) {
    std::string name = f.name;
    if (name == "QYSBH" || name == "QYMC" || name == "QYID") continue;
    EXPECT_EQ(ReadObject(last.get(), {name}).at(0), FieldText(f)) << name;
  }
  Row local = ReadObject(last.get(), {"qyid", "LXR", "SMR", "SQR", "SJ", "remark1", "remark2", "remark3", "remark4",
                                      "remark5", "LastSyncTimeZHZX", "LastSyncTimeDZPT", "NSRTYPE", "yxbz"});
  std::vector<std::string> values;
  for (const auto& [name, value] : local) values.push_back(value);
  EXPECT_EQ(values, (std::vector<std::string>{"L1", "李四", "王五", "赵六", "13800000000", "备一", "备二", "备三",
                                              "备四", "备五", "2026-01-02 03:04:05", "2026-02-03 04:05:06", "XGM",
                                              "1"}));
}

TEST_F(CompanyTest, UpdateDeleteAndTaxpayerType) {
  TCompanyInfoManager m;
  ASSERT_EQ(m.UpdateRow({{"QYSBH", "111"}, {"LXR", "a"}, {"NSRTYPE", "YB"}, {"remark1", "r"}}), 0) << ErrorOf(m);
  ASSERT_EQ(m.Delete("111"), 0);
  EXPECT_EQ(Select("select yxbz from qy_xxb"), std::vector<std::string>{"0"});
  ASSERT_EQ(m.UpdateRow({{"QYSBH", "111"}, {"LXR", "b"}, {"NSRTYPE", ""}}), 0);
  EXPECT_EQ(Select("select lxr, yxbz, nsrtype, bz1 from qy_xxb"), std::vector<std::string>{"b|1|YB|"});
  Exec("update qy_xxb set gxsj='2000-01-01'");
  ASSERT_EQ(m.UpdateNsrType("111", "YB"), 0);
  EXPECT_EQ(Select("select gxsj from qy_xxb"), std::vector<std::string>{"2000-01-01"});
  ASSERT_EQ(m.UpdateNsrType("111", "XGM"), 0);
  EXPECT_EQ(Select("select nsrtype, gxsj<>'2000-01-01' from qy_xxb"), std::vector<std::string>{"XGM|1"});
  EXPECT_EQ(m.UpdateRow({{"LXR", "x"}}), -1);
  EXPECT_EQ(ErrorOf(m), "TCompanyInfoManager.Update参数[QYSBH]不能为空！");
  EXPECT_EQ(m.Delete(""), -1);
  EXPECT_EQ(ErrorOf(m), "TCompanyInfoManager.Delete参数不能为空。");
  auto empty = NewCompanyList();
  EXPECT_EQ(m.Update(empty.get(), RecordProgress, true), -1);
  EXPECT_EQ(ErrorOf(m), "列表为空，没有可保存的数据。");

  // A company object saves its local fields, the remarks from its named values.
  auto list = NewCompanyList();
  ComPtr<IKTRXCompanyInfo> co = list->NewCompanyInfo();
  co->SetQYSBH("222");
  co->SetLXR("联系人");
  co->SetSMR("申报人");
  co->SetSQR("授权人");
  co->SetSJ("139");
  co->SetNSRTYPE("XGM");
  co->SetValue("remark5", "备注");
  list->Add(co.get());
  ASSERT_EQ(m.Update(list.get(), RecordProgress, true), 0) << ErrorOf(m);
  EXPECT_EQ(Select("select lxr, smr, sqr, sj, nsrtype, bz5, yxbz from qy_xxb where nsrsbh='222'"),
            std::vector<std::string>{"联系人|申报人|授权人|139|XGM|备注|1"});
  co->Setqyid("q2");
  co->SetLastSyncTimeZHZX("2020-01-01");
  ASSERT_EQ(m.UpdateQyid(list.get(), true), 0) << ErrorOf(m);
  EXPECT_EQ(Select("select qyid, LastSyncTimeZHZX from qy_xxb where nsrsbh='222'"),
            std::vector<std::string>{"q2|2020-01-01"});
  co->SetLastSyncTimeDZPT("2020-02-02");
  ASSERT_EQ(m.UpdateDzgx(list.get(), true), 0) << ErrorOf(m);
  EXPECT_EQ(Select("select LastSyncTimeDZPT from qy_xxb where qyid='q2'"), std::vector<std::string>{"2020-02-02"});
}

TEST_F(CompanyTest, ClerksAgenciesAndInvalidCompanies) {
  TCompanyInfoManager m;
  ASSERT_EQ(m.UpdateBsy(R"({"bsyid":"B1","bsyxm":"王","sj":"139","sjlx":"1"})"), 0) << ErrorOf(m);
  ASSERT_EQ(m.UpdateBsy(R"({"bsyid":"B1","bsyxm":"王五","sj":"139"})"), 0);
  ASSERT_EQ(m.UpdateGygx(R"({"bsyid":"B1","jgid":"J1","LastSyncTimeGYGX":"t"})"), 0);
  EXPECT_EQ(m.UpdateBsy(R"({"bsyxm":"x"})"), -1);
  EXPECT_EQ(ErrorOf(m), "TCompanyInfoManager.UpdateBsy参数[BSYID]不能为空！");
  std::string json;
  ASSERT_EQ(m.QueryBsy("139", "", json), 0);
  EXPECT_EQ(json, R"([{"bsyid":"B1","bsyxm":"王五","sj":"139","sjlx":"","jgid":"J1","LastSyncTimeBSY":"","LastSyncTimeGYGX":"t"}])");
  ASSERT_EQ(m.QueryBsy("138", "", json), 0);
  EXPECT_EQ(json, "[]");
  // Text an older client stored in another encoding is answered, its bad bytes
  // replaced, instead of failing the query.
  Exec("insert into DS_BSY (BSYID, BSYXM, SJ) values ('B9', ?, '137')", {Pos(std::string("\xCD\xF5x"))});
  ASSERT_EQ(m.QueryBsy("137", "", json), 0) << ErrorOf(m);
  EXPECT_EQ(Json::parse(json)[0]["bsyxm"], "\xEF\xBF\xBD\xEF\xBF\xBDx");
  ASSERT_EQ(m.UpdateDljg(R"({"jgid":"J1","dljgdm":"D1","dljgmc":"一"})"), 0);
  ASSERT_EQ(m.UpdateDljg(R"({"jgid":"J2","dljgdm":"D2","dljgmc":"二"})"), 0);
  ASSERT_EQ(m.QueryDljg("", json), 0);
  EXPECT_EQ(json, R"({"jgid":"J2","dljgdm":"D2","dljgmc":"二","LastSyncTime":""})");
  ASSERT_EQ(m.DeleteDljg("J2"), 0);
  ASSERT_EQ(m.QueryDljg("D2", json), 0);
  EXPECT_EQ(json, "{}");

  Exec("insert into qy_xxb (nsrsbh, qyid, yxbz, LastSyncTimeZHZX) values ('1', 'q1', '0', '2020-01-02'), "
       "('2', 'q2', '0', '2019-01-01'), ('3', 'q3', '1', '2021-01-01')");
  auto list = NewCompanyList();
  ASSERT_EQ(m.QueryInvalidCompany(list.get(), "2020-01-01"), 0) << ErrorOf(m);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Items(0)->GetQYSBH(), "1");
  EXPECT_EQ(list->Items(0)->Getqyid(), "q1");
  EXPECT_FALSE(list->Items(0)->GetYXBZ());
}

using FpTest = DataManagerTest;

std::string Invoice(const std::string& id, const std::string& nsrsbh, int fplx, int zfbz, double je,
                    const std::string& xml) {
  Json j = {{"id", id},     {"fpny", "201905"}, {"fpdm", "D" + id}, {"fphm", "H" + id}, {"fplx", fplx},
            {"kprq", "2019-05-0" + id}, {"nsrsbh", nsrsbh}, {"zfbz", zfbz}, {"je", je}, {"se", je / 10},
            {"slv", 0.1},   {"fpxml", xml}};
  return j.dump();
}

TEST_F(FpTest, InvoiceXmlRoundTripsThroughTheZipBlob) {
  TFpManager m;
  ASSERT_EQ(m.InsertFpData(Invoice("1", "111", 1, 0, 100, "<fp>发票</fp>")), 0) << ErrorOf(m);
  ASSERT_EQ(m.InsertFpData(Invoice("2", "111", 2, 0, 50, "")), 0);
  std::string xml;
  ASSERT_EQ(m.QueryFpContent("1", xml), 0);
  EXPECT_EQ(xml, "<fp>发票</fp>");
  EXPECT_EQ(Select("select substr(hex(FPXML),1,8), length(FPXML)>0 from FP_JXFP where ID='2'"),
            std::vector<std::string>{"504B0304|1"});  // an empty XML still gets an archive
  ASSERT_EQ(m.UpdateFpData(Invoice("1", "111", 1, 1, 100, "<fp>作废</fp>")), 0);
  ASSERT_EQ(m.QueryFpContent("1", xml), 0);
  EXPECT_EQ(xml, "<fp>作废</fp>");
  std::string json;
  ASSERT_EQ(m.QueryFpData("select * from FP_JXFP where ID=?", {Pos(std::string("1"))}, json), 0) << ErrorOf(m);
  Json j = Json::parse(json);
  EXPECT_EQ(j["rowcount"], 1);
  EXPECT_EQ(j["data"][0]["fpxml"], "<fp>作废</fp>");
  EXPECT_EQ(j["data"][0]["zfbz"], "1");
}

TEST_F(FpTest, CallerStatementsMustBeOneReadOnlyQuery) {
  TFpManager m;
  ASSERT_EQ(m.InsertFpData(Invoice("1", "111", 1, 0, 100, "x")), 0);
  std::string json;
  EXPECT_EQ(m.GetFpTheData("delete from FP_JXFP", {}, json), -1);
  EXPECT_EQ(ErrorOf(m), "TFpManager.GetFpTheDataSQL语句执行失败：delete from FP_JXFP\r\n只允许执行一条只读查询语句。");
  EXPECT_EQ(m.QueryFpData("select * from FP_JXFP; delete from FP_JXFP", {}, json), -1);
  EXPECT_EQ(Select("select count(*) from FP_JXFP"), std::vector<std::string>{"1"});
  ASSERT_EQ(m.GetFpTheData("select ID, FPLX from FP_JXFP where nsrsbh=?", {Pos(std::string("111"))}, json), 0);
  EXPECT_EQ(json, R"({"rowcount":1,"data":[{"ID":"1","FPLX":"1"}]})");
}

TEST_F(FpTest, MonthlyViewDetailCountAndLastId) {
  TFpManager m;
  ASSERT_EQ(m.InsertFpData(Invoice("1", "111", 1, 0, 100, "")), 0);
  ASSERT_EQ(m.InsertFpData(Invoice("2", "111", 32, 0, 10, "")), 0);
  ASSERT_EQ(m.InsertFpData(Invoice("3", "111", 4, 1, 1000, "")), 0);  // voided: counted, not summed
  ASSERT_EQ(m.InsertFpData(Invoice("4", "111", 16, 0, 1, "")), 0);    // another type: in no count
  ASSERT_EQ(m.InsertFpData(Invoice("5", "222", 1, 0, 7, "")), 0);
  Exec("insert into qy_xxb (nsrsbh, yxbz) values ('222', '0')");
  std::string json;
  ASSERT_EQ(m.QueryFpMainView("201905", json), 0) << ErrorOf(m);
  EXPECT_EQ(json, R"([{"fpny":"201905","nsrsbh":"111","zyfpnum":1,"ptfpnum":1,"qtfpnum":1,"zje":111.0,"zse":11.1}])");
  EXPECT_EQ(m.QueryFpMainView("", json), -1);
  EXPECT_EQ(ErrorOf(m), "参数[开票月份]不能为空！");
  ASSERT_EQ(m.QueryFpDetail("111", "201905", "H3", json), 0);
  Json d = Json::parse(json);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]["xh"], 1);
  EXPECT_EQ(d[0]["zfbzmc"], "已作废:red");
  EXPECT_EQ(d[0]["fplxmc"], "货物运输增值税专用发票");
  ASSERT_EQ(m.QueryFpDetail("111", "201905", "", json), 0);
  d = Json::parse(json);
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0]["id"], "4");  // newest issue date first
  EXPECT_EQ(d[0]["fplxmc"], "16");
  EXPECT_EQ(d[1]["zfbzmc"], "已作废:red");
  EXPECT_EQ(d[2]["zfbzmc"], "正常");
  int32_t total = 0, zf = 0;
  ASSERT_EQ(m.QueryFpCount("111", "201905", total, zf), 0);
  EXPECT_EQ(total, 4);
  EXPECT_EQ(zf, 1);
  std::string id;
  ASSERT_EQ(m.QueryLastFpId("201905", id), 0);
  EXPECT_EQ(id, "5");
  ASSERT_EQ(m.QueryLastFpId("201906", id), 0);
  EXPECT_EQ(id, "0");
}

using CloudTest = DataManagerTest;

TEST_F(CloudTest, PasswordsAreStoredEncipheredAndNeverListed) {
  TQyCloudManager m;
  ASSERT_EQ(m.Update("111", "s3cret", "1", "139", "1"), 0) << ErrorOf(m);
  std::vector<std::string> stored = Select("select MM from QY_CLOUD");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].find("s3cret"), std::string::npos);
  EXPECT_EQ(stored[0].rfind("v2:", 0), 0u);  // the module's text cipher
  std::string json;
  ASSERT_EQ(m.QueryList("", json), 0);
  EXPECT_EQ(json, R"([{"sh":"111","yxbz":"1","yxbzmc":"已开通","sj":"139","mm":"","hasmm":"1","jzmm":"1","backuptime":"","backupssq":""}])");
  ASSERT_EQ(m.QueryBySh("111", json), 0);
  EXPECT_EQ(json.find("s3cret"), std::string::npos);
  std::string mm;
  ASSERT_EQ(m.GetPassword("111", mm), 0);
  EXPECT_EQ(mm, "s3cret");
  // The account form with an empty password keeps the stored one.
  ASSERT_EQ(m.Update("111", "", "", "138", "1"), 0);
  ASSERT_EQ(m.GetPassword("111", mm), 0);
  EXPECT_EQ(mm, "s3cret");
  ASSERT_EQ(m.Insert(R"({"nsrsbh":"222","yxbz":"1","mm":"pw2","jzmm":"0"})"), 0);
  ASSERT_EQ(m.GetPassword("222", mm), 0);
  EXPECT_EQ(mm, "pw2");
  EXPECT_EQ(m.QueryCount(""), 2);
  // A malformed record is refused without its text in the message.
  for (const char* bad : {R"({"nsrsbh":"333","mm":"leak3d)", R"(["leak3d"])", R"({"mm":leak3d})"}) {
    EXPECT_EQ(m.Insert(bad), -1) << bad;
    EXPECT_EQ(ErrorOf(m).find("leak3d"), std::string::npos) << ErrorOf(m);
    EXPECT_NE(ErrorOf(m).find("JSON"), std::string::npos) << ErrorOf(m);
  }
}

TEST_F(CloudTest, BackupPeriodNeverGoesBackwardsAndPlaceholdersAndDeletedCompanies) {
  TQyCloudManager m;
  ASSERT_EQ(m.Update("111", "", "0", "139", "1"), 0);
  ASSERT_EQ(m.Update("111", "2019-06-01 10:00:00", "201905"), 0);
  ASSERT_EQ(m.Update("111", "2019-07-01 10:00:00", "201903"), 0);
  EXPECT_EQ(Select("select BACKUPTIME, BACKUPSSQ from QY_CLOUD"), std::vector<std::string>{"2019-07-01 10:00:00|201905"});
  ASSERT_EQ(m.UpdateState("333", "", "1"), 0);
  std::string json;
  ASSERT_EQ(m.QueryBySh("333", json), 0);
  EXPECT_EQ(Json::parse(json)["yxbz"], "2");
  ASSERT_EQ(m.QueryList("2", json), 0);
  EXPECT_EQ(Json::parse(json)[0]["yxbzmc"], "未开通");
  // The inactive list outside region 65 takes well-formed tax numbers only.
  ASSERT_EQ(m.Update("91110000MA01ABCD1X", "", "0", "137", "1"), 0);
  ASSERT_EQ(m.QueryInactivateList(json), 0);
  EXPECT_EQ(json, R"([{"sh":"91110000MA01ABCD1X","sj":"137"}])");
  env.region = "6501";
  ASSERT_EQ(m.QueryInactivateList(json), 0);
  EXPECT_EQ(Json::parse(json).size(), 2u);
  Exec("insert into qy_xxb (nsrsbh, yxbz) values ('111', '0')");
  ASSERT_EQ(m.QueryBySh("111", json), 0);
  EXPECT_EQ(json, "{}");
  ASSERT_EQ(m.QueryList("", json), 0);
  EXPECT_EQ(json.find("\"111\""), std::string::npos);
}

using AccountsTest = DataManagerTest;

TEST_F(AccountsTest, RealNamePasswordRoundTripsWhileTheColumnHoldsTheEncipheredForm) {
  TSmrzxxManager m;
  ASSERT_EQ(m.Update("111", "zh1", "pa'ss"), 0) << ErrorOf(m);
  ASSERT_EQ(m.Update("222", "zh2", "p2"), 0);
  EXPECT_EQ(Select("select count(*) from QY_SMRZXX where mm like '%pa''ss%'"), std::vector<std::string>{"0"});
  std::string json;
  ASSERT_EQ(m.Query("111", json), 0);
  EXPECT_EQ(json, R"([{"sh":"111","zh":"zh1","mm":"pa'ss"}])");
  ASSERT_EQ(m.Query("333", json), 0);
  EXPECT_EQ(json, "[]");
  ASSERT_EQ(m.Query("", json), 0);
  EXPECT_EQ(Json::parse(json).size(), 2u);
  // A stored value that does not decipher is answered as no password.
  Exec("update QY_SMRZXX set mm='v1:AAAA' where nsrsbh='222'");
  ASSERT_EQ(m.Query("222", json), 0);
  EXPECT_EQ(json, R"([{"sh":"222","zh":"zh2","mm":""}])");
}

TEST_F(AccountsTest, DeclarationStateProblems) {
  TSbztwtManager m;
  struct Case {
    const char* sbzt;
    const char* stored;
  } cases[] = {{"0", "3"}, {"3x", "8"}, {"2", "2"}, {"1", "7"}, {"5", ""}, {"", ""}};
  int k = 0;
  for (const Case& c : cases) {
    std::string kind = std::to_string(10100 + k++);
    ASSERT_EQ(m.Update("111", "201905", kind, c.sbzt, "名称"), 0) << ErrorOf(m);
    EXPECT_EQ(Select("select SBZT from QY_SBZTWT where SBZLDM='" + kind + "'"), std::vector<std::string>{c.stored});
  }
  ASSERT_EQ(m.Update("222", "201905", "10100", "0", "申报成功"), 0);
  EXPECT_EQ(m.Delete("111", "201905", "not json"), -1);
  EXPECT_EQ(ErrorOf(m), "aSbzlsJsonStr 无效JSON对象");
  ASSERT_EQ(m.Delete("111", "201905", R"(["10100","10101"])"), 0);
  ASSERT_EQ(m.Delete("111", "201905", "[]"), 0);
  EXPECT_EQ(Select("select count(*) from QY_SBZTWT"), std::vector<std::string>{"5"});
  std::string json;
  ASSERT_EQ(m.Query("222", "201905", 0, json), 0);
  EXPECT_EQ(json, R"([{"nsrsbh":"222","sbssq":"201905","sbzldm":"10100","sbzt":"3","sbztmc":"申报成功"}])");
  ASSERT_EQ(m.Query("", "201905", 0, json), 0);
  EXPECT_EQ(Json::parse(json).size(), 5u);
}

using BurdenTest = DataManagerTest;

TEST_F(BurdenTest, ThreeEntriesPerCompanyAndNullRates) {
  companies = {{"111", "甲", "6510"}, {"222", "乙", "6520"}, {"333", "丙", "6510"}};
  HostCompanies(env, companies);
  TTaxBurdenManager m;
  ASSERT_EQ(m.UpdateRow({{"nsrsbh", "111"}, {"szdm", "001"}, {"mbsfl", "0.03"}}), 0) << ErrorOf(m);
  ASSERT_EQ(m.UpdateRow({{"nsrsbh", "111"}, {"szdm", "002"}, {"mbsfl", ""}}), 0);
  ASSERT_EQ(m.UpdateRow({{"nsrsbh", "111"}, {"szdm", "003"}, {"mbsfl", "9"}}), 0);
  EXPECT_EQ(Select("select mbsfl from qy_sfb where szdm='002'"), std::vector<std::string>{"<null>"});
  EXPECT_EQ(m.UpdateRow({{"nsrsbh", "111"}, {"szdm", ""}}), -1);
  EXPECT_EQ(ErrorOf(m), "TTaxBurdenManager.Update参数[SBZLDM]不能为空！");
  Rows entries;
  ASSERT_EQ(m.QueryRows(entries, "111,222"), 0);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0]["mbsfl"], "0.03");
  EXPECT_EQ(entries[2]["szdm"], "sfpltx");
  EXPECT_EQ(entries[3]["nsrsbh"], "222");
  EXPECT_EQ(entries[3]["mbsfl"], "");

  std::string result = "untouched";
  EXPECT_EQ(m.QueryHysfl(result, ""), -1);
  EXPECT_EQ(result, "untouched");
  EXPECT_EQ(ErrorOf(m), "");
  root.WriteFile("configs/hydm.xml",
                 "<hy><hyxx dm='6510' mc='软件' sfl_B1004='0.1' sfl_B1004_old='0.2' sfl_B1001='0.3'/>"
                 "<hyxx dm='7000' mc='其他' sfl_B1004='1'/></hy>");
  ASSERT_EQ(m.QueryHysfl(result, ""), 0) << ErrorOf(m);
  Json j = Json::parse(result);
  ASSERT_EQ(j["details"].size(), 1u);
  EXPECT_EQ(j["details"][0]["modified_b1004"], "1");
  EXPECT_EQ(j["details"][0]["modified_b1001"], "0");
  EXPECT_EQ(j["DateTime"].get<std::string>().size(), 10u);

  auto queried = NewBurdenList();
  ASSERT_EQ(m.Query(queried.get(), "111,222", ""), 0) << ErrorOf(m);
  ASSERT_EQ(queried->Count(), 6);
  EXPECT_EQ(queried->Items(0)->GetMBSFL(), "0.03");
  EXPECT_EQ(queried->Items(0)->GetGXSJ().size(), 19u);
  EXPECT_EQ(queried->Find("222", "sfpltx")->GetMBSFL(), "");
  // The option filters the companies by a part of their number or name; a company
  // deleted here has no entries.
  auto named = NewBurdenList();
  ASSERT_EQ(m.Query(named.get(), "", "乙"), 0) << ErrorOf(m);
  ASSERT_EQ(named->Count(), 3);
  EXPECT_EQ(named->Items(0)->GetNSRSBH(), "222");
  Exec("insert into qy_xxb (nsrsbh, yxbz) values ('333', '0')");
  auto live = NewBurdenList();
  ASSERT_EQ(m.Query(live.get(), "", ""), 0) << ErrorOf(m);
  EXPECT_EQ(live->Count(), 6);
  EXPECT_FALSE(live->Find("333", "001"));
  env.platCompanies = [](const std::string&, const std::string&, TPlatCompanyBaseInfoList&) {
    return false;
  };
  auto none = NewBurdenList();
  EXPECT_EQ(m.Query(none.get(), "111", ""), -1);
  EXPECT_EQ(ErrorOf(m), "TTaxBurdenManager.Query加载企业信息失败：TCompanyInfoManager.Query获取门户被代理企业列表信息失败。");
  HostCompanies(env, companies);

  auto list = NewBurdenList();
  for (const char* szdm : {"001", "002", ""}) {
    ComPtr<ITaxBurdenInfo> e = list->NewItem();
    e->SetNSRSBH("222");
    e->SetSZDM(szdm);
    e->SetMBSFL("1");
    list->Add(e.get());
  }
  EXPECT_EQ(m.UpdateList(list.get(), RecordProgress, true), -1);
  EXPECT_EQ(ProgressCalls(), (std::vector<ProgressCall>{{3, 1, false}, {3, 2, false}, {3, 2, true}}));
  EXPECT_EQ(Select("select count(*) from qy_sfb where nsrsbh='222'"), std::vector<std::string>{"0"});
  std::string v = "keep";
  ASSERT_EQ(m.QuerySfpltx("222", v), 0);
  EXPECT_EQ(v, "keep");
}

TEST_F(BurdenTest, TaxInfoMapGroupsAndItems) {
  TTaxInfoManager m;
  auto groups = NewTaxGroupList();
  EXPECT_EQ(m.Query(groups.get()), -1);
  EXPECT_EQ(ErrorOf(m), "TTaxInfoManager.Query配置文件不存在：" + root.root() + "Configs/TaxInfoMap.xml");
  root.WriteFile("Configs/TaxInfoMap.xml",
                 "<map><channel channelCode='B1001' channelName='增值税'><tax code='10101' NianBao='yb' "
                 "visible='true'/></channel><channel/></map>");
  ASSERT_EQ(m.Query(groups.get()), 0) << ErrorOf(m);
  ASSERT_EQ(groups->Count(), 2);
  EXPECT_EQ(groups->Items(0)->GetName(), "增值税");
  ComPtr<IKTRXTaxInfo> tax = groups->Items(0)->GetTaxInfoList()->Items(0);
  EXPECT_EQ(tax->GetNianBao(), "yb");
  EXPECT_EQ(tax->GetPeriodType(), "M");
  EXPECT_EQ(tax->GetGroupCode(), "B1001");
  EXPECT_TRUE(tax->GetVisible());
  EXPECT_FALSE(tax->GetNeedBdjy());
  EXPECT_EQ(groups->FindTaxInfo("10101").get(), tax.get());
  EXPECT_EQ(groups->Items(1)->GetCode(), "CHANL-GSSB");
  EXPECT_EQ(groups->Items(1)->GetName(), "国税申报");
}

}  // namespace
}  // namespace ktrx::testing
