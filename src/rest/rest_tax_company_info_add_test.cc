// taxCompanyInfo.svr end to end: a company's basic information downloaded and its
// online record brought in (POST "downloadcompanyinfo"), and the records a page
// hands over written to the host (PUT), over HTTP against ktrx-host.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "host/company/plat_company_add.h"
#include "host/testing/remote_server.h"
#include "rest/rest_e2e_fixture.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/taxCompanyInfo.svr";

class CompanyOnlineE2E : public RestE2E {
 protected:
  CompanyOnlineE2E() : RestE2E(3) {}
  void SetUp() override {
    SetHost("OnlineCompanyInfo", "Url", server_.Url("/jbxx/download"));
    SetSysConfig("WEBHOST", "HyCenterUrl", server_.Url("/member/qyxx"));
  }
  // The member centre answers with data (a JSON text) or a refusal.
  void MemberCentre(const Json& data, bool success = true, const std::string& message = {}) {
    server_.Reply("GET", "/member/qyxx", 200,
                  Json{{"success", success ? "true" : "false"}, {"messageCode", "E1"}, {"message", message},
                       {"data", data.is_string() ? data.get<std::string>() : data.dump()}}
                      .dump());
  }
  Json Post(const Json& body, int* status = nullptr) { return Call("POST", kPath, body, status); }
  static Json Download(const std::string& sh) {
    return {{"type", "downloadcompanyinfo"}, {"data", Json{{"sh", sh}}.dump()}};
  }
  host::StoredCompany Stored(const std::string& nsrsbh) {
    host::StoredCompany c;
    EXPECT_TRUE(host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Get(nsrsbh, c)) << nsrsbh;
    return c;
  }
  std::string ListedName(const std::string& nsrsbh) {
    Json rows = Call("GET", WithQuery(kPath, {{"type", "all"}}))["data"]["details"];
    for (const Json& r : rows)
      if (r["sh"] == nsrsbh) return r["qymc"];
    return "(not listed)";
  }

  RemoteServer server_;
};

TEST_F(CompanyOnlineE2E, DownloadStoresTheBasicInformationAndTheOnlineRecordRenames) {
  const DemoCompany& a = companies_[0];
  server_.Reply("GET", "/jbxx/download", 200,
                Json{{"code", 0}, {"baseinfo", {{"QYDJXH", "10013300000012345"}, {"QYSBH", a.nsrsbh}}},
                     {"gsinfo", {{"KJZG", "王会计"}}}}
                    .dump());
  MemberCentre(Json::array({{{"baseinfo", {{"sQYSBH", a.nsrsbh}, {"sQYMC", "  新名称有限公司 "}}},
                             {"gsinfo", {{"sNSRSBH", a.nsrsbh}, {"sKJZG", "李会计"}, {"extendVo", "{\"k\":1}"}}}}}));
  SetHost("Host", "RegionCode", "330500");
  Start();
  Json reply = Post(Download(AsciiLower(a.nsrsbh)));
  EXPECT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["message"], "处理成功。");
  ASSERT_EQ(server_.Received("/jbxx/download").size(), 1u);
  EXPECT_EQ(server_.Received("/jbxx/download")[0].Param("nsrsbh"), a.nsrsbh);
  EXPECT_EQ(server_.Received("/member/qyxx")[0].Param("xzqhdm"), "330500");
  host::StoredCompany c = Stored(a.nsrsbh);
  EXPECT_EQ(c.base["QYDJXH"], "10013300000012345");
  EXPECT_EQ(c.base["QYMC"], "  新名称有限公司 ");
  EXPECT_EQ(c.base["QYID"], a.qyid) << "the portal id is the host's own";
  EXPECT_EQ(c.gs["KJZG"], "李会计");
  EXPECT_EQ(c.gs["extendVo"], "{\"k\":1}");
  EXPECT_EQ(ListedName(a.nsrsbh), "新名称有限公司");
  EXPECT_EQ(SqlValue("select yxbz from qy_xxb where nsrsbh = '" + a.nsrsbh + "'"), "1");
}

