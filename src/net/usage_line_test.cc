#include "net/usage_line.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "app/app_context.h"
#include "frame/services.h"
#include "host/host.h"
#include "host/service_lib/platform_manager.h"
#include "host/testing/test_root.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/module.h"

namespace ktrx::testing {
namespace {

using Json = nlohmann::ordered_json;

class UsageLineTest : public ::testing::Test {
 protected:
  UsageLineTest() {
    // Naming the context's class links its object file, and with it the class's
    // service registration, from the module's static library into this test.
    MakeCom<TTaxAgencyAppContext>();
    SvrLibRegisterLibrary(u"velmora.ktrx", &GetServiceClass_50F165E61988);
  }
  ~UsageLineTest() override {
    ClearServiceCache();
    host::ClearServiceCache();
  }

  // The collection records the host was handed, as sent.
  std::vector<Json> Sent() const {
    std::vector<Json> out;
    std::istringstream in(root_.ReadFile(host::kSentDataFile));
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }

  TestRoot root_;
};

TEST_F(UsageLineTest, EachLineTravelsAsOneHotSpotRecord) {
  ASSERT_EQ(RecordUsageLine("云备份性能", "首次备份", "税号: 91110000X 起始月份:202601 耗时: 1520", "1520"), 0);
  ASSERT_EQ(RecordUsageLine("云备份性能", "退出备份", "备份成功: 2 失败 : 0 耗时: 40", "40"), 0);
  std::vector<Json> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["params"].get<std::string>().rfind("AppVer=", 0), 0u) << sent[0].dump();
  Json data = Json::parse(sent[0]["data"].get<std::string>());
  EXPECT_EQ(data["channel"], "ktrx-rdcj-daily");
  const Json& param = data["body"]["params"]["param"];
  ASSERT_EQ(param.size(), 7u);
  EXPECT_EQ(param[2]["key"], "token");
  EXPECT_EQ(param[2]["value"], "云备份性能");
  EXPECT_EQ(param[3]["value"], "首次备份");
  EXPECT_EQ(param[6]["value"], (Json{{"text", "税号: 91110000X 起始月份:202601 耗时: 1520"}, {"elapsed", "1520"}}));
  Json second = Json::parse(sent[1]["data"].get<std::string>());
  EXPECT_EQ(second["body"]["params"]["param"][3]["value"], "退出备份");
}

TEST_F(UsageLineTest, ALineTheHostCannotTakeIsReportedNotThrown) {
  // A folder where the host keeps its collection file.
  std::filesystem::create_directories(root_.path() / host::kSentDataFile);
  EXPECT_EQ(RecordUsageLine("云备份性能", "首次恢复", "税号: 91110000X 月份: 202601 耗时: 3", "3"), -1);
}

}  // namespace
}  // namespace ktrx::testing
