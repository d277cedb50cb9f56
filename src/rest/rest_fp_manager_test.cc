// FpManager.svr end to end: the invoice overview, list and content over the
// invoices of FP_JXFP, and the extraction through the invoice download tool from
// a local invoice service into the declaration sub-application, over HTTP against
// ktrx-host on a temporary root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>

#include "datamgr/blob_codec.h"
#include "host/testing/remote_server.h"
#include "rest/rest_e2e_fixture.h"
#include "rest/rest_fp_manager.h"

namespace ktrx::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPath = "/velmora.ktrx/FpManager.svr";
constexpr const char* kMonth = "202405";

// A stored invoice's XML as the invoice service delivers it.
std::string InvoiceXml(const std::string& fpdm, const std::string& fphm, const std::string& buyer) {
  return "<fp><fpdm>" + fpdm + "</fpdm><fphm>" + fphm + "</fphm><kprq>20240510</kprq><fplx>1</fplx><xfsbh>" +
         "91110000SELLER0001</xfsbh><xfmc>供货公司</xfmc><gfsbh>" + buyer + "</gfsbh><gfmc>购方</gfmc><je>100</je>" +
         "<se>13</se><slv>0.13</slv><zfbz>0</zfbz><mxxx><mx><hwmc>办公用品</hwmc><ggxh>A4</ggxh><dw>箱</dw>" +
         "<sl>2</sl><dj>50</dj><je>100</je><slv>0.13</slv><se>13</se></mx></mxxx></fp>";
}

class FpManagerE2E : public RestE2E {
 protected:
  FpManagerE2E() {
    SetSysConfig("individuation", "SBSubappCode", "56");
    root_.WriteFile("Configs/ktFptqTool.ini", "[Service]\nBaseUrl=" + service_.BaseUrl() + "\n");
  }

  Json Get(const Json& query, int* status = nullptr) { return Call("GET", WithQuery(kPath, query), Json(), status); }