TEST_F(CompanyOnlineE2E, DownloadFailuresAndTheOnlineLookupAnswers) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  server_.Reply("GET", "/jbxx/download", 200, Json{{"code", "E9"}, {"message", "税局系统维护中"}}.dump());
  Start();
  ExpectAnswers("POST", kPath,
                {{{{"type", "downloadcompanyinfo"}}, 500, "税号为空。"},
                 {{{"type", "downloadcompanyinfo"}, {"data", "{\"qymc\":\"x\"}"}}, 500, "税号为空。"}});
  struct Case {
    Json data;
    bool success;
    std::string expected;
  } cases[] = {
      {Json::array(), true, "查询到的企业个数错误.期待值 1， 实际值：0"},
      {Json::array({{{"sQYSBH", a.nsrsbh}}, {{"sQYSBH", a.nsrsbh}}}), true,
       "查询到的企业个数错误.期待值 1， 实际值：2"},
      {"", true, "查询到的企业个数错误.期待值 1， 实际值：0"},
      {Json::array({{{"sQYSBH", b.nsrsbh}, {"sQYMC", "别家公司"}}}), true,
       "查询到的企业税号[" + b.nsrsbh + "]与[" + a.nsrsbh + "]不一致。"},
      {Json::array(), false, "企业不存在"},
  };
  for (const Case& k : cases) {
    MemberCentre(k.data, k.success, "企业不存在");
    int status = 0;
    Json reply = Post(Download(a.nsrsbh), &status);
    EXPECT_EQ(status, 500) << k.data.dump();
    EXPECT_EQ(reply["message"], k.expected) << k.data.dump();
  }
  // The download's refusal is logged; the online record still comes in.
  EXPECT_GE(LogCount("下载企业基本信息失败.税局系统维护中"), 1u);
  MemberCentre(Json::array({{{"sQYMC", "只有名称"}}}));
  EXPECT_EQ(Post(Download(a.nsrsbh))["status"], 200);
  EXPECT_EQ(ListedName(a.nsrsbh), "只有名称");
  EXPECT_EQ(ListedName(b.nsrsbh), b.qymc) << "no other company changed";
}

TEST_F(CompanyOnlineE2E, DownloadAnswersAtOnceInRegion62) {
  SetHost("Host", "RegionCode", "620100");
  Start();
  ExpectAnswers("POST", kPath, {{{{"type", "downloadcompanyinfo"}}, 200, "处理成功。"}});
  EXPECT_EQ(server_.Count(), 0u);
}

TEST_F(CompanyOnlineE2E, PutWritesRecordsCutAtWholeCharactersAndRefreshesTheList) {
  const DemoCompany& a = companies_[0];
  std::string chars45;
  for (int i = 0; i < 45; ++i) chars45 += "税";
  Start();
  // 90 GBK bytes cut to 80: 40 whole characters; with a leading ASCII letter the
  // 80th byte would split a character, so 79 bytes stay.
  struct Case {
    std::string name;
    size_t gbkBytes;
  } cases[] = {{chars45, 80}, {"A" + chars45.substr(0, 44 * 3) + "B", 79}};
  for (const Case& k : cases) {
    ASSERT_EQ(Utf8ToGbk(k.name).size(), 90u);
    Json data = {{"baseinfo", Json{{"sQYSBH", a.nsrsbh}, {"sQYMC", k.name}, {"sHYMC", std::string(70, 'h')}}.dump()},
                 {"gsinfo", Json{{"sNSRSBH", a.nsrsbh}, {"sNSRMC", k.name}}.dump()}};
    Json reply = Call("PUT", kPath, {{"data", data.dump()}});
    EXPECT_EQ(reply["message"], "处理成功！") << reply.dump();
    host::StoredCompany c = Stored(a.nsrsbh);
    EXPECT_EQ(Utf8ToGbk(c.base["QYMC"]).size(), k.gbkBytes);
    EXPECT_EQ(k.name.rfind(c.base["QYMC"], 0), 0u) << "a prefix of the name";
    EXPECT_EQ(c.base["HYMC"], std::string(60, 'h'));
    EXPECT_EQ(c.gs["NSRMC"], c.base["QYMC"]);
    EXPECT_EQ(ListedName(a.nsrsbh), c.base["QYMC"]);
  }
  // The values never reach the log, only the names of the members.
  EXPECT_EQ(LogCount(chars45.substr(0, 30)), 0u);
  EXPECT_GE(LogCount("baseinfo:" + a.nsrsbh + " [sQYSBH,sQYMC,sHYMC]"), 1u);
}

