// declareOverview.svr end to end: ktrx-host on a temporary root with four client
// companies, their assessments and declarations over several periods and groups.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/testing/remote_server.h"
#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/declareOverview.svr";
constexpr const char* kP = "203003";  // a quarter's last month
constexpr const char* kEmpty = "— —";

// The channels B1001 to B1004 feed the cells szb1001 to szb1004 that the tests check. The kinds
// differ in their period attributes on purpose: monthly, quarterly, yearly, none, and the
// lower-case "q" of 032, so the statistics can be tested in and out of a quarter's last month.
const char* const kTaxInfoMap =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TaxInfoMap>\n"
    " <channel channelCode=\"B1001\" channelName=\"增值税\">\n"
    "  <item code=\"10101\" display=\"增值税一般纳税人\"/>\n"
    "  <item code=\"10102\" display=\"增值税小规模\" NianBao=\"jb\"/>\n"
    " </channel>\n"
    " <channel channelCode=\"B1002\" channelName=\"消费税\"><item code=\"10201\" display=\"消费税\"/></channel>\n"
    " <channel channelCode=\"B1003\" channelName=\"财务报表\">\n"
    "  <item code=\"029\" display=\"财务报表月报\" NianBao=\"yb\"/>\n"
    "  <item code=\"030\" display=\"财务报表季报\" NianBao=\"jb\"/>\n"
    "  <item code=\"031\" display=\"财务报表年报\" NianBao=\"nb\"/>\n"
    "  <item code=\"032\" display=\"财务报表其他\" PeriodType=\"q\"/>\n"
    " </channel>\n"
    " <channel channelCode=\"B1004\" channelName=\"企业所得税\"><item code=\"10401\" display=\"所得税季报\" NianBao=\"jb\"/></channel>\n"
    " <channel channelCode=\"B1005\" channelName=\"附加税\"><item code=\"10501\" display=\"附加税\"/></channel>\n"
    "</TaxInfoMap>\n";

class DeclareOverviewE2E : public RestE2E {
 protected:
  // Four companies, one for each role in Scenario; the expected total of 4 depends on it.
  DeclareOverviewE2E() : RestE2E(4) {}

