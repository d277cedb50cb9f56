// The approved-items tool: what it is handed, what it stores, and what it reads
// back (taxpayer type, kinds, company type), downloading what is missing from a
// bureau on 127.0.0.1.
#include <gtest/gtest.h>

#include "host/testing/remote_server.h"
#include "workers/company_hdxx_tool.h"
#include "workers/lmbk_queue.h"
#include "workers/workers_test_support.h"

namespace ktrx {
namespace {

TEST(CompanyHdxxTool, OnlyWellFormedXmlWithARootIsValid) {
  struct Case {
    const char* xml;
    bool valid;
  } cases[] = {{"<hdxx><item code=\"10101\"/></hdxx>", true},
               {"<?xml version=\"1.0\"?><hdxx/>", true},
               {"", false},
               {"<hdxx><unclosed></hdxx>", false},
               {"plain text", false},
               {"<a/><b/>", false}};
  for (const Case& c : cases) EXPECT_EQ(TCompanyHdxxTool::IsValidHdxxXml(c.xml), c.valid) << c.xml;
}

TEST(CompanyHdxxTool, ReadsTheTaxpayerTypeAndEachKindOnceInOrder) {
  struct Case {
    const char* xml;
    bool ok;
    int32_t type;
    const char* kinds;
  } cases[] = {
      {"<hdxx><nsrlx>1</nsrlx><sbzl sbzldm=\"10101\"/><sbzl sbzldm=\"10201\"/></hdxx>", true, kNsrTypeYb,
       "10101,10201"},
      {"<hdxx><nsrlx> 2 </nsrlx><list><sbzl sbzldm=\"10102\"/><sbzl sbzldm=\"10102\"/></list></hdxx>", true,
       kNsrTypeXgm, "10102"},
      {"<hdxx><nsrlx>9</nsrlx><sbzl sbzldm=\"\"/></hdxx>", true, 0, ""},
      {"<hdxx/>", true, 0, ""},
      {"<hdxx>", false, 0, ""},
  };
  for (const Case& c : cases) {
    int32_t type = -5;
    std::string kinds = "x";
    EXPECT_EQ(TCompanyHdxxTool::ReadHdxx(c.xml, type, kinds), c.ok) << c.xml;
    EXPECT_EQ(type, c.type) << c.xml;
    EXPECT_EQ(kinds, c.kinds) << c.xml;
  }
}

TEST(CompanyHdxxTool, PeriodsBeforeCrossYears) {
  EXPECT_EQ(PeriodMonthsBefore("202403", 1), "202402");
  EXPECT_EQ(PeriodMonthsBefore("202402", 3), "202311");
  EXPECT_EQ(PeriodMonthsBefore("202401", 12), "202301");
  EXPECT_EQ(PeriodMonthsBefore("2024", 1), "");
  EXPECT_EQ(PeriodMonthsBefore("202413", 1), "");
}

TEST(CompanyHdxxTool, NamesThatWouldLeaveTheFolderAreRefused) {
  EXPECT_EQ(TCompanyHdxxTool::SaveHdxx("56", "../../etc", "[]", "<a/>", "202401"), -1);
  EXPECT_EQ(TCompanyHdxxTool::SaveHdxx("../56", "91320200MA1XYZ1234", "[]", "<a/>", "202401"), -1);
  EXPECT_EQ(TCompanyHdxxTool::SaveHdxx("56", "91320200MA1XYZ1234", "[]", "<a/>", "2024/01"), -1);
  EXPECT_EQ(TCompanyHdxxTool::LoadHdxx("56", "../../etc", "202401"), "");
}

TEST(LmbkQueue, RequestsAreTakenOnceInOrder) {
  TakeLmbkRequests();
  QueueLmbkRequest("a");
  QueueLmbkRequest("b");
  EXPECT_EQ(TakeLmbkRequests(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(TakeLmbkRequests().empty());
}

class HdxxToolAgency : public testing::WorkersTest {
 protected:
  HdxxToolAgency() : WorkersTest(2) {}
  void SetUp() override {
    WorkersTest::SetUp();
    sh_ = Companies().at(0);
    SetSubAppIni("56", "Download", "Url", bureau_.Url("/bureau"));
  }
  static std::string Xml(const char* type, const char* kinds) {
    std::string x = std::string("<hdxx><nsrlx>") + type + "</nsrlx>";
    for (const std::string& k : SplitKinds(kinds)) x += "<sbzl sbzldm=\"" + k + "\"/>";
    return x + "</hdxx>";
  }
  static std::vector<std::string> SplitKinds(const std::string& kinds) {
    std::vector<std::string> out;
    size_t p = 0;
    while (!kinds.empty() && p <= kinds.size()) {
      size_t c = kinds.find(',', p);
      out.push_back(kinds.substr(p, c == std::string::npos ? std::string::npos : c - p));
      if (c == std::string::npos) break;
      p = c + 1;
    }
    return out;
  }

  testing::RemoteServer bureau_;
  std::string sh_;
};

TEST_F(HdxxToolAgency, TaxpayerTypeLooksBackThreeMonthsNewestFirst) {
  const std::string p = "202406";
  struct Case {
    int storedMonthsBack;  // -1: nothing stored
    bool lookBack;
    int32_t type;
    std::string kinds;
  } cases[] = {{0, false, kNsrTypeYb, "10101,10201"}, {3, true, kNsrTypeYb, "10101,10201"},
               {3, false, 0, " "},                    {4, true, 0, " "},
               {-1, true, 0, " "}};
  for (const Case& c : cases) {
    std::string sh = "91110000AB" + std::to_string(100000 + (&c - cases)) + "XY";
    if (c.storedMonthsBack >= 0) {
      ASSERT_EQ(TCompanyHdxxTool::SaveHdxx("56", sh, "[]", Xml("1", "10101,10201"),
                                           PeriodMonthsBefore(p, c.storedMonthsBack)),
                0);
    }
    host::ClearLoggedLines();
    std::string kinds;
    EXPECT_EQ(CompanyHdxxTool().GetNsrType("56", sh, c.lookBack, p, kinds), c.type) << c.storedMonthsBack;
    EXPECT_EQ(kinds, c.kinds) << c.storedMonthsBack;
    EXPECT_EQ(Logged("税号[" + sh + "]的核定信息不存在。"), c.type == 0) << c.storedMonthsBack;
  }
  // A newer period wins over an older one.
  std::string sh = "91110000AB200000XY";
  ASSERT_EQ(TCompanyHdxxTool::SaveHdxx("56", sh, "[]", Xml("2", "10102"), PeriodMonthsBefore(p, 1)), 0);
  ASSERT_EQ(TCompanyHdxxTool::SaveHdxx("56", sh, "[]", Xml("1", "10101"), PeriodMonthsBefore(p, 2)), 0);
  std::string kinds;
  EXPECT_EQ(CompanyHdxxTool().GetNsrType("56", sh, true, p, kinds), kNsrTypeXgm);
  EXPECT_EQ(kinds, "10102");
}

TEST_F(HdxxToolAgency, CompanyWithoutAssessmentLogsItAndIsDownloaded) {
  bureau_.Reply("GET", "/bureau/hdxx/download", 200, Xml("2", "10102"), "application/xml");
  EXPECT_EQ(CompanyHdxxTool().GetCompanyType("56", sh_, "202406"), TCompanyType::ctXgm);
  EXPECT_TRUE(Logged("税号[" + sh_ + "]的核定信息不存在。"));
  ASSERT_EQ(bureau_.Received("/bureau/hdxx/download").size(), 1u);
  EXPECT_EQ(bureau_.Last().Param("nsrsbh"), sh_);
  EXPECT_EQ(bureau_.Last().Param("sbssq"), "202406");
  // Stored: the next question needs no download.
  EXPECT_EQ(TCompanyHdxxTool::LoadHdxx("56", sh_, "202406"), Xml("2", "10102"));
  EXPECT_EQ(CompanyHdxxTool().GetCompanyType("56", sh_, "202406"), TCompanyType::ctXgm);
  EXPECT_EQ(bureau_.Received("/bureau/hdxx/download").size(), 1u);
}

TEST_F(HdxxToolAgency, WithoutAssessmentsTheCompanyKindDecides) {
  bureau_.Reply("GET", "/bureau/hdxx/download", 503, "服务不可用");
  ComPtr<IKTRXCompanyInfo> company = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(sh_);
  struct Case {
    const char* kind;
    TCompanyType type;
  } cases[] = {{"YB", TCompanyType::ctYb}, {"xgm", TCompanyType::ctXgm}, {"", TCompanyType::ctWz}};
  for (const Case& c : cases) {
    company->SetNSRTYPE(c.kind);
    host::ClearLoggedLines();
    EXPECT_EQ(CompanyHdxxTool().GetCompanyType("56", sh_, "202406"), c.type) << c.kind;
    EXPECT_TRUE(Logged("下载[" + sh_ + "]企业[202406]所属期的核定信息失败：服务不可用")) << c.kind;
  }
  // Stored items of no known type fall back on the kind too, without a download.
  bureau_.ClearReceived();
  company->SetNSRTYPE("YB");
  ASSERT_EQ(TCompanyHdxxTool::SaveHdxx("56", sh_, "[]", "<hdxx/>", "202406"), 0);
  EXPECT_EQ(CompanyHdxxTool().GetCompanyType("56", sh_, "202406"), TCompanyType::ctYb);
  EXPECT_EQ(bureau_.Count(), 0u);
}

}  // namespace
}  // namespace ktrx