TEST_F(CompanyOnlineE2E, PutWithoutRecordsTouchesNothingAndAddsAMissingCompanyToTheList) {
  const DemoCompany& a = companies_[0];
  Start();
  std::string before = HostLog();
  ExpectAnswers("PUT", kPath,
                {{Json::object(), 200, "处理成功！"},
                 {{{"data", "{}"}}, 200, "处理成功！"},
                 {{{"data", "[1]"}}, 400, "参数[data]不是JSON对象。"},
                 {{{"data", Json{{"baseinfo", Json{{"sQYMC", "x"}}.dump()}}.dump()}}, 400, "税号为空。"}});
  EXPECT_EQ(Stored(a.nsrsbh).base["QYMC"], a.qymc);

  // A company the host has but the module never listed joins the list; a name of
  // blanks lists as the unknown company.
  host::StoredCompany fresh = Stored(a.nsrsbh);
  fresh.nsrsbh = "91330100NEWCO0001X";
  fresh.base["QYID"] = "QY0000000777";
  host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Put(fresh);
  EXPECT_EQ(ListedName(fresh.nsrsbh), "(not listed)");
  Json data = {{"baseinfo", {{"sQYSBH", fresh.nsrsbh}, {"sQYMC", "   "}}}};
  EXPECT_EQ(Call("PUT", kPath, {{"data", data.dump()}})["message"], "处理成功！");
  EXPECT_EQ(ListedName(fresh.nsrsbh), "未知企业");
  EXPECT_EQ(SqlValue("select yxbz from qy_xxb where nsrsbh = '" + fresh.nsrsbh + "'"), "1");
  // A company the host does not have is refused by the host.
  data = {{"baseinfo", {{"sQYSBH", "91330100NOSUCH001X"}, {"sQYMC", "无"}}}};
  int status = 0;
  Json reply = Call("PUT", kPath, {{"data", data.dump()}}, &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(reply["message"], "TRestTaxCompanyInfo.DoPut企业[91330100NOSUCH001X]不存在！");
}

}  // namespace
}  // namespace ktrx::testing