  // Prepares the files and tables before any test calls Start, so the host finds them when it
  // comes up.
  void SetUp() override {
    root_.WriteFile("Configs/TaxInfoMap.xml", kTaxInfoMap);
    // The blanks around the list are deliberate: state 9 must still be found in it and shown red.
    SetSysConfig("SBZT", "COLOR_RED", " 9,8 ");
    SetSysConfig("SBZT", "COLOR_GREEN", "3");
    // Empties the three tables the overview is built from, so the expected counts come from the
    // rows a test adds and nothing else.
    Sql("delete from qy_sbzb; delete from qy_cbqkb; delete from QY_SBZTWT");
    a_ = companies_[0];
    b_ = companies_[1];
    c_ = companies_[2];
    d_ = companies_[3];
  }
  // The stored assessment of a company: its taxpayer type ("" none) and kinds.
  void Assess(const DemoCompany& c, const std::string& sbssq, const std::string& type,
              const std::vector<std::string>& kinds) {
    // An empty type leaves the nsrlx element out altogether, which makes a company of unknown
    // type.
    std::string xml = "<hdxx>" + (type.empty() ? "" : "<nsrlx>" + type + "</nsrlx>");
    for (const std::string& k : kinds) xml += "<sbzl sbzldm=\"" + k + "\"/>";
    root_.WriteFile("Users/admin/B1/Hdxx/56_" + c.nsrsbh + "_" + sbssq + ".xml", xml + "</hdxx>");
  }
  void Declare(const DemoCompany& c, const std::string& sbssq, const std::string& kind, const std::string& state,
               const std::string& name, const std::string& app = "56") {
    // One record of one sub-application; without an app argument it belongs to "56".
    Sql("insert into qy_sbzb(nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc) values('" + c.nsrsbh + "','" + sbssq +
        "','" + app + "','" + kind + "','" + state + "','" + name + "')");
  }
  // a general taxpayer, b small-scale, c of no known type (declaring only in
  // another period), d general without kinds or declarations.
  void Scenario() {
    // Company a covers the main cases: 10101 is declared with state 3, 030 and 10401 with state 2,
    // while 029 and 032 are assessed but not declared. Its 10201 belongs to 203002 and must not
    // show in 203003.
    Assess(a_, kP, "1", {"10101", "029", "030", "10401", "032"});
    Assess(b_, kP, "2", {"10102", "029"});
    Assess(c_, kP, "", {"10101", "030"});
    Assess(d_, kP, "1", {});
    Declare(a_, kP, "10101", "3", "申报成功");
    Declare(a_, kP, "030", "2", "已发送");
    Declare(a_, kP, "10401", "2", "已发送");
    Declare(a_, "203002", "10201", "3", "申报成功");
    Declare(b_, kP, "029", "9", "申报失败");
    // Sub-system "99" declares for the year before; its declaration of the period
    // itself is not shown.
    Declare(b_, "2029", "10401", "3", "汇算成功", "99");
    Declare(b_, kP, "10201", "3", "申报成功", "99");
    Declare(c_, "203004", "10101", "3", "申报成功");
    Sql("insert into qy_cbqkb(nsrsbh, sbssq, appcode, cbszt, cbsztmc) values('" + a_.nsrsbh + "','" + kP +
        "','56','1','已抄税')");
  }
  Json Get(const Json& query, int* status = nullptr) { return Call("GET", WithQuery(kPath, query), Json(), status); }
  Json Query(const std::string& qylx, const std::string& qylist = "", const std::string& sbssq = kP) {
    return Get({{"type", "sbzl.query"}, {"sbssq", sbssq}, {"qylx", qylx}, {"qylist", qylist}});
  }
  // Returns a pointer into data, or null when there is no such row. It is valid as long as data
  // lives, so the tests keep the reply in a variable first.
  static const Json* RowOf(const Json& data, const std::string& sh) {
    for (const Json& row : data["details"])
      if (row["sh"] == sh) return &row;
    return nullptr;
  }
  // Keeps the order of the rows, so a comparison checks the sorting as well as the selection.
  static std::vector<std::string> Shs(const Json& data) {
    std::vector<std::string> out;
    for (const Json& row : data["details"]) out.push_back(row["sh"]);
    return out;
  }
  // zj is always the sum of the two counts, so a test states just the declared and undeclared
  // numbers.
  static Json Stat(const char* sz, int ysb, int wsb) {
    return {{"sz", sz}, {"ysb", ysb}, {"wsb", wsb}, {"zj", ysb + wsb}};
  }

  DemoCompany a_, b_, c_, d_;
};

