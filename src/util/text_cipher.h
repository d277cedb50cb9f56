// The module's ciphers for texts it stores: the proxy settings file's password
// (DecipherText), the "(*)" proxy password, and the module's text cipher (the
// real-name password column). All three use TCrypt: AES-256-SIV under an HKDF key
// with a random nonce, written as "v2:" and Base64; "v1:" texts (AES-256-GCM) of
// earlier versions stay readable. Deciphering a text that was changed, made under another key or is not
// one of ours fails (false, empty plain text, a reason): it never answers garbage.
//
// The keys come from the caller (frame/cipher_keys.h reads the agency's settings).
#pragma once

#include <string>
#include <string_view>

namespace ktrx {

class TCrypt {
 public:
  explicit TCrypt(std::string key) : key_(std::move(key)) {}

  // The empty text stays empty (no password is stored as no text).
  std::string Encrypt(std::string_view plain) const;
  // True with plain set, or false with plain empty and error (when given) set.
  bool Decrypt(std::string_view text, std::string& plain, std::string* error = nullptr) const;

 private:
  std::string key_;
};

// The proxy settings file's password, under a 16-character key (the settings tool
// writes with EncipherText and the same key).
bool DecipherText(std::string_view text, std::string_view key, std::string& plain, std::string* error = nullptr);
std::string EncipherText(std::string_view plain, std::string_view key);

// A stored proxy password: "(*)" followed by the enciphered password; a stored
// password without the mark is plain and is answered as it is.
inline constexpr std::string_view kProxyPasswordMark = "(*)";
bool DecodeProxyPassword(std::string_view stored, std::string_view key, std::string& plain,
                         std::string* error = nullptr);
std::string EncodeProxyPassword(std::string_view plain, std::string_view key);

}  // namespace ktrx
