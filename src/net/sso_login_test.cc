#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/host.h"
#include "host/testing/mock_bureau.h"
#include "net/http_clients.h"
#include "net/http_core.h"
#include "net/js_rsa.h"
#include "net/net_test_support.h"
#include "net/sso_login.h"

namespace ktrx::testing {
namespace {

using Json = nlohmann::json;

class SsoLoginTest : public NetTest {};

TEST_F(SsoLoginTest, SignsOnAndHandsBackTheTicket) {
  MockBureau bureau;
  std::string err = "kept", tgc = "old";
  TaxBureauSsoLogin(bureau.server.BaseUrl(), bureau.nsrsbh, bureau.account, bureau.password, err, tgc);
  EXPECT_EQ(tgc, "TGC-7f3a");
  EXPECT_EQ(err, "kept");
  auto logins = bureau.server.Received("/login-web/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].body, "");
  EXPECT_EQ(logins[0].Header("Content-Type"), "application/json;charset=UTF-8");
  // The bureau's cookies go with the sign-on's own requests and stay in its store.
  EXPECT_EQ(logins[0].Header("Cookie"), "route=r9");
  EXPECT_EQ(net::HttpCookieJar::Process().Value("route"), "");
  for (const std::string& line : host::LoggedLines()) {
    EXPECT_EQ(line.find("TGC-7f3a"), std::string::npos) << line;
    EXPECT_EQ(line.find(logins[0].Param("password")), std::string::npos) << line;
  }
}

TEST_F(SsoLoginTest, ReadsThePublicKeyReplyTheWaysTheBureauWritesIt) {
  const std::string pk = TestBureauKey().PublicBase64();
  struct Case {
    std::string reply;
    std::string err;
    std::string tgc;
    size_t logins;
  } cases[] = {
      {Json{{"success", true}, {"data", {{"pk", pk}}}}.dump(), "", "TGC-7f3a", 1},
      {Json{{"success", "true"}, {"data", Json{{"pk", pk}}.dump()}}.dump(), "", "TGC-7f3a", 1},
      {Json{{"success", "false"}, {"message", "系统维护中"}}.dump(), "系统维护中", "", 0},
      {Json{{"success", "TRUE"}, {"message", "大小写"}}.dump(), "大小写", "", 0},
      {"<html>busy</html>", "连接服务器发生异常", "", 0},
      {Json{{"success", "true"}, {"data", {{"pk", "bm90IGEga2V5"}}}}.dump(), "连接服务器发生异常", "", 0},
  };
  for (const Case& c : cases) {
    MockBureau bureau;
    bureau.KeyReply(c.reply);
    std::string err, tgc;
    TaxBureauSsoLogin(bureau.server.BaseUrl(), bureau.nsrsbh, bureau.account, bureau.password, err, tgc);
    EXPECT_EQ(err, c.err) << c.reply;
    EXPECT_EQ(tgc, c.tgc) << c.reply;
    EXPECT_EQ(bureau.server.Received("/login-web/login").size(), c.logins) << c.reply;
  }
}

TEST_F(SsoLoginTest, ARefusedSignOnGivesTheBureausMessage) {
  MockBureau bureau;
  std::string err, tgc;
  TaxBureauSsoLogin(bureau.server.BaseUrl(), bureau.nsrsbh, bureau.account, "wrong", err, tgc);
  EXPECT_EQ(err, "账号或密码错误");
  EXPECT_EQ(tgc, "");
}

TEST_F(SsoLoginTest, AnUnreachableFirstRouteHandsTheSignOnToTheSecond) {
  MockBureau bureau;
  auto unreachable = [] {
    ComPtr<IHttpStreamClient> c = GetSharedHttpClient()->Clone();
    c->SetAccessType(3);
    c->SetProxy("HTTP=127.0.0.1:" + std::to_string(ClosedPort()));
    return c;
  };
  std::string err, tgc;
  TaxBureauSsoLoginWith(unreachable, bureau.server.BaseUrl(), bureau.nsrsbh, bureau.account, bureau.password, err,
                        tgc);
  EXPECT_EQ(tgc, "TGC-7f3a") << err;
  auto logins = bureau.server.Received("/login-web/login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(logins[0].target, "/login-web/login") << "the second route posts a form";
}

TEST_F(SsoLoginTest, ACertificateFailureNeverFallsBack) {
  MockBureau trusted(RemoteServer::Tls::kTrusted);
  std::string err, tgc;
  TaxBureauSsoLogin(trusted.server.BaseUrl(), trusted.nsrsbh, trusted.account, trusted.password, err, tgc);
  EXPECT_EQ(tgc, "TGC-7f3a") << err;

  MockBureau untrusted(RemoteServer::Tls::kUntrusted);
  TaxBureauSsoLogin(untrusted.server.BaseUrl(), untrusted.nsrsbh, untrusted.account, untrusted.password, err, tgc);
  EXPECT_EQ(tgc, "");
  EXPECT_EQ(err, "连接服务器发生异常");
  EXPECT_EQ(untrusted.server.Count(), 0u);
}

TEST_F(SsoLoginTest, TheSecondRouteOnItsOwn) {
  MockBureau bureau;
  std::string err, tgc;
  TaxBureauSsoLoginIndy(bureau.server.BaseUrl(), bureau.nsrsbh, bureau.account, bureau.password, err, tgc);
  EXPECT_EQ(tgc, "TGC-7f3a") << err;
  bureau.KeyReply(Json{{"success", "false"}, {"message", "暂停服务"}}.dump());
  TaxBureauSsoLoginIndy(bureau.server.BaseUrl(), bureau.nsrsbh, bureau.account, bureau.password, err, tgc);
  EXPECT_EQ(err, "暂停服务");
  std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
  TaxBureauSsoLoginIndy(closed, bureau.nsrsbh, bureau.account, bureau.password, err, tgc);
  EXPECT_EQ(err, "连接服务器发生异常");
}

TEST(SsoTransportFailure, EndingsThatMeanTheBureauWasNotReached) {
  struct Case {
    const char* text;
    bool failure;
  } cases[] = {
      {"发送请求失败:[12029]", true},
      {"发送请求失败:[12157]  \r\n", true},
      {"x]无法验证证书的签名。", true},
      {"发送请求失败:[2]系统找不到指定的文件。 ", true},
      {"发送请求失败:[12045]服务器证书的颁发机构不受信任。", false},
      {"[12029] later", false},
      {"{\"success\":\"true\"}", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTransportFailure(c.text), c.failure) << c.text;
  std::string g = NewGuidName();
  EXPECT_EQ(g.size(), 32u);
  EXPECT_EQ(g.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(JsRsa, EncryptsTheUtf8TextUnderEitherKeyForm) {
  for (const std::string& key : {TestBureauKey().PublicBase64(), TestBureauKey().Pkcs1Base64(),
                                 "-----BEGIN PUBLIC KEY-----\n" + TestBureauKey().PublicBase64() + "\n-----END PUBLIC KEY-----\n"}) {
    std::string c1 = TJsRsa("账号<&\">", key).Encrypt();
    ASSERT_FALSE(c1.empty());
    EXPECT_EQ(TestBureauKey().Decrypt(c1), "账号<&\">");
    EXPECT_NE(c1, TJsRsa("账号<&\">", key).Encrypt()) << "PKCS #1 v1.5 padding is random";
  }
  EXPECT_EQ(TJsRsa(std::string(300, 'x'), TestBureauKey().PublicBase64()).Encrypt(), "") << "too long for the key";
  EXPECT_EQ(TJsRsa("x", "not base64!").Encrypt(), "");
}

}  // namespace
}  // namespace ktrx::testing
