#include "frame/cipher_keys.h"

#include <filesystem>

#include "frame/log.h"
#include "ktrx/host/module_lib.h"
#include "util/crypto.h"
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

std::string TextKey() {
  std::string file = CipherKeyFile();
  if (file.empty()) return std::string(kBuiltInTextKey);
  std::string key = ReadIniValue(file, kKeySection, "TextKey");
  if (!key.empty()) return key;
  // The first start of an installation makes its own key; the file's lock makes
  // one key even when two processes start at once.
  bool saved = UpdateIniFile(file, [&](IniFile& f) {
    key = f.Read(kKeySection, "TextKey");
    if (key.empty()) {
      key = HexLower(RandomBytes(32));
      f.Write(kKeySection, "TextKey", key);
    }
  });
  std::error_code ec;
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  if (!saved) {
    LogError("本机数据密钥保存失败：" + file);
    return std::string(kBuiltInTextKey);
  }
  return key;
}

std::string EncryptText(std::string_view plain) { return TCrypt(TextKey()).Encrypt(plain); }

bool DecryptText(std::string_view text, std::string& plain, std::string* error) {
  if (TCrypt(TextKey()).Decrypt(text, plain, error)) return true;
  // Passwords stored before the installation had its own key.
  return TCrypt(std::string(kBuiltInTextKey)).Decrypt(text, plain, nullptr);
}

}  // namespace ktrx
