#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util/encoding.h"

namespace ktrx {
namespace {

// The table-driven conversions answer exactly what iconv answers, for every one-
// and two-byte GBK text, every code point of the basic plane, and random bytes
// (broken sequences included).
TEST(GbkTables, AgreeWithIconvEverywhere) {
  for (int a = 0; a < 256; ++a) {
    std::string one(1, static_cast<char>(a));
    ASSERT_EQ(GbkToUtf8(one), detail::IconvGbkToUtf8(one)) << a;
    for (int b = 0; b < 256; ++b) {
      std::string two{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(GbkToUtf8(two), detail::IconvGbkToUtf8(two)) << a << "," << b;
    }
  }
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string utf8 = Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(cp)));
    ASSERT_EQ(Utf8ToGbk(utf8), detail::IconvUtf8ToGbk(utf8)) << static_cast<uint32_t>(cp);
  }
  std::mt19937 rng(20261231);
  for (int n = 0; n < 20000; ++n) {
    std::string bytes(rng() % 12, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 4 == 0 ? 'a' + rng() % 26 : 0x80 + rng() % 128);
    ASSERT_EQ(GbkToUtf8(bytes), detail::IconvGbkToUtf8(bytes));
    ASSERT_EQ(Utf8ToGbk(bytes), detail::IconvUtf8ToGbk(bytes));
  }
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk("代理企业列表 ABC")), "代理企业列表 ABC");
  EXPECT_EQ(Utf8ToGbk("😀x"), detail::IconvUtf8ToGbk("😀x"));
}

}  // namespace
}  // namespace ktrx