TEST_F(DeclareOverviewE2E, TheTableOfAPeriodHasOneRowPerCompanyWithItsGroupCells) {
  Scenario();
  Start();
  int status = 0;
  // The type is in mixed case here and in lower case in the helper; both have to reach the same
  // handler.
  Json reply = Get({{"type", "SBZL.Query"}, {"sbssq", kP}, {"qylx", "all"}}, &status);
  ASSERT_EQ(status, 200) << reply.dump();
  EXPECT_EQ(reply["message"], "处理成功！");
  const Json& data = reply["data"];
  EXPECT_EQ(data["total"], 4);
  // The two are a's 030 and 10401, both in state 2. States 3 and 9 in the same period are not
  // counted.
  EXPECT_EQ(data["others"], Json({{"wfk", 2}}));
  // The address is sent only when the risk warning is set to be visible, and this test leaves that
  // setting alone.
  EXPECT_FALSE(data.contains("fxyjCommonUrl"));
  // Rows of declarations first, then the companies without one in list order.
  ASSERT_EQ(data["details"].size(), 4u) << data.dump();
  // c and d come last: c declared for 203004 only and d not at all.
  EXPECT_EQ(Shs(data)[2], c_.nsrsbh);
  EXPECT_EQ(Shs(data)[3], d_.nsrsbh);
  // qydjxh is copied from the reply, as the test does not know its value; the comparison then
  // checks the rest of the row and the place of this member. szb1002 is empty although a has a
  // declaration of 10201, because that one is for 203002.
  Json a = Json::parse(R"({"sh":")" + a_.nsrsbh + R"(","qydjxh":")" + RowOf(data, a_.nsrsbh)->at("qydjxh").get<std::string>() +
                       R"(","cz":"进入 刷新","jrgs":"进入","qymc":")" + a_.qymc +
                       R"(","szb1000":"申报成功:green","szb1001":"申报成功","szb1002":"— —","szb1003":"已发送:gray",)"
                       R"("szb1004":"已发送:gray","szb1005":"— —","szb1006":"— —","cszt":"已抄税",)"
                       R"("szb1001_sbzt":"3","szb1003_sbzt":"2","szb1004_sbzt":"2"})");
  EXPECT_EQ(*RowOf(data, a_.nsrsbh), a);
  // Compares the texts, so the members must also come in the expected order.
  EXPECT_EQ(RowOf(data, a_.nsrsbh)->dump(), a.dump()) << "member order";
  // A red-listed financial statement colours its own column only.
  const Json& b = *RowOf(data, b_.nsrsbh);
  EXPECT_EQ(b["szb1003"], "申报失败:red");
  EXPECT_EQ(b["szb1003_sbzt"], "9");
  // The overall column stays empty for b: its failed 029 is a financial statement, and its
  // assessed 10102 has no declaration.
  EXPECT_EQ(b["szb1000"], kEmpty);
  // This is the declaration sub-system "99" made for 2029, the year before the 203003 asked for.
  EXPECT_EQ(b["szb1004"], "汇算成功:green");
  EXPECT_EQ(b["cszt"], kEmpty);
  EXPECT_EQ(b["qkzt"], kEmpty);
  // Declarations of other periods only: a row of empty cells, its members in
  // the order of such rows.
  Json c = {{"sh", c_.nsrsbh}, {"qydjxh", RowOf(data, c_.nsrsbh)->at("qydjxh")}, {"qymc", c_.qymc},
            {"cz", "进入 刷新"}, {"jrgs", "进入"},   {"szb1000", kEmpty},
            {"szb1001", kEmpty}, {"szb1002", kEmpty}, {"szb1003", kEmpty},
            {"szb1004", kEmpty}, {"szb1005", kEmpty}, {"szb1006", kEmpty},
            {"cszt", kEmpty},    {"qkzt", kEmpty}};
  // In such a row qymc comes before cz and jrgs, while in a's row above it comes after them, so
  // the text comparison matters here.
  EXPECT_EQ(RowOf(data, c_.nsrsbh)->dump(), c.dump());
}

