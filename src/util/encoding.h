// Text encodings: UTF-8 inside the module, UTF-16 at the wide operations of the
// binary contract, GBK where a file or a peer fixes the bytes.
#pragma once

#include <string>
#include <string_view>

namespace ktrx {

// Decodes the character at text[at] (at < text.size()): answers its length in
// bytes with cp set, or 0 where no well-formed character starts (an overlong
// form, a surrogate, a value past U+10FFFF, a truncated or stray byte).
size_t DecodeUtf8(std::string_view text, size_t at, char32_t& cp);

// Each byte that starts no character becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Nil-safe conversion of a zero-terminated UTF-16 text.
std::string Utf16ToUtf8(const char16_t* text);

bool IsValidUtf8(std::string_view bytes);
// text with each byte that starts no character replaced by U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view text);
// The length of the longest prefix of text of at most max bytes that does not
// split a character.
size_t Utf8PrefixLength(std::string_view text, size_t max);
// GBK (code page 936) and UTF-8. Bytes that do not convert become "?".
std::string Utf8ToGbk(std::string_view text);
std::string GbkToUtf8(std::string_view bytes);

namespace detail {
// The same conversions through iconv itself: the reference the tables are checked
// against.
std::string IconvUtf8ToGbk(std::string_view text);
std::string IconvGbkToUtf8(std::string_view bytes);
}  // namespace detail

}  // namespace ktrx
