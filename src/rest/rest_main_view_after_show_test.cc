// The main view's "aftershow" runs the single sign-on start the host program was
// given (ktrx-host serve --param LmbkParams=<hex>), once.
#include "app/lmbk_params_test_support.h"
#include "host/program/ipc_send.h"
#include "host/subapp/sub_app_functions.h"
#include "rest/rest_e2e_fixture.h"
#include "util/param_text.h"

namespace ktrx::testing {
namespace {

constexpr const char* kAfterShow = "/velmora.ktrx/mainViewAfterShow.svr?type=aftershow";

// Writes the settings before the host starts. Views() depends on RecordFunctionRuns, because it
// reads back the function runs the host recorded and keeps those of M01, the configured main view.
class AfterShowE2E : public RestE2E {
 protected:
  AfterShowE2E() {
    SetHost("Host", "RecordFunctionRuns", "1");
    SetSysConfig("individuation", "SBSubappCode", "56");
    SetSysConfig("FuncCode", "MainViewFuncCode", "M01");
    SetSysConfig("FuncCode", "FillReportFuncCode", "F02");
    // Guangdong's declaration sub-system has a filling of its own.
    SetSysConfig("individuation", "SBSubappCode_44", "67");
    SetSysConfig("FuncCode", "FillReportFuncCode_44", "F44");
    // M01 exists in both sub-applications because the regional test opens views in 67 as well as
    // in 56.
    for (const char* app : {"56", "67"}) root_.WriteFile(std::string("SubApps/") + app + "/Functions/M01.ini", "[Result]\nCode=0\n");
  }

  // Starts the host as a launching program would, with the encrypted request.
  void StartSignedOn(const Json& request) {
    Start({"--param", "-debug", "--param", "LmbkParams=" + EncryptLmbkParams(request.dump())});
  }
  std::vector<host::FunctionRun> Views() {
    std::vector<host::FunctionRun> views;
    for (const host::FunctionRun& r : host::ReadRecordedFunctionRuns(root_.root()))
      if (r.func == "M01") views.push_back(r);
    return views;
  }
  // An empty areacode leaves the member out altogether, so the request looks like one that names
  // no region.
  static Json ReportRequest(const std::string& areacode) {
    Json r = {{"sbzlbh", "GSSB-CWBB"}, {"sbzldm", "29806"}, {"menucaption", "财务报表"}, {"childviewid", "cwbb"},
              {"rptcode", "CWBB01"},   {"rptname", "资产负债表"}, {"sbssq", "202405"}};
    if (!areacode.empty()) r["areacode"] = areacode;
    return r;
  }
};

// Covers the whole path from the encrypted command line to the opened view. Here the report
// request is nested as a JSON string in "request", while the regional test sends the same fields
// at the top level.
TEST_F(AfterShowE2E, TheSignOnRequestSwitchesToItsCompanyAndOpensTheReportOnce) {
  const std::string sh = companies_[1].nsrsbh;
  StartSignedOn({{"nsrsbh", sh}, {"funccode", "B1001-10"}, {"request", ReportRequest("").dump()}});
  int status = 0;
  Json reply = Call("POST", kAfterShow, Json(), &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["data"], Json({{"errcode", "0"}, {"errmsg", ""}})) << reply.dump();
  std::vector<host::FunctionRun> views = Views();
  // An ASSERT, because views[0] is read below and a missing run must end the test here.
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].app, "56");
  // sbzlbh and sbzldm arrive joined in one value, ViewParams, as "SBZLBH=GSSB-CWBB;SBZLDM=29806";
  // the function code and the application come from the settings, not from the request.
  for (auto [key, value] : {std::pair{"sh", sh}, {"ViewFunccode", "F02"}, {"ViewAppCode", "56"},
                            {"ViewParams", "SBZLBH=GSSB-CWBB;SBZLDM=29806"}, {"MenuCaption", "财务报表"},
                            {"SBSSQ", "202405"}})
    EXPECT_EQ(ReadParamText(views[0].params, key), value) << key << " in " << views[0].params;
  // The report's own fields travel as JSON inside the parameter text, and exactly these three are
  // expected there.
  Json data = Json::parse(ReadParamText(views[0].params, "data"));
  EXPECT_EQ(data, Json({{"rptcode", "CWBB01"}, {"rptname", "资产负债表"}, {"sbssq", "202405"}}));
  // The request stays out of the log; the rest of the parameters are logged.
  EXPECT_EQ(LogCount("单点登陆命令行参数-"), 1u);
  // The report code serves as a marker: it occurs in the request, so a count of zero shows that
  // the request was not logged.
  EXPECT_EQ(LogCount("CWBB01"), 0u);

  // The main view shown again does not sign on again.
  reply = Call("POST", kAfterShow, Json(), &status);
  EXPECT_EQ(reply["data"], Json({{"errcode", "0"}, {"errmsg", ""}}));
  // Still one view in total: the second call succeeds without opening another.
  EXPECT_EQ(Views().size(), 1u);
}

// Area 44 has settings with the suffix _44 and so opens F44 in application 67. Areas 13 and 11
// have none and fall back to F02 in 56.
TEST_F(AfterShowE2E, TheAreaCodeSelectsTheRegionalFilling) {
  struct Case {
    std::string areacode, app, func;
  } cases[] = {{"44", "67", "F44"}, {"13", "56", "F02"}, {"11", "56", "F02"}};
  // The three requests reach the module as other programs' function requests.
  const std::string sh = companies_[0].nsrsbh;
  // Started without LmbkParams, so the views counted below come from the three IPC requests alone.
  Start();
  for (const Case& c : cases) {
    Json r = ReportRequest(c.areacode);
    r["nsrsbh"] = sh;
    r["funccode"] = "B1001-10";
    std::string out;
    ASSERT_EQ(host::IpcSend(root_.root(), "ktrx.sb", r.dump(), out), 0) << out;
    EXPECT_NE(out.find("00000000"), std::string::npos) << c.areacode << ": " << out;
  }
  std::vector<host::FunctionRun> views = Views();
  // Guards the indexing below, which also relies on the runs being recorded in the order the
  // requests were sent.
  ASSERT_EQ(views.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(views[i].app, cases[i].app) << cases[i].areacode;
    EXPECT_EQ(ReadParamText(views[i].params, "ViewFunccode"), cases[i].func) << cases[i].areacode;
    EXPECT_EQ(ReadParamText(views[i].params, "ViewAppCode"), cases[i].app) << cases[i].areacode;
  }
}

// A company the agency does not hold gives errcode -1 and the number that was asked for, still
// under HTTP 200, and no view is opened.
TEST_F(AfterShowE2E, AnUnknownCompanyIsAnsweredWithItsNumber) {
  StartSignedOn({{"nsrsbh", "91000000000000000X"}, {"funccode", "B1001-10"}});
  int status = 0;
  Json reply = Call("POST", kAfterShow, Json(), &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["data"], Json({{"errcode", "-1"}, {"errmsg", "企业不存在"}, {"nsrsbh", "91000000000000000X"}}))
      << reply.dump();
  EXPECT_TRUE(Views().empty());
}

}  // namespace
}  // namespace ktrx::testing
