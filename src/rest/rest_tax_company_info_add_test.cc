// taxCompanyInfo.svr end to end: a company's basic information downloaded and its
// online record brought in (POST "downloadcompanyinfo"), and the records a page
// hands over written to the host (PUT), over HTTP against ktrx-host.
#include <gtest/gtest.h>

#include "host/testing/remote_server.h"
#include "rest/rest_e2e_fixture.h"
#include "util/encoding.h"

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
