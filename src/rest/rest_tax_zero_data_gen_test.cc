// "taxZeroDataGen.svr" over HTTP: the batch zero declaration's company list, the
// switch to one company and the search by name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "rest/rest_batch_fixture.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/taxZeroDataGen.svr";
constexpr const char* kPeriod = "203001";

class ZeroE2E : public BatchE2E {};

// The rows without their membership label, which the next test checks.
Json WithoutLabels(Json rows) {
  for (Json& r : rows) r.erase("sfhy");
  return rows;
}

Json Row(const DemoCompany& c, const std::string& app, const std::string& kind, const std::string& kindName,
         const std::string& state, const std::string& stateName, const std::string& func) {
  return {{"appcode", app},       {"nsrsbh", c.nsrsbh},
          {"qymc", c.qymc},       {"ssq", kPeriod},
          {"sbzldm", kind},       {"sbzlmc", kindName},
          {"sbztdm", state},      {"sbztmc", stateName},
          {"sbzt_ktrx", ""},      {"sbfkzt", ""},
          {"sbfksj", ""},         {"sbsj", ""},
          {"reportlistdata", Json::array()},
          {"sorter", ""},         {"enter", "进入"},
          {"subappauthdate", ""}, {"ktrxauthdate", ""},
          {"funcparams", func}};
}

TEST_F(ZeroE2E, ListsTheChosenCompaniesWithTheirStatesColoured) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2];
  Choose(a.nsrsbh);
  Choose(b.nsrsbh);
  Declare({a.nsrsbh, kPeriod, "56", "10101", "3", "已申报"});
  Declare({a.nsrsbh, kPeriod, "56", "10401", "13", "申报失败"});
  Declare({a.nsrsbh, kPeriod, "56", "77777", "1", "未申报"});  // a kind no group holds
  Declare({c.nsrsbh, kPeriod, "56", "10101", "3", "已申报"});  // not chosen
  SetSysConfig("SBZT", "COLOR_RED", " 3,1 ");
  SetSysConfig("individuation", "SBSubappCode", "67");
  Start();
  Json reply = Get(kPath, {{"ssq", kPeriod}});
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["params"]["quillonTime"], "20260715");
  // "13" is no code of the red list "3,1", though it holds "3" and "1".
  Json expected = Json::array({
      Row(a, "56", "10101", "增值税一般纳税人", "3", "已申报:red", "FuncCode=56001-01"),
      Row(a, "56", "10401", "企业所得税季报", "13", "申报失败:green", "FuncCode=56004-01"),
      Row(a, "56", "77777", "增值税", "1", "未申报:red", ""),
      Row(b, "67", "", "增值税", "", "— —", ""),
  });
  EXPECT_EQ(WithoutLabels(reply["data"]), expected);
}

TEST_F(ZeroE2E, AnEmptyRedListShowsEveryStateGreenAndNoChoiceListsNothing) {
  const DemoCompany& a = companies_[0];
  Declare({a.nsrsbh, kPeriod, "56", "10101", "3", "已申报"});
  Start();
  Json none = Get(kPath, {{"ssq", kPeriod}});
  ASSERT_EQ(none["status"], 200) << none.dump();
  EXPECT_EQ(none["data"], Json::array());
  EXPECT_EQ(none["params"]["quillonTime"], "20260715");
  Stop();

  Choose(a.nsrsbh);
  Start();
  Json reply = Get(kPath, {{"ssq", kPeriod}});
  ASSERT_EQ(reply["data"].size(), 1u) << reply.dump();
  EXPECT_EQ(reply["data"][0]["sbztmc"], "已申报:green");
  // A level the platform cannot tell shows as non-member.
  EXPECT_EQ(reply["data"][0]["sfhy"], "非会员");
}

