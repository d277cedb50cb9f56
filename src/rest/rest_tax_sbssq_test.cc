// taxSbssq.svr: the period rules in process, the verbs end to end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "rest/rest_e2e_fixture.h"
#include "rest/rest_tax_sbssq.h"

namespace ktrx {
namespace {

TEST(TaxSbssq, RangeMovesTheLatestMonthByTheOffset) {
  struct Case {
    const char* period;
    int offset;
    const char* maxssq;
    const char* minssq;
  } cases[] = {
      {"202404", 0, "202404", "202201"},  {"202411", -2, "202409", "202201"}, {"202404", 1, "202405", "202201"},
      {"202412", 1, "202501", "202301"},  {"202401", -1, "202312", "202101"}, {"202312", 0, "202312", "202101"},
      {"202404", -24, "202204", "202001"}, {"202404", 13, "202505", "202301"},
  };
  for (const Case& c : cases) {
    SbssqRange r = SbssqRangeOf(c.period, c.offset);
    EXPECT_EQ(r.maxssq, c.maxssq) << c.period << " " << c.offset;
    EXPECT_EQ(r.minssq, c.minssq) << c.period << " " << c.offset;
  }
}

TEST(TaxSbssq, AnnualPeriodsBecomeDecemberOfAnEarlierYear) {
  struct Case {
    const char *type, *sbssq, *def, *expected;
  } cases[] = {
      {"Y", "2022", "202411", "202212"}, {"Y", "2024", "202411", "202411"}, {"Y", "2025", "202411", "202411"},
      {"Y", "202205", "202411", "202212"}, {"Y", "2023", "202312", "202312"}, {"Y", "2022", "202312", "202212"},
      {"y", "2022", "202411", "2022"},   {"M", "202404", "202411", "202404"}, {"", "202404", "202411", "202404"},
  };
  for (const Case& c : cases) EXPECT_EQ(NewCurrentSbssq(c.type, c.sbssq, c.def), c.expected) << c.type << c.sbssq;
}

}  // namespace

namespace testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/taxSbssq.svr";

class TaxSbssqE2E : public RestE2E {};

TEST_F(TaxSbssqE2E, GetAnswersTheDefaultPeriodAndItsRange) {
  std::string def = LastMonth();
  for (const char* offset : {"", "-2", "abc"}) {
    if (*offset) SetSysConfig("SBSSQ", "SBSSQMax", offset);
    Start();
    Json reply = Call("GET", kPath);
    SbssqRange r = SbssqRangeOf(def, std::string(offset) == "-2" ? -2 : 0);
    Json data = {{"sbssq", def},
                 {"sbssqmc", def.substr(0, 4) + "年" + def.substr(4, 2) + "月"},
                 {"maxssq", r.maxssq},
                 {"minssq", r.minssq}};
    EXPECT_EQ(reply["status"], 200) << offset;
    EXPECT_EQ(reply["message"], "处理成功！");
    EXPECT_EQ(reply["data"].dump(), data.dump()) << offset;
    Stop();
  }
}

TEST_F(TaxSbssqE2E, PutRefusesAMissingOrMalformedPeriod) {
  Start();
  ExpectAnswers("PUT", kPath,
                {
                    {Json::object(), 400, "缺少sbssq参数！"},
                    {{{"sbsqtype", "Y"}, {"sbssq", ""}}, 400, "缺少sbssq参数！"},
                    {{{"sbssq", "2024-04"}}, 400, "sbssq参数不是有效的所属期[2024-04]！"},
                    {{{"sbssq", "202400"}}, 400, "sbssq参数不是有效的所属期[202400]！"},
                    {{{"sbssq", "202404' or '1'='1"}}, 400, "sbssq参数不是有效的所属期[202404' or '1'='1]！"},
                    {{{"sbsqtype", "Y"}, {"sbssq", "2022"}}, 200, "处理成功！"},
                    {{{"sbsqtype", "M"}, {"sbssq", "202404"}}, 200, "处理成功！"},
                    {{{"sbsqtype", "M"}, {"sbssq", "202404"}}, 200, "处理成功！"},
                });
}

}  // namespace
}  // namespace testing
}  // namespace ktrx
