// agencyInfo.svr and hotSpotInfo.svr end to end through ktrx-host.
#include <gtest/gtest.h>

#include <sstream>

#include "host/service_lib/platform_manager.h"
#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

constexpr const char* kAgency = "/velmora.ktrx/agencyInfo.svr";
constexpr const char* kHotSpot = "/velmora.ktrx/hotSpotInfo.svr";

class AgencyInfoE2E : public RestE2E {
 protected:
  // The 2 given to the fixture is the company count that the agency reply later shows as dlhs "2".
  AgencyInfoE2E() : RestE2E(2) {}

  // An empty type sends no query at all, which exercises the default branch of DoGet.
  Json Get(const std::string& type) {
    return Call("GET", type.empty() ? std::string(kAgency) : WithQuery(kAgency, {{"type", type}}));
  }
};

// Stores a password along with other agency members, then reads everything back. The clerk is read
// before and after being saved, so both the empty and the filled reply are covered.
TEST_F(AgencyInfoE2E, GetAnswersTheAgencyWithoutItsPasswordAndTheClerk) {
  // The host is given the code for this mobile before it starts; the clerk's change below must
  // present the same pair.
  SetHost("SmsCode", "13900001111", "246810");
  Start();
  // A password stored with the agency stays with the host.
  Json put = Call("PUT", WithQuery(kAgency, {{"type", "agency"}}),
                  {{"agencyinfo", {{"ywfzr", "周敏"}, {"dhhm", "0571-1"}, {"yzbm", "310000"}, {"txmm", "s3cret"}}}});
  ASSERT_EQ(put["status"], 200) << put.dump();
  // A failed change is a 200 as well, so the absence of Result is what proves success.
  EXPECT_FALSE(put["data"].contains("Result")) << put.dump();
  // Covers the omitted type and a different letter case; both must reach the agency branch.
  for (const std::string type : {"", "AGENCY"}) {
    Json reply = Get(type);
    EXPECT_EQ(reply["status"], 200);
    EXPECT_EQ(reply["message"], "处理成功！");
    const Json& p = reply["params"];
    EXPECT_EQ(p["qyid"], "QY0000000001") << reply.dump();
    EXPECT_EQ(p["jgmc"], "杭州诚信税务师事务所有限公司");
    EXPECT_EQ(p["jgdm"], "91330100MA2DLJG01X");
    EXPECT_EQ(p["ywfzr"], "周敏");
    EXPECT_EQ(p["yzbm"], "310000");
    // No dllx was put, so this is the "0" that DoGet fills in for an empty value.
    EXPECT_EQ(p["dllx"], "0");
    EXPECT_EQ(p["dlhs"], "2");
    EXPECT_FALSE(p.contains("txmm"));
    // Searching the whole reply also finds the password under another member name, which the check
    // for txmm alone would miss.
    EXPECT_EQ(reply.dump().find("s3cret"), std::string::npos);
  }
  // No clerk yet: no members.
  EXPECT_FALSE(Get("bsy")["params"].contains("name"));
  Json clerk = {{"id", "B1"}, {"name", "李四"}, {"mobile", "13900001111"}, {"address", "文三路"}};
  Json ok = Call("PUT", WithQuery(kAgency, {{"type", "bsy"}}), {{"bsyinfo", clerk}, {"yzm", "246810"}});
  ASSERT_EQ(ok["status"], 200) << ok.dump();
  EXPECT_FALSE(ok["data"].contains("Result")) << ok.dump();
  Json bsy = Get("Bsy");
  for (const char* m : {"id", "name", "mobile", "address"}) EXPECT_EQ(bsy["params"][m], clerk[m]) << m;
  // The name changes without a code while the mobile stays.
  clerk["name"] = "李四四";
  // Sent without a type, so it also shows that such a PUT goes to the clerk. "NO_YZM" is accepted
  // because the mobile equals the stored one.
  ok = Call("PUT", kAgency, {{"bsyinfo", clerk}, {"yzm", "NO_YZM"}});
  EXPECT_FALSE(ok["data"].contains("Result")) << ok.dump();
  EXPECT_EQ(Get("bsy")["params"]["name"], "李四四");
}

