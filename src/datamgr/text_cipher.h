// The text cipher of stored passwords (QY_SMRZXX.mm, QY_CLOUD.MM). The module's own
// text cipher replaces this one function pair when it lands; until then texts are
// enciphered with AES-256-GCM under a key taken from the system setting
// "Security"/"TextCipherKey" (its built-in default below). The stored form is
// "{AES}" + base64(iv | tag | cipher text).
#pragma once

#include <string>

namespace ktrx {

inline constexpr const char* kDefaultTextCipherKey = "Quillon.KTRX.TextCipher";

std::string EncipherText(const std::string& plain);
// The plain text; a stored value that is not in the enciphered form, or does not
// decipher, gives an empty text (logged).
std::string DecipherText(const std::string& stored);

}  // namespace ktrx
