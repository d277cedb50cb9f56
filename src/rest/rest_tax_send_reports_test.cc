// "taxSendReports.svr" over HTTP: the reports of a period ready to send, and the
// sending of one company's reports through sub-application 56 with its answer
// files.
#include <gtest/gtest.h>

#include "rest/rest_batch_fixture.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/taxSendReports.svr";
constexpr const char* kPeriod = "203002";

class SendReportsE2E : public BatchE2E {};

TEST_F(SendReportsE2E, ListsTheSendableDeclarationsOfListedCompanies) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2];
  Declare({a.nsrsbh, kPeriod, "56", "10101", "1", "已填写", "2030-03-05", "123.450", "", "", "1", "已保存", "P01",
           "0", "正常申报"});
  Declare({a.nsrsbh, kPeriod, "56", "10401", "3", "已申报"});    // a state not ready to send
  Declare({b.nsrsbh, kPeriod, "56", "10407", "8", "待发送"});    // the annual income-tax kind
  Declare({b.nsrsbh, kPeriod, "56", "10102", "7", "发送失败"});
  Declare({b.nsrsbh, kPeriod, "56", "029", "18", "其他"});       // "18" is neither "1" nor "8"
  Declare({b.nsrsbh, "2030", "56", "10101", "1", "已填写"});     // a yearly period
  Declare({c.nsrsbh + "X", kPeriod, "56", "10101", "1", "已填写"});  // not in the company list
  Start();
  Json reply = Get(kPath, {{"ssq", kPeriod}});
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["params"]["quillonTime"], "20260715");
  Json rows = reply["data"];
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  Json first = {{"appcode", "56"},
                {"nsrsbh", a.nsrsbh},
                {"qymc", a.qymc},
                {"ssq", kPeriod},
                {"sbzldm", "10101"},
                {"sbzlmc", "增值税一般纳税人"},
                {"sbztdm", "1"},
                {"sbztmc", "已填写"},
                {"sbzt_ktrx", ""},
                {"sbfkzt", ""},
                {"sbfksj", ""},
                {"sbsj", "2030-03-05"},
                {"reportlistdata", Json::array()},
                {"sorter", a.nsrsbh + std::string(20 - a.nsrsbh.size(), ' ') + "|10101               "},
                {"enter", ""},
                {"subappauthdate", ""},
                {"ktrxauthdate", ""},
                {"funcparams", "FuncCode=56001-01"},
                {"sfhy", "非会员"},
                {"rptcode", ""},
                {"rptname", ""},
                {"sbse", "123.45"},
                {"rptzt", "1"},
                {"rptztmc", "已保存"},
                {"sfkb", ""},
                {"sbpc", "P01"},
                {"sblx", "0"},
                {"sblxmc", "正常申报"},
                {"needbdjy", "False"}};
  EXPECT_EQ(rows[0], first);
  EXPECT_EQ(rows[1]["nsrsbh"], b.nsrsbh);
  EXPECT_EQ(rows[1]["sbzldm"], "10102");
  EXPECT_EQ(rows[1]["needbdjy"], "True");
  EXPECT_EQ(rows[1]["sbse"], "0");

  Json empty = Get(kPath, {{"ssq", "203003"}});
  EXPECT_EQ(empty["data"], Json::array());
  EXPECT_EQ(empty["params"]["quillonTime"], "20260715");
}

