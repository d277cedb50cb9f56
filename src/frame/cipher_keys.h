// The module's cipher keys: settings of the file "Configs/KTRXCipher.ini" under the
// agency root, section [Cipher]. The keys peers share fall back to a built-in value
// of the module when the file or the key is missing; the at-rest text key is made
// per installation. Key values are never logged.
#pragma once

#include <string>
#include <string_view>

namespace ktrx {

// The settings file of the keys (empty without an agency root) and a key by name
// (the built-in value when unset).
std::string CipherKeyFile();
std::string CipherKey(std::string_view name, std::string_view builtIn);

// The key of the proxy settings file's password ("ProxyFileKey") and of a stored
// "(*)" proxy password ("ProxyPasswordKey").
std::string ProxyFileKey();
std::string ProxyPasswordKey();

// The key of the module's text cipher ("TextKey"): the installation's own, made
// from the system's random source at its first start and kept in the keys' file
// (0600); the built-in key without an agency root. Peers never see it.
std::string TextKey();

// The module's text cipher for the passwords it stores. Deciphering also accepts
// texts made under the built-in key before the installation had its own.
std::string EncryptText(std::string_view plain);
bool DecryptText(std::string_view text, std::string& plain, std::string* error = nullptr);

}  // namespace ktrx
