// taxCompanyInfoGS.svr and taxCompanyInfoDS.svr end to end.
#include <gtest/gtest.h>

#include <filesystem>

#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

constexpr const char* kGS = "/velmora.ktrx/taxCompanyInfoGS.svr";
constexpr const char* kDS = "/velmora.ktrx/taxCompanyInfoDS.svr";

// Edits the company store on disk directly, so tests can choose the codes the service has to
// translate.
class RegistrationE2E : public RestE2E {
 protected:
  // Changes a stored company's national-tax fields before the host starts.
  void SetGS(const std::string& nsrsbh, const std::map<std::string, std::string>& fields) {
    host::CompanyStore store(host::CompanyStore::PathFor(root_.root()));
    host::StoredCompany c;
    // The stored record is read first and written back whole, so fields not named in the map keep
    // their values. A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(store.Get(nsrsbh, c));
    for (const auto& [k, v] : fields) c.gs[k] = v;
    store.Put(c);
  }
};

TEST_F(RegistrationE2E, NationalTaxNamesItsCodesThroughTheDictionaries) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  // The first company gets codes the dictionaries know and the payment flag "0"; the second gets
  // unknown codes and "1", so both outcomes of each translation are covered.
  SetGS(a.nsrsbh, {{"DJZCLX_DM", "173"}, {"SSHY", "6510"}, {"JKBZ", "0"}, {"QYLXMC", "有限责任公司"},
                   {"JBZH", "J3310001"}, {"FLZSH", "F-88"}});
  SetGS(b.nsrsbh, {{"DJZCLX_DM", "999"}, {"SSHY", "0000"}, {"JKBZ", "1"}});
  Start();
  Json reply = Call("GET", WithQuery(kGS, {{"gsinfo", a.nsrsbh}}));
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["message"], "处理成功！");
  const Json& d = reply["data"];
  std::vector<std::string> members;
  for (auto it = d.begin(); it != d.end(); ++it) members.push_back(it.key());
  // Comparing vectors checks the order of the members as well as their names.
  EXPECT_EQ(members, (std::vector<std::string>{"GSIDX_NSRSBH", "GSIDX_NSRBM", "GSIDX_DJZCLX_DM", "GSIDX_NSRLX",
                                               "GSIDX_SSHY", "GSIDX_QYLXDM", "GSIDX_NSRZT", "GSIDX_SSSWJG_DM",
                                               "GSIDX_JKBZ", "GSIDX_SSDLJG", "GSIDX_KHYH", "GSIDX_YHZH",
                                               "GSIDX_JBZH", "GSIDX_FLZSH"}));
  EXPECT_EQ(d["GSIDX_NSRSBH"], a.nsrsbh);
  EXPECT_EQ(d["GSIDX_DJZCLX_DM"], "私营有限责任公司");
  EXPECT_EQ(d["GSIDX_SSHY"], "软件开发");
  EXPECT_EQ(d["GSIDX_JKBZ"], "否");
  // The text stored under QYLXMC comes out unchanged under a member named as a code.
  EXPECT_EQ(d["GSIDX_QYLXDM"], "有限责任公司");
  EXPECT_EQ(d["GSIDX_JBZH"], "J3310001");
  EXPECT_EQ(d["GSIDX_FLZSH"], "F-88");
  // Codes the dictionaries lack show as they are.
  Json other = Call("GET", WithQuery(kGS, {{"gsinfo", b.nsrsbh}}))["data"];
  EXPECT_EQ(other["GSIDX_DJZCLX_DM"], "999");
  EXPECT_EQ(other["GSIDX_SSHY"], "0000");
  EXPECT_EQ(other["GSIDX_JKBZ"], "是");

  int status = 0;
  Json unknown = Call("GET", WithQuery(kGS, {{"gsinfo", "91330000NOSUCH001X"}}), Json(), &status);
  // This status is the one inside the JSON reply; the HTTP status goes to the separate variable,
  // which is not checked here.
  EXPECT_EQ(unknown["status"], 0);
  EXPECT_EQ(unknown["message"], "没有找到对应企业国税信息！");
}

TEST_F(RegistrationE2E, WithoutTheIndustryDictionaryEveryRequestNamesTheFile) {
  // The file is removed before the host starts, so no service object can have loaded it yet.
  std::filesystem::remove(root_.path() / "Configs/hydm.xml");
  Start();
  // The second query has no gsinfo at all and must fail the same way, which fixes the order of the
  // checks: dictionaries first, parameter second.
  for (const Json& q : {Json{{"gsinfo", companies_[0].nsrsbh}}, Json::object()}) {
    int status = 0;
    Json reply = Call("GET", WithQuery(kGS, q), Json(), &status);
    EXPECT_EQ(status, 500);
    // The root path already ends in a separator, so the expected message appends "Configs/"
    // directly.
    EXPECT_EQ(reply["message"], "系统编码字典文件[" + root_.root() + "Configs/hydm.xml]不存在!");
  }
  // The local-tax service needs no dictionary.
  EXPECT_EQ(Call("GET", WithQuery(kDS, {{"dsinfo", companies_[0].nsrsbh}}))["status"], 200);
}

TEST_F(RegistrationE2E, LocalTaxAddressAndPostcode) {
  const DemoCompany& a = companies_[0];
  host::CompanyStore store(host::CompanyStore::PathFor(root_.root()));
  host::StoredCompany c;
  // The expected values are taken from the store itself, so the test does not depend on what the
  // demo company's fields contain.
  ASSERT_TRUE(store.Get(a.nsrsbh, c));
  Start();
  Json reply = Call("GET", WithQuery(kDS, {{"dsinfo", a.nsrsbh}}));
  EXPECT_EQ(reply["message"], "处理成功！");
  EXPECT_EQ(reply["data"], Json({{"GSIDX_YYDZ", c.ds["DH"]}, {"GSIDX_YZBM", c.ds["YZBM"]}}));
  Json unknown = Call("GET", WithQuery(kDS, {{"dsinfo", "91330000NOSUCH001X"}}));
  // An unknown number is reported through status 0 in the reply, with a text that differs from the
  // national-tax one.
  EXPECT_EQ(unknown["status"], 0);
  EXPECT_EQ(unknown["message"], "没有找到对应企业地税信息！");
}

}  // namespace
}  // namespace ktrx::testing
