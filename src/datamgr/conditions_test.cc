/*
 * Checks the condition builders by the exact text they emit and the values they bind, then
 * PrevYear and SplitToList on their own. The first test runs a table in which each case picks a
 * builder through B, starts from a condition without values, and compares the text and the output
 * of Rendered.
 */
#include <gtest/gtest.h>

#include "datamgr/conditions.h"

namespace ktrx {
namespace {

// Strings are quoted and integers are not, so a bound 6 and a bound '6' look different and the
// table also checks the type. Quotes inside a value are not escaped: 12'3 shows as '12'3'.
std::string Rendered(const DBParams& params) {
  std::string s;
  for (const DBParam& p : params) {
    s += s.empty() ? "" : ",";
    if (auto t = std::get_if<std::string>(&p.value)) s += "'" + *t + "'";
    else if (auto i = std::get_if<int64_t>(&p.value)) s += std::to_string(*i);
  }
  return s;
}

// kRange and kRangeSkip call the same builder and differ only in skipLengthCheck.
enum class B { kEqual, kLike, kIn, kRange, kRangeSkip, kRangeOrEqual };

TEST(ConditionBuilders, EmitFieldsOperatorsAndPlacesWithTheValuesBound) {
  struct Case {
    B builder;
    // start is the incoming text; text and params are the expected result. For "201901~201912"
    // under kRange the last of the params is 6, the length of the upper bound.
    std::string start, field, value, text, params;
  } cases[] = {
      // An empty condition, field or value leaves the condition as it is.
      {B::kEqual, "", "a.nsrsbh", "123", "", ""},
      {B::kLike, "", "a.bbmc", "x", "", ""},
      {B::kIn, "", "a.nsrsbh", "1,2", "", ""},
      {B::kRange, "", "a.sbssq", "201901~201912", "", ""},
      {B::kRangeOrEqual, "", "a.sbssq", "201901", "", ""},
      {B::kEqual, " where 1=1", "", "123", " where 1=1", ""},
      {B::kEqual, " where 1=1", "a.nsrsbh", "", " where 1=1", ""},
      {B::kEqual, " where 1=1", "a.nsrsbh", "123", " where 1=1 and a.nsrsbh=?", "'123'"},
      {B::kEqual, " where 1=1", "a.nsrsbh", "123\r\n456", " where 1=1 and a.nsrsbh in (?,?)", "'123','456'"},
      {B::kEqual, " where 1=1", "a.nsrsbh", "12'3", " where 1=1 and a.nsrsbh=?", "'12'3'"},
      {B::kLike, " where 1=1", "a.bbmc", "利润", " where 1=1 and a.bbmc like ?", "'%利润%'"},
      {B::kIn, " where 1=1", "a.nsrsbh", " 1, ,2", " where 1=1 and a.nsrsbh in (?,?)", "'1','2'"},
      {B::kIn, " where 1=1", "a.nsrsbh", " , ", " where 1=1", ""},
      {B::kRange, " where 1=1", "a.sbssq", "201901~201912",
       " where 1=1 and a.sbssq>=? and a.sbssq<=? and length(a.sbssq)=?", "'201901','201912',6"},
      {B::kRangeSkip, " where 1=1", "a.sbssq", "201901 ~ 201912", " where 1=1 and a.sbssq>=? and a.sbssq<=?",
       "'201901','201912'"},
      // A lower bound only adds no length test.
      {B::kRange, " where 1=1", "a.sbssq", "201901~", " where 1=1 and a.sbssq>=?", "'201901'"},
      {B::kRange, " where 1=1", "a.sbssq", "~2019", " where 1=1 and a.sbssq<=? and length(a.sbssq)=?", "'2019',4"},
      {B::kRange, " where 1=1", "a.sbssq", "201905", " where 1=1 and a.sbssq=?", "'201905'"},
      {B::kRangeOrEqual, " where 1=1", "a.sbssq", "201905",
       " where 1=1 and (a.sbssq=? or a.sbssq=? or a.sbssq=?)", "'201905','2018','2019'"},
      {B::kRangeOrEqual, " where 1=1", "a.sbssq", "201901~201912",
       " where 1=1 and (a.sbssq>=? or a.sbssq=?) and (a.sbssq<=? or a.sbssq=?)",
       "'201901','2018','201912','2018'"},
      // A bound without a previous year is not used.
      {B::kRangeOrEqual, " where 1=1", "a.sbssq", "abcd~201912", " where 1=1 and (a.sbssq<=? or a.sbssq=?)",
       "'201912','2018'"},
  };
  for (const Case& c : cases) {
    // No values go in, so out.params shows just what the builder bound.
    SqlCondition in{c.start, {}};
    SqlCondition out;
    switch (c.builder) {
      case B::kEqual: out = AddEqualCondition(in, c.field, c.value); break;
      case B::kLike: out = AddLikeCondition(in, c.field, c.value); break;
      case B::kIn: out = AddInCondition(in, c.field, c.value); break;
      case B::kRange: out = AddRangeCondition(in, c.field, c.value, false); break;
      case B::kRangeSkip: out = AddRangeCondition(in, c.field, c.value, true); break;
      case B::kRangeOrEqual: out = AddRangeConditionOrEqual(in, c.field, c.value); break;
    }
    // The value is printed on failure to tell the cases apart, and EXPECT lets the remaining cases
    // run.
    EXPECT_EQ(out.text, c.text) << c.value;
    EXPECT_EQ(Rendered(out.params), c.params) << c.value;
  }
}

TEST(ConditionBuilders, SplitAndPreviousYear) {
  EXPECT_EQ(PrevYear("201905"), "2018");
  EXPECT_EQ(PrevYear("2019"), "2018");
  // One character that is no digit among the first four is enough for an empty result.
  EXPECT_EQ(PrevYear("20a9"), "");
  EXPECT_EQ(PrevYear(""), "");
  // The empty piece between two commas is kept; dropping blanks is left to AddInCondition.
  EXPECT_EQ(SplitToList("a,B,,c", ","), (std::vector<std::string>{"a", "B", "", "c"}));
  // Separators match without regard to case, so "x" also splits at "X".
  EXPECT_EQ(SplitToList("aXbxc", "x"), (std::vector<std::string>{"a", "b", "c"}));
  // An empty separator splits at line breaks, and the final break adds no empty item.
  EXPECT_EQ(SplitToList("a\nb\n", ""), (std::vector<std::string>{"a", "b"}));
  // The pair \r\n gives one split with no empty item between, although the separator is written
  // \n\r.
  EXPECT_EQ(SplitToList("a\r\nb", "\n\r"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace ktrx
