// Text encodings: UTF-8 inside the module, UTF-16 at the wide operations of the
// binary contract, GBK where a file or a peer fixes the bytes.
#pragma once

#include <string>
#include <string_view>

namespace ktrx {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Nil-safe conversion of a zero-terminated UTF-16 text.
std::string Utf16ToUtf8(const char16_t* text);

bool IsValidUtf8(std::string_view bytes);
// GBK (code page 936) and UTF-8. Bytes that do not convert become "?".
std::string Utf8ToGbk(std::string_view text);
std::string GbkToUtf8(std::string_view bytes);

namespace detail {
// The same conversions through iconv itself: the reference the tables are checked
// against.
std::string IconvUtf8ToGbk(std::string_view text);
std::string IconvGbkToUtf8(std::string_view bytes);
}  // namespace detail

// ASCII case folding, as the system compares names and keys.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace ktrx
