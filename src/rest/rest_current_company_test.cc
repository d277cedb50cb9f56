// currentCompany.svr end to end: ktrx-host on a temporary root with three demo
// companies, called over HTTP with the token.
#include <gtest/gtest.h>

#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/currentCompany.svr?AppCode=B1";
constexpr const char* kLeave = "云备份事件：离开企业[";

class CurrentCompanyE2E : public RestE2E {
 protected:
  Json Put(const Json& body, int* status = nullptr) { return Call("PUT", kPath, body, status); }
  // The host's current company, read back through the service: a PUT of it says so.
  bool IsCurrent(const std::string& sh) {
    return Put({{"sh", sh}})["message"] == "当前已经是[" + sh + "]企业！";
  }
};

TEST_F(CurrentCompanyE2E, PutRefusesBadRequestsAndSwitchesOnce) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh;
  Start();
  ExpectAnswers("PUT", kPath,
                {
                    {Json::object(), 400, "缺少sh参数！"},
                    {{{"sh", ""}}, 400, "缺少sh参数！"},
                    {{{"sh", "91330000NOSUCH001X"}}, 400, "未找到[91330000NOSUCH001X]的企业信息！"},
                    {{{"sh", a}, {"SBSSQ", "2024-05"}}, 400, "SBSSQ参数不是有效的所属期[2024-05]！"},
                    {{{"sh", a}, {"SBSSQ", "202413"}}, 400, "SBSSQ参数不是有效的所属期[202413]！"},
                    {{{"sh", a}}, 200, "处理成功！"},
                    {{{"sh", a}}, 200, "当前已经是[" + a + "]企业！"},
                    {{{"sh", b}, {"SBSSQ", "202404"}}, 200, "处理成功！"},
                    {{{"sh", b}}, 200, "当前已经是[" + b + "]企业！"},
                });
  // Only the switch without a period opened the main view.
  EXPECT_EQ(LogCount("功能点[B1-B1001-10]"), 1u) << HostLog();
}

TEST_F(CurrentCompanyE2E, CloudEventsSurroundTheSwitchOnlyWhenAsked) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh;
  Start();
  ASSERT_EQ(Put({{"sh", a}})["message"], "处理成功！");
  EXPECT_EQ(LogCount(kLeave), 0u);
  ASSERT_EQ(Put({{"sh", b}, {"checkcloud", "TRUE"}})["message"], "处理成功！");
  std::string log = HostLog();
  size_t before = log.find(std::string(kLeave) + a + "]，进入企业[]");
  size_t refresh = log.find("刷新当前企业[" + b + "]");
  size_t after = log.find(std::string(kLeave) + "]，进入企业[" + b + "]");
  ASSERT_NE(before, std::string::npos) << log;
  ASSERT_NE(after, std::string::npos) << log;
  EXPECT_LT(before, refresh);
  EXPECT_LT(refresh, after);
  // The same number is no switch and raises nothing.
  ASSERT_EQ(Put({{"sh", b}, {"checkcloud", "true"}})["message"], "当前已经是[" + b + "]企业！");
  EXPECT_EQ(LogCount(kLeave), 2u);
}

TEST_F(CurrentCompanyE2E, CaCheckDecidesBeforeAnythingChanges) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh, c = companies_[2].nsrsbh;
  SetSysConfig("individuation", "XJ_CA_Validate", "1");
  Start();
  ASSERT_EQ(Put({{"sh", a}})["message"], "处理成功！");
  struct Case {
    std::string answer;
    int status;
    std::string message;
  } cases[] = {
      {"-1", 200, "NoMessage"},
      {"2", 400, "CA校验错误。"},
      {"2,  ", 400, "CA校验错误。"},
      {"2,证书已过期", 400, "CA校验错误，具体原因：证书已过期"},
      {"5,修改密码成功，请重新登录", 400, "修改密码成功，请重新登录"},
  };
  for (const Case& k : cases) {
    Stop();
    SetHost("CACheck", b, k.answer);
    Start();
    ASSERT_EQ(Put({{"sh", a}})["message"], "处理成功！");  // each run starts without a company
    int status = 0;
    Json reply = Put({{"sh", b}, {"checkcloud", "true"}}, &status);
    EXPECT_EQ(status, k.status) << k.answer;
    EXPECT_EQ(reply["message"], k.message) << k.answer;
    EXPECT_TRUE(IsCurrent(a)) << k.answer;
  }
  EXPECT_EQ(LogCount(kLeave), 0u);
  // A company without an answer passes.
  EXPECT_EQ(Put({{"sh", c}})["message"], "处理成功！");
}