TEST_F(DeclareOverviewE2E, TypeFiltersCompanyListsAndTheirErrors) {
  Scenario();
  Start();
  Json all = Query("all")["data"];
  // The filter words are matched without regard to case; the table below also uses "yb" in lower
  // case.
  EXPECT_EQ(Query("ALL")["data"], all);
  EXPECT_EQ(Query("All")["data"], all);
  // The filters narrow the table, never the counts.
  struct Case {
    std::string qylx, qylist;
    std::vector<std::string> shs;
  } cases[] = {
      {"yb", "", {a_.nsrsbh, d_.nsrsbh}},
      {"XGM", "", {b_.nsrsbh}},
      {"all", " " + b_.nsrsbh + " ," + c_.qymc, {b_.nsrsbh, c_.nsrsbh}},
      // Items compare whole: a part of a number or name selects nothing.
      {"all", a_.nsrsbh.substr(0, 10) + "," + d_.qymc.substr(0, 2), {}},
      {"XGM", a_.nsrsbh, {}},
  };
  // Each case compares its statistics with those of the unfiltered query. Blanks around an item
  // are dropped, a company can be given by number or name, and a number that does not fit the type
  // filter gives an empty table with status 200.
  for (const Case& k : cases) {
    Json reply = Query(k.qylx, k.qylist);
    EXPECT_EQ(reply["status"], 200) << k.qylx;
    EXPECT_EQ(Shs(reply["data"]), k.shs) << k.qylx << " " << k.qylist;
    EXPECT_EQ(reply["data"]["statistics"], all["statistics"]) << k.qylx;
    EXPECT_EQ(reply["data"]["total"], 4);
  }
  ExpectAnswers("GET", WithQuery(kPath, {{"type", "sbzl.query"}, {"sbssq", kP}, {"qylx", "Y B"}}),
                {{Json(), 400, "qylx参数不支持[Y B]!"}});
  // A missing qylx is not taken as "all": it is refused, with empty brackets in the message.
  ExpectAnswers("GET", WithQuery(kPath, {{"type", "sbzl.query"}, {"sbssq", kP}}), {{Json(), 400, "qylx参数不支持[]!"}});
  ExpectAnswers("GET", WithQuery(kPath, {{"type", "sbzl.query"}, {"sbssq", "2030-3"}, {"qylx", "all"}}),
                {{Json(), 400, "sbssq参数不是有效的所属期[2030-3]！"}});
  // Another type, and other verbs, keep the default answer.
  ExpectAnswers("GET", WithQuery(kPath, {{"type", "sbzl.other"}}), {{Json(), 403, "禁止访问！"}});
  ExpectAnswers("POST", kPath, {{{{"type", "sbzl.query"}, {"qylx", "all"}}, 403, "禁止访问！"}});
}

TEST_F(DeclareOverviewE2E, StatisticsCountTheAssessedKindsByTheirPeriodTypes) {
  Scenario();
  // In a month that ends no quarter only monthly kinds and the lower-case "q"
  // kind count.
  Assess(a_, "203002", "1", {"10101", "030", "032", "10401", "10501", "999"});
  Assess(c_, "203002", "", {"10101", "029"});
  // State 4 has to count as declared, just like state 3.
  Declare(c_, "203002", "029", "4", "审核通过");
  Start();
  // The five in CWBB are a's 029, 030 and 032, b's 029 and c's 030. None counts as declared, as
  // a's 030 is in state 2 and b's 029 in state 9. QYSDS has a's 10401, still in state 2; b's 10401
  // from sub-system "99" adds nothing.
  EXPECT_EQ(Query("all")["data"]["statistics"],
            Json::array({Stat("ZZS", 1, 1), Stat("CWBB", 0, 5), Stat("QYSDS", 0, 1)}));
  // February ends no quarter, so a's quarterly 030 and 10401 drop out. CWBB keeps c's declared 029
  // and a's open 032, giving 1 and 1. 10501 and 999 belong to none of the three entries. ZZS
  // expects one, although 10101 is assessed for both a and c, and c has no known type.
  EXPECT_EQ(Query("all", "", "203002")["data"]["statistics"],
            Json::array({Stat("ZZS", 0, 1), Stat("CWBB", 1, 1), Stat("QYSDS", 0, 0)}));
}