  struct Invoice {
    std::string id, nsrsbh;
    int fplx, zfbz;
    double je, se;
    std::string kprq, xml;
  };
  void Insert(const Invoice& fp) {
    std::string archive, error;
    ASSERT_TRUE(ZipText("Fpdata.xml", fp.xml, archive, error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_.root() + "Data/Data.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "insert into FP_JXFP (ID, FPNY, FPDM, FPHM, FPLX, kprq, nsrsbh, ghfsbh, ghfmc, hwmc, "
                                 "zfbz, JE, SE, SLV, FPXML) values (?, ?, '3300', ?, ?, ?, ?, 'S1', '供货方', '货物', "
                                 "?, ?, ?, 0.13, ?)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, fp.id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, kMonth, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, fp.id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, fp.fplx);
    sqlite3_bind_text(st, 5, fp.kprq.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, fp.nsrsbh.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 7, fp.zfbz);
    sqlite3_bind_double(st, 8, fp.je);
    sqlite3_bind_double(st, 9, fp.se);
    sqlite3_bind_blob(st, 10, archive.data(), static_cast<int>(archive.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }

  // The invoice service's answer for one number: count invoices, the first
  // `voided` of them voided.
  void Serve(const std::string& number, int count, int voided, const std::string& prefix) {
    Json invoices = Json::array();
    for (int i = 0; i < count; ++i) {
      std::string fphm = prefix + std::to_string(i);
      invoices.push_back({{"fpdm", "3300"}, {"fphm", fphm}, {"fplx", i % 2 ? "2" : "1"}, {"kprq", "2024051" + std::to_string(i % 10)},
                          {"xfsbh", "91110000SELLER0001"}, {"xfmc", "供货公司"}, {"hwmc", "办公用品"},
                          {"zfbz", i < voided ? "1" : "0"}, {"je", "100.5"}, {"se", "13.07"}, {"slv", "0.13"},
                          {"fpxml", InvoiceXml("3300", fphm, number)}});
    }
    replies_[number] = Json{{"errorcode", "0000"}, {"error", ""}, {"invoices", invoices}}.dump();
    Script();
  }
  void ServeText(const std::string& number, int status, const std::string& body) {
    replies_[number] = body;
    statuses_[number] = status;
    Script();
  }
  void Script() {
    service_.On("GET", "/invoices", [this](const httplib::Request& req, httplib::Response& res) {
      std::string n = req.get_param_value("nsrsbh");
      auto it = replies_.find(n);
      res.status = statuses_.count(n) ? statuses_[n] : (it == replies_.end() ? 404 : 200);
      res.set_content(it == replies_.end() ? "{}" : it->second, "application/json");
    });
  }

  std::string SubAppFile(const std::string& code, const std::string& name) const {
    return root_.root() + "SubApps/" + code + "/" + name;
  }
  void SubAppAnswers(const std::string& code, const std::string& fpflag, const std::string& errormsg,
                     const std::string& result = "0") {
    root_.WriteFile("SubApps/" + code + "/fpflag", fpflag);
    root_.WriteFile("SubApps/" + code + "/errormsg", errormsg);
    root_.WriteFile("SubApps/" + code + "/result", result);
  }
  // The extraction folders still under the root.
  std::vector<std::string> DataFolders() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_.path()))
      if (e.is_directory() && e.path().filename().string().rfind("Fpdata-", 0) == 0) out.push_back(e.path().string());
    return out;
  }
  // How many invoices a data file holds.
  static size_t InvoicesIn(const std::string& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    size_t n = 0;
    for (size_t at = text.find("<fp "); at != std::string::npos; at = text.find("<fp ", at + 1)) ++n;
    return n;
  }

  RemoteServer service_;
  std::map<std::string, std::string> replies_;
  std::map<std::string, int> statuses_;
};

std::string Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

TEST(FpAmounts, AmountsShowInTenThousandYuan) {
  struct Case {
    double yuan;
    const char* text;
  } cases[] = {{12345.6, "1.23456"}, {0, "0"}, {10000, "1"}, {123.45, "0.012345"}, {-5000, "-0.5"}, {1e9, "100000"}};
  for (const Case& c : cases) EXPECT_EQ(WanYuanText(c.yuan), c.text) << c.yuan;
}

TEST_F(FpManagerE2E, TheBusinessStartUpLoadsTheInvoiceToolFromBesideTheModule) {
  Start();
  std::ifstream maps("/proc/" + std::to_string(host_->pid()) + "/maps");
  std::stringstream ss;
  ss << maps.rdbuf();
  std::string tool = (fs::path(ModulePath()).parent_path() / "AppModules/KTRX/DirarEdovada/libktFptqTool.so").string();
  EXPECT_NE(ss.str().find(tool), std::string::npos);
}

TEST_F(FpManagerE2E, RefusesMissingOrMalformedParametersAndUnknownTypes) {
  Start();
  struct Case {
    Json query;
    int status;
    const char* message;
  } cases[] = {
      {{{"type", "FPTJ"}}, 500, "开票月份不能为空"},
      {{{"type", "FPMX"}, {"sh", companies_[0].nsrsbh}}, 500, "开票月份不能为空"},
      {{{"type", "FPMX"}, {"fpny", kMonth}}, 500, "纳税人识别号不能为空"},
      {{{"type", "FPMX"}, {"sh", companies_[0].nsrsbh}, {"fpny", "2024-05"}}, 500, "开票月份[2024-05]无效，应为yyyyMM。"},
      {{{"type", "FPTJ"}, {"fpny", "202405' or '1'='1"}}, 500, "开票月份[202405' or '1'='1]无效，应为yyyyMM。"},
      {{{"type", "FPTJ"}, {"fpny", "202413"}}, 500, "开票月份[202413]无效，应为yyyyMM。"},
      {{{"type", "YJTQ"}, {"fpny", kMonth}}, 500, "纳税人识别号不能为空"},
      {{{"type", "YJTQ_EX"}, {"sh", companies_[0].nsrsbh}}, 500, "开票月份不能为空"},
      {{{"type", "PYCK"}, {"id", "no-such-id"}}, 500, "查询发票内容失败。"},
      {{{"type", "NOSUCH"}}, 500, "无效的请求！"},
      {Json::object(), 500, "无效的请求！"},
  };
  for (const Case& c : cases) {
    int status = 0;
    Json reply = Get(c.query, &status);
    EXPECT_EQ(status, c.status) << c.query.dump();
    EXPECT_EQ(reply["message"], c.message) << c.query.dump();
  }
}

TEST_F(FpManagerE2E, OverviewListsEveryCompanyWithItsMonthsCountsAndAmounts) {
  SetSysConfig("individuation", "FptqAllQy", "1");
  const std::string a = companies_[0].nsrsbh;
  // 12345.6 yuan over the kinds; the voided invoice's amount is not counted.
  Insert({"1", a, 1, 0, 10000, 1300, "20240501", "<fp/>"});
  Insert({"2", a, 2, 0, 2000, 260, "20240502", "<fp/>"});
  Insert({"3", a, 32, 0, 345.6, 44.8, "20240503", "<fp/>"});
  Insert({"4", a, 4, 0, 0, 0, "20240504", "<fp/>"});
  Insert({"5", a, 1, 1, 99999, 999, "20240505", "<fp/>"});
  Start();
  Json reply = Get({{"type", "fptj"}, {"fpny", kMonth}});
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["message"], "成功");
  EXPECT_EQ(reply["params"]["quillonTime"], Today());
  const Json& details = reply["data"]["details"];
  ASSERT_EQ(details.size(), companies_.size());
  for (size_t i = 0; i < companies_.size(); ++i) {
    EXPECT_EQ(details[i]["sh"], companies_[i].nsrsbh);
    EXPECT_EQ(details[i]["qymc"], companies_[i].qymc);
    EXPECT_EQ(details[i]["fpmx"], "查看");
    EXPECT_EQ(details[i]["enter"], "进入");
  }
  EXPECT_EQ(details[0]["zzszyfpfs"], "2");
  EXPECT_EQ(details[0]["zzsptfpfs"], "2");
  EXPECT_EQ(details[0]["qtfpfs"], "1");
  EXPECT_EQ(details[0]["zje"], "1.23456");
  EXPECT_EQ(details[0]["zse"], "0.16048");
  for (const char* f : {"zzszyfpfs", "zzsptfpfs", "qtfpfs", "zje", "zse"}) EXPECT_EQ(details[1][f], "0") << f;
  // Another month has no invoices.
  Json other = Get({{"type", "FPTJ"}, {"fpny", "202406"}});
  EXPECT_EQ(other["data"]["details"][0]["zje"], "0");
}

TEST_F(FpManagerE2E, OverviewWithoutAllCompaniesListsOnlyGeneralTaxpayers) {
  Sql("update qy_xxb set NSRTYPE = 'XGM'");
  Sql("update qy_xxb set NSRTYPE = 'YB' where nsrsbh = '" + companies_[1].nsrsbh + "'");
  Start();
  Json reply = Get({{"type", "FPTJ"}, {"fpny", kMonth}});
  ASSERT_EQ(reply["data"]["details"].size(), 1u) << reply.dump();
  EXPECT_EQ(reply["data"]["details"][0]["sh"], companies_[1].nsrsbh);
}

TEST_F(FpManagerE2E, InvoiceListOfACompanyAndMonthNewestFirst) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh;
  Insert({"11", a, 1, 0, 100, 13, "20240503", "<fp/>"});
  Insert({"12", a, 32, 1, 200, 26, "20240520", "<fp/>"});
  Insert({"13", a, 8, 0, 300, 39, "20240511", "<fp/>"});
  Insert({"14", b, 1, 0, 400, 52, "20240512", "<fp/>"});
  Start();
  Json all = Get({{"type", "FPMX"}, {"sh", a}, {"fpny", kMonth}});
  EXPECT_EQ(all["status"], 200);
  EXPECT_EQ(all["message"], "成功");
  const Json& rows = all["data"]["details"];
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::string> ids;
  for (const Json& r : rows) ids.push_back(r["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"12", "13", "11"}));
  EXPECT_EQ(rows[0]["xh"], 1);
  EXPECT_EQ(rows[0]["zfbzmc"], "已作废:red");
  EXPECT_EQ(rows[0]["fplxmc"], "增值税电子普通发票");
  EXPECT_EQ(rows[1]["zfbzmc"], "正常");
  EXPECT_EQ(rows[1]["fplxmc"], "机动车销售统一发票");
  Json one = Get({{"type", "FPMX"}, {"sh", a}, {"fpny", kMonth}, {"fphm", "13"}});
  ASSERT_EQ(one["data"]["details"].size(), 1u);
  EXPECT_EQ(one["data"]["details"][0]["id"], "13");
  Json none = Get({{"type", "FPMX"}, {"sh", a}, {"fpny", "202406"}});
  EXPECT_EQ(none["status"], 200);
  EXPECT_EQ(none["data"]["details"], Json::array());
}

TEST_F(FpManagerE2E, ContentIsTheStoredInvoiceDecompressed) {
  const std::string a = companies_[0].nsrsbh;
  std::string xml = InvoiceXml("3300", "21", a);
  Insert({"21", a, 1, 0, 100, 13, "20240501", xml});
  Start();
  Json reply = Get({{"type", "PYCK"}, {"id", "21"}, {"sh", a}});
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["message"], xml);
}

TEST_F(FpManagerE2E, ContentForSubSystem67IsTheUnifiedFormOrAFailure) {
  SetSysConfig("individuation", "SBSubappCode", "67");
  const std::string a = companies_[0].nsrsbh;
  SetHost("CertificateChange", a, "91330000OLDNUMBER1");
  Insert({"31", a, 1, 0, 100, 13, "20240501", InvoiceXml("3300", "31", "91330000OLDNUMBER1")});
  Insert({"32", a, 1, 0, 100, 13, "20240501", InvoiceXml("3300", "32", "91990000SOMEONE001")});
  Insert({"33", a, 1, 0, 100, 13, "20240501", "not xml"});
  Start();
  Json reply = Get({{"type", "PYCK"}, {"id", "31"}, {"sh", a}});
  EXPECT_EQ(reply["status"], 200);
  std::string text = reply["message"];
  EXPECT_NE(text.find("<tysbfp nsrsbh=\"" + a + "\" hzqnsrsbh=\"91330000OLDNUMBER1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("fphm=\"31\""), std::string::npos) << text;
  EXPECT_NE(text.find("<mx hwmc=\"办公用品\""), std::string::npos) << text;
  for (const char* id : {"32", "33"}) {
    int status = 0;
    Json failed = Get({{"type", "PYCK"}, {"id", id}, {"sh", a}}, &status);
    EXPECT_EQ(status, 500) << id;
    EXPECT_EQ(failed["message"], "查询发票内容失败。") << id;
  }
}

TEST_F(FpManagerE2E, ExtractionHandsTheMonthsInvoicesToTheDeclarationAndRestoresTheCompany) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh;
  Serve(a, 6, 2, "7");
  Start();
  ASSERT_EQ(Call("POST", "/velmora.ktrx/currentCompany.svr", {{"type", "SwitchCompanyContext"}, {"qysh", b}})["status"],
            200);
  Json reply = Get({{"type", "YJTQ"}, {"sh", a}, {"fpny", kMonth}});
  EXPECT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["message"], "共提取6张发票，其中包括2张作废发票。");
  ASSERT_EQ(service_.Received("/invoices").size(), 1u);
  EXPECT_EQ(service_.Last().Param("nsrsbh"), a);
  EXPECT_EQ(service_.Last().Param("fpny"), kMonth);
  EXPECT_EQ(SqlValue("select count(*) from FP_JXFP where nsrsbh = '" + a + "' and FPNY = '202405'"), "6");
  // The declaration got the month's file; the extraction's own folder is gone.
  EXPECT_EQ(InvoicesIn(SubAppFile("56", "Fpdata/" + a + "_" + kMonth + ".xml")), 6u);
  EXPECT_TRUE(DataFolders().empty());
  // b is the current company again: it cannot be deleted.
  Json del = Call("DELETE", WithQuery("/velmora.ktrx/taxCompanyInfo.svr", {{"sh", b}}));
  EXPECT_EQ(del["message"], "不能删除当前企业，请切换到其他企业后重试。");
}

