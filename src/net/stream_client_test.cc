#include <gtest/gtest.h>

#include <sstream>

#include "net/http_clients.h"
#include "net/net_test_support.h"
#include "util/encoding.h"

namespace ktrx::testing {
namespace {

class StreamClientTest : public NetTest {
 protected:
  ComPtr<IHttpStreamClient> client_ = GetSharedHttpClient()->Clone();
};

TEST_F(StreamClientTest, SucceedsOn200And206AndFailsOtherStatusesWithoutFollowingRedirects) {
  RemoteServer server;
  server.Reply("GET", "/ok", 200, "fine");
  server.Reply("GET", "/partial", 206, "part");
  server.On("GET", "/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/ok");
  });
  server.Reply("GET", "/broken", 500, "oops");

  std::string out;
  EXPECT_TRUE(client_->GetBytes(server.Url("/ok"), nullptr, nullptr, out));
  EXPECT_EQ(out, "fine");
  EXPECT_TRUE(client_->GetBytes(server.Url("/partial"), nullptr, nullptr, out));
  EXPECT_EQ(out, "part");

  server.ClearReceived();
  EXPECT_FALSE(client_->GetBytes(server.Url("/moved"), nullptr, nullptr, out));
  EXPECT_EQ(out, "发送请求失败:[302]Found");
  EXPECT_EQ(client_->GetLastError(), "[302]Found");
  EXPECT_EQ(server.Count(), 1u) << "the redirect is not followed";

  EXPECT_FALSE(client_->GetText(server.Url("/broken"), nullptr, nullptr, out));
  EXPECT_EQ(out, "发送请求失败:[500]Internal Server Error");
}

TEST_F(StreamClientTest, RetriesAFailedStatusUpToTheRetryCount) {
  RemoteServer server;
  server.Reply("POST", "/busy", 503, "");
  client_->SetRetryCount(3);
  std::string out;
  EXPECT_FALSE(client_->PostBytes(server.Url("/busy"), nullptr, nullptr, "x", out));
  EXPECT_EQ(server.Count(), 3u);
  EXPECT_EQ(out, "发送请求失败:[503]Service Unavailable");
}

TEST_F(StreamClientTest, SendsTheFixedHeadersAndTheCallersLinesOverThem) {
  RemoteServer server;
  server.Reply("POST", "/h", 200, "{}");
  ComPtr<IHttpHeader> req = NewHttpHeader();
  req->SetContentType("application/json;charset=UTF-8");
  req->SetValue("X-Extra", "  padded  ");
  req->SetValue("   ", "nameless");  // skipped
  std::string out;
  ASSERT_TRUE(client_->PostBytes(server.Url("/h"), req.get(), nullptr, "{}", out)) << out;

  ReceivedRequest r = server.Last();
  EXPECT_EQ(r.Header("User-Agent"),
            "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0) AppleWebKit/537.36 (KHTML, like "
            "Gecko) Chrome/30.0.1599.101 Safari/537.36");
  EXPECT_EQ(r.Header("Accept"), "text/html,application/xhtml+xml,application/xml,application/json;q=0.9,*/*;q=0.8");
  EXPECT_EQ(r.headers.count("Content-Type"), 1u);
  EXPECT_EQ(r.Header("Content-Type"), "application/json;charset=UTF-8");
  EXPECT_EQ(r.Header("X-Extra"), "padded");
  for (const auto& [name, value] : r.headers) EXPECT_NE(value, "nameless") << name;

  // Without a caller's line the body goes out as an octet stream.
  ASSERT_TRUE(client_->PostBytes(server.Url("/h"), nullptr, nullptr, "{}", out));
  EXPECT_EQ(server.Last().Header("Content-Type"), "application/octet-stream");
}