TEST_F(DeclareOverviewE2E, FinancialStatementSettingsAddQuarterlyKindsToTheCounts) {
  Scenario();
  // Turns on the reading of the user's own kinds; without it the entries below would have no part
  // in this test.
  SetSysConfig("individuation", "sfCWBB_SZ", "1");
  // d's kinds from the user's settings: only the quarterly ones are added; the
  // text before the first "|" is no code.
  SetIni("Users/admin/B1/UserConfig.ini", "Sz_Cwbb_Code", d_.nsrsbh, "030|029|030|10401");
  // a has 030 already: it is not added twice.
  SetIni("Users/admin/B1/UserConfig.ini", "Sz_Cwbb_Code", a_.nsrsbh + "_" + kP, "|030");
  Start();
  // After the first "|", d's setting lists 029, 030 and 10401. The monthly 029 is left out, 030
  // raises CWBB from 5 to 6, and 10401 raises QYSDS from 1 to 2. The setting for a changes
  // nothing.
  EXPECT_EQ(Query("all")["data"]["statistics"],
            Json::array({Stat("ZZS", 1, 1), Stat("CWBB", 0, 6), Stat("QYSDS", 0, 2)}));
  // The host is stopped first, so the file is read when nothing writes to it any more.
  Stop();
  // The setting of the tax number was kept for the period too.
  EXPECT_EQ(ReadIniValue(root_.root() + "Users/admin/B1/UserConfig.ini", "Sz_Cwbb_Code", d_.nsrsbh + "_" + kP, ""),
            "030|029|030|10401");
}

TEST_F(DeclareOverviewE2E, Region62TakesTheCorrectedStates) {
  const std::string p = LastMonth();  // the period the corrections were loaded for
  SetHost("Host", "RegionCode", "620100");
  Assess(a_, p, "1", {"10101", "029"});
  Declare(a_, p, "10101", "2", "已发送");
  Declare(a_, p, "029", "4", "审核通过");
  // The corrections go in opposite directions: 10101 moves from state 2 to 3, and 029 from 4 back
  // to 1. The test can so tell the corrected state from the declared one in both cells.
  Sql("insert into QY_SBZTWT(nsrsbh, SBSSQ, SBZLDM, SBZT, SBZTMC) values('" + a_.nsrsbh + "','" + p +
      "','10101','3','更正成功'),('" + a_.nsrsbh + "','" + p + "','029','1','更正未申报')");
  Start();
  Json data = Query("all", a_.nsrsbh, p)["data"];
  const Json& a = *RowOf(data, a_.nsrsbh);
  EXPECT_EQ(a["szb1001"], "更正成功");
  EXPECT_EQ(a["szb1001_sbzt"], "3");
  EXPECT_EQ(a["szb1000"], "更正成功:green");
  // 10101 is still in state 2 in the declaration table, so it counts as waiting although its cell
  // shows the corrected success.
  EXPECT_EQ(a["szb1003"], "更正未申报:gray");
  // wfk follows the declaration's own state.
  EXPECT_EQ(data["others"]["wfk"], 1);
  // The statistics follow the corrections: 10101 counts as declared through its new state 3, and
  // 029, approved before, counts as open again.
  EXPECT_EQ(data["statistics"], Json::array({Stat("ZZS", 1, 0), Stat("CWBB", 0, 1), Stat("QYSDS", 0, 0)}));
}

