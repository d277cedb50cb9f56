// Subscribe.svr end to end: ktrx-host on a temporary root with the subscription
// service a local server of the test.
#include <gtest/gtest.h>

#include "host/testing/remote_server.h"
#include "rest/rest_e2e_fixture.h"
#include "util/encoding.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/Subscribe.svr";
constexpr const char* kOk = R"({"head":{"code":"00000000","msg":"成功"},"body":{}})";

class SubscribeE2E : public RestE2E {
 protected:
  SubscribeE2E() : RestE2E(4) { SetSysConfig("WEBHOST", "SubscribeHost", remote_.BaseUrl() + "/"); }
  RemoteServer remote_;
};

TEST_F(SubscribeE2E, SaveSendsItsFieldsInOrderEachValueEncoded) {
  remote_.Reply("POST", "/subscribe/save", 200, kOk);
  Start();
  const std::string sh = companies_[0].nsrsbh;
  Json reply = Call("POST", kPath, {{"nsrsbh", sh}, {"mobile", "13800000000&areaId=9"}, {"lxr", "张三&userName=x"},
                                    {"list", "6,7=8"}});
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["data"], Json::parse(kOk));
  ReceivedRequest r = remote_.Last();
  EXPECT_EQ(r.path, "/subscribe/save");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded;");
  std::vector<std::string> names;
  for (size_t at = 0; at < r.body.size();) {
    size_t eq = r.body.find('=', at), amp = r.body.find('&', at);
    names.push_back(r.body.substr(at, eq - at));
    at = amp == std::string::npos ? r.body.size() : amp + 1;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"nsrsbh", "mobile", "userName", "areaId", "bizList"})) << r.body;
  EXPECT_EQ(r.Param("nsrsbh"), sh);
  EXPECT_EQ(r.Param("mobile"), "13800000000&areaId=9");
  EXPECT_EQ(r.Param("userName"), Utf8ToGbk("张三&userName=x"));
  EXPECT_EQ(r.Param("areaId"), "1300");
  EXPECT_EQ(r.Param("bizList"), "6,7=8");
}

TEST_F(SubscribeE2E, SaveUpdateAndDeleteCheckTheReplyHead) {
  Start();
  const std::string sh = companies_[0].nsrsbh;
  const Json change = {{"nsrsbh", sh}, {"mobile", "13800000000"}, {"lxr", "李四"}, {"list", "6"}};
  struct Case {
    std::string verb, path, reply;
    int status;
    std::string message;
  } cases[] = {
      {"POST", "/subscribe/save", R"({"head":{"code":"E0001","msg":"手机号码不正确"}})", 500, "新增企业订阅信息失败。手机号码不正确"},
      {"POST", "/subscribe/save", R"({"body":{}})", 500, "新增企业订阅信息失败。"},
      {"PUT", "/subscribe/update", R"({"head":{"code":"E0002","msg":"未订阅"}})", 500, "修改企业订阅信息失败。未订阅"},
      {"PUT", "/subscribe/update", kOk, 200, ""},
      {"DELETE", "/subscribe/delete", "[]", 500, "企业退订失败。"},
      {"DELETE", "/subscribe/delete", R"({"head":{"code":"E0003","msg":"退订失败"}})", 500, "企业退订失败。退订失败"},
      {"DELETE", "/subscribe/delete", kOk, 200, ""},
  };
  for (const Case& c : cases) {
    remote_.Reply("POST", c.path, 200, c.reply);
    int status = 0;
    Json reply = Call(c.verb, kPath, c.verb == "DELETE" ? Json{{"nsrsbh", sh}} : change, &status);
    EXPECT_EQ(status, c.status) << c.verb << " " << c.reply;
    if (c.status == 200)
      EXPECT_EQ(reply["data"], Json::parse(c.reply));
    else
      EXPECT_EQ(reply["message"], c.message) << c.reply;
  }
  EXPECT_EQ(remote_.Received("/subscribe/delete").back().Header("Content-Type"),
            "application/x-www-form-urlencoded;charset=GBK");
}