TEST_F(StreamClientTest, HeadFillsTheResponseHeadersWithoutABody) {
  RemoteServer server;
  server.On("GET", "/file", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT");
    res.set_header("X-Kind", "report");
    res.set_content(std::string(1000, 'z'), "application/zip");
  });
  ComPtr<IHttpHeader> resp = NewHttpHeader();
  std::string out;
  ASSERT_TRUE(client_->Request("HEAD", server.Url("/file"), nullptr, resp.get(), "", out)) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(server.Last().method, "HEAD");
  EXPECT_EQ(resp->GetValue("x-kind"), "report");
  EXPECT_EQ(resp->GetContentType(), "application/zip");
  EXPECT_EQ(resp->GetValue("Content-Length"), "1000");
  EXPECT_EQ(resp->GetName(0), "");
  EXPECT_EQ(resp->GetValueFromIndex(0), "HTTP/1.1 200 OK");
  // 1994-11-15 08:12:31 UTC as days since 1899-12-30.
  EXPECT_NEAR(resp->GetLastModified(), 34653 + (8 * 3600 + 12 * 60 + 31) / 86400.0, 1e-6);
  EXPECT_TRUE(client_->Head(server.Url("/file")));
}

TEST_F(StreamClientTest, PercentEncodesNonAsciiUrlCharactersAsUtf8) {
  RemoteServer server;
  server.Reply("GET", "/q", 200, "ok");
  std::string out;
  ASSERT_TRUE(client_->GetBytes(server.Url("/q?mc=税务&a=b c"), nullptr, nullptr, out)) << out;
  EXPECT_EQ(server.Last().target, "/q?mc=%e7%a8%8e%e5%8a%a1&a=b%20c");
  EXPECT_EQ(server.Last().Param("mc"), "税务");
}

TEST_F(StreamClientTest, AClosedPortGivesTheConnectFailureInTheResponseAndOneLogLine) {
  std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/closed-" + std::to_string(getpid()) +
                    "?password=secret1&ticket=t-1&x=1";
  std::string out;
  EXPECT_FALSE(client_->GetBytes(url, nullptr, nullptr, out));
  EXPECT_EQ(out, "发送请求失败:[12029]");
  EXPECT_EQ(client_->GetLastError(), "[12029]");
  auto lines = HttpLogLines("/closed-" + std::to_string(getpid()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("发送请求失败:[12029]"), std::string::npos);
  EXPECT_NE(lines[0].find("password=***&ticket=***&x=1"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("secret1"), std::string::npos);
}

TEST_F(StreamClientTest, RefusesBadUrlsAndAccessTypesBeforeSending) {
  struct Case {
    std::string url;
    uint8_t accessType;
    std::string text;
  } cases[] = {
      {"", 0, "创建连接失败！URL地址为空！"},
      {"not a url", 0, "创建连接失败！解析URL失败！"},
      {"ftp://127.0.0.1/x", 0, "创建连接失败！URL类型不是HTTP/HTTPS！"},
      {"http://127.0.0.1:1/x", 7, "创建连接失败！打开一个Internet连接失败:[87]参数错误。"},
  };
  for (const Case& c : cases) {
    client_->SetAccessType(c.accessType);
    std::string out;
    EXPECT_FALSE(client_->GetBytes(c.url, nullptr, nullptr, out)) << c.url;
    EXPECT_EQ(out, c.text) << c.url;
  }
}

TEST_F(StreamClientTest, ReadsALargeBodyWhole) {
  RemoteServer server;
  std::string big;
  for (int i = 0; big.size() < 250 * 1024; ++i) big += std::to_string(i) + ",";
  server.Reply("GET", "/big", 200, big, "text/plain");
  client_->SetBufferSize(4096);
  std::ostringstream stream;
  ASSERT_TRUE(client_->GetStream(server.Url("/big"), nullptr, nullptr, &stream));
  EXPECT_EQ(stream.str(), big);
}

TEST_F(StreamClientTest, CodePageOperationsSendAndReadGbk) {
  RemoteServer server;
  server.On("POST", "/gbk", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.body == Utf8ToGbk("纳税人") ? Utf8ToGbk("收到") : "wrong", "text/plain");
  });
  std::string out;
  ASSERT_TRUE(client_->PostText(server.Url("/gbk"), nullptr, nullptr, "纳税人", out));
  EXPECT_EQ(out, "收到");
  std::ostringstream utf8;
  ASSERT_TRUE(client_->PostUtf8(server.Url("/gbk"), nullptr, nullptr, "纳税人", &utf8));
  EXPECT_EQ(utf8.str(), "wrong") << "PostUtf8 sends the UTF-8 bytes";
}

