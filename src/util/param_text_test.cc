#include "util/param_text.h"

#include <gtest/gtest.h>

namespace ktrx {
namespace {

struct ReadCase {
  const char* params;
  const char* key;
  const char* get;      // GetParamValue
  const char* read;     // ReadParamText
  const char* extract;  // ExtractParamValue with ";"
};

TEST(ParamText, ReadingTable) {
  const ReadCase cases[] = {
      // middle, first, last entry
      {"A=1;ServerName=X.svr;B=2", "ServerName", "X.svr", "X.svr", "X.svr"},
      {"ServerName=X.svr;B=2", "ServerName", "X.svr", "X.svr", "X.svr"},
      {"A=1;ServerName=X.svr", "ServerName", "X.svr", "X.svr", "X.svr"},
      // empty value, empty text, empty key, absent key
      {"A=;B=2", "A", "", "", ""},
      {"", "A", "", "", ""},
      {"A=1", "", "", "", ""},
      {"A=1;B=2", "C", "", "", ""},
      // A longer key ending in the same letters: GetParamValue takes it (callers
      // rely on that), the entry readers look at whole keys only.
      {"MyServerName=Y;ServerName=X", "ServerName", "Y", "X", "X"},
      {"MyServerName=Y", "ServerName", "Y", "", ""},
      // case: GetParamValue is exact, the entry readers are not
      {"servername=x", "ServerName", "", "x", "x"},
      // first match wins; a value holding "=" reads whole
      {"A=1;A=2", "A", "1", "1", "1"},
      {"A=x=y;B=2", "A", "x=y", "x=y", "x=y"},
      // escapes are decoded by the entry readers only
      {"Sql=a&eq%b&lim%c;B=2", "Sql", "a&eq%b&lim%c", "a=b;c", "a=b;c"},
      {"M=&lim%&eq%&eq;&lim", "M", "&lim%&eq%&eq", ";=&eq", ";=&eq"},
      // an entry without "=" is no key
      {"A;A=3", "A", "3", "3", "3"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.params) + " / " + c.key);
    EXPECT_EQ(GetParamValue(c.params, c.key), c.get);
    std::string v = "stale";
    GetParamValue(c.params, c.key, v);
    EXPECT_EQ(v, c.get);
    EXPECT_EQ(ReadParamText(c.params, c.key), c.read);
    EXPECT_EQ(ExtractParamValue(c.params, c.key, ';'), c.extract);
  }
}

TEST(ParamText, ExtractTakesItsSeparator) {
  EXPECT_EQ(ExtractParamValue("Controller=12345&ControllerName=Rest.svr", "ControllerName", '&'), "Rest.svr");
  EXPECT_EQ(ExtractParamValue("Controller=12345&ControllerName=Rest.svr", "Controller", '&'), "12345");
  // With "&" as the separator "a=1;b=2" is one entry, whose key is "a".
  EXPECT_EQ(ExtractParamValue("a=1;b=2&c=3", "b", '&'), "");
  EXPECT_EQ(ExtractParamValue("a=1;b=2&c=3", "a", '&'), "1;b=2");
  EXPECT_EQ(ExtractParamValue("ResultMsgStr=企业不存在;Code=-1", "ResultMsgStr"), "企业不存在");
}

TEST(ParamText, WriteReplacesTheFirstEntryOrAppends) {
  struct Case {
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"", "SBSSQ", "202401", "SBSSQ=202401"},
      {"A=1", "B", "2", "A=1;B=2"},
      {"A=1;", "B", "2", "A=1;B=2"},
      {"A=1;B=old;C=3", "b", "new", "A=1;B=new;C=3"},  // the stored key keeps its case
      {"A=1;B=x;B=y", "B", "", "A=1;B=;B=y"},
      {"MyKey=1", "Key", "2", "MyKey=1;Key=2"},
      {"A=1", "Sql", "x=1;y=2", "A=1;Sql=x&eq%1&lim%y&eq%2"},
  };
  for (const Case& c : cases) {
    std::string p = c.before;
    EXPECT_TRUE(WriteParamText(p, c.key, c.value)) << c.before;
    EXPECT_EQ(p, c.after) << c.before;
  }
  for (const char* bad : {"", "a=b", "a;b"}) {
    std::string p = "A=1";
    EXPECT_FALSE(WriteParamText(p, bad, "v")) << bad;
    EXPECT_EQ(p, "A=1");
  }
}

TEST(ParamText, EveryValueRoundTripsThroughWriteAndRead) {
  const char* values[] = {"", "plain", "=", ";", "a=b;c=d", "==;;", "中文;值=", "&", "&eq", "%lim%", "x&y%z"};
  for (const char* v : values) {
    std::string p = "Before=1;After=2";
    ASSERT_TRUE(WriteParamText(p, "Key", v));
    EXPECT_EQ(ReadParamText(p, "Key"), v) << p;
    EXPECT_EQ(ReadParamText(p, "Before"), "1");
    EXPECT_EQ(ReadParamText(p, "After"), "2");
    ASSERT_TRUE(WriteParamText(p, "Before", v));  // replacing in the middle keeps the rest
    EXPECT_EQ(ReadParamText(p, "Before"), v);
    EXPECT_EQ(ReadParamText(p, "After"), "2");
  }
  EXPECT_EQ(DecodeParamValue(EncodeParamValue("a=b;c")), "a=b;c");
}

TEST(ParamText, RemoveTakesEveryEntryOfTheKeyAndKeepsTheRest) {
  struct Case {
    const char* before;
    const char* key;
    bool removed;
    const char* after;
  } cases[] = {
      {"A=1;B=2;C=3", "B", true, "A=1;C=3"},
      {"A=1;B=2;C=3", "a", true, "B=2;C=3"},
      {"A=1;B=2;C=3", "C", true, "A=1;B=2"},
      {"A=1;B=2;", "B", true, "A=1;"},
      {"B=1;A=2;b=3", "B", true, "A=2"},
      {"A=1", "A", true, ""},
      {"MyA=1;A=2", "A", true, "MyA=1"},
      {"A=1;B=2", "X", false, "A=1;B=2"},
      {"A=1", "", false, "A=1"},
      {"", "A", false, ""},
  };
  for (const Case& c : cases) {
    std::string p = c.before;
    EXPECT_EQ(RemoveParamText(p, c.key), c.removed) << c.before;
    EXPECT_EQ(p, c.after) << c.before;
    EXPECT_EQ(ReadParamText(p, c.key), "") << c.before;
  }
}

}  // namespace
}  // namespace ktrx