TEST_F(SubscribeE2E, InfoAndTheBusinessList) {
  Start();
  const std::string sh = companies_[1].nsrsbh;
  struct Case {
    std::string reply;
    int status;
    Json data;
    std::string message;
  } cases[] = {
      {R"({"head":{"code":"00000000","msg":"成功"},"body":"[]"})", 200, Json::array(), ""},
      {R"({"head":{"code":"00000000","msg":"成功"},"body":{"userName":"王五","mobile":"139","bizList":[{"bizId":6}]}})",
       200, {{"lxr", "王五"}, {"mobile", "139"}, {"list", R"([{"bizId":6}])"}}, ""},
      {R"({"head":{"code":"10000001","msg":"企业未订阅"},"body":null})", 200,
       Json::parse(R"({"head":{"code":"10000001","msg":"企业未订阅"},"body":null})"), ""},
      {R"({"head":{"code":"00000000","msg":"成功"}})", 500, nullptr, "获取企业订阅信息失败。返回信息不正确"},
      {R"({"result":1})", 500, nullptr, "获取企业订阅信息失败。返回信息不正确"},
  };
  for (const Case& c : cases) {
    remote_.Reply("POST", "/subscribe/info", 200, c.reply);
    int status = 0;
    Json reply = Call("GET", WithQuery(kPath, {{"type", "info"}, {"nsrsbh", sh}}), Json(), &status);
    EXPECT_EQ(status, c.status) << c.reply;
    if (c.status == 200)
      EXPECT_EQ(reply["data"], c.data) << c.reply;
    else
      EXPECT_EQ(reply["message"], c.message);
  }
  EXPECT_EQ(remote_.Last().Param("nsrsbh"), sh);

  remote_.Reply("POST", "/subscribe/getbusinessinfolist", 200,
                R"([{"bizId":5,"bizName":"发票","bizMsg":"a"},{"bizId":"6","bizName":"申报提醒","bizMsg":"每月提醒"}])");
  EXPECT_EQ(Call("GET", WithQuery(kPath, {{"type", "list"}}))["data"],
            Json::parse(R"([{"id":"6","yw":"申报提醒","sm":"每月提醒"}])"));
  remote_.Reply("POST", "/subscribe/getbusinessinfolist", 200, R"([{"bizId":5}])");
  EXPECT_EQ(Call("GET", WithQuery(kPath, {{"type", "list"}}))["data"], Json::array());
  int status = 0;
  EXPECT_EQ(Call("GET", WithQuery(kPath, {{"type", "other"}}), Json(), &status)["message"], "禁止访问！");
  EXPECT_EQ(status, 403);
}

TEST_F(SubscribeE2E, AFailedRequestAnswersItsReason) {
  remote_.Reply("POST", "/subscribe/info", 503, "busy", "text/plain");
  Start();
  Json reply = Call("GET", WithQuery(kPath, {{"type", "info"}, {"nsrsbh", companies_[0].nsrsbh}}));
  EXPECT_EQ(reply["status"], 500);
  EXPECT_EQ(reply["message"], "获取企业订阅信息失败。请求失败,Http StatusCode=503");
}

TEST_F(SubscribeE2E, WithoutTheSettingNothingIsSent) {
  SetSysConfig("WEBHOST", "SubscribeHost", "");
  Start();
  Json reply = Call("GET", WithQuery(kPath, {{"type", "list"}}));
  EXPECT_EQ(reply["status"], 500);
  EXPECT_NE(reply["message"].get<std::string>().find("订阅服务地址未配置"), std::string::npos) << reply.dump();
  EXPECT_EQ(remote_.Count(), 0u);
}

TEST_F(SubscribeE2E, TheCompanyListMarksTheSubscribedCompanies) {
  SetHost("Host", "RegionCode", "130100");
  const std::string b = companies_[1].nsrsbh;
  remote_.Reply("POST", "/subscribe/infos", 200, R"({"head":{"code":"00000000"},"body":[{"nsrsbh":")" + b + R"("}]})");
  Start();
  Json rows = Call("GET", WithQuery("/velmora.ktrx/taxCompanyInfo.svr", {{"type", "all"}}))["data"]["details"];
  ASSERT_EQ(rows.size(), 4u);
  std::string numbers;
  for (const Json& r : rows) {
    numbers += (numbers.empty() ? "" : ",") + r["sh"].get<std::string>();
    EXPECT_EQ(r["dxdy"], r["sh"] == b ? "已订阅:other?$00B37944" : "短信订阅:other?$00B37944") << r["sh"];
    EXPECT_EQ(r["dxdy_click"], "1");
  }
  ReceivedRequest sent = remote_.Last();
  EXPECT_EQ(sent.path, "/subscribe/infos");
  EXPECT_EQ(sent.Param("nsrsbh"), numbers);
  EXPECT_EQ(sent.Param("areaId"), "1300");
}

}  // namespace
}  // namespace ktrx::testing