TEST_F(FpManagerE2E, ExtractionAnswersEachVerdictOfTheDeclaration) {
  const std::string a = companies_[0].nsrsbh;
  Serve(a, 3, 0, "8");
  Start();
  struct Case {
    const char *fpflag, *errormsg, *result;
    int status;
    const char* message;
  } cases[] = {
      {"1", "", "0", 200, "共提取3张发票。"},
      {"2", "", "0", 200, "共提取3张发票。"},
      {"3", "", "0", 500, "获取发票失败，请进入申报设置期初信息。"},
      {"0", "不存在增值税核定！", "0", 500, "同步数据至申报失败，请先下载核定信息，再重新提取发票！"},
      {"0", "入参的所属期与当前所属期不一致！", "0", 500, "请切换至当前所属期，再重新提取发票！"},
      {"0", "其他原因", "0", 500, "获取发票失败，请尽快联系服务商。"},
      {"", "", "0", 500, "获取发票失败，请尽快联系服务商。"},
      {"1", "", "7", 500, "获取发票失败，请尽快联系服务商。"},
  };
  for (const Case& c : cases) {
    SubAppAnswers("56", c.fpflag, c.errormsg, c.result);
    int status = 0;
    Json reply = Get({{"type", "YJTQ"}, {"sh", a}, {"fpny", kMonth}}, &status);
    EXPECT_EQ(status, c.status) << c.fpflag << c.errormsg << c.result;
    EXPECT_EQ(reply["message"], c.message) << c.fpflag << c.errormsg << c.result;
  }
  EXPECT_EQ(LogCount("发送申报发票数据返回报文-"), std::size(cases));
  EXPECT_TRUE(DataFolders().empty());
}