// Every failed change is a 200 whose Result carries the failure, and changes nothing.
TEST_F(AgencyInfoE2E, FailedChangesAnswer200WithTheirResult) {
  // The code belongs to 13900002222 while the shared clerk record uses 13900001111; only the case
  // with the missing name uses the matching pair, so that it gets past the code check.
  SetHost("SmsCode", "13900002222", "1357");
  Start();
  Json clerk = {{"id", "B1"}, {"name", "李四"}, {"mobile", "13900001111"}, {"address", ""}};
  struct Case {
    Json body;
    std::string type, result;
  } cases[] = {
      {{{"bsyinfo", clerk}, {"yzm", "NO_YZM"}}, "bsy", "修改手机号码需要短信验证码！"},
      {{{"bsyinfo", clerk}}, "bsy", "修改手机号码需要短信验证码！"},
      {{{"bsyinfo", clerk}, {"yzm", "0000"}}, "bsy", "手机验证码不正确！"},
      {{{"bsyinfo", Json{{"mobile", "13900002222"}}}, {"yzm", "1357"}}, "bsy", "办税员姓名不能为空！"},
      {{{"bsyinfo", "not json"}}, "bsy", "办税员信息不是JSON对象！"},
      {{{"agencyinfo", {{"ywfzr", "周"}}}}, "agency", "业务负责人和电话号码不能为空！"},
      {{{"agencyinfo", {{"ywfzr", "周"}, {"dhhm", "1"}, {"jgmc", ""}}}}, "agency", "代理机构名称不能为空！"},
      {{{"agencyinfo", {{"ywfzr", "周"}, {"dhhm", "1"}, {"qyid", "QY9"}}}}, "agency", "企业ID[QY9]不是本代理机构！"},
  };
  // The cases share one host, so each relies on the failures before it having stored nothing. The
  // clerk stays absent, and a mobile therefore still counts as changed.
  for (const Case& c : cases) {
    int status = 0;
    Json reply = Call("PUT", WithQuery(kAgency, {{"type", c.type}}), c.body, &status);
    EXPECT_EQ(status, 200) << c.body.dump();
    EXPECT_EQ(reply["data"]["Result"], c.result) << c.body.dump();
  }
  EXPECT_FALSE(Get("bsy")["params"].contains("name"));
  EXPECT_EQ(Get("")["params"]["jgmc"], "杭州诚信税务师事务所有限公司");
  // Five cases have type "bsy", but the one that is not JSON is refused before TBsyMgr::Modify,
  // which leaves four log entries.
  EXPECT_EQ(LogCount("修改办税员信息失败. 错误号："), 4u);
  EXPECT_EQ(LogCount("PlatCompanyManager.RegisterOPInfo 修改代理机构信息失败. 错误信息：业务负责人和电话号码不能为空！."), 1u);
  // Of the three agency cases, the one without a phone number is logged by the line above; the
  // empty name and the foreign identifier make these two.
  EXPECT_EQ(LogCount("PlatCompanyManager.ModifyAgentInfo 修改代理机构信息失败. 错误号："), 2u);
}

// An absent and an empty qyid must give the same answer.
TEST_F(AgencyInfoE2E, PostNeedsTheAgencyIdentifier) {
  Start();
  ExpectAnswers("POST", kAgency,
                {{Json::object(), 400, "企业ID不能为空！"},
                 {{{"qyid", ""}}, 400, "企业ID不能为空！"},
                 {{{"qyid", "QY0000000001"}}, 200, "处理成功！"}});
}

class HotSpotE2E : public RestE2E {
 protected:
  // The sent file holds one JSON object per line. Its data member is itself JSON text, so the
  // channel name is searched for as a string; records of other channels are left out of the count.
  std::vector<Json> Sent() {
    std::vector<Json> out;
    std::istringstream in(root_.ReadFile(host::kSentDataFile));
    for (std::string line; std::getline(in, line);) {
      Json j = Json::parse(line);
      if (j["data"].get<std::string>().find("ktrx-rdcj-daily") != std::string::npos) out.push_back(j);
    }
    return out;
  }
};

// Checks one refused post and two accepted ones, then unpacks what the host recorded as sent.
TEST_F(HotSpotE2E, PostSendsTheRecordWithItsKeysInOrder) {
  Start();
  ExpectAnswers("POST", WithQuery(kHotSpot, {{"type", "2"}}), {{{{"page", "x"}}, 400, "主题ID不能为空！"}});
  // The refused post must leave no record, otherwise the count of 2 below would be wrong too.
  EXPECT_TRUE(Sent().empty());
  ExpectAnswers("POST", WithQuery(kHotSpot, {{"theme", "T01"}}), {{{{"page", "首页"}}, 200, "处理成功！"}});
  // An empty body is accepted as long as the theme is given.
  ExpectAnswers("POST", WithQuery(kHotSpot, {{"theme", "T02"}, {"type", "3"}}), {{Json::object(), 200, "处理成功！"}});
  std::vector<Json> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["qyid"], "QY0000000001");
  EXPECT_EQ(sent[0]["appCode"], "B1");
  EXPECT_EQ(sent[0]["params"].get<std::string>().rfind("AppVer=", 0), 0u) << sent[0].dump();
  // The data text has to be parsed a second time before its members can be reached.
  Json data = Json::parse(sent[0]["data"].get<std::string>());
  EXPECT_EQ(data["channel"], "ktrx-rdcj-daily");
  EXPECT_EQ(data["body"]["files"]["customField"], Json::array());
  const Json& param = data["body"]["params"]["param"];
  std::vector<std::string> keys;
  for (const Json& e : param) keys.push_back(e["key"]);
  // Comparing whole vectors checks the order as well as the names, and the index-based checks
  // below depend on that order.
  EXPECT_EQ(keys, (std::vector<std::string>{"qyid", "qylx", "token", "type", "date", "version", "content"}));
  EXPECT_EQ(param[0]["value"], "QY0000000001");
  EXPECT_EQ(param[1]["value"], "1");
  EXPECT_EQ(param[2]["value"], "T01");
  // The first post gave no type, so "0" is the default; the second post's "3" is checked at the
  // end.
  EXPECT_EQ(param[3]["value"], "0");
  // The time differs on each run, so only its length is checked.
  EXPECT_EQ(param[4]["value"].get<std::string>().size(), 19u);
  // The page's body travels as a nested object, not as quoted text.
  EXPECT_EQ(param[6]["value"]["page"], "首页");
  Json second = Json::parse(sent[1]["data"].get<std::string>());
  EXPECT_EQ(second["body"]["params"]["param"][3]["value"], "3");
}

}  // namespace
}  // namespace ktrx::testing