TEST_F(SendReportsE2E, PostSendsThroughTheSubApplicationAndReadsItsAnswerFiles) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  Start();
  ASSERT_TRUE(MakeCurrent(a.nsrsbh));
  const std::string output = root_.root() + "SubApps/56/Output/";
  struct Case {
    std::string settings;  // SubApps/56/SendReports.ini
    std::string needBdjy;
    Json data;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "TRUE", {{"Result", "处理成功"}, {"CanSent", true}}, "处理成功"},
      {"", "false", {{"Result", "处理成功"}}, "处理成功"},
      {"[Send]\nRules=销售额比对:Y,税额比对:N,免税额比对:N\n", "true",
       {{"Result", "票表比对不通过：税额比对；免税额比对"}, {"CanSent", false}}, "处理成功"},
      {"[Send]\nbdjg=0\n", "true", {{"Result", "票表比对不通过。"}, {"CanSent", false}}, "处理成功"},
      {"[Send]\nbdzt=0\n", "true", {{"Result", "票表比对未完成。"}, {"CanSent", false}}, "处理成功"},
      {"[Send]\nWriteOutFile=0\n", "True",
       {{"Result", "票表比对结果文件不存在：" + output + b.nsrsbh + "_pbbd.json"}, {"CanSent", false}}, "处理成功"},
      {"[Send]\nOutText={\"PbbdXx\":[]}\n", "true",
       {{"Result", "票表比对结果解析未知异常。"}, {"CanSent", false}}, "处理成功"},
      {"[Send]\nOutFile=../../../host.ini\n", "true",
       {{"Result", "文件[../../../host.ini]不在子系统[56]的输出目录中。"}, {"CanSent", false}}, "处理成功"},
      {"[Company." + b.nsrsbh + "]\nfsbz=0\nError=\n", "true", {{"Result", "未知错误。"}, {"code", "-1"}},
       "未知错误。"},
      // No error file named at all.
      {"[Send]\nfsbz=0\nErrorFile=\n", "", {{"Result", "未知错误。"}, {"code", "-1"}}, "未知错误。"},
      {"[Send]\nfsbz=2\nError=  申报表数据不完整  \n", "", {{"Result", "申报表数据不完整"}, {"code", "-1"}},
       "申报表数据不完整"},
      {"[Send]\nfsbz=0\nError=三元实名认证不通过:法人身份证号码有误\n", "",
       {{"Result", "法人身份证号码有误"}, {"code", "111"}}, "法人身份证号码有误"},
      // A file outside the output folder is not read.
      {"[Send]\nfsbz=0\nErrorFile=" + root_.root() + "host.ini\n", "", {{"Result", "未知错误。"}, {"code", "-1"}},
       "未知错误。"},
  };
  for (const Case& c : cases) {
    root_.WriteFile("SubApps/56/SendReports.ini", c.settings);
    Json reply = Call("POST", kPath, {{"ssq", kPeriod}, {"sh", b.nsrsbh}, {"sbzllist", "10101,10102"},
                                      {"NeedBdjy", c.needBdjy}});
    EXPECT_EQ(reply["status"], 200) << c.settings;
    EXPECT_EQ(reply["data"], c.data) << c.settings;
    EXPECT_EQ(reply["message"], c.message) << c.settings;
  }
  EXPECT_TRUE(IsCurrent(b.nsrsbh));
  std::string sent = root_.ReadFile("SubApps/56/Output/Sent.log");
  EXPECT_EQ(sent.find("nsrsbh=" + b.nsrsbh + ";sbzllist=10101,10102;taskid=SZ.XGMPBBD"), 0u) << sent;
  EXPECT_EQ(LogCount("代税传的参数：nsrsbh=" + b.nsrsbh), cases.size());
  EXPECT_EQ(LogCount("发送失败原因：法人身份证号码有误"), 0u);
  EXPECT_EQ(LogCount("发送失败原因：三元实名认证不通过:法人身份证号码有误"), 1u);
}

TEST_F(SendReportsE2E, AFailedSwitchSendsNothing) {
  const DemoCompany& a = companies_[0];
  Start();
  ASSERT_TRUE(MakeCurrent(a.nsrsbh));
  Json reply = Call("POST", kPath, {{"ssq", kPeriod}, {"sh", "91330000NOSUCH001X"}, {"sbzllist", "10101"}});
  EXPECT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["data"], Json({{"Result", "切换企业失败.企业[91330000NOSUCH001X]不存在！"}, {"code", "-1"}}));
  EXPECT_TRUE(IsCurrent(a.nsrsbh));
  EXPECT_EQ(root_.ReadFile("SubApps/56/Output/Sent.log"), "");
  int status = 0;
  EXPECT_EQ(Call("POST", kPath, {{"ssq", kPeriod}}, &status)["message"], "缺少sh参数！");
  EXPECT_EQ(status, 400);
  EXPECT_EQ(Get(kPath, {{"ssq", "2030x1"}}, &status)["message"], "ssq参数不是有效的所属期[2030x1]！");
  EXPECT_EQ(Call("DELETE", kPath, Json(), &status)["message"], "禁止访问！");
  EXPECT_EQ(status, 403);
}

}  // namespace
}  // namespace ktrx::testing