TEST_F(FpManagerE2E, ARefusalWithTheIssuedFormsSettingNamesTheStockCheck) {
  SetSysConfig("individuation", "Fphq_Fail_LYCXX", "56");
  const std::string a = companies_[0].nsrsbh;
  Serve(a, 1, 0, "9");
  SubAppAnswers("56", "0", "其他原因");
  Start();
  EXPECT_EQ(Get({{"type", "YJTQ"}, {"sh", a}, {"fpny", kMonth}})["message"], "获取发票失败，请进入申报确认领用存信息。");
}

TEST_F(FpManagerE2E, WithoutADeclarationCodeNoPeriodIsSetAndTheOtherFunctionIsCalled) {
  SetSysConfig("individuation", "SBSubappCode", "");
  SetSysConfig("individuation", "SBSSQFuncCode", "56001-01");
  const std::string a = companies_[0].nsrsbh;
  Serve(a, 1, 0, "9");
  Start();
  EXPECT_EQ(Get({{"type", "YJTQ"}, {"sh", a}, {"fpny", kMonth}})["message"], "获取发票失败，请尽快联系服务商。");
  EXPECT_GE(LogCount("功能点[-67045-01-01]"), 1u);
  EXPECT_EQ(LogCount("56001-01"), 0u);
}

TEST_F(FpManagerE2E, ThePeriodFunctionRunsBeforeTheExtraction) {
  SetSysConfig("individuation", "SBSSQFuncCode", "56001-01");
  const std::string a = companies_[0].nsrsbh;
  Serve(a, 1, 0, "9");
  Start();
  EXPECT_EQ(Get({{"type", "YJTQ"}, {"sh", a}, {"fpny", kMonth}})["message"], "共提取1张发票。");
  EXPECT_EQ(LogCount("功能点[56-56001-01]"), 1u);
}

