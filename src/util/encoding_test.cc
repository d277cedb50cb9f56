/*
 * Checks the UTF-8 functions against byte texts written out by hand, well formed and broken. One
 * table runs through validation, conversion to UTF-16 and repair, so the three must agree on which
 * bytes start a character. A second one moves a byte limit across a three-byte character and
 * checks where the cut falls.
 */
#include "util/encoding.h"

#include <gtest/gtest.h>

namespace ktrx {
namespace {

// One decoder decides for validation, conversion and repair alike.
TEST(Utf8, OneDecoderForValidationConversionAndRepair) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::u16string wide;
  } cases[] = {
      {"ascii", "ab", true, u"ab"},
      {"two bytes", "\xC3\xA4", true, u"\u00E4"},
      {"three bytes", "\xE7\xA8\x8E", true, u"\u7A0E"},
      {"four bytes", "\xF0\x9F\x98\x80", true, u"\U0001F600"},
      {"highest", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
      {"overlong slash", "\xC0\xAF", false, u"\uFFFD\uFFFD"},
      {"overlong three", "\xE0\x80\xAF", false, u"\uFFFD\uFFFD\uFFFD"},
      {"overlong four", "\xF0\x80\x80\xAF", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated", "a\xE7\xA8", false, u"a\uFFFD\uFFFD"},
      {"stray continuation", "\x80x", false, u"\uFFFDx"},
      {"lead without follower", "\xC3x", false, u"\uFFFDx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.wide) << c.name;
    std::string repaired = ReplaceInvalidUtf8(c.bytes);
    EXPECT_TRUE(IsValidUtf8(repaired)) << c.name;
    // Repair puts in one U+FFFD for each bad byte, as conversion does, so both routes end in the
    // same wide text: a, E7, A8 becomes a and two U+FFFD either way.
    EXPECT_EQ(Utf8ToUtf16(repaired), c.wide) << c.name;
    if (c.valid) {
      EXPECT_EQ(repaired, c.bytes) << c.name;
    }
  }
}

TEST(Utf8, PrefixNeverSplitsACharacter) {
  std::string text = "a\xE7\xA8\x8E" "b";  // a, U+7A0E, b
  struct Case {
    size_t max, length;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {9, 5}};
  // The character takes bytes 1 to 3, so limits 2 and 3 fall back to 1 and limit 4 takes it whole;
  // 9 is past the end and gives 5.
  for (const Case& c : cases) EXPECT_EQ(Utf8PrefixLength(text, c.max), c.length) << c.max;
  // Bytes that form no character are cut where the limit falls.
  EXPECT_EQ(Utf8PrefixLength("a\x80\x80\x80", 2), 2u);
  EXPECT_EQ(Utf8PrefixLength("\xF0\x9F\x98\x80", 3), 0u);
}

}  // namespace
}  // namespace ktrx
