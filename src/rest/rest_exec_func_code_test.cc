// execFuncCode.svr end to end: ktrx-host on a temporary root whose sub-application
// stand-ins answer function codes from their function files, called over HTTP.
#include <gtest/gtest.h>

#include "host/subapp/sub_app_functions.h"
#include "rest/rest_e2e_fixture.h"
#include "rest/rest_exec_func_code.h"
#include "util/param_text.h"

namespace ktrx::testing {
namespace {

constexpr const char* kCurrent = "/velmora.ktrx/currentCompany.svr?AppCode=B1";

class ExecFuncCodeE2E : public RestE2E {
 protected:
  void SetUp() override {
    SetHost("Host", "RecordFunctionRuns", "1");
    SetHost("Log", "Debug", "1");
    SetSysConfig("ExecFuncCode", "AllowedFuncs", "56:F01, B1:B1001-10,56:BAD");
    root_.WriteFile("SubApps/56/Functions/F01.ini", "[Params]\nOpened=1\n");
    root_.WriteFile("SubApps/56/Functions/BAD.ini", "[Result]\nCode=7\nResultMsgStr=x\n");
  }
  static std::string Path(const std::string& app, const std::string& func) {
    return "/velmora.ktrx/execFuncCode.svr?AppCode=" + app + "&FuncCode=" + func;
  }
  Json Get(const std::string& app, const std::string& func, const Json& query, int* status = nullptr) {
    return Call("GET", WithQuery(Path(app, func), query), Json(), status);
  }
  std::vector<host::FunctionRun> Runs() { return host::ReadRecordedFunctionRuns(root_.root()); }
  // The runs of one function code, whatever the application.
  std::vector<host::FunctionRun> RunsOf(const std::string& func) {
    std::vector<host::FunctionRun> out;
    for (const host::FunctionRun& r : Runs())
      if (r.func == func) out.push_back(r);
    return out;
  }
  bool IsCurrent(const std::string& sh) {
    return Call("PUT", kCurrent, {{"sh", sh}})["message"] == "当前已经是[" + sh + "]企业！";
  }
};

TEST_F(ExecFuncCodeE2E, GetWithoutACompanyRunsTheFunctionWithTheRequestsParameters) {
  Start();
  int status = 0;
  Json reply = Get("56", "F01", {{"sh", ""}, {"childViewID", "V1"}, {"mm", "s3cret"}, {"Extra", "a=b;c"}}, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["message"], "处理成功！");
  std::vector<host::FunctionRun> runs = Runs();
  ASSERT_EQ(runs.size(), 1u) << "no switch, no period function";
  EXPECT_EQ(runs[0].app, "56");
  const std::string& p = runs[0].params;
  EXPECT_EQ(ReadParamText(p, "childViewID"), "V1");
  EXPECT_EQ(ReadParamText(p, "mm"), "s3cret");
  EXPECT_EQ(ReadParamText(p, "Extra"), "a=b;c");
  EXPECT_EQ(ReadParamText(p, "AppCode"), "56");
  // Request order: the query's own pairs first.
  EXPECT_LT(p.find("AppCode="), p.find("childViewID="));
  EXPECT_LT(p.find("childViewID="), p.find("Extra="));
  // The debug log shows the parameters without the password.
  EXPECT_EQ(LogCount("s3cret"), 0u);
  EXPECT_EQ(LogCount("FAppCode:56,FFuncCode:F01,sFuncParams:"), 1u) << HostLog();
  EXPECT_EQ(LogCount("mm=******"), 1u);
}

TEST_F(ExecFuncCodeE2E, GetSwitchesToAnotherCompanyAndSetsAGivenPeriod) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh;
  SetSysConfig("individuation", "SBSubappCode", "56");
  SetSysConfig("individuation", "SBSSQFuncCode", "SETSSQ");
  SetSysConfig("individuation", "SBSSQNull", "1");
  root_.WriteFile("SubApps/56/Functions/SETSSQ.ini", "");
  Start();
  ASSERT_EQ(Call("PUT", kCurrent, {{"sh", a}})["message"], "处理成功！");
  size_t mark = Runs().size();
  // The current company in another case: no switch; a period goes to the sub-system.
  EXPECT_EQ(Get("56", "F01", {{"sh", a}, {"SBSSQ", "203004"}})["message"], "处理成功！");
  // The default period is passed on empty when the setting says so.
  EXPECT_EQ(Get("56", "F01", {{"sh", b}, {"SBSSQ", LastMonth()}, {"checkcloud", "false"}})["message"], "处理成功！");
  EXPECT_TRUE(IsCurrent(b));
  // Without a period the sub-system's period function does not run.
  EXPECT_EQ(Get("56", "F01", {{"sh", b}})["message"], "处理成功！");
  std::vector<host::FunctionRun> runs = Runs();
  std::vector<std::string> seen;
  for (size_t i = mark; i < runs.size(); ++i) seen.push_back(runs[i].app + ":" + runs[i].func + ":" + (runs[i].func == "SETSSQ" ? runs[i].params : ""));
  // The switch to b with a period opens no main view of its own.
  EXPECT_EQ(seen, (std::vector<std::string>{"56:SETSSQ:SBSSQ=203004", "56:F01:", "56:SETSSQ:SBSSQ=", "56:F01:",
                                            "56:F01:"}));
}

TEST_F(ExecFuncCodeE2E, SwitchOutcomesFailuresAndTheUpdateNotification) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh, c = companies_[2].nsrsbh;
  SetSysConfig("individuation", "XJ_CA_Validate", "1");
  SetHost("CACheck", b, "-1");
  SetHost("CACheck", c, "2,证书已过期");
  root_.WriteFile("SubApps/B1/Functions/B1001-10.ini", "");
  Start();
  ASSERT_EQ(Call("PUT", kCurrent, {{"sh", a}})["message"], "处理成功！");
  size_t notifies = LogCount("TRestCurrentCompany.DoNotify");
  // A switch that stops silently: answered as done, the function does not run.
  int status = 0;
  EXPECT_EQ(Get("56", "F01", {{"sh", b}}, &status)["message"], "处理成功！");
  EXPECT_EQ(status, 200);
  // A refused switch: its own answer.
  EXPECT_EQ(Get("56", "F01", {{"sh", c}}, &status)["message"], "CA校验错误，具体原因：证书已过期");
  EXPECT_EQ(status, 400);
  EXPECT_TRUE(RunsOf("F01").empty());
  EXPECT_TRUE(IsCurrent(a));
  // A failing function answers its message and sends no update.
  EXPECT_EQ(Get("56", "BAD", {{"childViewID", "CHANL-GSSB"}}, &status)["message"], "x");
  EXPECT_EQ(status, 500);
  EXPECT_EQ(LogCount("TRestCurrentCompany.DoNotify"), notifies);
  // The main view of a declaration channel refreshes the current company; another
  // channel does not.
  EXPECT_EQ(Get("B1", "B1001-10", {{"childViewID", "CHANL-QT"}})["message"], "处理成功！");
  EXPECT_EQ(LogCount("TRestCurrentCompany.DoNotify"), notifies);
  EXPECT_EQ(Get("B1", "B1001-10", {{"childViewID", "CHANL-DSSB"}}, &status)["message"], "处理成功！");
  EXPECT_GT(LogCount("TRestCurrentCompany.DoNotify"), notifies);
  // POST names its function in the body and never notifies.
  notifies = LogCount("TRestCurrentCompany.DoNotify");
  EXPECT_EQ(Call("POST", Path("", ""), {{"AppCode", "B1"}, {"FunCode", "B1001-10"}, {"childViewID", "CHANL-GSSB"}},
                 &status)["message"],
            "处理成功！");
  EXPECT_EQ(LogCount("TRestCurrentCompany.DoNotify"), notifies);
  EXPECT_EQ(Call("POST", Path("", ""), {{"AppCode", "56"}, {"FunCode", "BAD"}}, &status)["message"], "x");
  EXPECT_EQ(status, 500);
}