TEST_F(ZeroE2E, APeriodThatIsNoPeriodIsRefused) {
  Start();
  int status = 0;
  EXPECT_EQ(Get(kPath, {}, &status)["message"], "缺少ssq参数！");
  EXPECT_EQ(status, 400);
  EXPECT_EQ(Get(kPath, {{"ssq", "203013"}}, &status)["message"], "ssq参数不是有效的所属期[203013]！");
  EXPECT_EQ(status, 400);
}

TEST_F(ZeroE2E, PostSwitchesToTheCompanyOrAnswersWhyNot) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  SetHost("Texts", "ZeroGenHint", "零申报前请核对收入。");
  Start();
  ASSERT_TRUE(MakeCurrent(a.nsrsbh));
  Json row = {{"nsrsbh", b.nsrsbh}, {"qymc", b.qymc}, {"appcode", "56"}, {"sbzldm", "10101"}, {"sbzlmc", "增值税"}};
  Json reply = Call("POST", kPath, {{"ssq", kPeriod}, {"companyinfo", row}});
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["data"], Json({{"Result", ""}}));
  EXPECT_EQ(reply["params"]["ZeroGenHint"], "零申报前请核对收入。");
  EXPECT_TRUE(IsCurrent(b.nsrsbh));

  // The page may pass the row as JSON text too.
  Json unknown = {{"nsrsbh", "91330000NOSUCH001X"}, {"qymc", "无此企业"}, {"appcode", "56"}};
  reply = Call("POST", kPath, {{"ssq", kPeriod}, {"companyinfo", unknown.dump()}});
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["data"]["Result"], "切换企业失败.企业[91330000NOSUCH001X]不存在！");
  EXPECT_TRUE(IsCurrent(b.nsrsbh));

  int status = 0;
  reply = Call("POST", kPath, {{"ssq", kPeriod}, {"companyinfo", "{"}}, &status);
  EXPECT_EQ(status, 400);
  EXPECT_EQ(reply["message"], "companyinfo参数不是有效的企业信息！");
}

TEST_F(ZeroE2E, PutFindsCompaniesByAPartOfTheirName) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  Start();
  Json all = Call("PUT", kPath, {{"qymc", "  "}});
  ASSERT_EQ(all["status"], 200) << all.dump();
  EXPECT_EQ(all["data"]["details"].size(), companies_.size());
  std::string part = b.qymc.substr(0, b.qymc.size() - 3);  // drops the last character
  Json found = Call("PUT", kPath, {{"qymc", " " + b.qymc + " "}});
  ASSERT_EQ(found["data"]["details"].size(), 1u) << found.dump();
  EXPECT_EQ(found["data"]["details"][0]["sh"], b.nsrsbh);
  EXPECT_EQ(found["data"]["details"][0]["qymc"], b.qymc);
  EXPECT_EQ(found["data"]["details"][0]["sfhy"], "非会员");
  Json some = Call("PUT", kPath, {{"qymc", part}});
  bool hasB = false;
  for (const Json& d : some["data"]["details"]) hasB |= d["sh"] == b.nsrsbh;
  EXPECT_TRUE(hasB) << some.dump();
  EXPECT_EQ(Call("PUT", kPath, {{"qymc", a.qymc + "不存在"}})["data"]["details"], Json::array());
}

TEST_F(ZeroE2E, MembershipLabelsFollowThePlatformsTiers) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2];
  SetHost("ServiceRecord:" + a.nsrsbh, "AuthCPLB", "003");
  SetHost("ServiceRecord:" + b.nsrsbh, "AuthCPLB", "002");
  SetHost("ServiceRecord:" + c.nsrsbh, "AuthCPLB", "004");
  Start();
  Json details = Call("PUT", kPath, {{"qymc", ""}})["data"]["details"];
  std::map<std::string, std::string> labels;
  for (const Json& d : details) labels[d["sh"]] = d["sfhy"];
  EXPECT_EQ(labels, (std::map<std::string, std::string>{
                        {a.nsrsbh, "SVIP会员"}, {b.nsrsbh, "非会员"}, {c.nsrsbh, "VIP会员"}}));
}

}  // namespace
}  // namespace ktrx::testing
