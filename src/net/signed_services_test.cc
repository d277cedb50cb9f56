#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "frame/services.h"
#include "frame/test_env.h"
#include "ktrx/host/platform_manager.h"
#include "net/account_api.h"
#include "net/member_level.h"
#include "net/net_test_support.h"
#include "net/signed_request.h"
#include "util/param_text.h"

namespace ktrx::testing {
namespace {

using Json = nlohmann::json;
constexpr int64_t kFixedMs = 1700000000000;

class SignedServicesTest : public NetTest {
 protected:
  SignedServicesTest() { env_.now = Env::Clock::time_point(std::chrono::milliseconds(kFixedMs)); }
  TestEnv env_;
  ScopedEnv scoped_{env_};
};

TEST(AccountApiSignature, MatchesTheKnownAnswer) {
  EXPECT_EQ(AccountApiSignature("34597691401182", "Pk8vLw2Hqa", kFixedMs), "370A977E8628AC5DED17A199F57EFB94AF5CFAC5");
}

TEST_F(SignedServicesTest, AccountServiceCallsGoThroughTheLibraryBesideTheModule) {
  RemoteServer server;
  std::string code = "0000";
  for (const char* path : {"/etax/national/hdxxSync", "/etax/national/taxDetailSync"}) {
    server.On("POST", path, [&code](const httplib::Request&, httplib::Response& res) {
      res.set_content(Json{{"code", code}, {"message", "签名错误"}}.dump(), "application/json");
    });
  }
  root_.WriteFile("Configs/ktAccountApi.ini", "[Service]\nBaseUrl=" + server.BaseUrl() + "\n");
  TAccountAPI api(KTRX_ACCOUNTAPI_PATH);
  ASSERT_TRUE(api.Loaded());

  std::string error;
  EXPECT_TRUE(api.UploadQyHdxx(R"({"nsrsbh":"91440300MA5F000001","hdxx":[1]})", error)) << error;
  Json body = Json::parse(server.Last().body);
  EXPECT_EQ(body["nsrsbh"], "91440300MA5F000001");
  EXPECT_EQ(body["timestamp"], kFixedMs);
  EXPECT_EQ(body["appId"], "34597691401182");
  EXPECT_EQ(body["appKey"], "370A977E8628AC5DED17A199F57EFB94AF5CFAC5");
  EXPECT_EQ(server.Last().Header("X-System"), "LMBK");

  code = "E001";
  EXPECT_FALSE(api.UploadQySbData("91440300MA5F000001", "{\"sb\":1}", error));
  EXPECT_EQ(error, "签名错误");
  body = Json::parse(server.Last().body);
  EXPECT_EQ(server.Last().path, "/etax/national/taxDetailSync");
  EXPECT_EQ(body["taxNo"], "91440300MA5F000001");
  EXPECT_EQ(body["jsonData"], "{\"sb\":1}");

  // The signing value is a setting.
  root_.WriteFile("Configs/KTRXCipher.ini", "[Cipher]\nAccountSignValue=Other12345\n");
  code = "0000";
  EXPECT_TRUE(api.UploadQyHdxx("{}", error));
  EXPECT_EQ(Json::parse(server.Last().body)["appKey"], AccountApiSignature("34597691401182", "Other12345", kFixedMs));

  EXPECT_FALSE(api.UploadQyHdxx("[1]", error));
  TAccountAPI missing(root_.root() + "nothing.so");
  EXPECT_FALSE(missing.UploadQyHdxx("{}", error));
  EXPECT_EQ(error, "账户服务库不可用");
}

TEST(MemberSignature, SignsTheValuesOrderedByName) {
  THttpReqSecurityA3 r;
  r.appId = "34597691401182";
  r.appSecret = "Pk8vLw2Hqa";
  r.timestamp = kFixedMs;
  r.url = "http://127.0.0.1/p";
  EXPECT_EQ(r.Signature(), "370A977E8628AC5DED17A199F57EFB94AF5CFAC5");  // appId, appSecret, timestamp
  r.url = "http://127.0.0.1/p?xzqhdm=440300&nsrsbh=91440300MA5F000001";
  // appId, appSecret, nsrsbh, timestamp, xzqhdm
  EXPECT_EQ(r.Signature(), "3A3754A0ED4C9678B099A59EC20CBADF5F3F316D");
}

TEST_F(SignedServicesTest, OnlineCompanyLookupSendsASignedRequest) {
  RemoteServer server;
  std::string reply = Json{{"success", "TRUE"}, {"data", "{\"qymc\":\"某公司\"}"}}.dump();
  server.On("GET", "/apiweb/qyxx", [&reply](const httplib::Request&, httplib::Response& res) {
    res.set_content(reply, "application/json");
  });
  env_.sysConfig["WEBHOST/HyCenterUrl"] = server.Url("/apiweb/qyxx");
  std::string data;
  EXPECT_TRUE(GetQyxxOnLine("91440300MA5F000001", "44 03&1", data));
  EXPECT_EQ(data, "{\"qymc\":\"某公司\"}");
  ReceivedRequest r = server.Last();
  EXPECT_EQ(r.Param("xzqhdm"), "44 03&1") << "values are percent-encoded";
  EXPECT_EQ(r.Header("appId"), "34597691401182");
  EXPECT_EQ(r.Header("timestamp"), std::to_string(kFixedMs));
  THttpReqSecurityA3 check;
  check.url = server.BaseUrl() + r.target;
  check.appId = "34597691401182";
  check.appSecret = "Pk8vLw2Hqa";
  check.timestamp = kFixedMs;
  EXPECT_EQ(r.Header("appKey"), check.Signature());

  reply = Json{{"success", false}, {"messageCode", "404"}, {"message", "无此企业"}}.dump();
  TGetQyxxOnLine lookup;
  lookup.nsrsbh = "x";
  EXPECT_FALSE(lookup.ReqQyxx());
  EXPECT_EQ(lookup.error, "无此企业");

  env_.sysConfig["WEBHOST/HyCenterUrl"] = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/q";
  TGetQyxxOnLine offline;
  EXPECT_FALSE(offline.ReqQyxx());
  EXPECT_EQ(offline.error, "网络不通，请您确认网络连接正常后重试！");
  EXPECT_FALSE(TTxMMMsg("").success);
}

TEST(MemberLevel, FromTheSwitchTheExpiryAndThePlatformsRecord) {
  struct Case {
    const char* name;
    std::string sfhy;
    bool listed;
    double expireOffset;  // days from today
    int32_t queryResult;
    std::string record;
    std::string level;
    bool asked;
  } cases[] = {
      {"expired with the switch on", "1", true, -1, 0, "AuthCPLB=003", "002", false},
      {"expiring today", "1", true, 0, 0, "AuthCPLB=003", "003", true},
      {"switch off, expired", "0", true, -30, 0, "AuthCPLB=004", "004", true},
      {"no switch value", "", true, -30, 0, "AuthCPLB=003", "003", true},
      {"record without AuthCPLB", "0", true, 5, 0, "Other=1", "", true},
      {"failed query", "0", true, 5, -1, "AuthCPLB=003", "", true},
      {"not in the list", "1", false, -1, 0, "AuthCPLB=003", "", false},
  };
  for (const Case& c : cases) {
    const double today = 45000.5;
    bool asked = false;
    std::string sentParams, sentQyid, sentProduct;
    MemberLevelSource& s = MemberLevelSources();
    s.sfhy = [&] { return c.sfhy; };
    s.company = [&](const std::string&, std::string& qyid, TDateTime& expire) {
      qyid = "Q-1";
      expire = 45000 + c.expireOffset;
      return c.listed;
    };
    s.productCode = [] { return "P-B1"; };
    s.serviceRecord = [&](const std::string& qyid, const std::string&, const std::string& product, std::string& p) {
      asked = true;
      sentParams = p;
      sentQyid = qyid;
      sentProduct = product;
      p = c.record;
      return c.queryResult;
    };
    s.now = [&] { return today; };
    std::string level = "stale";
    GetCompanyMemberLevel("91440300MA5F000001", level);
    EXPECT_EQ(level, c.level) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
    if (asked) {
      EXPECT_EQ(ReadParamText(sentParams, "OnlyReadAuthFromPF"), "1") << c.name;
      EXPECT_EQ(sentQyid, "Q-1");
      EXPECT_EQ(sentProduct, "P-B1");
    }
  }
  ResetMemberLevelSources();
}

// The platform's query is the host's: the tier comes from the service record the
// host keeps for the company (host.ini), the product code from sub-application B1.
TEST(MemberLevel, ComesFromTheServiceRecordTheHostKeeps) {
  TestRoot root;
  {
    std::ofstream ini(root.path() / "host.ini", std::ios::app);
    ini << "\n[SubApp.B1]\nProductCode=KTRX-B1\n"
           "[ServiceRecord:91440300MA5F000001]\nAuthCPLB=003\nExpire=2027-01-01\n"
           "[ServiceRecord:91440300MA5F000003]\nExpire=2027-01-01\n";
  }
  MemberLevelSource& s = MemberLevelSources();
  std::vector<std::string> asked;
  s.company = [&](const std::string& nsrsbh, std::string& qyid, TDateTime& expire) {
    asked.push_back(nsrsbh);
    qyid = "Q-" + nsrsbh.substr(nsrsbh.size() - 1);
    expire = 0;
    return nsrsbh != "91440300MA5F000009";
  };
  s.sfhy = [] { return "0"; };
  EXPECT_EQ(MemberLevelSources().productCode(), "KTRX-B1");
  struct Case {
    const char* nsrsbh;
    const char* level;
  } cases[] = {
      {"91440300MA5F000001", "003"},  // a member tier
      {"91440300MA5F000002", ""},     // no record: unknown
      {"91440300MA5F000003", ""},     // a record without a tier
      {"91440300MA5F000009", ""},     // not in the company list
  };
  for (const Case& c : cases) {
    std::string level = "stale";
    GetCompanyMemberLevel(c.nsrsbh, level);
    EXPECT_EQ(level, c.level) << c.nsrsbh;
  }
  EXPECT_EQ(asked.size(), 4u);
  std::string params = "OnlyReadAuthFromPF=1";
  ASSERT_EQ(GetPlatformManager()->QueryCompanyServiceRecord("Q-1", "91440300MA5F000001", "KTRX-B1", params), 0);
  EXPECT_EQ(params, "AuthCPLB=003;Expire=2027-01-01");
  params = "OnlyReadAuthFromPF=1";
  EXPECT_EQ(GetPlatformManager()->QueryCompanyServiceRecord("Q-2", "91440300MA5F000002", "KTRX-B1", params), -1);
  EXPECT_EQ(params, "OnlyReadAuthFromPF=1");
  ResetMemberLevelSources();
}

}  // namespace
}  // namespace ktrx::testing