namespace ktrx::testing {
namespace {

constexpr const char* kNewCompany = "91330100NEWCO0001X";

class CompanyAddE2E : public RestE2E {
 protected:
  CompanyAddE2E() : RestE2E(2) {}
  static Json AddBody(const std::string& sh, const std::string& addtype = "Append") {
    return {{"type", "add"},
            {"addone", "AddOne"},
            {"addtype", addtype},
            {"data", Json{{"sh", sh}, {"txmm", "Tx-Pass-9"}, {"qymc", "新增测试有限公司"}, {"qylx", "YB"}}.dump()}};
  }
  std::string DatabaseFile(const std::string& sh) const { return root_.root() + "Users/admin/56/Data/data_" + sh + ".db"; }
  bool InHost(const std::string& sh) {
    host::StoredCompany c;
    return host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Get(sh, c);
  }
  bool Listed(const std::string& sh) {
    Json reply = Call("GET", WithQuery(kPath, {{"type", "companylist"}}));
    for (const Json& n : reply["data"]["details"])
      if (n == sh) return true;
    return false;
  }
  std::string Rows(const std::string& sh) {
    return SqlValue("select (select count(*) from qy_xxb where nsrsbh = '" + sh + "' and yxbz = '1') || ',' || "
                    "(select count(*) from qy_khfwb where nsrsbh = '" + sh + "') || ',' || "
                    "(select ifnull(group_concat(szdm), '') from qy_sfb where nsrsbh = '" + sh + "')");
  }
  // None of the company anywhere: host, rows, database file, list.
  void ExpectNone(const std::string& sh) {
    EXPECT_FALSE(InHost(sh));
    EXPECT_EQ(Rows(sh), "0,0,");
    EXPECT_FALSE(std::filesystem::exists(DatabaseFile(sh)));
    EXPECT_FALSE(Listed(sh));
  }
  // The whole company.
  void ExpectWhole(const std::string& sh) {
    EXPECT_TRUE(InHost(sh));
    EXPECT_EQ(Rows(sh), "1,1,001,002");
    EXPECT_TRUE(std::filesystem::exists(DatabaseFile(sh)));
    EXPECT_TRUE(Listed(sh));
    EXPECT_EQ(host::CompanyStore(host::CompanyStore::PathFor(root_.root())).IsPending(sh), false);
  }
};

TEST_F(CompanyAddE2E, AddsANewCompanyEverywhere) {
  Start();
  int status = 0;
  Json reply = Call("POST", kPath, AddBody(AsciiLower(kNewCompany)), &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["message"], "处理成功。");
  ExpectWhole(kNewCompany);
  Json all = Call("GET", WithQuery(kPath, {{"type", "all"}}));
  EXPECT_EQ(all["data"]["details"].back()["sh"], kNewCompany);
  EXPECT_EQ(all["data"]["details"].back()["qymc"], "新增测试有限公司");
  // The database is the template's copy; the password is kept enciphered only.
  EXPECT_EQ(SqlValueIn(DatabaseFile(kNewCompany), "select count(*) from sqlite_master"),
            SqlValueIn(root_.root() + "Users/admin/56/Data/data_template.db", "select count(*) from sqlite_master"));
  host::CompanyStore store(host::CompanyStore::PathFor(root_.root()));
  std::string password;
  EXPECT_TRUE(host::OpenCompanyPassword(store.Secret(kNewCompany), password));
  EXPECT_EQ(password, "Tx-Pass-9");
  EXPECT_EQ(LogCount("Tx-Pass-9"), 0u);
  EXPECT_EQ(reply.dump().find("Tx-Pass"), std::string::npos);
  EXPECT_EQ(std::filesystem::exists(root_.root() + "Data/CompanyAdds/" + kNewCompany), false);

  // Added again: the text of each way of adding.
  ExpectAnswers("POST", kPath,
                {{AddBody(kNewCompany), 500, "当前企业已存在，请检查税号是否正确。"},
                 {AddBody(kNewCompany, "ImportFromExcel"), 500, "添加企业失败，当前企业已存在，请检查税号是否正确。"},
                 {AddBody(kNewCompany, "ImportFromDB"), 500, "迁移数据失败。当前企业已存在，请检查税号是否正确。"}});
}

TEST_F(CompanyAddE2E, RefusalsBeforeAndAtTheRegistrationLeaveNothing) {
  SetHost("RegisterCompany", "91330100NEWCO0002X", "企业已被其他机构代理");
  const std::pair<int, const char*> codes[] = {{-1, "通行密码密码错误。"}, {-2, "税号在服务端不存在。"},
                                               {-3, "传入参数非法。"},     {-4, "更新企业扩展信息失败。"},
                                               {-5, "通行密码更新失败。"}, {-6, "基本信息写入数据库失败。"}};
  for (const auto& [code, text] : codes) SetHost("AddCompany", "91330100CODE" + std::to_string(-code) + "000X", std::to_string(code));
  Start();
  Json noPassword = AddBody("91330100NEWCO0003X");
  noPassword["data"] = Json{{"sh", "91330100NEWCO0003X"}, {"qymc", "无密码公司"}}.dump();
  ExpectAnswers("POST", kPath,
                {{{{"type", "add"}, {"data", Json{{"qymc", "x"}}.dump()}}, 500, "税号为空。"},
                 {{{"type", "add"}}, 500, "税号为空。"},
                 {AddBody("../../etc/x"), 500, "税号[../../ETC/X]格式不正确。"},
                 {AddBody("91330100NEWCO0002X"), 500, "注册企业失败： 企业已被其他机构代理"},
                 {noPassword, 500, "添加企业失败:传入参数非法。"}});
  for (const auto& [code, text] : codes) {
    std::string sh = "91330100CODE" + std::to_string(-code) + "000X";
    ExpectAnswers("POST", kPath, {{AddBody(sh), 500, std::string("添加企业失败:") + text}});
    ExpectNone(sh);
  }
  ExpectNone("91330100NEWCO0002X");
}

TEST_F(CompanyAddE2E, AMissingTemplateIsNamed) {
  std::string templ = root_.root() + "Users/admin/56/Data/data_template.db";
  std::filesystem::remove(templ);
  Start();
  ExpectAnswers("POST", kPath, {{AddBody(kNewCompany), 500, "缺少数据模板文件：" + templ}});
  ExpectNone(kNewCompany);
}

TEST_F(CompanyAddE2E, AnExistingDatabaseIsKeptAndAFailedStepTakesTheAddBack) {
  // A database of the number already there (an earlier client) keeps its data.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DatabaseFile(kNewCompany).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "create table kept(v text); insert into kept values('earlier data')", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string other = "91330100NEWCO0004X";
  // The business database refuses the second company's row.
  Sql("create trigger refuse_row before insert on qy_xxb when new.nsrsbh = '" + other +
      "' begin select raise(abort, 'row refused'); end");
  Start();
  EXPECT_EQ(Call("POST", kPath, AddBody(kNewCompany))["message"], "处理成功。");
  EXPECT_EQ(SqlValueIn(DatabaseFile(kNewCompany), "select v from kept"), "earlier data");
  ExpectWhole(kNewCompany);

  int status = 0;
  Json reply = Call("POST", kPath, AddBody(other), &status);
  EXPECT_EQ(status, 500);
  EXPECT_NE(reply["message"].get<std::string>().find("row refused"), std::string::npos) << reply.dump();
  ExpectNone(other);
  // Once the refusal is gone the same add succeeds: nothing of the first try is in its way.
  Sql("drop trigger refuse_row");
  EXPECT_EQ(Call("POST", kPath, AddBody(other))["message"], "处理成功。");
  ExpectWhole(other);
}

TEST_F(CompanyAddE2E, AHostKilledInTheMiddleOfAnAddLeavesNoneOfItAndTheSameAddThenSucceeds) {
  Start();
  // The business database's write lock held here stops the add at its first row,
  // after the host registered the company and its database file was made.
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open((root_.root() + "Data/Data.db").c_str(), &lock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lock, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread adder([this] { Call("POST", kPath, AddBody(kNewCompany)); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < deadline && !(InHost(kNewCompany) && std::filesystem::exists(DatabaseFile(kNewCompany))))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  bool midway = InHost(kNewCompany) && std::filesystem::exists(DatabaseFile(kNewCompany));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(::kill(host_->pid(), SIGKILL), 0);
  adder.join();
  sqlite3_exec(lock, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
  ASSERT_TRUE(midway) << "the add did not reach its first row";
  Stop();

  Start();
  ExpectNone(kNewCompany);
  EXPECT_FALSE(std::filesystem::exists(root_.root() + "Data/CompanyAdds/" + kNewCompany));
  EXPECT_EQ(LogCount(std::string("未完成添加的企业[") + kNewCompany + "]已撤销注册。"), 1u);
  EXPECT_EQ(LogCount(std::string("未完成添加的企业[") + kNewCompany + "]的数据库文件已删除。"), 1u);
  EXPECT_EQ(Call("POST", kPath, AddBody(kNewCompany))["message"], "处理成功。");
  ExpectWhole(kNewCompany);
  // And after another restart it is still whole.
  Stop();
  Start();
  ExpectWhole(kNewCompany);
}

TEST_F(CompanyAddE2E, TheLastCompanyOfAnExcelImportIsRefreshedOnline) {
  RemoteServer server;
  SetHost("OnlineCompanyInfo", "Url", server.Url("/jbxx"));
  SetSysConfig("WEBHOST", "HyCenterUrl", server.Url("/qyxx"));
  server.Reply("GET", "/jbxx", 200, Json{{"code", 0}, {"baseinfo", {{"QYDJXH", "10013300000077777"}}}}.dump());
  server.Reply("GET", "/qyxx", 200,
               Json{{"success", "true"}, {"data", Json::array({{{"sQYMC", "线上名称公司"}}}).dump()}}.dump());
  Start();
  Json body = AddBody(kNewCompany, "ImportFromExcel");
  EXPECT_EQ(Call("POST", kPath, body)["message"], "处理成功。");
  EXPECT_EQ(server.Count(), 0u) << "only the last company of an import";
  body = AddBody("91330100NEWCO0005X", "ImportFromExcel");
  body["islast"] = "1";
  EXPECT_EQ(Call("POST", kPath, body)["message"], "处理成功。");
  EXPECT_EQ(server.Received("/jbxx").size(), 1u);
  host::StoredCompany c;
  ASSERT_TRUE(host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Get("91330100NEWCO0005X", c));
  EXPECT_EQ(c.base["QYDJXH"], "10013300000077777");
  EXPECT_EQ(c.base["QYMC"], "线上名称公司");
  // A failed online refresh is answered; the company stays added.
  server.Reply("GET", "/qyxx", 200, Json{{"success", "false"}, {"message", "查询服务繁忙"}}.dump());
  body = AddBody("91330100NEWCO0006X", "ImportFromExcel");
  body["islast"] = "1";
  ExpectAnswers("POST", kPath, {{body, 500, "查询服务繁忙"}});
  ExpectWhole("91330100NEWCO0006X");
}

TEST_F(CompanyAddE2E, ImportedRecordsReachTheHost) {
  Start();
  Json body = AddBody(kNewCompany, "ImportFromDB");
  body["baseinfo"] = Json{{"sQYSBH", kNewCompany}, {"sQYDJXH", "10013300000099999"}, {"sFDDBRMC", "导入法人"}}.dump();
  body["gsinfo"] = Json{{"sNSRSBH", kNewCompany}, {"sKJZG", "导入会计"}}.dump();
  EXPECT_EQ(Call("POST", kPath, body)["message"], "处理成功。");
  host::StoredCompany c;
  ASSERT_TRUE(host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Get(kNewCompany, c));
  EXPECT_EQ(c.base["QYDJXH"], "10013300000099999");
  EXPECT_EQ(c.base["FDDBRMC"], "导入法人");
  EXPECT_EQ(c.base["QYMC"], "新增测试有限公司");
  EXPECT_EQ(c.gs["KJZG"], "导入会计");
  EXPECT_EQ(LogCount("导入法人"), 0u);
}

}  // namespace
}  // namespace ktrx::testing
