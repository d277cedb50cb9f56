// The proxy settings that the shared settings tool keeps in "proxy.ini", for the
// callers that drive a transport of their own.
#pragma once

#include <cstdint>
#include <string>

namespace ktrx {

struct TProxyConfig {
  uint8_t Enable = 0;
  uint8_t Mode = 0;  // 0 HTTP, otherwise SOCKS
  std::string Server;
  int32_t Port = 8080;
  uint8_t Author = 0;  // the proxy wants User and Password
  std::string User;
  std::string Password;  // deciphered
};

// The default file: "Quillon/common/proxy.ini" under the agency root (the system
// drive's place here).
std::string DefaultProxyConfigFile();
// Fills config from section of fileName (empty: the default file). A missing file
// or value keeps the initial values; a password that cannot be deciphered is empty.
void ReadProxyConfig(const std::string& section, const std::string& fileName, TProxyConfig& config);

}  // namespace ktrx
