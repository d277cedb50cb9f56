#include "host/testing/mock_bureau.h"

#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <nlohmann/json.hpp>

#include "util/base64.h"

namespace ktrx::testing {
namespace {

using Json = nlohmann::json;

std::string Der(int n, unsigned char* der) {
  std::string out = Base64Encode(std::string_view(reinterpret_cast<char*>(der), static_cast<size_t>(n)));
  OPENSSL_free(der);
  return out;
}

}  // namespace

BureauKey::BureauKey() : key(EVP_RSA_gen(2048)) {}
BureauKey::~BureauKey() { EVP_PKEY_free(key); }

std::string BureauKey::PublicBase64() const {
  unsigned char* der = nullptr;
  int n = i2d_PUBKEY(key, &der);
  return Der(n, der);
}

std::string BureauKey::Pkcs1Base64() const {
  unsigned char* der = nullptr;
  int n = i2d_PublicKey(key, &der);
  return Der(n, der);
}

std::string BureauKey::Decrypt(const std::string& base64) const {
  std::string in;
  if (!Base64Decode(base64, in)) return {};
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_decrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  size_t n = 0;
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  if (EVP_PKEY_decrypt(ctx, nullptr, &n, p, in.size()) > 0) {
    out.resize(n);
    if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, p, in.size()) > 0) {
      out.resize(n);
    } else {
      out.clear();
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return out;
}

const BureauKey& TestBureauKey() {
  static BureauKey k;
  return k;
}

MockBureau::MockBureau(RemoteServer::Tls tls) : server(tls) {
  KeyReply(Json{{"success", "true"}, {"message", ""}, {"data", {{"pk", TestBureauKey().PublicBase64()}}}}.dump());
  server.On("POST", "/login-web/login", [this](const httplib::Request& req, httplib::Response& res) {
    const BureauKey& k = TestBureauKey();
    bool ok = req.get_param_value("qd") == "56703614" && req.get_param_value("single") == "02" &&
              req.get_param_value("nsrsbh") == nsrsbh && k.Decrypt(req.get_param_value("username")) == account &&
              k.Decrypt(req.get_param_value("password")) == password;
    res.set_content(ok ? Json{{"success", "true"}, {"data", {{"dzswj_tgc", ticket}}}}.dump()
                       : Json{{"success", "false"}, {"message", "账号或密码错误"}}.dump(),
                    "application/json");
  });
}

void MockBureau::KeyReply(std::string body) {
  server.On("GET", "/login-web/base/getRsaPublicKey.do", [body](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "route=r9; Path=/");
    res.set_content(body, "application/json");
  });
}

}  // namespace ktrx::testing