TEST_F(ExecFuncCodeE2E, OnlyAllowedPairsRun) {
  root_.WriteFile("SubApps/56/Functions/F02.ini", "");
  Start();
  struct Case {
    std::string verb, path;
    Json body;
  } cases[] = {
      {"GET", Path("56", "F02"), Json()},
      {"GET", Path("67", "F01"), Json()},
      {"GET", Path("56", "F0"), Json()},
      {"GET", Path("", ""), Json()},
      {"POST", Path("", ""), {{"AppCode", "56"}, {"FunCode", "F02"}}},
      {"POST", Path("", "F01"), {{"FunCode", "F01"}}},  // no application
  };
  for (const Case& c : cases) {
    int status = 0;
    Json reply = Call(c.verb, c.path, c.body, &status);
    EXPECT_EQ(status, 403) << c.verb << " " << c.path;
    EXPECT_EQ(reply["message"].get<std::string>().rfind("禁止访问功能点[", 0), 0u) << reply.dump();
  }
  EXPECT_TRUE(Runs().empty());
}

TEST(ExecFuncCodeAllowedList, PairsCompareWhole) {
  struct Case {
    const char* list;
    const char* app;
    const char* func;
    bool allowed;
  } cases[] = {
      {kDefaultAllowedFuncs, "B1", "B1001-10", true},
      {kDefaultAllowedFuncs, "B1", "B1001-1", false},
      {kDefaultAllowedFuncs, "B", "1:B1001-10", false},
      {"56:F01, 67:F02 ", "67", "F02", true},
      {"56:F01,67:F02", "56", "F02", false},
      {"56:F01", "56", "", false},
      {"", "56", "F01", false},
      {":", "", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFuncAllowed(c.list, c.app, c.func), c.allowed) << c.list << " " << c.func;
}

}  // namespace
}  // namespace ktrx::testing
