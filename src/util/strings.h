// Text helpers over UTF-8 (or GBK) byte strings.
#pragma once

#include <string>
#include <string_view>

namespace ktrx {

// Replaces every occurrence of from in text by to, left to right, never looking
// again inside what was put in. With ignoreCase, ASCII letters match either case
// (bytes of other characters must be equal). An empty from changes nothing.
std::string StrReplace(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase = false);

}  // namespace ktrx