TEST_F(CurrentCompanyE2E, AFailedSwitchAnswersTheHostsReasonAndKeepsThePreviousCompany) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh;
  // The declaration sub-system cannot open b.
  root_.WriteFile("SubApps/56/CompanyInit.ini", "[Fail]\n" + b + "=税务登记信息缺失\n");
  Start();
  ASSERT_EQ(Put({{"sh", a}})["message"], "处理成功！");
  int status = 0;
  Json reply = Put({{"sh", b}, {"checkcloud", "true"}}, &status);
  EXPECT_EQ(status, 500);
  EXPECT_NE(reply["message"].get<std::string>().find("税务登记信息缺失"), std::string::npos) << reply.dump();
  EXPECT_TRUE(IsCurrent(a));
  EXPECT_EQ(LogCount("进入企业[" + b + "]"), 0u);
}

TEST_F(CurrentCompanyE2E, PostSavesSwitchesAndRestoresCompanyPoints) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh;
  Start();
  ASSERT_EQ(Put({{"sh", a}})["message"], "处理成功！");
  Json saved = Call("POST", kPath, {{"type", "savecompanypoint"}});
  EXPECT_EQ(saved["status"], 200);
  std::string point = saved["params"]["ResponseParams"];
  EXPECT_FALSE(point.empty());

  Json switched = Call("POST", kPath, {{"type", "SWITCHCOMPANYCONTEXT"}, {"qysh", b}});
  EXPECT_EQ(switched["message"], "处理成功！");
  EXPECT_TRUE(IsCurrent(b));

  int status = 0;
  Json failed = Call("POST", kPath, {{"type", "SwitchCompanyContext"}, {"qysh", "91330000NOSUCH001X"}}, &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(failed["status"], 10000001);
  EXPECT_EQ(failed["message"], "切换企业失败。");
  EXPECT_NE(failed["params"]["ResponseParams"].get<std::string>().find("ResultMsgStr="), std::string::npos);
  EXPECT_TRUE(IsCurrent(b));

  Json freed = Call("POST", kPath, {{"type", "FreeSubAppCompany"}, {"qysh", b}, {"SubAppCode", "nope"}});
  EXPECT_EQ(freed["status"], 10000001);
  EXPECT_EQ(freed["message"], "释放企业失败。");

  Json restored = Call("POST", kPath, {{"type", "restorecompanypoint"}});
  EXPECT_EQ(restored["message"], "处理成功！");
  EXPECT_TRUE(IsCurrent(a));

  Json unknown = Call("POST", kPath, {{"type", "whatever"}});
  EXPECT_EQ(unknown["status"], 200);
  EXPECT_EQ(unknown["params"]["ResponseParams"], "");
}

TEST_F(CurrentCompanyE2E, NotifyChecksItsTypeAndRefreshesTheCurrentCompany) {
  Start();
  ExpectAnswers("NOTIFY", kPath,
                {
                    {Json::object(), 400, "type参数不能为空！"},
                    {{{"type", "Update"}}, 400, "type参数不支持[Update]!"},
                    {{{"type", "reload"}}, 400, "type参数不支持[reload]!"},
                });
  ASSERT_EQ(Put({{"sh", companies_[0].nsrsbh}})["message"], "处理成功！");
  EXPECT_EQ(Call("NOTIFY", kPath, {{"type", "update"}})["message"], "处理成功！");
}

// Financial statements: kind 029 monthly, 030 quarterly, 031 annual of group
// B1003; sub-system 56 counts.
class CwbbE2E : public CurrentCompanyE2E {
 protected:
  void SetUp() override {
    root_.WriteFile("Configs/TaxInfoMap.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TaxInfoMap>\n"
                    " <channel channelCode=\"B1001\" channelName=\"增值税\"><item code=\"10101\" display=\"增值税\"/></channel>\n"
                    " <channel channelCode=\"B1003\" channelName=\"财务报表\">\n"
                    "  <item code=\"029\" display=\"财务报表月报\" NianBao=\"yb\" kjzz=\"KJZZ01\"/>\n"
                    "  <item code=\"030\" display=\"财务报表季报\" NianBao=\"jb\" kjzz=\"KJZZ02\"/>\n"
                    "  <item code=\"031\" display=\"财务报表年报\" NianBao=\"nb\" kjzz=\"KJZZ03\"/>\n"
                    " </channel>\n</TaxInfoMap>\n");
  }
  void Declare(const std::string& sh, const std::string& sbssq, const std::string& app, const std::string& kind,
               const std::string& state) {
    Sql("insert or replace into qy_sbzb(nsrsbh, sbssq, appcode, sbzldm, sbzt) values('" + sh + "','" + sbssq +
        "','" + app + "','" + kind + "','" + state + "')");
  }
  // GET as a page sends it: the values in the address's query.
  Json Get(const Json& query, int* status = nullptr) { return Call("GET", WithQuery(kPath, query), Json(), status); }
};

