// "taxReportInfoExport.svr" and "taxReportInfoPrint.svr" over HTTP: a period's
// reports listed, and exported into folders or printed company by company with
// the progress on the page's event stream.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/testing/event_stream.h"
#include "rest/rest_batch_fixture.h"

namespace ktrx::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExport = "/velmora.ktrx/taxReportInfoExport.svr";
constexpr const char* kPrint = "/velmora.ktrx/taxReportInfoPrint.svr";
constexpr const char* kPeriod = "203005";

class ReportOutputE2E : public BatchE2E {
 protected:
  std::string ExportRoot() const { return root_.root() + "Exports"; }

  static Json Company(const DemoCompany& c, const std::string& app, const std::string& kind, const Json& reports) {
    return {{"nsrsbh", c.nsrsbh}, {"qymc", c.qymc}, {"appcode", app},
            {"sbzldm", kind},     {"sbzlmc", "增值税"}, {"reportlistdata", reports}};
  }
  static Json Report(const std::string& code, const std::string& name, const std::string& app = "56",
                     const std::string& kind = "10101") {
    return {{"rptcode", code}, {"rptname", name}, {"appcode", app}, {"sbzldm", kind}, {"sfkb", "false"}};
  }
};

TEST_F(ReportOutputE2E, ExportWritesEachReportBelowTheRootAndShowsProgress) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2];
  Start();
  ASSERT_TRUE(MakeCurrent(c.nsrsbh));
  Json odd = Company(a, "56", "10101", Json::array({Report("001", "主表"), Report("002", "附表一")}));
  odd["qymc"] = "../上海/某:公司\t..";  // a name that would leave the folder
  Json companies = Json::array({odd, Company(b, "99", "10401", Json::array({Report("101", "年度表", "99", "10401")})),
                                Company(c, "56", "10101", Json::array())});
  Json body = {{"ssq", kPeriod}, {"path", ExportRoot()}, {"companies", companies.dump()}};
  EventStream stream(*host_, "POST", kExport, body.dump());
  for (size_t i = 0; i < 3; ++i) {
    EventStream::Frame f = stream.At(i);
    ASSERT_EQ(f.event, "progress") << i;
    EXPECT_EQ(f.data["value"]["current"], i + 1);
    EXPECT_EQ(f.data["value"]["total"], 3);
    EXPECT_EQ(f.data["value"]["nsrsbh"], companies[i]["nsrsbh"]);
  }
  EventStream::Frame reply = stream.At(3);
  ASSERT_EQ(reply.event, "reply");
  EXPECT_EQ(stream.End().first, 200);
  EXPECT_EQ(reply.data["message"], "处理成功！") << reply.data.dump();
  EXPECT_EQ(reply.data["data"], Json({{"total", 3}, {"failed", 0}, {"errors", Json::array()}}));

  std::string oddFolder = ExportRoot() + "/.._上海_某_公司_../203005/增值税一般纳税人/";
  EXPECT_EQ(root_.ReadFile("Exports/.._上海_某_公司_../203005/增值税一般纳税人/001.txt"),
            "NSRSBH=" + a.nsrsbh + "\nSBSSQ=203005\nAPPCODE=56\nSBZLDM=10101\nCODE=001\nNAME=主表\nSFKB=0\n");
  EXPECT_TRUE(fs::is_regular_file(oddFolder + "002.txt"));
  // Sub-application 99 files by the year.
  EXPECT_TRUE(fs::is_regular_file(ExportRoot() + "/" + b.qymc + "/2030/企业所得税季报/101.txt"));
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(ExportRoot())) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);
  EXPECT_TRUE(IsCurrent(c.nsrsbh));
}

