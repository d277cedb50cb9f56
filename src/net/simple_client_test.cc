#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include "net/http_clients.h"
#include "net/net_errors.h"
#include "net/net_test_support.h"

namespace ktrx::testing {
namespace {

class SimpleClientTest : public NetTest {
 protected:
  ComPtr<ISimpleHttpClient> client_ = NewHttpClient();
};

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const HttpClientError& e) {
    return e.what();
  }
  return "(no exception)";
}

TEST_F(SimpleClientTest, GetAndPostAcceptOnly200WhilePutAndDeleteHandBackTheBody) {
  RemoteServer server;
  server.Reply("*", "/missing", 404, "not here", "text/plain");
  server.Reply("*", "/ok", 200, "{\"a\":\"税\"}");
  std::string out = "before";
  EXPECT_EQ(ErrorOf([&] { client_->Get(server.Url("/missing"), out); }), "请求失败,Http StatusCode=404");
  EXPECT_EQ(ErrorOf([&] { client_->Post(server.Url("/missing"), "b", out); }), "请求失败,Http StatusCode=404");
  EXPECT_EQ(out, "before") << "a failure keeps the response";
  client_->Put(server.Url("/missing"), "b", out);
  EXPECT_EQ(out, "not here");
  client_->Delete(server.Url("/missing"), out);
  EXPECT_EQ(out, "not here");
  client_->Get(server.Url("/ok"), out);
  EXPECT_EQ(out, "{\"a\":\"税\"}");
}

TEST_F(SimpleClientTest, SendsTheBodyAsUtf8WithTheAgentAndTheHeaderList) {
  RemoteServer server;
  server.Reply("POST", "/form", 200, "ok");
  client_->AddHeader("Content-Type", "application/x-www-form-urlencoded");
  client_->AddHeader("X-Token", "t1");
  std::string out;
  client_->Post(server.Url("/form"), "mc=纳税人", out);
  ReceivedRequest r = server.Last();
  EXPECT_EQ(r.body, "mc=纳税人");
  EXPECT_EQ(r.Header("User-Agent"), "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
  EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(r.Header("X-Token"), "t1");
  EXPECT_FALSE(r.HasHeader("Accept"));

  client_->ClearHeaders();
  client_->AssignHeaders({"X-One:1"});
  client_->Post(server.Url("/form"), "", out);
  EXPECT_FALSE(server.Last().HasHeader("X-Token"));
  EXPECT_EQ(server.Last().Header("X-One"), "1");
  EXPECT_FALSE(server.Last().HasHeader("Content-Type"));
}

TEST_F(SimpleClientTest, ReadsALargeBodyWhole) {
  RemoteServer server;
  std::string big;
  for (int i = 0; big.size() < 250 * 1024; ++i) big += "块" + std::to_string(i);
  server.Reply("GET", "/big", 200, big, "text/plain");
  std::string out;
  client_->Get(server.Url("/big"), out);
  EXPECT_EQ(out, big);
}

TEST_F(SimpleClientTest, ReadsTheSchemeOnlyFromTheStartOfTheUrl) {
  RemoteServer tls(RemoteServer::Tls::kTrusted);
  tls.Reply("GET", "/", 200, "root");
  RemoteServer plain;
  plain.Reply("GET", "/x", 200, "plain");
  std::string out;
  // An explicit port on https is kept; a URL without a path asks for "/".
  client_->Get("HTTPS://127.0.0.1:" + std::to_string(tls.port()), out);
  EXPECT_EQ(out, "root");
  client_->Get(plain.Url("/x?next=https://elsewhere/"), out);
  EXPECT_EQ(out, "plain");
  client_->Get("127.0.0.1:" + std::to_string(plain.port()) + "/x", out);
  EXPECT_EQ(out, "plain");
  EXPECT_EQ(ErrorOf([&] { client_->Get("ftp://127.0.0.1/x", out); }), "Unrecognized Scheme.");
}

TEST_F(SimpleClientTest, AFailedConnectRaisesOnEveryVerb) {
  std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  std::string out;
  EXPECT_EQ(ErrorOf([&] { client_->Get(url, out); }), "发送请求失败,Can not connect.");
  EXPECT_EQ(ErrorOf([&] { client_->Post(url, "b", out); }), "发送请求失败");
  EXPECT_EQ(ErrorOf([&] { client_->Put(url, "b", out); }), "发送请求失败");
  EXPECT_EQ(ErrorOf([&] { client_->Delete(url, out); }), "发送请求失败");

  RemoteServer untrusted(RemoteServer::Tls::kUntrusted);
  untrusted.Reply("GET", "/x", 200, "no");
  EXPECT_EQ(ErrorOf([&] { client_->Get(untrusted.Url("/x"), out); }), "发送请求失败,Secure Invalid CA.");
}

TEST(WinErrors, TextsAndTheMappingFromTransportErrors) {
  struct Text {
    int code;
    const char* text;
  } texts[] = {{12001, "Out of handles."}, {12029, "Can not connect."}, {12157, "Secure Channel Error."},
               {12184, "Response Drain Overflow."}, {12003, "Unspecified error."}, {12000, "Unspecified error."},
               {5, "拒绝访问。"}, {12185, ""}};
  for (const Text& t : texts) EXPECT_EQ(net::WinHttpErrorText(t.code), t.text) << t.code;

  struct Map {
    CURLcode curl;
    long verify;
    int code;
  } maps[] = {
      {CURLE_OK, 0, 0},
      {CURLE_COULDNT_CONNECT, 0, 12029},
      {CURLE_COULDNT_RESOLVE_HOST, 0, 12007},
      {CURLE_OPERATION_TIMEDOUT, 0, 12002},
      {CURLE_URL_MALFORMAT, 0, 12005},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, 12006},
      {CURLE_SSL_CONNECT_ERROR, 0, 12157},
      {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 12045},
      {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, 12045},
      {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_CERT_HAS_EXPIRED, 12037},
      {CURLE_PEER_FAILED_VERIFICATION, X509_V_OK, 12038},
      {CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_CERT_REVOKED, 12170},
      {CURLE_RECV_ERROR, 0, 12030},
      {CURLE_PARTIAL_FILE, 0, 12030},
      {CURLE_GOT_NOTHING, 0, 12152},
      {CURLE_OUT_OF_MEMORY, 0, 12004},
  };
  for (const Map& m : maps) EXPECT_EQ(net::WinErrorFromCurl(m.curl, m.verify), m.code) << m.curl << "/" << m.verify;
  EXPECT_TRUE(net::IsCertificateError(12045));
  EXPECT_TRUE(net::IsCertificateError(12038));
  EXPECT_FALSE(net::IsCertificateError(12157));
  EXPECT_FALSE(net::IsCertificateError(12029));
}

}  // namespace
}  // namespace ktrx::testing
