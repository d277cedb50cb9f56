// Test support: a tax bureau that hands out an RSA public key and signs on one
// account (its login decrypts the account and password with its private key and
// checks the channel, single and tax number), on a RemoteServer.
#pragma once

#include <openssl/evp.h>

#include <string>

#include "host/testing/remote_server.h"

namespace ktrx::testing {

// The bureau's key pair, made once per process.
struct BureauKey {
  EVP_PKEY* key;
  BureauKey();
  ~BureauKey();
  std::string PublicBase64() const;  // SubjectPublicKeyInfo
  std::string Pkcs1Base64() const;   // RSAPublicKey
  // Empty when the text does not decrypt.
  std::string Decrypt(const std::string& base64) const;
};
const BureauKey& TestBureauKey();

class MockBureau {
 public:
  explicit MockBureau(RemoteServer::Tls tls = RemoteServer::Tls::kNone);
  // Replaces the public-key reply (it also sets the cookie "route=r9").
  void KeyReply(std::string body);

  RemoteServer server;
  std::string nsrsbh = "91440300MA5F000001";
  std::string account = "张三+/=账户";
  std::string password = "p@ss w0rd&=";
  std::string ticket = "TGC-7f3a";
};

}  // namespace ktrx::testing