TEST_F(ReportOutputE2E, EachFailingCompanyGivesOneErrorRowAndTheCompanyIsRestored) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2];
  root_.WriteFile("SubApps/56/ReportOutput.ini",
                  "[Report.001]\nCode=7\nMessage=模板缺失\n[Report.002]\nCode=8\nMessage=数据错误\n");
  root_.WriteFile("SubApps/67/ReportOutput.ini", "[Exporter]\nAvailable=0\n[Printer]\nAvailable=0\n");
  Start();
  ASSERT_TRUE(MakeCurrent(c.nsrsbh));
  Json companies = Json::array({
      Company(a, "56", "10101", Json::array({Report("000", "封面"), Report("001", "主表"), Report("002", "附表一")})),
      Company(b, "67", "10101", Json::array({Report("003", "表三", "67")})),
      Company(c, "88", "10101", Json::array({Report("004", "表四", "88")})),
      {{"nsrsbh", "91330000NOSUCH001X"}, {"qymc", "无此企业"}, {"sbzldm", "10101"}, {"sbzlmc", "增值税"},
       {"reportlistdata", Json::array({Report("005", "表五")})}},
  });
  for (const char* path : {kExport, kPrint}) {
    bool exporting = path == std::string(kExport);
    Json reply = Call("POST", path, {{"ssq", kPeriod}, {"path", ExportRoot()}, {"companies", companies}});
    ASSERT_EQ(reply["status"], 200) << reply.dump();
    EXPECT_EQ(reply["message"], "部分企业处理失败。");
    Json errors = reply["data"]["errors"];
    ASSERT_EQ(errors.size(), 4u) << errors.dump();
    std::string failed = exporting ? " 导出失败. \r\n" : " 打印失败. \r\n";
    EXPECT_EQ(errors[0], Json({{"nsrsbh", a.nsrsbh},
                               {"qymc", a.qymc},
                               {"sbzldm", "10101"},
                               {"sbzlmc", "增值税"},
                               {"errcode", 7},
                               {"errinfo", "企业" + a.qymc + " 203005 增值税 - 主表" + failed + "模板缺失"},
                               {"ssq", kPeriod},
                               {"rptname", "主表"}}));
    EXPECT_EQ(errors[1]["errinfo"], "企业" + b.qymc + " 203005 增值税 - 表三" + failed + "子系统[67]" +
                                        (exporting ? "不支持报表导出。" : "不支持报表打印。"));
    EXPECT_EQ(errors[1]["errcode"], -1);
    EXPECT_EQ(errors[2]["errinfo"], "企业" + c.qymc + " 203005 增值税 - 表四" + failed + "子系统[88]未加载。");
    EXPECT_EQ(errors[3]["errinfo"], "切换企业失败.");
    EXPECT_EQ(errors[3]["errcode"], -1);
    EXPECT_TRUE(IsCurrent(c.nsrsbh)) << path;
  }
  // The cover sheet before the failing form was printed once; nothing after it.
  EXPECT_EQ(root_.ReadFile("SubApps/56/Output/Printed.log"),
            a.nsrsbh + "|203005|10101|000|封面\n");
}

TEST_F(ReportOutputE2E, AFolderThatCannotBeMadeFailsOnlyItsCompany) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  Start();
  ASSERT_TRUE(MakeCurrent(b.nsrsbh));
  // Below a file no folder can be made.
  Json companies = Json::array({Company(a, "56", "10101", Json::array({Report("001", "主表")})),
                                Company(b, "56", "10101", Json::array())});
  Json reply = Call("POST", kExport, {{"path", root_.root() + "host.ini"}, {"ssq", kPeriod}, {"companies", companies}});
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["data"]["total"], 2);
  ASSERT_EQ(reply["data"]["errors"].size(), 1u);
  EXPECT_EQ(reply["data"]["errors"][0]["nsrsbh"], a.nsrsbh);
  EXPECT_EQ(reply["data"]["errors"][0]["errcode"], -1);
  EXPECT_EQ(reply["data"]["errors"][0]["errinfo"].get<std::string>().rfind("创建导出目录失败：", 0), 0u)
      << reply.dump();
  EXPECT_TRUE(IsCurrent(b.nsrsbh));
}

TEST_F(ReportOutputE2E, ListsThePeriodsReportsAndRefusesBadRequests) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  Declare({a.nsrsbh, kPeriod, "56", "10101", "3", "已申报"});
  Declare({b.nsrsbh, kPeriod, "56", "10102", "3", "已申报"});  // no report forms
  Sql("insert into qy_sbfb(nsrsbh, sbssq, appcode, sbzldm, bbdm, bbmc, sfkb) values('" + a.nsrsbh + "','" +
      kPeriod + "','56','10101','001','主表','0'),('" + a.nsrsbh + "','" + kPeriod +
      "','56','10101','002','附表一','1')");
  Start();
  Json list = Get(kPrint, {{"ssq", kPeriod}});
  ASSERT_EQ(list["status"], 200) << list.dump();
  ASSERT_EQ(list["data"].size(), 1u) << list.dump();
  EXPECT_EQ(list["data"][0]["nsrsbh"], a.nsrsbh);
  EXPECT_EQ(list["data"][0]["sbzlmc"], "增值税一般纳税人");
  EXPECT_EQ(list["data"][0]["sfhy"], "非会员");
  EXPECT_EQ(list["data"][0]["reportlistdata"],
            Json::array({{{"rptcode", "001"}, {"rptname", "主表"}}, {{"rptcode", "002"}, {"rptname", "附表一"}}}));

  ExpectAnswers("POST", kExport,
                {
                    {{{"companies", "[]"}}, 400, "导出目录不能为空！"},
                    {{{"path", "Exports"}, {"companies", "[]"}}, 400, "导出目录必须是绝对路径[Exports]！"},
                    {{{"path", "C:\\Exports"}, {"companies", "[]"}}, 400, "导出目录必须是绝对路径[C:\\Exports]！"},
                    {{{"path", ExportRoot()}, {"companies", "{}"}}, 400, "companies参数不是有效的企业列表！"},
                    {{{"path", ExportRoot()}, {"companies", "[]"}}, 200, "处理成功！"},
                });
  ExpectAnswers("POST", kPrint, {{{{"companies", Json::array()}}, 200, "处理成功！"}});
  int status = 0;
  EXPECT_EQ(Get(kExport, {}, &status)["message"], "缺少ssq参数！");
}

}  // namespace
}  // namespace ktrx::testing
