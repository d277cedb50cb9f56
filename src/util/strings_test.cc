#include "util/strings.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ktrx