TEST_F(DeclareOverviewE2E, RefreshSynchronisesEverySubApplicationAndGivesTheCompanyBack) {
  Start();
  constexpr const char* kCurrent = "/velmora.ktrx/currentCompany.svr?AppCode=B1";
  // Makes b the current company, so that the refresh of a has to switch away from it and back.
  ASSERT_EQ(Call("PUT", kCurrent, {{"sh", b_.nsrsbh}})["message"], "处理成功！");
  int status = 0;
  // What the declaration sub-system holds of a in the period reaches the records.
  sqlite3* db = nullptr;
  // The file and its sb_sbxx table are expected to exist already: the test only inserts, and the
  // insert would fail without them.
  ASSERT_EQ(sqlite3_open((root_.root() + "Users/admin/56/Data/data_" + a_.nsrsbh + ".db").c_str(), &db), SQLITE_OK);
  std::string insert = std::string("insert into sb_sbxx(sbzldm, sbzlmc, sbssq, sbzt, sbztmc) values('10101','增值税','") +
                       kP + "','3','申报成功')";
  EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  Json ok = Get({{"type", "sbzl.refresh"}, {"qylist", a_.nsrsbh}, {"sbssq", kP}, {"sfybf", "true"}}, &status);
  EXPECT_EQ(status, 200) << ok.dump();
  // A successful refresh answers with an empty message, not with the usual success text.
  EXPECT_EQ(ok["message"], "");
  EXPECT_EQ(SqlValue("select sbzt from qy_sbzb where nsrsbh='" + a_.nsrsbh + "' and sbssq='" + kP +
                     "' and sbzldm='10101'"),
            "3");
  // Selecting b again is answered with "already this company", which shows that b was given back
  // after the refresh had switched to a.
  EXPECT_EQ(Call("PUT", kCurrent, {{"sh", b_.nsrsbh}})["message"], "当前已经是[" + b_.nsrsbh + "]企业！");
  ExpectAnswers("GET", WithQuery(kPath, {{"type", "sbzl.refresh"}, {"sbssq", kP}}),
                {{Json(), 400, "参数[qylist]不能为空！"}});
  // An unknown company cannot be switched to.
  Json unknown = Get({{"type", "sbzl.refresh"}, {"qylist", "91330000NOSUCH001X"}}, &status);
  EXPECT_EQ(status, 500);
  // Only the start of the message is compared; the reason after it comes from the failed switch.
  EXPECT_EQ(unknown["message"].get<std::string>().rfind("刷新失败！ ", 0), 0u) << unknown.dump();
  // The same check after a switch that failed: b must be current then as well.
  EXPECT_EQ(Call("PUT", kCurrent, {{"sh", b_.nsrsbh}})["message"], "当前已经是[" + b_.nsrsbh + "]企业！");
}

TEST_F(DeclareOverviewE2E, ARefreshThroughAFailingSubApplicationAnswersItsText) {
  // Makes the server of sub-application 56 report failure with a text of its own, which has to
  // reach the page.
  SetIni("SubApps/56/TaxAgencyServer.ini", "Support", "Result", "-1");
  SetIni("SubApps/56/TaxAgencyServer.ini", "Support", "Message", "申报库无法打开");
  Start();
  int status = 0;
  Json reply = Get({{"type", "sbzl.refresh"}, {"qylist", a_.nsrsbh}, {"sbssq", kP}}, &status);
  EXPECT_EQ(status, 500);
  std::string message = reply["message"];
  // The message starts with the company's name, not its number. The sub-application's text is
  // searched for anywhere after that, since several failures may be joined in one message.
  EXPECT_EQ(message.rfind("刷新失败！ " + a_.qymc + "同步失败。", 0), 0u) << message;
  EXPECT_NE(message.find("申报库无法打开"), std::string::npos) << message;
}

TEST_F(DeclareOverviewE2E, TaxpayerTypeOfTheCurrentCompany) {
  // The request carries no period, so the handler uses the context's; the assessments must
  // therefore be stored for that month.
  const std::string p = LastMonth();
  Assess(a_, p, "1", {});
  Assess(b_, p, "2", {});
  Start();
  struct Case {
    const DemoCompany* company;
    std::string hasMaybe, nsrtype;
  } cases[] = {{&a_, "", "1"}, {&b_, "1", "0"}, {&c_, "", "1"}, {&c_, "1", "2"}};
  // c has no assessment and so no known type: it gives "1", or "2" when HasMaybe is "1". b shows
  // that HasMaybe does not change a known type.
  for (const Case& k : cases) {
    // The handler takes the company from the host's state and not from the request, so it has to
    // be made current first.
    Call("PUT", "/velmora.ktrx/currentCompany.svr?AppCode=B1", {{"sh", k.company->nsrsbh}});
    Json reply = Get({{"type", "sbzl.nsrtype"}, {"HasMaybe", k.hasMaybe}});
    EXPECT_EQ(reply["message"], "处理成功！");
    EXPECT_EQ(reply["params"]["nsrtype"], k.nsrtype) << k.company->nsrsbh << " " << reply.dump();
  }
}

