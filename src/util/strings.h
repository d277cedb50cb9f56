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

// True when code is one of the items of list, which are separated by any of seps
// and compared after trimming; an empty code is in no list.
bool ListHas(std::string_view list, std::string_view code, std::string_view seps = ",|;");

// True for a taxpayer number fit to be part of a file name: 15 to 20 digits and
// capital letters.
bool IsValidTaxNumber(std::string_view nsrsbh);

// A currency amount as text: rounded to four decimals, no trailing zeros ("0"
// for zero).
std::string CurrencyText(double value);

// ASCII case folding, as the system compares names and keys.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The value of one hexadecimal digit (0-9, a-f, A-F), -1 for any other character.
int HexDigitValue(char c);

}  // namespace ktrx
