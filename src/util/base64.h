// Base64 (RFC 4648): the standard alphabet with padding for stored texts, and the
// URL-safe alphabet without padding for texts that travel in URLs and headers.
#pragma once

#include <string>
#include <string_view>

namespace ktrx {

std::string Base64Encode(std::string_view bytes);
std::string Base64UrlEncode(std::string_view bytes);

// False (out empty) for a character outside the alphabet, a misplaced or missing
// "=" (the standard form needs a multiple of four characters) or an impossible
// length. The URL-safe decoder also takes its text with padding.
bool Base64Decode(std::string_view text, std::string& out);
bool Base64UrlDecode(std::string_view text, std::string& out);

}  // namespace ktrx
