// TaxAcceptRedEnvelopInfo.svr end to end: the activity service is a local server
// that checks the MD5 signature of each request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "host/testing/remote_server.h"
#include "rest/rest_e2e_fixture.h"
#include "rest/rest_tax_accept_red_envelop_info.h"
#include "util/crypto.h"

namespace ktrx {
namespace {

TEST(RedEnvelopSign, SortsThePairsByNameAndHashesThem) {
  EXPECT_EQ(RedEnvelopSign("A1", "s3", "17", "728360", "91X"), Md5Hex("actCode=A1&appId=728360&appSecret=s3&nsrsbh=91X&timestamp=17"));
  EXPECT_EQ(RedEnvelopSign("A1", "s3", "17", "", ""), Md5Hex("actCode=A1&appSecret=s3&timestamp=17"));
  EXPECT_EQ(RedEnvelopSign("A1", "s3", "17", "", "91X").size(), 32u);
}

}  // namespace

namespace testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/TaxAcceptRedEnvelopInfo.svr";
constexpr const char* kOpen = "/qln-portal-web/redPack/checkActivityGoing";
constexpr const char* kCustomer = "/qln-portal-web/redPack/checkRegularCustomer";

class RedEnvelopE2E : public RestE2E {
 protected:
  explicit RedEnvelopE2E(int companies = 3) : RestE2E(companies) {
    SetSysConfig("WEBHOST", "AcceptRedEnvelop_OpenStatus_Url", server_.Url(kOpen));
    SetSysConfig("WEBHOST", "AcceptRedEnvelop_OldOrNewSh_Url", server_.Url(kCustomer));
  }

  // Answers `answer` as the body after checking the request's signature against
  // the text the activity service signs: the sorted pairs with the secret.
  void Serve(const std::string& path, const std::string& signedWithoutTime, const std::string& answer,
             const std::string& code = "00000000") {
    server_.On("POST", path, [=](const httplib::Request& req, httplib::Response& res) {
      Json body = Json::parse(req.body);
      std::string ts = body.value("timestamp", "");
      std::string text = signedWithoutTime;
      size_t at = text.find("timestamp=");
      text.insert(at + 10, ts);
      bool ok = body["sign"] == Md5Hex(text) && std::llabs(std::atoll(ts.c_str()) - NowMillis()) < 60000;
      Json reply = {{"head", {{"code", ok ? code : "SIGN"}}}, {"body", answer}};
      res.set_content(reply.dump(), "application/json");
    });
  }

  Json Put(const Json& body, int* status = nullptr) { return Call("PUT", kPath, body, status); }

  RemoteServer server_;
};

TEST_F(RedEnvelopE2E, Region65SignsWithItsActivityAndAppId) {
  SetHost("Host", "RegionCode", "650100");
  Serve(kOpen, "actCode=redPackage_650000_1&appId=728360&appSecret=6Qln65R&timestamp=", "true");
  Serve(kCustomer, "actCode=redPackage_650000_1&appId=728360&appSecret=6Qln65R&nsrsbh=91X&timestamp=", "TRUE");
  Start();
  Json open = Put({{"type", "OpenOrNot"}});
  EXPECT_EQ(open["status"], 200) << open.dump();
  EXPECT_EQ(open["data"], Json({{"type", "yes"}}));
  Json body = Json::parse(server_.Received(kOpen).at(0).body);
  std::vector<std::string> members;
  for (auto it = body.begin(); it != body.end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"actCode", "sign", "timestamp", "appId"}));
  EXPECT_EQ(body["appId"], "728360");
  EXPECT_EQ(server_.Received(kOpen)[0].Header("Content-Type"), "application/json");
  Json old = Put({{"type", "sh"}, {"sh", "91X"}});
  EXPECT_EQ(old["data"], Json({{"succ", "1"}, {"type", "old"}})) << old.dump();
  Json sent = Json::parse(server_.Received(kCustomer).at(0).body);
  EXPECT_EQ(sent["nsrsbh"], "91X");
  EXPECT_EQ(sent["appId"], "728360");
}

// Elsewhere the general activity signs without appId though its bodies carry it.
TEST_F(RedEnvelopE2E, OtherRegionsSignWithoutTheAppId) {
  SetHost("Host", "RegionCode", "440305");
  Serve(kOpen, "actCode=redPackage_440300_1&appSecret=8QlnRedP&timestamp=", "false");
  Serve(kCustomer, "actCode=redPackage_440300_1&appSecret=8QlnRedP&nsrsbh=91Y&timestamp=", "false");
  Start();
  EXPECT_EQ(Put({{"type", "OpenOrNot"}})["data"], Json({{"type", "no"}}));
  EXPECT_EQ(Put({{"sh", "91Y"}})["data"], Json({{"succ", "1"}, {"type", "new"}}));
  EXPECT_EQ(Json::parse(server_.Received(kOpen).at(0).body)["appId"], "728360");
}

