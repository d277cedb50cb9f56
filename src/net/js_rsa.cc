#include "net/js_rsa.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "util/base64.h"

namespace ktrx {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// The key's DER bytes: PEM header and footer lines and blanks dropped.
std::string KeyDer(const std::string& text) {
  std::string b64;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? text.size() : eol + 1;
    if (line.rfind("-----", 0) == 0) continue;
    for (char c : line)
      if (c != ' ' && c != '\r' && c != '\t') b64 += c;
  }
  std::string der;
  if (!Base64Decode(b64, der)) der.clear();
  return der;
}

}  // namespace

std::string TJsRsa::Encrypt() const {
  std::string der = KeyDer(publicKey_);
  if (der.empty()) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  if (!key) {
    p = reinterpret_cast<const unsigned char*>(der.data());
    key.reset(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
  }
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return {};
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
    return {};
  const auto* in = reinterpret_cast<const unsigned char*>(text_.data());
  size_t outLen = 0;
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, in, text_.size()) <= 0) return {};
  std::vector<unsigned char> out(outLen);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &outLen, in, text_.size()) <= 0) return {};
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(out.data()), outLen));
}

}  // namespace ktrx
