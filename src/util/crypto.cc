#include "util/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

#include "util/encoding.h"

namespace ktrx {
namespace {

const unsigned char* U(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* U(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

std::string Digest(const EVP_MD* md, std::string_view bytes) {
  std::string out(EVP_MAX_MD_SIZE, '\0');
  unsigned int n = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), U(out), &n, md, nullptr)) throw CryptoError("摘要计算失败");
  out.resize(n);
  return out;
}

// Separate keys for the cipher and for the derived nonce.
std::string DeriveKey(std::string_view label, std::string_view keyText) {
  std::string in(label);
  in += '\0';
  in += keyText;
  return Sha256(in);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx NewCtx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw CryptoError("无法创建加密上下文");
  return ctx;
}

}  // namespace

std::array<uint8_t, 16> Md5Digest(std::string_view bytes) {
  std::string d = Digest(EVP_md5(), bytes);
  std::array<uint8_t, 16> out{};
  std::copy(d.begin(), d.end(), out.begin());
  return out;
}

std::string Md5Hex(std::string_view bytes) { return HexLower(Digest(EVP_md5(), bytes)); }

std::string Sha256(std::string_view bytes) { return Digest(EVP_sha256(), bytes); }

std::string Sha1HexUpper(std::string_view bytes) { return AsciiUpper(HexLower(Digest(EVP_sha1(), bytes))); }

std::string HexLower(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string AeadSeal(std::string_view plain, std::string_view keyText, std::string_view aad, bool deterministic) {
  std::string key = DeriveKey("ktrx.aead.key", keyText);
  std::string out(kAeadNonceSize + plain.size() + kAeadTagSize, '\0');
  unsigned char* nonce = U(out);
  if (deterministic) {
    std::string ivKey = DeriveKey("ktrx.aead.nonce", keyText);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    std::string in(aad);
    in += '\0';
    in += plain;
    if (!HMAC(EVP_sha256(), ivKey.data(), static_cast<int>(ivKey.size()), U(in), in.size(), mac, &macLen))
      throw CryptoError("密钥派生失败");
    std::copy(mac, mac + kAeadNonceSize, nonce);
  } else if (RAND_bytes(nonce, static_cast<int>(kAeadNonceSize)) != 1) {
    throw CryptoError("随机数生成失败");
  }
  CipherCtx ctx = NewCtx();
  int n = 0;
  unsigned char* body = nonce + kAeadNonceSize;
  if (!EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, U(key), nonce) ||
      !EVP_EncryptUpdate(ctx.get(), nullptr, &n, U(aad), static_cast<int>(aad.size())) ||
      !EVP_EncryptUpdate(ctx.get(), body, &n, U(plain), static_cast<int>(plain.size())) ||
      !EVP_EncryptFinal_ex(ctx.get(), body + n, &n) ||
      !EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kAeadTagSize), body + plain.size()))
    throw CryptoError("加密失败");
  return out;
}

bool AeadOpen(std::string_view sealed, std::string_view keyText, std::string_view aad, std::string& plain) {
  plain.clear();
  if (sealed.size() < kAeadNonceSize + kAeadTagSize) return false;
  std::string key = DeriveKey("ktrx.aead.key", keyText);
  const unsigned char* nonce = U(sealed);
  size_t bodyLen = sealed.size() - kAeadNonceSize - kAeadTagSize;
  std::string tag(sealed.substr(kAeadNonceSize + bodyLen));
  std::string out(bodyLen, '\0');
  CipherCtx ctx = NewCtx();
  int n = 0;
  bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, U(key), nonce) &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &n, U(aad), static_cast<int>(aad.size())) &&
            EVP_DecryptUpdate(ctx.get(), U(out), &n, nonce + kAeadNonceSize, static_cast<int>(bodyLen)) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kAeadTagSize), tag.data()) &&
            EVP_DecryptFinal_ex(ctx.get(), U(out) + n, &n) > 0;
  if (!ok) return false;
  plain = std::move(out);
  return true;
}

}  // namespace ktrx
