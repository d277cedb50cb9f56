/*
 * Computes digests and seals and opens byte strings with OpenSSL, in two formats with different
 * key derivations. Sealing derives a cipher key from the caller's key text, encrypts, and returns
 * one string holding what opening needs besides key text and aad; the matching open splits it at
 * fixed offsets and derives the same key again. Failures in sealing and setup throw CryptoError,
 * while a text that does not verify gives false.
 */
#include "util/crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>

#include "util/encoding.h"
#include "util/strings.h"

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

// The earlier cipher's key (SHA-256 of a label and the key text).
std::string DeriveKey(std::string_view label, std::string_view keyText) {
  // The NUL keeps label and key text apart: without it "ab" + "c" and "a" + "bc" would hash to the
  // same key.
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

// A 64-byte AES-256-SIV key from a key text: HKDF-SHA256 (RFC 5869) with the
// label as its info, so one text gives unrelated keys for different purposes.
std::string HkdfKey(std::string_view keyText, std::string_view label, size_t size) {
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), &EVP_KDF_free);
  if (!kdf) throw CryptoError("无法创建密钥派生");
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), &EVP_KDF_CTX_free);
  if (!ctx) throw CryptoError("无法创建密钥派生");
  // OSSL_PARAM holds plain non-const pointers, so these are writable local copies that must live
  // until EVP_KDF_derive returns.
  std::string digest = "SHA256", salt = "ktrx.siv.salt", key(keyText), info(label);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key.data(), key.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
      OSSL_PARAM_construct_end()};
  std::string out(size, '\0');
  if (EVP_KDF_derive(ctx.get(), U(out), out.size(), params) != 1) throw CryptoError("密钥派生失败");
  return out;
}

using CipherPtr = std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>;

CipherPtr Siv() {
  CipherPtr c(EVP_CIPHER_fetch(nullptr, "AES-256-SIV", nullptr), &EVP_CIPHER_free);
  if (!c) throw CryptoError("AES-SIV不可用");
  return c;
}

// The associated data components, in order: the caller's aad, then the nonce
// when there is one.
bool SivAad(EVP_CIPHER_CTX* ctx, bool encrypt, std::string_view aad, std::string_view nonce) {
  int n = 0;
  auto update = encrypt ? &EVP_EncryptUpdate : &EVP_DecryptUpdate;
  // A null output buffer marks the input as associated data. SIV treats each such call as a
  // separate component, so the order here is part of the format; sealing and opening both come
  // through this function, which keeps it equal.
  if (update(ctx, nullptr, &n, U(aad), static_cast<int>(aad.size())) != 1) return false;
  return nonce.empty() || update(ctx, nullptr, &n, U(nonce), static_cast<int>(nonce.size())) == 1;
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

std::string AeadSeal(std::string_view plain, std::string_view keyText, std::string_view aad) {
  std::string key = DeriveKey("ktrx.aead.key", keyText);
  // One buffer takes all three parts: for 5 plain bytes it is 33 long, with the nonce at 0, the
  // cipher bytes at 12 and the tag at 17.
  std::string out(kAeadNonceSize + plain.size() + kAeadTagSize, '\0');
  unsigned char* nonce = U(out);
  // GCM loses both secrecy and integrity if a nonce repeats under one key, and the same key text
  // gives the same key, so each call draws a new one.
  if (RAND_bytes(nonce, static_cast<int>(kAeadNonceSize)) != 1) throw CryptoError("随机数生成失败");
  CipherCtx ctx = NewCtx();
  int n = 0;
  unsigned char* body = nonce + kAeadNonceSize;
  // The aad must go in before the body, and the tag can be read only after the final call. GCM's
  // final call writes no bytes, so the tag lands right after the cipher bytes.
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
  // Also keeps bodyLen below from wrapping round; 28 bytes is the sealed form of an empty text.
  if (sealed.size() < kAeadNonceSize + kAeadTagSize) return false;
  std::string key = DeriveKey("ktrx.aead.key", keyText);
  const unsigned char* nonce = U(sealed);
  size_t bodyLen = sealed.size() - kAeadNonceSize - kAeadTagSize;
  std::string tag(sealed.substr(kAeadNonceSize + bodyLen));
  std::string out(bodyLen, '\0');
  CipherCtx ctx = NewCtx();
  int n = 0;
  // The final call compares the tag, so the tag must be set before it. The bytes in out are
  // unverified until then, which is why they reach plain after the check.
  bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, U(key), nonce) &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &n, U(aad), static_cast<int>(aad.size())) &&
            EVP_DecryptUpdate(ctx.get(), U(out), &n, nonce + kAeadNonceSize, static_cast<int>(bodyLen)) &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kAeadTagSize), tag.data()) &&
            EVP_DecryptFinal_ex(ctx.get(), U(out) + n, &n) > 0;
  if (!ok) return false;
  plain = std::move(out);
  return true;
}

