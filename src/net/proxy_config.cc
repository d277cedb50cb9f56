#include "net/proxy_config.h"

#include <filesystem>

#include "frame/log.h"
#include "ktrx/host/module_lib.h"
#include "util/ini_file.h"
#include "frame/cipher_keys.h"
#include "util/text_cipher.h"

namespace ktrx {

std::string DefaultProxyConfigFile() {
  std::string app = GetAppPath();
  return app.empty() ? std::string() : app + "Quillon/common/proxy.ini";
}

void ReadProxyConfig(const std::string& section, const std::string& fileName, TProxyConfig& config) {
  config = TProxyConfig{};
  std::string file = fileName.empty() ? DefaultProxyConfigFile() : fileName;
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(file, ec)) return;
  try {
    IniFile ini = IniFile::Load(file);
    auto byte = [&](const char* key, uint8_t def) {
      return static_cast<uint8_t>(ini.ReadInt(section, key, def));
    };
    config.Enable = byte("ProxyEnable", config.Enable);
    config.Mode = byte("ProxyMode", config.Mode);
    config.Server = ini.Read(section, "ProxyServer", config.Server);
    config.Port = ini.ReadInt(section, "ProxyPort", config.Port);
    config.Author = byte("ProxyAuthor", config.Author);
    config.User = ini.Read(section, "ProxyUser", config.User);
    std::string stored = ini.Read(section, "ProxyPassword");
    if (!stored.empty()) {
      std::string plain, error;
      if (DecipherText(stored, ProxyFileKey(), plain, &error)) {
        config.Password = plain;
      } else {
        LogWarning("[ReadProxyConfig]代理密码无法解密: " + error);
      }
    }
  } catch (const std::exception& e) {
    LogWarning(std::string("[ReadProxyConfig]") + e.what());
  }
}

}  // namespace ktrx