TEST_F(DeclareOverviewE2E, RiskWarningsRefreshWithinFiveSeconds) {
  RemoteServer warnings;
  // Atomic because the handler below runs on a thread of the server while the test sets them from
  // its own.
  std::atomic<bool> hold{false}, release{false};
  warnings.On("GET", "/fxyjsl", [&](const httplib::Request& req, httplib::Response& res) {
    // hold is off at first, so b is answered normally until the last part. Once on, b's request
    // hangs for at most 200 times 50 ms, or 10 seconds, which outlasts the host's five; release
    // ends it earlier.
    if (hold && req.get_param_value("nsrsbh") == b_.nsrsbh) {
      // Never answers while the test waits.
      for (int i = 0; i < 200 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string sh = req.get_param_value("nsrsbh");
    // Gives three kinds of reply: d is refused, c has the value 0, the others have 3. They must
    // show as "未获取", as a plain "0" and as "3:red".
    res.set_content(sh == d_.nsrsbh   ? R"({"success":"false","message":"无此企业"})"
                    : sh == c_.nsrsbh ? R"({"success":"true","value":"0"})"
                                      : R"({"success":"true","value":"3"})",
                    "application/json");
  });
  SetSysConfig("WEBHOST", "FxyjUrl", warnings.BaseUrl());
  SetSysConfig("SysConfig", "FxyjVisible", "true");
  Scenario();
  Start();
  Json ok = Get({{"type", "fxyj.refresh"}, {"sh", a_.nsrsbh}});
  EXPECT_EQ(ok["message"], "处理成功！");
  EXPECT_EQ(ok["data"]["fxyj"], "3:red");
  EXPECT_EQ(ok["data"]["fxyjCommonUrl"], warnings.BaseUrl());
  Json data = Query("all")["data"];
  // With the warning visible, the query carries the common address that the first test expects to
  // be absent.
  EXPECT_EQ(data["fxyjCommonUrl"], warnings.BaseUrl());
  EXPECT_EQ((*RowOf(data, a_.nsrsbh))["fxyj"], "3:red");
  EXPECT_EQ((*RowOf(data, d_.nsrsbh))["fxyj"], "未获取");
  EXPECT_EQ((*RowOf(data, c_.nsrsbh))["fxyj"], "0");

  hold = true;
  // steady_clock cannot be set back or forward, so a change of the system time does not disturb
  // the measurement.
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  Json late = Get({{"type", "fxyj.refresh"}, {"sh", b_.nsrsbh}}, &status);
  auto waited = std::chrono::steady_clock::now() - start;
  // Set right after the measurement, so the hanging handler can finish and the server can be shut
  // down without the full wait.
  release = true;
  EXPECT_EQ(status, 500);
  EXPECT_EQ(late["message"], "更新风险预警失败：超时[5秒]。");
  // The lower bound leaves 100 ms for timer inaccuracy. The upper one allows for overhead but
  // stays below the 10 seconds of the held request, so the reply must come from the host's own
  // timeout.
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::milliseconds(7000));
}

class NoCompanyOverviewE2E : public RestE2E {
 protected:
  NoCompanyOverviewE2E() : RestE2E(0) {}
};

// Without companies the statistics still list their three entries with zeros, and details is an
// empty array, not null, so a page can loop over both.
TEST_F(NoCompanyOverviewE2E, GivesThreeZeroEntriesAndNoRows) {
  Start();
  Json data = Call("GET", WithQuery(kPath, {{"type", "sbzl.query"}, {"sbssq", "203001"}, {"qylx", "all"}}))["data"];
  EXPECT_EQ(data["total"], 0);
  EXPECT_EQ(data["statistics"], Json::parse(R"([{"sz":"ZZS","ysb":0,"wsb":0,"zj":0},)"
                                            R"({"sz":"CWBB","ysb":0,"wsb":0,"zj":0},{"sz":"QYSDS","ysb":0,"wsb":0,"zj":0}])"));
  EXPECT_EQ(data["details"], Json::array());
}

}  // namespace
}  // namespace ktrx::testing
