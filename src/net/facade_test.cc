#include <gtest/gtest.h>

#include "net/http_clients.h"
#include "net/net_test_support.h"
#include "net/proxy_config.h"
#include "frame/cipher_keys.h"
#include "util/text_cipher.h"

namespace ktrx::testing {
namespace {

class FacadeTest : public NetTest {};

TEST_F(FacadeTest, CreateHttpClientTakesTheProxyFromTheUserSettings) {
  struct Case {
    std::string lines;
    uint8_t accessType;
    std::string proxy;
  } cases[] = {
      {"", 0, ""},
      {"ProxyEnable=0\nProxyServer=p\n", 0, ""},
      {"ProxyEnable=true\nProxyServer=p\n", 0, ""},
      {"ProxyEnable=1\nProxyMode=0\nProxyServer=proxy.lan\nProxyPort=abc\n", 3, "HTTP=proxy.lan:80"},
      {"ProxyEnable=1\nProxyMode=0\nProxyServer=proxy.lan\n", 3, "HTTP=proxy.lan:80"},
      {"ProxyEnable=1\nProxyMode=0\nProxyServer=proxy.lan\nProxyPort=3128\n", 3, "HTTP=proxy.lan:3128"},
      {"ProxyEnable=1\nProxyMode=1\nProxyServer=s.lan\nProxyPort=1080\n", 3, "SOCKS=s.lan:1080"},
      {"ProxyEnable=1\nProxyMode=2\nProxyServer=s.lan\nProxyPort=1080\n", 3, "SOCKS=s.lan:1080"},
  };
  for (const Case& c : cases) {
    SetUserNetwork(c.lines);
    ComPtr<IHttpStreamClient> client = THttpClientWin::CreateHttpClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->GetAccessType(), c.accessType) << c.lines;
    EXPECT_EQ(client->GetProxy(), c.proxy) << c.lines;
  }
  EXPECT_EQ(GetSharedHttpClient()->GetProxy(), "") << "the shared client keeps its settings";
}

TEST_F(FacadeTest, StoredProxyPasswordsAreDecipheredOrTakenAsTheyStand) {
  std::string base = "ProxyEnable=1\nProxyMode=0\nProxyServer=p\nProxyUser=u\nProxyAuthor=0\n";
  SetUserNetwork(base + "ProxyPassword=" + EncodeProxyPassword("s3cret", ProxyPasswordKey()) + "\n");
  ComPtr<IHttpStreamClient> client = THttpClientWin::CreateHttpClient();
  EXPECT_EQ(client->GetProxyUser(), "u");
  EXPECT_EQ(client->GetProxyPassword(), "s3cret");
  SetUserNetwork(base + "ProxyPassword=plain\n");
  EXPECT_EQ(THttpClientWin::CreateHttpClient()->GetProxyPassword(), "plain");
  SetUserNetwork(base + "ProxyPassword=(*)damaged\n");
  EXPECT_EQ(THttpClientWin::CreateHttpClient()->GetProxyPassword(), "");
}

TEST_F(FacadeTest, JsonCallsAnswerTheReplyOrTheFailureText) {
  RemoteServer server;
  server.Reply("GET", "/get", 200, "{\"ok\":true}");
  server.On("POST", "/post", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("{\"echo\":" + req.body + "}", "application/json");
  });
  std::string out;
  EXPECT_TRUE(THttpClientFacade::GetJson(server.Url("/get"), out));
  EXPECT_EQ(out, "{\"ok\":true}");
  EXPECT_EQ(server.Last().Header("Content-Type"), "application/json;charset=UTF-8");
  EXPECT_TRUE(THttpClientFacade::PostJson(server.Url("/post"), "{\"mc\":\"税\"}", out));
  EXPECT_EQ(out, "{\"echo\":{\"mc\":\"税\"}}");

  std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/get";
  EXPECT_FALSE(THttpClientFacade::GetJson(closed, out));
  EXPECT_EQ(out, "发送请求失败:[12029]");
  EXPECT_FALSE(THttpClientFacade::PostJson(server.Url("/nothing"), "{}", out));
  EXPECT_EQ(out, "发送请求失败:[404]Not Found");
}

TEST(UrlEncode, KeepsTheSafeSetAndEncodesEveryOtherByte) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a b", "a+b"},
      {"x&y=z", "x%26y%3dz"},
      {"~", "%7e"},
      {"!$'()*-.@_Az09", "!$'()*-.@_Az09"},
      {"+/:?#%", "%2b%2f%3a%3f%23%25"},
      {"税", "%cb%b0"},  // GBK bytes C B0 of the character
      {"\n", "%0a"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.in), c.out) << c.in;
  EXPECT_EQ(UrlEncodeBytes("税"), "%e7%a8%8e");
}

TEST_F(FacadeTest, ProxySettingsFileKeepsItsDefaultsForWhatIsMissing) {
  TProxyConfig c;
  c.Port = 1;
  ReadProxyConfig("Proxy", root_.root() + "none.ini", c);
  EXPECT_EQ(c.Port, 8080);
  EXPECT_EQ(c.Enable, 0);

  root_.WriteFile("p.ini", "[Proxy]\nProxyEnable=1\nProxyMode=1\nProxyServer=s\nProxyAuthor=1\nProxyUser=u\n"
                           "ProxyPassword=" + EncipherText("pw", ProxyFileKey()) + "\n");
  ReadProxyConfig("Proxy", root_.root() + "p.ini", c);
  EXPECT_EQ(c.Enable, 1);
  EXPECT_EQ(c.Mode, 1);
  EXPECT_EQ(c.Server, "s");
  EXPECT_EQ(c.Port, 8080);
  EXPECT_EQ(c.Author, 1);
  EXPECT_EQ(c.User, "u");
  EXPECT_EQ(c.Password, "pw");

  root_.WriteFile("Quillon/common/proxy.ini", "[Other]\nProxyEnable=1\nProxyPort=9000\nProxyPassword=\n");
  ReadProxyConfig("Other", "", c);
  EXPECT_EQ(c.Port, 9000);
  EXPECT_EQ(c.Password, "");
}

}  // namespace
}  // namespace ktrx::testing
