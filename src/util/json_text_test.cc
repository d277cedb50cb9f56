/*
 * Holds the JSON text functions to the JSON library's own behaviour: the same input goes through
 * AppendJsonString, AppendJsonMember or CompactAsciiJson and through DumpJson, accept or parse,
 * and the results must agree. Tables cover chosen edge cases, and seeded random generators cover
 * combinations nobody listed. ExpectSameJudgement does the comparing for whole JSON texts, from
 * the table, from nested objects and from random mutations. A NUL after the value is the one place
 * where a different answer is expected, so it has a test of its own.
 */
#include "util/json_text.h"

#include <gtest/gtest.h>

#include <random>

#include "util/json_io.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::string_literals;

// Strings written by hand and by the library's writer give the same bytes.
TEST(JsonTextTest, StringsAreWrittenAsTheLibraryWritesThem) {
  // The case with \0 needs its s suffix: made from a plain literal, the std::string would end at
  // the NUL and the bytes after it would go untested.
  const std::string cases[] = {
      "",
      "plain 123",
      "南京恒信咨询有限责任公司",
      "quote \" back \\ slash / tab\t nl\n cr\r ff\f bs\b",
      "nul \0 unit \x1f del \x7f"s,
      "emoji 😀 and 𝄞",
      "bad \xFF byte",
      "a longer run of plain bytes before \x01 and after it, then \"quoted\" ~ and \\ and \x7f and 中 at last",
      "truncated \xE4\xB8",
      "overlong \xC0\xAF slash",
      "surrogate \xED\xA0\x80 encoded",
      "past max \xF4\x90\x80\x80",
      "mixed 中\xE4\xB8 文\xFF\xFE end",
      "\x80\x80\x80",
      "trailing lead \xE4",
  };
  for (const std::string& s : cases) {
    std::string mine;
    AppendJsonString(mine, s);
    EXPECT_EQ(mine, DumpJson(Json(s), true)) << s;
  }
}

// Strings of random bytes around the three-byte characters of Chinese text
// (leads E0 to EF, continuation bytes, surrogates, overlong forms, cut short).
TEST(JsonTextTest, RandomBytesAreWrittenAsTheLibraryWritesThem) {
  // 9F and A0 are the limits for the second byte: after E0 it must be A0 or more (E0 9F 80 is
  // overlong), after ED it must be 9F or less (ED A0 80 is a surrogate).
  const unsigned char pieces[] = {0xE0, 0xE4, 0xED, 0xEF, 0x80, 0x9F, 0xA0, 0xB8, 0xBF, 0xC0,
                                  0xF0, 0xFF, 'a',  '"',  0x01, 0x7F};
  // The fixed seed gives the same strings in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    std::string s;
    // The length is drawn once, 0 to 8 pieces, so empty strings and characters cut off at the end
    // both occur.
    for (int k = static_cast<int>(rng() % 9); k > 0; --k) s += static_cast<char>(pieces[rng() % std::size(pieces)]);
    std::string mine;
    AppendJsonString(mine, s);
    ASSERT_EQ(mine, DumpJson(Json(s), true)) << testing::PrintToString(s);
  }
}

TEST(JsonTextTest, MembersMakeAnObjectTheLibraryReadsBack) {
  std::string out = "{";
  bool first = true;
  AppendJsonMember(out, first, "sh", "320100008017925");
  AppendJsonMember(out, first, "qymc", "恒信\xFF");
  out += '}';
  // Json is the ordered variant, so sh stays before qymc as appended above; the default json sorts
  // its keys and would put qymc first.
  Json tree = {{"sh", "320100008017925"}, {"qymc", "恒信\xFF"}};
  EXPECT_EQ(out, DumpJson(tree, true));
}

// Every text is judged as the library's own check judges it; a valid one becomes
// a compact ASCII text of the same value.
void ExpectSameJudgement(const std::string& text) {
  std::optional<std::string> compact = CompactAsciiJson(text);
  bool valid = Json::accept(text);
  // A failed ASSERT leaves this helper only, not the test that called it; a caller that wants to
  // stop has to ask HasFatalFailure.
  ASSERT_EQ(compact.has_value(), valid) << testing::PrintToString(text);
  if (!valid) return;
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass.
  // 0x7F itself must be escaped too, hence "<".
  for (char c : *compact) ASSERT_TRUE(static_cast<unsigned char>(c) < 0x7F) << *compact;
  // Compares values, not bytes, since the compact form may spell a character as an escape where
  // text has it raw.
  EXPECT_EQ(Json::parse(*compact), Json::parse(text)) << testing::PrintToString(text);
}