TEST_F(StreamClientTest, VerifiesServerCertificatesAgainstTheConfiguredCa) {
  RemoteServer trusted(RemoteServer::Tls::kTrusted);
  trusted.Reply("GET", "/s", 200, "secure");
  std::string out;
  ASSERT_TRUE(client_->GetBytes(trusted.Url("/s"), nullptr, nullptr, out)) << out;
  EXPECT_EQ(out, "secure");

  RemoteServer untrusted(RemoteServer::Tls::kUntrusted);
  untrusted.Reply("GET", "/s", 200, "secure");
  client_->SetRetryCount(3);
  EXPECT_FALSE(client_->GetBytes(untrusted.Url("/s"), nullptr, nullptr, out));
  EXPECT_EQ(out, "发送请求失败:[12045]服务器证书的颁发机构不受信任。");
  EXPECT_EQ(untrusted.Count(), 0u) << "nothing reaches a server whose certificate was refused";
}

TEST_F(StreamClientTest, KeepsCookiesAcrossRequestsInTheProcessStore) {
  RemoteServer server;
  server.On("GET", "/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "route=r1; Path=/");
    res.set_content("", "text/plain");
  });
  server.Reply("GET", "/use", 200, "");
  std::string out;
  ASSERT_TRUE(client_->GetBytes(server.Url("/set"), nullptr, nullptr, out));
  ASSERT_TRUE(GetSharedHttpClient()->Clone()->GetBytes(server.Url("/use"), nullptr, nullptr, out));
  EXPECT_EQ(server.Last().Header("Cookie"), "route=r1");
}

TEST_F(StreamClientTest, ProxyCredentialsGoToTheProxyOnly) {
  ConnectProxy proxy;
  proxy.RequireAuth("puser", "ppass");
  RemoteServer tls(RemoteServer::Tls::kTrusted);
  tls.Reply("GET", "/via", 200, "tunnelled");
  RemoteServer plain;
  plain.Reply("GET", "/via", 200, "forwarded");

  client_->SetAccessType(3);
  client_->SetProxy("HTTP=127.0.0.1:" + std::to_string(proxy.port()));
  client_->SetProxyUser("puser");
  client_->SetProxyPassword("ppass");
  std::string out;
  ASSERT_TRUE(client_->GetBytes(tls.Url("/via"), nullptr, nullptr, out)) << out;
  EXPECT_EQ(out, "tunnelled");
  ASSERT_TRUE(client_->GetBytes(plain.Url("/via"), nullptr, nullptr, out)) << out;
  EXPECT_EQ(out, "forwarded");

  auto heads = proxy.Received();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].method, "CONNECT");
  EXPECT_EQ(heads[0].target, "127.0.0.1:" + std::to_string(tls.port()));
  EXPECT_EQ(heads[1].target, plain.Url("/via"));
  for (const auto& h : heads) EXPECT_EQ(h.status, 200);
  for (const RemoteServer* s : {&tls, &plain}) {
    EXPECT_FALSE(s->Last().HasHeader("Authorization"));
    EXPECT_FALSE(s->Last().HasHeader("Proxy-Authorization"));
  }

  client_->SetProxyPassword("wrong");
  EXPECT_FALSE(client_->GetBytes(plain.Url("/via"), nullptr, nullptr, out));
  EXPECT_EQ(out, "发送请求失败:[407]Proxy Authentication Required");
}

TEST(HttpHeader, KeepsTrimmedLinesAndLooksNamesUpWithoutCase) {
  ComPtr<IHttpHeader> h = NewHttpHeader();
  h->SetText("HTTP/1.1 200 OK\r\nContent-Type:  text/plain \r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\n", 0);
  EXPECT_EQ(h->GetCount(), 4);
  EXPECT_EQ(h->GetContentType(), "text/plain");
  EXPECT_EQ(h->GetValue("SET-COOKIE"), "a=1");
  EXPECT_EQ(h->IndexOfName("Missing"), -1);
  EXPECT_EQ(h->Remove("set-cookie"), 2);
  EXPECT_EQ(h->GetValue("Set-Cookie"), "b=2");
  h->SetValue("content-type", " application/json ");
  EXPECT_EQ(h->GetText(), "HTTP/1.1 200 OK\r\nContent-Type:application/json\r\nset-cookie:b=2");
  h->SetText("a:1|b: 2", '|');
  EXPECT_EQ(h->GetValue("b"), "2");
  h->Clear();
  EXPECT_EQ(h->GetCount(), 0);
}

}  // namespace
}  // namespace ktrx::testing