TEST_F(FpManagerE2E, FailedFetchesAndSwitchesAnswerTheirTexts) {
  const std::string a = companies_[0].nsrsbh, b = companies_[1].nsrsbh;
  SetHost("CertificateChange", b, "91330000OLDNUMBER2");
  ServeText(a, 200, Json{{"errorcode", "1001"}, {"error", "企业未授权"}}.dump());
  Serve(b, 2, 0, "5");
  ServeText("91330000OLDNUMBER2", 500, "down");
  Start();
  struct Case {
    const char* type;
    std::string sh;
    const char* message;
  } cases[] = {
      {"YJTQ", a, "获取发票失败，请稍后再试。"},
      {"YJTQ_EX", a, "获取发票失败，请稍后再试。"},
      {"YJTQ", b, "获取发票失败，发票服务应答失败(HTTP 500)。"},
      {"YJTQ_EX", b, "获取发票失败，发票服务应答失败(HTTP 500)。"},
      {"YJTQ", "91330000NOSUCH001X", "获取发票失败。"},
  };
  for (const Case& c : cases) {
    int status = 0;
    Json reply = Get({{"type", c.type}, {"sh", c.sh}, {"fpny", kMonth}}, &status);
    EXPECT_EQ(status, 500) << c.type << c.sh;
    EXPECT_EQ(reply["message"], c.message) << c.type << c.sh;
  }
  EXPECT_EQ(LogCount("切换到企业[91330000NOSUCH001X]失败:"), 1u);
  EXPECT_TRUE(DataFolders().empty());
}

