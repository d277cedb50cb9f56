#include "util/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "util/paths.h"

namespace ktrx {
namespace {

TEST(StrReplace, Table) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    bool ignoreCase;
    const char* result;
  } cases[] = {
      {"config/QSHSQJ_DBScripts.xml", "QSHSQJ", "56", false, "config/56_DBScripts.xml"},
      {"config/qshsqj_DBScripts.xml", "QSHSQJ", "56", false, "config/qshsqj_DBScripts.xml"},
      {"config/qshsqj_DBScripts.xml", "QSHSQJ", "56", true, "config/56_DBScripts.xml"},
      {"aXa xa XA", "xa", "-", true, "a- - -"},
      {"aaaa", "aa", "a", false, "aa"},          // no second look at what was put in
      {"abc", "b", "bb", false, "abbc"},
      {"abc", "", "x", false, "abc"},
      {"", "a", "x", false, ""},
      {"abc", "abc", "", false, ""},
      {"abcabc", "c", "", false, "abab"},
      {"税务ABC税务", "税务", "TAX", true, "TAXABCTAX"},
      {"ÄBC äbc", "äbc", "x", true, "ÄBC x"},  // only ASCII letters fold
  };
  for (const auto& c : cases)
    EXPECT_EQ(StrReplace(c.text, c.from, c.to, c.ignoreCase), c.result) << c.text << " / " << c.from;
}

TEST(HexDigitValue, Table) {
  struct Case {
    char c;
    int value;
  };
  const Case cases[] = {
      {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
      // The neighbours of each range, and bytes that would pass a sign-blind test.
      {'/', -1}, {':', -1}, {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1},
      {' ', -1}, {'\0', -1}, {'%', -1}, {'x', -1}, {static_cast<char>(0xE6), -1}, {static_cast<char>(0xB0), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << "character " << int(c.c);
}

TEST(ListHas, ComparesWholeTrimmedItems) {
  struct Case {
    const char* list;
    const char* code;
    bool listed;
  } cases[] = {{"56,67,99", "67", true}, {"56,67,99", "6", false},  {"156,67", "56", false},
               {"56 ; 99", "99", true},  {"3|4", "4", true},        {"", "", false},
               {"a,,b", "", false},      {"56", "56", true},        {" 56 ", "56", true}};
  for (const auto& c : cases) EXPECT_EQ(ListHas(c.list, c.code), c.listed) << c.list << " / " << c.code;
  EXPECT_FALSE(ListHas("56|67", "67", ","));  // only the given separators split
}

TEST(IsValidTaxNumber, DigitsAndCapitalsFifteenToTwenty) {
  EXPECT_TRUE(IsValidTaxNumber("123456789012345"));
  EXPECT_TRUE(IsValidTaxNumber("91330000000000000X"));
  EXPECT_TRUE(IsValidTaxNumber("12345678901234567890"));
  for (const char* bad : {"12345678901234", "123456789012345678901", "91330000000000000x", "../../etc/passwd12345",
                          "9133000000000/000X", ""})
    EXPECT_FALSE(IsValidTaxNumber(bad)) << bad;
}

TEST(Paths, WindowsRules) {
  EXPECT_EQ(LocalPath("Data\\Sub\\a.db"), "Data/Sub/a.db");
  EXPECT_TRUE(IsAbsolutePath("/a"));
  EXPECT_TRUE(IsAbsolutePath("C:\\a"));
  EXPECT_TRUE(IsAbsolutePath("d:/a"));
  EXPECT_FALSE(IsAbsolutePath("a/b"));
  EXPECT_FALSE(IsAbsolutePath("1:/a"));
  EXPECT_FALSE(IsAbsolutePath(""));
  EXPECT_EQ(WithSlash("/a"), "/a/");
  EXPECT_EQ(WithSlash("/a/"), "/a/");
  EXPECT_EQ(WithSlash(""), "");
  ::setenv("TMPDIR", "/var/tmpx", 1);
  EXPECT_EQ(TempFolder(), "/var/tmpx");
  ::setenv("TMPDIR", "", 1);
  EXPECT_FALSE(TempFolder().empty());
  ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace ktrx