TEST_F(CwbbE2E, KindsAndAccountingSystemsPerCompany) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2];
  Declare(a.nsrsbh, "203001", "56", "029", "0");
  Declare(a.nsrsbh, "203001", "56", "031", "0");
  Declare(a.nsrsbh, "203001", "56", "10101", "0");
  Declare(b.nsrsbh, "203001", "67", "029", "0");  // another sub-system does not count
  Declare(c.nsrsbh, "203001", "56", "030", "3");
  Start();
  Json ids = Json::array({{{"qyid", a.qyid}}, {{"qyid", "QYNOSUCH"}}, {{"qyid", b.qyid}}, {{"qyid", c.qyid}}});
  Json kjzz = Get({{"type", "KJZZ"}, {"sbssq", "203001"}, {"QyidList", ids.dump()}});
  EXPECT_EQ(kjzz["status"], 200);
  EXPECT_EQ(kjzz["data"], Json::parse(R"([{"qyid":")" + a.qyid + R"(","kjzz":"KJZZ01"},{"qyid":")" + c.qyid +
                                      R"(","kjzz":"KJZZ02"}])"));
  Json kinds = Get({{"type", "SBZLDM"}, {"sbssq", "203001"}, {"QyidList", ids.dump()}});
  EXPECT_EQ(kinds["data"], Json::parse(R"([{"qyid":")" + a.qyid + R"(","sbzldm_yb":"029","sbzldm_nb":"031"},)" +
                                       R"({"qyid":")" + c.qyid + R"(","sbzldm_jb":"030"}])"));
  // Another period has none of them.
  EXPECT_EQ(Get({{"type", "KJZZ"}, {"sbssq", "203002"}, {"QyidList", ids.dump()}})["data"], Json::array());
  // The type is compared exactly.
  Json lower = Get({{"type", "kjzz"}, {"sbssq", "203001"}, {"QyidList", ids.dump()}});
  EXPECT_EQ(lower["message"], "处理成功！");
  EXPECT_EQ(lower["data"], Json::object());
  // A list that is not JSON leaves the base's answer.
  int status = 0;
  EXPECT_EQ(Get({{"type", "KJZZ"}, {"sbssq", "203001"}, {"QyidList", "[{"}}, &status)["message"], "禁止访问！");
  EXPECT_EQ(status, 403);
}

TEST_F(CwbbE2E, DeclarableWhenNoMonthOfTheCycleIsDeclared) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  // a: quarterly statement; declared (state 3) in April 2031.
  Declare(a.nsrsbh, "203105", "56", "030", "0");
  Declare(a.nsrsbh, "203104", "56", "030", "3");
  Declare(a.nsrsbh, "203103", "56", "030", "1");
  // b: quarterly in February 2031: the cycle starts in December 2030, declared.
  Declare(b.nsrsbh, "203102", "56", "030", "0");
  Declare(b.nsrsbh, "203012", "56", "030", "4");
  // b's annual statement of 2031: January is not declared.
  Declare(b.nsrsbh, "203103", "56", "031", "0");
  Declare(b.nsrsbh, "203101", "56", "031", "8");
  Declare(b.nsrsbh, "203102", "56", "031", "7");
  // c: annual in March 2031 without a record of February: the state is unknown.
  Declare(companies_[2].nsrsbh, "203103", "56", "031", "0");
  Declare(companies_[2].nsrsbh, "203102", "56", "029", "0");
  Start();
  struct Case {
    std::string qyid, sbssq, sbzldm;
    int status;
    Json data;
    std::string message;
  } cases[] = {
      {a.qyid, "203105", "030", 200, "0", ""},
      {a.qyid, "203103", "030", 200, "1", ""},  // March alone: state 1 may be declared
      {b.qyid, "203102", "030", 200, "0", ""},
      {b.qyid, "203103", "031", 200, "1", ""},  // January to March: no month declared
      {companies_[2].qyid, "203103", "031", 403, nullptr, "禁止访问！"},
      {a.qyid, "203105", "029", 403, nullptr, "禁止访问！"},  // not a kind of the company
      {"QYNOSUCH", "203105", "030", 403, nullptr, "禁止访问！"},
  };
  for (const Case& c : cases) {
    int status = 0;
    Json reply = Get({{"type", "SBZT"}, {"qyid", c.qyid}, {"sbssq", c.sbssq}, {"sbzldm", c.sbzldm}}, &status);
    EXPECT_EQ(status, c.status) << c.qyid << " " << c.sbssq;
    if (c.status == 200)
      EXPECT_EQ(reply["data"], Json::parse(c.data.get<std::string>())) << c.qyid << " " << c.sbssq;
    else
      EXPECT_EQ(reply["message"], c.message);
  }
}

}  // namespace
}  // namespace ktrx::testing