TEST_F(FpManagerE2E, ExtendedExtractionSumsBothNumbersAndSendsNothing) {
  const std::string a = companies_[0].nsrsbh;
  SetHost("CertificateChange", a, "91330000OLDNUMBER1");
  Serve(a, 2, 0, "1");
  Serve("91330000OLDNUMBER1", 3, 1, "2");
  Start();
  Json reply = Get({{"type", "YJTQ_EX"}, {"sh", a}, {"fpny", kMonth}});
  EXPECT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["message"], "5");
  ASSERT_EQ(service_.Received("/invoices").size(), 2u);
  EXPECT_EQ(service_.Received("/invoices")[1].Param("nsrsbh"), "91330000OLDNUMBER1");
  // The old number's invoices are the company's now.
  EXPECT_EQ(SqlValue("select count(*) from FP_JXFP where nsrsbh = '" + a + "'"), "5");
  std::string file = reply["data"]["dataFilename"];
  EXPECT_EQ(InvoicesIn(file), 5u);
  struct stat st{};
  ASSERT_EQ(::stat(fs::path(file).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(SubAppFile("56", "Fpdata")));
  // Each extraction has a file of its own.
  Json again = Get({{"type", "YJTQ_EX"}, {"sh", a}, {"fpny", kMonth}});
  EXPECT_NE(again["data"]["dataFilename"], file);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(FpManagerE2E, AnExportFailureAnswersTheExtendedTextWithTwoStops) {
  const std::string a = companies_[0].nsrsbh;
  Serve(a, 1, 0, "3");
  // A stored invoice whose content is no archive: the tool cannot export the month.
  Sql("insert into FP_JXFP (ID, FPNY, FPHM, nsrsbh, FPXML) values ('bad', '202405', 'bad', '" + a + "', X'0102')");
  Start();
  int status = 0;
  Json reply = Get({{"type", "YJTQ_EX"}, {"sh", a}, {"fpny", kMonth}}, &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(reply["message"], "获取发票失败，请稍后再试。。") << reply.dump();
  EXPECT_EQ(Get({{"type", "YJTQ"}, {"sh", a}, {"fpny", kMonth}})["message"], "获取发票失败，请稍后再试。");
  EXPECT_TRUE(DataFolders().empty());
}

}  // namespace
}  // namespace ktrx::testing
