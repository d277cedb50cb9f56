#include "util/text_cipher.h"

#include "util/base64.h"
#include "util/crypto.h"

namespace ktrx {
namespace {

// "v2:" texts (AES-256-SIV, HKDF key) are written; "v1:" texts (AES-256-GCM) of
// earlier versions are still read. The aad binds each text to its format and
// purpose: a text of another one does not open.
constexpr std::string_view kVersion1 = "v1:";
constexpr std::string_view kAadV1 = "ktrx.textcipher.v1";
constexpr std::string_view kVersion2 = "v2:";
constexpr std::string_view kAadV2 = "ktrx.textcipher.v2";

bool Fail(std::string* error, const char* reason, std::string& plain) {
  plain.clear();
  if (error) *error = reason;
  return false;
}

}  // namespace

std::string TCrypt::Encrypt(std::string_view plain) const {
  if (plain.empty()) return {};
  return std::string(kVersion2) + Base64Encode(SivSeal(plain, key_, kAadV2));
}

bool TCrypt::Decrypt(std::string_view text, std::string& plain, std::string* error) const {
  plain.clear();
  if (text.empty()) return true;
  bool v2 = text.substr(0, kVersion2.size()) == kVersion2;
  if (!v2 && text.substr(0, kVersion1.size()) != kVersion1) return Fail(error, "密文格式错误：缺少版本标记", plain);
  std::string sealed;
  if (!Base64Decode(text.substr(kVersion1.size()), sealed)) return Fail(error, "密文格式错误：编码无效", plain);
  bool opened = v2 ? SivOpen(sealed, key_, kAadV2, plain) : AeadOpen(sealed, key_, kAadV1, plain);
  if (!opened) return Fail(error, "密文校验失败：密钥不符或内容已被改动", plain);
  return true;
}

bool DecipherText(std::string_view text, std::string_view key, std::string& plain, std::string* error) {
  return TCrypt(std::string(key)).Decrypt(text, plain, error);
}

std::string EncipherText(std::string_view plain, std::string_view key) {
  return TCrypt(std::string(key)).Encrypt(plain);
}

bool DecodeProxyPassword(std::string_view stored, std::string_view key, std::string& plain, std::string* error) {
  if (stored.substr(0, kProxyPasswordMark.size()) != kProxyPasswordMark) {
    plain.assign(stored);
    return true;
  }
  TCrypt crypt{std::string(key)};
  return crypt.Decrypt(stored.substr(kProxyPasswordMark.size()), plain, error);
}

std::string EncodeProxyPassword(std::string_view plain, std::string_view key) {
  if (plain.empty()) return {};
  TCrypt crypt{std::string(key)};
  return std::string(kProxyPasswordMark) + crypt.Encrypt(plain);
}

}  // namespace ktrx
