#include "util/text_cipher.h"

#include "ktrx/host/module_lib.h"
#include "util/base64.h"
#include "util/crypto.h"
#include "util/ini_file.h"

namespace ktrx {
namespace {

constexpr std::string_view kVersion1 = "v1:";
// Bound to every v1 text: a text of another format or purpose does not open.
constexpr std::string_view kAadV1 = "ktrx.textcipher.v1";
constexpr std::string_view kKeySection = "Cipher";

// The built-in keys (used until the agency sets its own).
constexpr std::string_view kBuiltInProxyFileKey = "Vq4#Lm8!Tz2@Rw6%";
constexpr std::string_view kBuiltInProxyPasswordKey = "Hc7$Np3^Xe9&Ub5*";
constexpr std::string_view kBuiltInTextKey = "Jd2!Ks6#Wf8@Yg4$";

bool Fail(std::string* error, const char* reason, std::string& plain) {
  plain.clear();
  if (error) *error = reason;
  return false;
}

}  // namespace

std::string TCrypt::Encrypt(std::string_view plain) const {
  if (plain.empty()) return {};
  return std::string(kVersion1) + Base64Encode(AeadSeal(plain, key_, kAadV1));
}

bool TCrypt::Decrypt(std::string_view text, std::string& plain, std::string* error) const {
  plain.clear();
  if (text.empty()) return true;
  if (text.substr(0, kVersion1.size()) != kVersion1) return Fail(error, "密文格式错误：缺少版本标记", plain);
  std::string sealed;
  if (!Base64Decode(text.substr(kVersion1.size()), sealed)) return Fail(error, "密文格式错误：编码无效", plain);
  if (!AeadOpen(sealed, key_, kAadV1, plain)) return Fail(error, "密文校验失败：密钥不符或内容已被改动", plain);
  return true;
}

std::string CipherKeyFile() {
  std::string app = GetAppPath();
  return app.empty() ? std::string() : app + "Configs/KTRXCipher.ini";
}

std::string CipherKey(std::string_view name, std::string_view builtIn) {
  std::string file = CipherKeyFile();
  std::string key = file.empty() ? std::string() : ReadIniValue(file, kKeySection, name);
  return key.empty() ? std::string(builtIn) : key;
}

std::string ProxyFileKey() { return CipherKey("ProxyFileKey", kBuiltInProxyFileKey); }

bool DecipherText(std::string_view text, std::string_view key, std::string& plain, std::string* error) {
  return TCrypt(std::string(key)).Decrypt(text, plain, error);
}

std::string EncipherText(std::string_view plain, std::string_view key) {
  return TCrypt(std::string(key)).Encrypt(plain);
}

bool DecodeProxyPassword(std::string_view stored, std::string& plain, std::string* error) {
  if (stored.substr(0, kProxyPasswordMark.size()) != kProxyPasswordMark) {
    plain.assign(stored);
    return true;
  }
  TCrypt crypt(CipherKey("ProxyPasswordKey", kBuiltInProxyPasswordKey));
  return crypt.Decrypt(stored.substr(kProxyPasswordMark.size()), plain, error);
}

std::string EncodeProxyPassword(std::string_view plain) {
  if (plain.empty()) return {};
  TCrypt crypt(CipherKey("ProxyPasswordKey", kBuiltInProxyPasswordKey));
  return std::string(kProxyPasswordMark) + crypt.Encrypt(plain);
}

std::string EncryptText(std::string_view plain) { return TCrypt(CipherKey("TextKey", kBuiltInTextKey)).Encrypt(plain); }

bool DecryptText(std::string_view text, std::string& plain, std::string* error) {
  return TCrypt(CipherKey("TextKey", kBuiltInTextKey)).Decrypt(text, plain, error);
}

}  // namespace ktrx