TEST(JsonTextTest, ChecksAsStrictlyAsTheLibrary) {
  const std::string cases[] = {
      "", " ", "{}", "[]", " [ ] ", "{ }", "null", "true", "false", "nul", "truex", "True", "\"\"",
      "0", "-0", "01", "-", "1.", ".5", "1.5", "1e5", "1E+5", "1e-5", "1e", "1e+", "-01", "1.5e3.2",
      "123456789012345678901234567890", "1e999", "+1", "0x10", "1 2",
      "{\"a\":1}", "{\"a\" : [ 1 , 2 ] }", "{\"a\":1,}", "[1,]", "[,1]", "{,}", "{\"a\"}", "{\"a\":}", "{1:2}",
      "{\"a\":1 \"b\":2}", "[1 2]", "[1,2", "{\"a\":1", "]", "}", "[}", "{]", "[[[]]]", "[[[]]", "[]]",
      "\"abc", "\"a\tb\"", "\"a\nb\"", "\"a\\tb\"", "\"\\/\"", "\"\\x\"", "\"\\u00e9\"", "\"\\u00E9\"",
      "\"\\u00g9\"", "\"\\u12\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ude00\"", "\"\\ud83d\\u0041\"",
      "\"\\ud83dx\"", "\"\\ud83d\\ud83d\"", "\"中文\"", "\"\xFF\"", "\"\xE4\xB8\"", "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF0\x9F\x98\x80\"", "\"\x7F\"",
      "\xEF\xBB\xBF{}", "\xEF\xBB{}", "\xEF{}", "{}\xEF\xBB\xBF", "{} ", "{} x", "{}{}", "{}\n",
      "\"a\0b\""s, "[1,\0]"s, "1e308", "-1e309", "1e-400", std::string(400, '9'),
      "\t\r\n[\t\r\n1\t\r\n]\t\r\n", "\f[]",
      "[true,false,null,-1.25e-3,\"x\",{\"k\":[{}]}]",
  };
  for (const std::string& text : cases) ExpectSameJudgement(text);
}

// The library stops reading at a NUL byte and ignores what follows the value; here
// it is trailing garbage, which a reply that splices the text must not carry.
TEST(JsonTextTest, ANulAfterTheValueIsGarbage) {
  // The s suffix carries the test: without it the text would be a plain "{}", which is valid.
  EXPECT_FALSE(CompactAsciiJson("{}\0"s));
  EXPECT_FALSE(CompactAsciiJson("{} \0x"s));
}

TEST(JsonTextTest, DeepNestingIsCheckedWithoutRecursion) {
  // Recursion with one call per bracket could run out of stack at this depth. Only
  // CompactAsciiJson sees these texts; no trees are built or compared.
  const size_t depth = 200000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_TRUE(CompactAsciiJson(deep).has_value());
  EXPECT_FALSE(CompactAsciiJson(std::string(depth, '[') + std::string(depth - 1, ']')).has_value());
  std::string objects;
  for (int i = 0; i < 1000; ++i) objects += "{\"a\":";
  objects += "1" + std::string(1000, '}');
  ExpectSameJudgement(objects);
}

// Texts mutated at random are judged as the library judges them.
TEST(JsonTextTest, MutatedTextsAreJudgedAsTheLibraryJudgesThem) {
  // The seed is valid JSON, so one to three edits leave texts close to the border between valid
  // and invalid.
  const std::string seed =
      "{\"sh\":\"3201\",\"qymc\":\"南京 \\u00e9\\ud83d\\ude00\",\"n\":[-1.5e+3,0,true,false,null],\"o\":{},"
      "\"long\":\"a run of plain bytes longer than a few words ~!@#$%^&*()_+{}|:<>?\"}";
  const char pieces[] = {'"', '\\', 'u', 'd', '8', '0', '{', '}', '[', ']', ',', ':', ' ', '-', '.', 'e',
                         '0', '1', 'n', 't', '9', '\xE4', '\xB8', '\xAD', '\xFF', '\x01', '\x7F'};
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string text = seed;
    int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      // at may equal the size: an insertion then appends, while an erase or overwrite does
      // nothing, so a round can make fewer changes than edits says.
      size_t at = rng() % (text.size() + 1);
      char piece = pieces[rng() % sizeof pieces];
      switch (rng() % 3) {
        case 0: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), piece); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        default: if (at < text.size()) text[at] = piece;
      }
    }
    ExpectSameJudgement(text);
    // Ends the test at the first text judged differently, rather than repeating the report for
    // later rounds.
    if (HasFatalFailure()) return;
  }
}

TEST(JsonTextTest, CompactFormKeepsEscapesAndNumbersAsWritten) {
  EXPECT_EQ(CompactAsciiJson(" { \"a b\" : [ 1.50E+3 , \"\\/\\u00E9é😀\\n\" ] } "),
            "{\"a b\":[1.50E+3,\"\\/\\u00E9\\u00e9\\ud83d\\ude00\\n\"]}");
  EXPECT_EQ(CompactAsciiJson("\xEF\xBB\xBF\"\x7F\""), "\"\\u007f\"");
  EXPECT_EQ(CompactAsciiJson(" 1 "), "1");
  EXPECT_EQ(CompactAsciiJson("\xEF\xBB\xBF[ ]"), "[]");
  // A text the writer made is its own compact form.
  Json tree = {{"k", "中\xFF\x01"}, {"list", {1, "two", nullptr}}};
  std::string written = DumpJson(tree, true);
  EXPECT_EQ(CompactAsciiJson(written), written);
}

}  // namespace
}  // namespace ktrx
