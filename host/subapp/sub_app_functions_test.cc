#include "host/subapp/sub_app_functions.h"

#include <gtest/gtest.h>

#include "host/testing/test_root.h"
#include "ktrx/host/module_lib.h"
#include "util/ini_file.h"
#include "util/param_text.h"

namespace ktrx {
namespace {

TEST(HostSubAppFunctions, AFunctionFileAnswersWithItsCodeMessageAndParams) {
  testing::TestRoot root;
  root.WriteFile("SubApps/56/Functions/B1001-10.ini",
                 "[Result]\nCode=3\nResultMsgStr=申报表打开失败\n[Params]\nOut=a=b;c\nA=2\n");
  root.WriteFile("SubApps/67/Functions/ok.ini", "[Params]\nDone=1\n");
  struct Case {
    std::string app, func, in;
    int32_t rc;
    std::string out;
  } cases[] = {
      {"56", "B1001-10", "A=1", 3, "A=2;Out=a&eq%b&lim%c;ResultMsgStr=申报表打开失败"},
      {"67", "ok", "", 0, "Done=1"},
      // No file, and codes that are no plain file names: unknown functions.
      {"67", "missing", "", -1, "ResultMsgStr=功能点[67-missing]不存在！"},
      {"56", "../../67/Functions/ok", "", -1, "ResultMsgStr=功能点[56-../../67/Functions/ok]不存在！"},
  };
  host::ClearFunctionRuns();
  for (const Case& c : cases) {
    std::string params = c.in;
    EXPECT_EQ(ExecuteFuncEx(c.app, c.func, params), c.rc) << c.func;
    EXPECT_EQ(params, c.out) << c.func;
  }
  EXPECT_EQ(ReadParamText(cases[0].out, "Out"), "a=b;c");
  std::vector<host::FunctionRun> runs = host::FunctionRuns();
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].app, "56");
  EXPECT_EQ(runs[0].func, "B1001-10");
  EXPECT_EQ(runs[0].params, "A=1");
  EXPECT_EQ(runs[2].func, "missing");
}

TEST(HostSubAppFunctions, ARegisteredHandlerWinsOverTheFileAndRunsAreWrittenWhenAsked) {
  testing::TestRoot root;
  root.WriteFile("SubApps/56/Functions/F1.ini", "[Result]\nCode=1\n");
  host::RegisterFunction("56", "F1", [](std::string& p) {
    p += ";By=handler";
    return 0;
  });
  std::string params = "X=1";
  EXPECT_EQ(ExecuteFuncEx("56", "F1", params), 0);
  EXPECT_EQ(params, "X=1;By=handler");
  host::UnregisterFunction("56", "F1");
  // Without the setting nothing is written to the root.
  EXPECT_TRUE(host::ReadRecordedFunctionRuns(root.root()).empty());

  ASSERT_TRUE(UpdateIniFile(host::HostEnv::Get().SettingsFile(),
                            [](IniFile& ini) { ini.Write("Host", "RecordFunctionRuns", "1"); }));
  host::HostEnv::Get().DropCache();
  params = "mm=\"q\"\n";
  EXPECT_EQ(ExecuteFuncEx("56", "F1", params), 1);
  std::vector<host::FunctionRun> runs = host::ReadRecordedFunctionRuns(root.root());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].app, "56");
  EXPECT_EQ(runs[0].func, "F1");
  EXPECT_EQ(runs[0].params, "mm=\"q\"\n");
}

}  // namespace
}  // namespace ktrx
