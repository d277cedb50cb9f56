// The module's cipher keys: settings of the file "Configs/KTRXCipher.ini" under the
// agency root, section [Cipher]; each falls back to a built-in value of the module
// when the file or the key is missing. Key values are never logged.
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

// The module's text cipher for the passwords it stores (key "TextKey").
std::string EncryptText(std::string_view plain);
bool DecryptText(std::string_view text, std::string& plain, std::string* error = nullptr);

}  // namespace ktrx
