// taxCompanyInfo.svr PATCH end to end: a company's details, password, remarks,
// remark titles and tax office changed over HTTP against ktrx-host.
#include <gtest/gtest.h>

#include "host/company/plat_company_add.h"
#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/taxCompanyInfo.svr";

class CompanyEditE2E : public RestE2E {
 protected:
  CompanyEditE2E() : RestE2E(3) {}
  std::string Patch(const std::string& type) { return WithQuery(kPath, {{"type", type}}); }
  host::StoredCompany Stored(const std::string& nsrsbh) {
    host::StoredCompany c;
    EXPECT_TRUE(host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Get(nsrsbh, c)) << nsrsbh;
    return c;
  }
  void SetPassword(const std::string& nsrsbh, const std::string& password) {
    host::CompanyStore(host::CompanyStore::PathFor(root_.root())).SetSecret(nsrsbh, host::SealCompanyPassword(password));
  }
  std::string Password(const std::string& nsrsbh) {
    std::string sealed = host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Secret(nsrsbh), plain;
    EXPECT_TRUE(host::OpenCompanyPassword(sealed, plain));
    return plain;
  }
  Json Row(const std::string& nsrsbh) {
    Json reply = Call("GET", WithQuery(kPath, {{"type", "all"}}));
    for (const Json& r : reply["data"]["details"])
      if (r["sh"] == nsrsbh) return r;
    return Json();
  }
  // The company the host made current last.
  std::string LastRefreshed() {
    std::string log = HostLog(), mark = "刷新当前企业[";
    size_t at = log.rfind(mark);
    if (at == std::string::npos) return "(none)";
    at += mark.size();
    return log.substr(at, log.find(']', at) - at);
  }
  Json Details(const DemoCompany& c, const std::string& qymc) {
    return {{"sh", c.nsrsbh}, {"lxr", "联系人甲"}, {"smr", "声明人甲"}, {"sqr", "授权人甲"},
            {"sj", "13800000001"}, {"qymc", qymc}, {"memo1", "重点客户"}};
  }
};

TEST_F(CompanyEditE2E, RequiredMembersAndAWrongPasswordChangeNothing) {
  const DemoCompany& a = companies_[0];
  SetPassword(a.nsrsbh, "Old-Pass-1");
  Sql("update qy_xxb set lxr = '原联系人' where nsrsbh = '" + a.nsrsbh + "'");
  Start();
  Json ok = Details(a, "改了名的公司");
  auto without = [&](const char* member) {
    Json b = ok;
    b[member] = "";
    return b;
  };
  Json wrong = ok;
  wrong["pass0"] = "Old-Pass-X";
  wrong["pass1"] = "New-Pass-2";
  Json noNew = ok;
  noNew["pass0"] = "Old-Pass-1";
  Json unknown = ok;
  unknown["sh"] = "91330100NOSUCH001X";
  ExpectAnswers("PATCH", Patch("QyInfo"),
                {{without("sh"), 400, "[税号]不能为空!"},
                 {without("smr"), 400, "[声明人]不能为空!"},
                 {without("sqr"), 400, "[授权人]不能为空!"},
                 {without("qymc"), 400, "[企业名称]不能为空!"},
                 {unknown, 400, "未找到[91330100NOSUCH001X]的企业信息！"},
                 {wrong, 500, "原通行密码填写错误。"},
                 {noNew, 400, "[新通行密码]不能为空!"}});
  EXPECT_EQ(SqlValue("select lxr from qy_xxb where nsrsbh = '" + a.nsrsbh + "'"), "原联系人");
  EXPECT_EQ(Stored(a.nsrsbh).base["QYMC"], a.qymc);
  EXPECT_EQ(Row(a.nsrsbh)["qymc"], a.qymc);
  EXPECT_EQ(Row(a.nsrsbh)["lxr"], "原联系人");
  EXPECT_EQ(Password(a.nsrsbh), "Old-Pass-1");

  Json right = ok;
  right["pass0"] = "Old-Pass-1";
  right["pass1"] = "New-Pass-2";
  int status = 0;
  Json reply = Call("PATCH", Patch("QyInfo"), right, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["message"], "保存企业信息成功。");
  EXPECT_EQ(Password(a.nsrsbh), "New-Pass-2");
  EXPECT_EQ(Row(a.nsrsbh)["lxr"], "联系人甲");
  EXPECT_EQ(reply.dump().find("Pass-"), std::string::npos);
  EXPECT_EQ(LogCount("Old-Pass"), 0u);
  EXPECT_EQ(LogCount("New-Pass"), 0u);
}

