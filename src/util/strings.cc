/*
 * Replaces, trims, splits and compares text byte by byte. Case folding changes only the letters A
 * to Z, so lengths and byte positions stay the same and the bytes of multi-byte UTF-8 characters
 * are untouched. StrReplace and SplitToList depend on that: they search a folded copy and cut from
 * the original. SplitToList turns its delimiters into line breaks and leaves the cutting to
 * SplitLines.
 */
#include "util/strings.h"

#include <cmath>
#include <cstdio>

#include "util/encoding.h"

namespace ktrx {

std::string StrReplace(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase) {
  // An empty from would be found at every position without moving on, and the loop below would not
  // end.
  if (from.empty()) return std::string(text);
  // ASCII folding keeps byte positions, so positions found in the folded text
  // are positions in text.
  std::string foldedText = ignoreCase ? AsciiLower(text) : std::string();
  std::string foldedFrom = ignoreCase ? AsciiLower(from) : std::string();
  std::string_view hay = ignoreCase ? std::string_view(foldedText) : text;
  std::string_view needle = ignoreCase ? std::string_view(foldedFrom) : from;
  std::string out;
  size_t pos = 0;
  // The search goes on after the match in the source text, so inserted text is not searched again:
  // "aa" to "b" turns "aaa" into "ba".
  for (size_t at; (at = hay.find(needle, pos)) != std::string_view::npos; pos = at + needle.size()) {
    out.append(text, pos, at - pos);
    out.append(to);
  }
  out.append(text, pos);
  return out;
}

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  // A final line break adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
  // "a", "" and "b". Empty text gives no lines.
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) {
      lines.push_back(text.substr(i));
      break;
    }
    lines.push_back(text.substr(i, j - i));
    i = j + 1;
    // "\r\n" counts as one break, "\n\r" as two.
    if (text[j] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

std::vector<std::string> SplitToList(const std::string& text, const std::string& delimiter) {
  if (delimiter.empty() || delimiter == "\n\r") return SplitLines(text);
  std::string replaced;
  std::string lowText = AsciiLower(text), lowDelim = AsciiLower(delimiter);
  size_t i = 0;
  while (i < text.size()) {
    size_t j = lowText.find(lowDelim, i);
    if (j == std::string::npos) {
      replaced += text.substr(i);
      break;
    }
    // Line breaks already in the text split it as well: "a\nb,c" with "," gives three items. As in
    // SplitLines, a final delimiter adds no empty item.
    replaced += text.substr(i, j - i) + "\n";
    i = j + delimiter.size();
  }
  return SplitLines(replaced);
}

bool ListHas(std::string_view list, std::string_view code, std::string_view seps) {
  if (code.empty()) return false;
  size_t i = 0;
  while (i <= list.size()) {
    size_t j = list.find_first_of(seps, i);
    if (j == std::string_view::npos) j = list.size();
    // The item is trimmed, code is not, and case matters: a code with spaces around it is never
    // found.
    if (Trim(std::string(list.substr(i, j - i))) == code) return true;
    i = j + 1;
  }
  return false;
}

bool IsValidTaxNumber(std::string_view n) {
  // Checks length and characters only; small letters fail and no check digit is worked out.
  if (n.size() < 15 || n.size() > 20) return false;
  for (char c : n)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

std::string CurrencyText(double value) {
  char buf[64];
  // Four decimals always leave a point in an ordinary number, so stripping zeros cannot reach the
  // whole part: 100 goes from "100.0000" to "100." and then "100".
  std::snprintf(buf, sizeof buf, "%.4f", std::round(value * 10000) / 10000);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative value such as -0.00001 rounds to "-0.0000", which is stripped to "-0".
  return s == "-0" ? "0" : s;
}

std::string AsciiLower(std::string_view t) {
  std::string s(t);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string AsciiUpper(std::string_view t) {
  std::string s(t);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Answers -1 for anything but a hex digit, so callers must test the result before computing with
// it.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace ktrx
