#include "frame/cipher_keys.h"

#include "ktrx/host/module_lib.h"
#include "util/ini_file.h"
#include "util/text_cipher.h"

namespace ktrx {
namespace {

constexpr std::string_view kKeySection = "Cipher";

// The built-in keys (used until the agency sets its own).
constexpr std::string_view kBuiltInProxyFileKey = "Vq4#Lm8!Tz2@Rw6%";
constexpr std::string_view kBuiltInProxyPasswordKey = "Hc7$Np3^Xe9&Ub5*";
constexpr std::string_view kBuiltInTextKey = "Jd2!Ks6#Wf8@Yg4$";

}  // namespace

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
std::string ProxyPasswordKey() { return CipherKey("ProxyPasswordKey", kBuiltInProxyPasswordKey); }

std::string EncryptText(std::string_view plain) { return TCrypt(CipherKey("TextKey", kBuiltInTextKey)).Encrypt(plain); }

bool DecryptText(std::string_view text, std::string& plain, std::string* error) {
  return TCrypt(CipherKey("TextKey", kBuiltInTextKey)).Decrypt(text, plain, error);
}

}  // namespace ktrx