TEST_F(CompanyEditE2E, ARenameReachesTheHostAndTheListAndTheCurrentCompanyIsRestored) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2];
  Start();
  ASSERT_EQ(Call("PUT", "/velmora.ktrx/currentCompany.svr", {{"sh", b.nsrsbh}})["status"], 200);
  Json body = Details(a, "新名称科技有限公司");
  body["fddbr"] = "新法人";
  body["lxdh"] = "0571-12345678";
  body["allowed"] = 1;
  Json reply = Call("PATCH", Patch("qyinfo"), body);
  EXPECT_EQ(reply["message"], "保存企业信息成功。") << reply.dump();
  host::StoredCompany s = Stored(a.nsrsbh);
  EXPECT_EQ(s.base["QYMC"], "新名称科技有限公司");
  EXPECT_EQ(s.base["FDDBRMC"], "新法人");
  EXPECT_EQ(s.gs["FDDBRMC"], "新法人");
  EXPECT_EQ(s.base["QYDHHM"], "0571-12345678");
  EXPECT_EQ(s.gs["DHHM"], "0571-12345678");
  EXPECT_EQ(Row(a.nsrsbh)["qymc"], "新名称科技有限公司");
  EXPECT_EQ(Row(a.nsrsbh)["bz1"], "重点客户");
  Json details = Call("GET", WithQuery(kPath, {{"info", a.nsrsbh}}))["data"];
  EXPECT_EQ(details["FDDBRMC"], "新法人");
  EXPECT_EQ(details["yxckbsjg"], "1");
  EXPECT_EQ(LastRefreshed(), b.nsrsbh);

  // Unchanged values make no host call: the company is not even switched to.
  size_t switches = LogCount("刷新当前企业[");
  reply = Call("PATCH", Patch("QyInfo"), body);
  EXPECT_EQ(reply["message"], "保存企业信息成功。");
  EXPECT_EQ(LogCount("刷新当前企业["), switches);

  // Without a current company the host has none again afterwards.
  Stop();
  Start();
  EXPECT_EQ(Call("PATCH", Patch("QyInfo"), Details(c, "再改名公司"))["message"], "保存企业信息成功。");
  EXPECT_EQ(Stored(c.nsrsbh).base["QYMC"], "再改名公司");
  EXPECT_EQ(LastRefreshed(), "");
}

TEST_F(CompanyEditE2E, ARenameTheHostRefusesKeepsTheListedName) {
  const DemoCompany& a = companies_[0];
  Start();
  // The host no longer knows the company under the portal id the module holds.
  host::StoredCompany s = Stored(a.nsrsbh);
  s.base["QYID"] = "QY-REPLACED";
  host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Put(s);
  ExpectAnswers("PATCH", Patch("QyInfo"), {{Details(a, "不被接受的新名称"), 500, "企业名称修改失败。"}});
  EXPECT_EQ(Row(a.nsrsbh)["qymc"], a.qymc);
  EXPECT_EQ(Stored(a.nsrsbh).base["QYMC"], a.qymc);
}

TEST_F(CompanyEditE2E, ARefusedSwitchWritesNothing) {
  const DemoCompany& b = companies_[1];
  Sql("update qy_xxb set lxr = '原联系人' where nsrsbh = '" + b.nsrsbh + "'");
  Start();
  // The host lost the company the module still lists: it refuses to switch to it.
  host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Remove(b.nsrsbh);
  Json body = Details(b, b.qymc);
  body["fddbr"] = "新法人";
  ExpectAnswers("PATCH", Patch("QyInfo"),
                {{body, 500, "切换到企业[" + b.nsrsbh + "]失败：企业[" + b.nsrsbh + "]不存在！"}});
  EXPECT_EQ(SqlValue("select lxr from qy_xxb where nsrsbh = '" + b.nsrsbh + "'"), "原联系人");
  EXPECT_EQ(Row(b.nsrsbh)["lxr"], "原联系人");
}

TEST_F(CompanyEditE2E, RemarksAndTitlesRoundTrip) {
  const DemoCompany& a = companies_[0];
  Start();
  ExpectAnswers("PATCH", Patch("memoEdit"),
                {{{{"memo1", "x"}}, 400, "[税号]不能为空!"},
                 {{{"sh", a.nsrsbh}, {"memo2", "二号备注"}, {"memo5", "五号"}}, 200, "保存备注信息成功。"}});
  Json row = Row(a.nsrsbh);
  EXPECT_EQ(row["bz2"], "二号备注");
  EXPECT_EQ(row["bz5"], "五号");
  EXPECT_EQ(SqlValue("select bz2 || '|' || bz5 from qy_xxb where nsrsbh = '" + a.nsrsbh + "'"), "二号备注|五号");

  ExpectAnswers("PATCH", Patch("MEMO"),
                {{{{"memo1", "客户经理"}, {"memo3", "归档号"}, {"memoVisible1", true}, {"memoVisible3", "1"},
                   {"memoVisible4", false}},
                  200,
                  "保存备注标题成功。"}});
  Json titles = Call("GET", WithQuery(kPath, {{"memo", "1"}}))["data"];
  EXPECT_EQ(titles, Json::parse(R"({"memo1":"客户经理","memo2":"","memo3":"归档号","memo4":"","memo5":"",)"
                                R"("memoVisible1":true,"memoVisible2":false,"memoVisible3":true,)"
                                R"("memoVisible4":false,"memoVisible5":false})"));
  // Another type answers nothing of its own.
  int status = 0;
  Call("PATCH", Patch("other"), {{"sh", a.nsrsbh}}, &status);
  EXPECT_NE(status, 500);
}

TEST_F(CompanyEditE2E, RegionCodeSetsTheTaxOfficeAndKeepsTheName) {
  const DemoCompany& a = companies_[0];
  SetHost("CodeValue.swjgdm", "330100", "13301000000");
  Start();
  ExpectAnswers("PATCH", Patch("XZQHDM"),
                {{{{"XZQHDM", "330100"}}, 400, "[税号]不能为空!"},
                 {{{"sh", a.nsrsbh}}, 400, "参数[XZQHDM]不能为空！"},
                 {{{"sh", a.nsrsbh}, {"XZQHDM", "330100"}}, 200, "处理成功！"}});
  host::StoredCompany s = Stored(a.nsrsbh);
  EXPECT_EQ(s.gs["SSSWJG_DM"], "13301000000");
  EXPECT_EQ(s.base["QYMC"], a.qymc);
}

}  // namespace
}  // namespace ktrx::testing
