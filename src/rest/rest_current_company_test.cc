// currentCompany.svr end to end: ktrx-host on a temporary root with three demo
// companies, called over HTTP with the token.
#include <gtest/gtest.h>

#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/currentCompany.svr?AppCode=B1";
constexpr const char* kLeave = "云备份未启用：离开企业[";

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

}  // namespace
}  // namespace ktrx::testing
