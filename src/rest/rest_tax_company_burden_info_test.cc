// taxCompanyBurdenInfo.svr end to end: the tax burden rates saved and read back
// over HTTP against ktrx-host on a temporary root.
#include <gtest/gtest.h>

#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/taxCompanyBurdenInfo.svr";

class TaxBurdenE2E : public RestE2E {
 protected:
  // The values of one company's details element, by declaration kind.
  static std::map<std::string, std::string> Rates(const Json& company) {
    std::map<std::string, std::string> out;
    for (const Json& v : company["values"]) out[v["sbzldm"]] = v["sf"];
    return out;
  }
};

TEST_F(TaxBurdenE2E, SavedValuesAreReadBackPerCompany) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh;
  Start();
  Json put = Call("PUT", kPath,
                  {{"values",
                    {{{"qysh", a}, {"sbzldm", "001"}, {"sf", "3.5"}},
                     {{"qysh", a}, {"sbzldm", "sfpltx"}, {"sf", "1"}},
                     {{"qysh", b}, {"sbzldm", "002"}, {"sf", "0.8"}}}}});
  EXPECT_EQ(put["status"], 200) << put.dump();
  EXPECT_EQ(put["message"], "处理成功！");
  EXPECT_EQ(LogCount("企业[" + a + "]的税负偏离提醒已改为[1]。"), 1u);
  EXPECT_EQ(LogCount("的税负偏离提醒已改为"), 1u);

  Json got = Call("GET", WithQuery(kPath, {{"qylist", a + "," + b}}));
  EXPECT_EQ(got["status"], 200);
  const Json& details = got["data"]["details"];
  ASSERT_EQ(details.size(), 2u) << got.dump();
  EXPECT_EQ(details[0]["qysh"], a);
  EXPECT_EQ(details[0]["qymc"], companies_[0].qymc);
  EXPECT_EQ(Rates(details[0]), (std::map<std::string, std::string>{{"001", "3.5"}, {"002", ""}, {"sfpltx", "1"}}));
  EXPECT_EQ(details[1]["qysh"], b);
  EXPECT_EQ(Rates(details[1]), (std::map<std::string, std::string>{{"001", ""}, {"002", "0.8"}, {"sfpltx", ""}}));
  EXPECT_FALSE(details[0]["values"][0]["gxsj"].get<std::string>().empty());

  // A changed rate replaces the stored one; an empty one clears it.
  Call("PUT", kPath, {{"values", {{{"qysh", a}, {"sbzldm", "001"}, {"sf", ""}}}}});
  EXPECT_EQ(SqlValue("select coalesce(mbsfl, 'null') from qy_sfb where nsrsbh = '" + a + "' and szdm = '001'"), "null");

  // Every company without a list; the name filter narrows it.
  EXPECT_EQ(Call("GET", kPath)["data"]["details"].size(), companies_.size());
  Json named = Call("GET", WithQuery(kPath, {{"qymc", companies_[2].qymc}}));
  ASSERT_EQ(named["data"]["details"].size(), 1u) << named.dump();
  EXPECT_EQ(named["data"]["details"][0]["qysh"], companies_[2].nsrsbh);
  for (const char* hostile : {"x' or '1'='1", "%' or 1=1 --"}) {
    Json none = Call("GET", WithQuery(kPath, {{"qylist", hostile}, {"qymc", hostile}}));
    EXPECT_EQ(none["status"], 200) << hostile;
    EXPECT_EQ(none["data"]["details"], Json::array()) << hostile;
  }
}

TEST_F(TaxBurdenE2E, BadValuesSaveNothing) {
  const std::string a = companies_[0].nsrsbh;
  Start();
  ExpectAnswers("PUT", kPath,
                {
                    {Json::object(), 400, "缺少values参数！"},
                    {{{"values", "3.5"}}, 400, "缺少values参数！"},
                    {{{"values", {"3.5"}}}, 400, "values参数的元素应为对象！"},
                    {{{"values", Json::array()}}, 200, "处理成功！"},
                });
  // The second entry lacks its kind: the whole request is rolled back.
  int status = 0;
  Json reply = Call("PUT", kPath,
                    {{"values", {{{"qysh", a}, {"sbzldm", "001"}, {"sf", "2"}}, {{"qysh", a}, {"sf", "3"}}}}}, &status);
  EXPECT_EQ(status, 500);
  EXPECT_NE(reply["message"].get<std::string>().find("参数[SBZLDM]不能为空！"), std::string::npos) << reply.dump();
  EXPECT_EQ(SqlValue("select count(*) from qy_sfb"), "0");
}

}  // namespace
}  // namespace ktrx::testing
