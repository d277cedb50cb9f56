// JSON written and checked as text, for replies of thousands of rows where building
// a tree of values, writing it and parsing it again costs more than the work itself.
// The text is the one DumpJson(value, true) writes: compact, every character from
// U+007F up as \uXXXX (lower-case hex, a surrogate pair above U+FFFF), bytes that
// are no UTF-8 replaced by U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ktrx {

// Appends s as a quoted JSON string in that form.
void AppendJsonString(std::string& out, std::string_view s);

// Appends "key": with key quoted as AppendJsonString does, then value as a string;
// a comma first unless first is set (it is cleared).
void AppendJsonMember(std::string& out, bool& first, std::string_view key, std::string_view value);

// The compact ASCII form of text when text is one JSON value (what
// nlohmann::json::accept accepts: surrounding whitespace and a leading UTF-8
// byte-order mark allowed, strict UTF-8, paired surrogate escapes, any depth);
// nothing when it is not. Whitespace between tokens is dropped, escapes and numbers
// stay as written, characters from U+007F up are escaped.
std::optional<std::string> CompactAsciiJson(std::string_view text);

}  // namespace ktrx
