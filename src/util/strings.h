// Text helpers over UTF-8 (or GBK) byte strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ktrx {

// Replaces every occurrence of from in text by to, left to right, never looking
// again inside what was put in. With ignoreCase, ASCII letters match either case
// (bytes of other characters must be equal). An empty from changes nothing.
std::string StrReplace(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase = false);

// Lines of a text (CR LF, LF or CR; a final line break adds no empty line).
std::vector<std::string> SplitLines(const std::string& text);
// With an empty delimiter or "\n\r" the lines of text; otherwise text split at every
// occurrence of the delimiter (without regard to case), then into lines.
std::vector<std::string> SplitToList(const std::string& text, const std::string& delimiter);
// text without leading and trailing blanks, tabs and line breaks.
std::string Trim(const std::string& text);

}  // namespace ktrx