std::string SivSeal(std::string_view plain, std::string_view keyText, std::string_view aad, bool deterministic) {
  std::string key = HkdfKey(keyText, "ktrx.siv.key", 64);
  std::string nonce;
  if (!deterministic) {
    nonce.assign(kSivNonceSize, '\0');
    if (RAND_bytes(U(nonce), static_cast<int>(nonce.size())) != 1) throw CryptoError("随机数生成失败");
  }
  CipherPtr siv = Siv();
  CipherCtx ctx = NewCtx();
  // OpenSSL computes no tag for an empty message: one leading byte makes every
  // message non-empty.
  std::string message(1, '\0');
  message += plain;
  std::string body(message.size(), '\0');
  std::string tag(kSivTagSize, '\0');
  int n = 0;
  // No IV is passed: the nonce travels as associated data. That data must precede the message,
  // which goes in as a single update because the synthetic IV depends on every byte of it.
  if (EVP_EncryptInit_ex2(ctx.get(), siv.get(), U(key), nullptr, nullptr) != 1 ||
      !SivAad(ctx.get(), true, aad, nonce) ||
      EVP_EncryptUpdate(ctx.get(), U(body), &n, U(message), static_cast<int>(message.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), U(tag), &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tag.size()), U(tag)) != 1)
    throw CryptoError("加密失败");
  // Tells SivOpen whether a nonce follows. Five plain bytes give 1 + 16 + 16 + 6 = 39 bytes with a
  // nonce and 23 without.
  std::string out(1, deterministic ? '\0' : '\1');
  out += nonce;
  out += tag;
  out += body;
  return out;
}

bool SivOpen(std::string_view sealed, std::string_view keyText, std::string_view aad, std::string& plain) {
  plain.clear();
  if (sealed.empty() || (sealed[0] != '\0' && sealed[0] != '\1')) return false;
  size_t nonceSize = sealed[0] == '\1' ? kSivNonceSize : 0;
  // The last 1 is the leading zero byte of the message, so the minimum is 34 bytes with a nonce
  // and 18 without; the substr calls below rely on it.
  if (sealed.size() < 1 + nonceSize + kSivTagSize + 1) return false;
  std::string_view nonce = sealed.substr(1, nonceSize);
  std::string tag(sealed.substr(1 + nonceSize, kSivTagSize));
  std::string_view body = sealed.substr(1 + nonceSize + kSivTagSize);
  std::string key = HkdfKey(keyText, "ktrx.siv.key", 64);
  CipherPtr siv = Siv();
  CipherCtx ctx = NewCtx();
  std::string out(body.size(), '\0');
  int n = 0;
  // Unlike in AeadOpen, the tag goes in before the body, since SIV decryption checks it during the
  // update.
  bool ok = EVP_DecryptInit_ex2(ctx.get(), siv.get(), U(key), nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tag.size()), U(tag)) == 1 &&
            SivAad(ctx.get(), false, aad, nonce) &&
            EVP_DecryptUpdate(ctx.get(), U(out), &n, U(body), static_cast<int>(body.size())) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), U(out) + n, &n) == 1;
  if (!ok || out.empty() || out[0] != '\0') return false;
  plain = out.substr(1);
  return true;
}

std::string RandomBytes(size_t size) {
  std::string out(size, '\0');
  // A size of 0 gives an empty string without asking the random source.
  if (size && RAND_bytes(U(out), static_cast<int>(size)) != 1) throw CryptoError("随机数生成失败");
  return out;
}

}  // namespace ktrx
