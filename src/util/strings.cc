#include "util/strings.h"

#include "util/encoding.h"

namespace ktrx {

std::string StrReplace(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase) {
  if (from.empty()) return std::string(text);
  // ASCII folding keeps byte positions, so positions found in the folded text
  // are positions in text.
  std::string foldedText = ignoreCase ? AsciiLower(text) : std::string();
  std::string foldedFrom = ignoreCase ? AsciiLower(from) : std::string();
  std::string_view hay = ignoreCase ? std::string_view(foldedText) : text;
  std::string_view needle = ignoreCase ? std::string_view(foldedFrom) : from;
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = hay.find(needle, pos)) != std::string_view::npos; pos = at + needle.size()) {
    out.append(text, pos, at - pos);
    out.append(to);
  }
  out.append(text, pos);
  return out;
}

}  // namespace ktrx
