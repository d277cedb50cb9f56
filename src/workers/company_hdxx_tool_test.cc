// The approved-items tool's checks of what it is handed.
#include <gtest/gtest.h>

#include "workers/company_hdxx_tool.h"
#include "workers/lmbk_queue.h"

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

TEST(CompanyHdxxTool, NamesThatWouldLeaveTheFolderAreRefused) {
  EXPECT_EQ(TCompanyHdxxTool::SaveHdxx("56", "../../etc", "[]", "<a/>", "202401"), -1);
  EXPECT_EQ(TCompanyHdxxTool::SaveHdxx("../56", "91320200MA1XYZ1234", "[]", "<a/>", "202401"), -1);
  EXPECT_EQ(TCompanyHdxxTool::SaveHdxx("56", "91320200MA1XYZ1234", "[]", "<a/>", "2024/01"), -1);
}

TEST(LmbkQueue, RequestsAreTakenOnceInOrder) {
  TakeLmbkRequests();
  QueueLmbkRequest("a");
  QueueLmbkRequest("b");
  EXPECT_EQ(TakeLmbkRequests(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(TakeLmbkRequests().empty());
}

}  // namespace
}  // namespace ktrx