TEST_F(RedEnvelopE2E, FailuresAnswerTheNetworkMessage) {
  SetHost("Host", "RegionCode", "440305");
  Serve(kOpen, "actCode=redPackage_440300_1&appSecret=8QlnRedP&timestamp=", "true", "E0001");
  server_.Reply("POST", kCustomer, 200, "not json");
  Start();
  ExpectAnswers("PUT", kPath,
                {{{{"type", "OpenOrNot"}}, 500, "当前网络不通畅，请稍后再领取红包。"},
                 {{{"sh", "91Y"}}, 500, "当前网络不通畅，请稍后再领取红包。"},
                 {{{"sh", ""}}, 500, "税号不能为空。"}});
  server_.Reply("POST", kCustomer, 502, "{}");
  ExpectAnswers("PUT", kPath, {{{{"sh", "91Y"}}, 500, "当前网络不通畅，请稍后再领取红包。"}});
  EXPECT_EQ(LogCount("[GetOldOrNewShStatus]"), 1u);
  Stop();
  SetSysConfig("WEBHOST", "AcceptRedEnvelop_OpenStatus_Url",
               "http://127.0.0.1:" + std::to_string(ClosedPort()) + kOpen);
  Start();
  ExpectAnswers("PUT", kPath, {{{{"type", "OpenOrNot"}}, 500, "当前网络不通畅，请稍后再领取红包。"}});
  EXPECT_EQ(LogCount("[GetOpenStatus]"), 1u);
}

class RedEnvelopListE2E : public RedEnvelopE2E {
 protected:
  RedEnvelopListE2E() : RedEnvelopE2E(4) {}
  void Declare(const std::string& sh, const std::string& kind, const std::string& state) {
    Sql("insert or replace into qy_sbzb(nsrsbh, sbssq, appcode, sbzldm, sbzt) values('" + sh + "','" + period_ +
        "','56','" + kind + "','" + state + "')");
  }
  std::string period_ = LastMonth();
};

TEST_F(RedEnvelopListE2E, GetListsTheCompaniesWithADeclaredVatReturn) {
  Sql("delete from qy_sbzb where sbssq = '" + period_ + "'");
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2], &d = companies_[3];
  Declare(a.nsrsbh, "10101", "3");
  Declare(b.nsrsbh, "10110", "3");
  Declare(c.nsrsbh, "10101", "1");
  Declare(c.nsrsbh, "10110", "1");
  Declare(d.nsrsbh, "10102", "3");
  Start();
  Stop();  // the user's settings file exists once the host ran
  std::string userConfig;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path() / "Users"))
    if (e.path().filename() == "UserConfig.ini" && e.path().parent_path().filename() == "B1") userConfig = e.path();
  ASSERT_FALSE(userConfig.empty());
  SetIni(userConfig.substr(root_.root().size()), "AcceptRedEnvelop", a.nsrsbh, period_);
  SetIni(userConfig.substr(root_.root().size()), "AcceptRedEnvelop", b.nsrsbh, "200001");
  Start();
  Json reply = Call("GET", kPath);
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["data"]["ssq"], period_);
  Json expected = Json::array({{{"nsrsbh", a.nsrsbh}, {"qymc", a.qymc}, {"djxh", ""}, {"lhb", "查看"}},
                               {{"nsrsbh", b.nsrsbh}, {"qymc", b.qymc}, {"djxh", ""}, {"lhb", "领红包:red"}}});
  Json details = reply["data"]["details"];
  for (Json& row : details) row["djxh"] = "";
  EXPECT_EQ(details, expected);
}

class RedEnvelopEmptyE2E : public RedEnvelopE2E {
 protected:
  RedEnvelopEmptyE2E() : RedEnvelopE2E(0) {}
};

TEST_F(RedEnvelopEmptyE2E, GetWithoutCompaniesAnswersAnEmptyList) {
  Start();
  Json reply = Call("GET", kPath);
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["data"]["details"], Json::array());
  EXPECT_EQ(reply["data"]["ssq"], LastMonth());
}

}  // namespace
}  // namespace testing
}  // namespace ktrx
