// CompanyCreditRatingInfo.svr end to end: the credit-report service is a local
// server that checks each request's Date, Authorization and body digest with the
// host's cipher, encoder and zip, and answers enciphered, zipped lists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "host/testing/remote_server.h"
#include "ktrx/host/base_func.h"
#include "ktrx/host/servicelib.h"
#include "rest/rest_company_credit_rating_info.h"
#include "rest/rest_e2e_fixture.h"
#include "util/crypto.h"

namespace ktrx {
namespace {

TEST(CreditRating, RegionsStringsToSignAndRatedRows) {
  EXPECT_EQ(CreditRegion("440305"), "440300");
  EXPECT_EQ(CreditRegion("330106"), "330000");
  EXPECT_EQ(CreditRegion("440105"), "440000");
  EXPECT_EQ(CreditStringToSign("GET", "", "text/html", "17", "http://h/p"), "GET\n\ntext/html\n17\nhttp://h/p");
  EXPECT_EQ(CreditStringToSign("POST", "d41d", "application/json", "17", "http://h/p"),
            "POST\nd41d\napplication/json\n17\nhttp://h/p");
  struct Case {
    const char *pjjg, *pjfs, *reportId;
    bool rated;
  } cases[] = {{"", "", "", false},  {"null", "NULL", "", false}, {"A", "", "", true},
               {"", "95", "null", true}, {"Null", "", "R1", true}};
  for (const Case& c : cases) EXPECT_EQ(IsRatedRow(c.pjjg, c.pjfs, c.reportId), c.rated) << c.pjjg << c.pjfs;
}

}  // namespace

namespace testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/CompanyCreditRatingInfo.svr";
constexpr const char* kList = "/xyjd/report/list";
constexpr const char* kReport = "/xyjd/report/";
// The built-in keys the service signs and enciphers with.
constexpr const char* kSignKey = "QlnXyjdSign2021A";
constexpr const char* kDataKey = "QlnXyjdData2021B";

ComPtr<IBaseFuncManager> Base() {
  ComPtr<IBaseFuncManager> f;
  SvrLibCreateService(u"svrlib://servicelib/BaseFuncManager.svr", &IBaseFuncManager::kIID, f.PutVoid());
  return f;
}

std::string Seal(const std::string& text) {
  std::string zipped, cipher, error;
  Base()->ZipCompress(text, 6, zipped, error);
  Base()->TextEncipher(zipped, kDataKey, kTextCipherRandom, cipher, error);
  return Base()->TextEncode(cipher);
}

// The plain text of a sealed text; empty when it does not open.
std::string Unseal(const std::string& text) {
  std::string cipher, zipped, plain, error;
  if (!Base()->TextDecode(text, cipher, error) ||
      !Base()->TextDecipher(cipher, kDataKey, kTextCipherRandom, zipped, error) ||
      !Base()->ZipDecompress(zipped, plain, error))
    return {};
  return plain;
}

// Why a request's signature is wrong; empty when it is right.
std::string SignatureFault(const httplib::Request& req, const std::string& url, const std::string& contentType,
                           const std::string& region) {
  std::string date = req.get_header_value("Date");
  if (date.empty() || std::llabs(std::atoll(date.c_str()) - NowMillis()) > 60000) return "Date " + date;
  std::string auth = req.get_header_value("Authorization");
  std::string prefix = "QLN" + region + ":";
  if (auth.rfind(prefix, 0) != 0) return "Authorization " + auth;
  std::string cipher, signedText, error;
  if (!Base()->TextDecode(auth.substr(prefix.size()), cipher, error) ||
      !Base()->TextDecipher(cipher, kSignKey, kTextCipherRandom, signedText, error))
    return "Authorization does not open";
  std::string expected = req.method == "GET"
                             ? "GET\n\n" + contentType + "\n" + date + "\n" + url
                             : "POST\n" + Md5Hex(Base()->TextEncode(req.body)) + "\n" + contentType + "\n" + date +
                                   "\n" + url;
  return signedText == expected ? std::string() : "signed " + signedText;
}

class CreditRatingE2E : public RestE2E {
 protected:
  explicit CreditRatingE2E(int companies = 2) : RestE2E(companies) {
    SetSysConfig("WEBHOST", "CompanyCreditRating_GetReportList_Url", server_.Url(kList));
    SetSysConfig("WEBHOST", "CompanyCreditRating_GetReport_Url", server_.Url(kReport) + "?id=");
    SetHost("Host", "RegionCode", "440305");
    server_.On("POST", kList, [this](const httplib::Request& req, httplib::Response& res) {
      std::string fault = SignatureFault(req, server_.Url(kList), "application/json", "440300");
      Json records = Json::parse(Unseal(req.body), nullptr, false);
      if (!fault.empty() || !records.is_array() || records.empty()) {
        res.status = 400;
        res.set_content(fault.empty() ? "bad body" : fault, "text/plain");
        return;
      }
      std::string year = records[0]["pjnd"];
      years_.push_back(year);
      records_ = records;
      Json rows = Json::array();
      for (const Json& r : records) {
        bool rated = rated_.count(year) != 0;
        rows.push_back({{"nsrsbh", r["nsrsbh"]},
                        {"pjjg", rated ? Json("A") : Json("null")},
                        {"pjfs", rated ? "95" : ""},
                        {"reportId", rated ? Json("R" + year) : Json()},
                        {"xybg", year}});
      }
      res.set_content(Seal(rows.dump(2)), "text/plain");
    });
  }

  Json List(const Json& query, int* status = nullptr) {
    Json q = query;
    q["type"] = "GetReportList";
    return Call("GET", WithQuery(kPath, q), Json(), status);
  }

  RemoteServer server_;
  std::map<std::string, bool> rated_;  // the years with rated companies
  std::vector<std::string> years_;     // the years asked, in order
  Json records_;                       // the last company records sent
};

TEST_F(CreditRatingE2E, FirstRequestsFallBackToTheLatestRatedYear) {
  rated_["2021"] = true;
  Start();
  Json reply = List({{"pjnd", "2023"}, {"first", "TRUE"}});
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(reply["data"]["pjnd"], "2021");
  EXPECT_EQ(years_, (std::vector<std::string>{"2023", "2022", "2021"}));
  Json rows = Json::parse(reply["data"]["details"].get<std::string>());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["reportId"], "R2021");
  // The records carry the companies in list order with their members in order.
  std::vector<std::string> members;
  for (auto it = records_[0].begin(); it != records_[0].end(); ++it) members.push_back(it.key());
  EXPECT_EQ(members, (std::vector<std::string>{"djxh", "nsrsbh", "nsrmc", "pjnd", "qydm", "sshy", "zclx", "zgswjg"}));
  EXPECT_EQ(records_[0]["nsrsbh"], companies_[0].nsrsbh);
  EXPECT_EQ(records_[0]["nsrmc"], companies_[0].qymc);
}

TEST_F(CreditRatingE2E, UnratedYearsAnswerTheRequestedYearsList) {
  Start();
  struct Case {
    Json query;
    std::vector<std::string> asked;
    std::string pjnd;
  } cases[] = {
      {{{"pjnd", "2023"}, {"first", "true"}}, {"2023", "2022", "2021"}, "2023"},
      {{{"pjnd", "2015"}, {"first", "true"}}, {"2015"}, "2015"},
      {{{"pjnd", "2016"}, {"first", "true"}}, {"2016", "2015"}, "2016"},
      {{{"pjnd", "2023"}}, {"2023"}, "2023"},
      {{{"pjnd", "2023"}, {"first", "1"}}, {"2023"}, "2023"},
  };
  for (const Case& c : cases) {
    years_.clear();
    Json reply = List(c.query);
    EXPECT_EQ(reply["status"], 200) << reply.dump();
    EXPECT_EQ(years_, c.asked) << c.query.dump();
    EXPECT_EQ(reply["data"]["pjnd"], c.pjnd) << c.query.dump();
    Json rows = Json::parse(reply["data"]["details"].get<std::string>());
    EXPECT_EQ(rows.at(0)["xybg"], c.pjnd) << c.query.dump();
  }
}

TEST_F(CreditRatingE2E, GetReportSendsTheSealedIdentifierAndAnswersTheReport) {
  std::string asked;
  server_.On("GET", kReport, [&](const httplib::Request& req, httplib::Response& res) {
    std::string url = server_.Url(kReport) + "?id=" + req.get_param_value("id");
    std::string fault = SignatureFault(req, url, "text/html", "440300");
    asked = Unseal(req.get_param_value("id"));
    if (!fault.empty()) {
      res.status = 400;
      res.set_content(fault, "text/plain");
      return;
    }
    res.set_content(Seal("<html>信用报告 " + asked + "</html>"), "text/html");
  });
  Start();
  Json reply = Call("GET", WithQuery(kPath, {{"type", "GetReport"}, {"reportId", "R-1/中"}}));
  ASSERT_EQ(reply["status"], 200) << reply.dump();
  EXPECT_EQ(asked, "R-1/中");
  EXPECT_EQ(reply["data"]["details"], "<html>信用报告 R-1/中</html>");
}

TEST_F(CreditRatingE2E, FailuresAnswer500AndOtherTypesAreForbidden) {
  Start();
  int status = 0;
  Json reply = Call("GET", WithQuery(kPath, {{"type", "getreportlist"}}), Json(), &status);
  EXPECT_EQ(status, 403);
  EXPECT_EQ(reply["message"], "禁止访问！");
  EXPECT_EQ(Call("GET", kPath)["status"], 403);
  // The service answers a reply that is not sealed; a year that is no number.
  server_.Reply("GET", kReport, 200, "plain text");
  reply = Call("GET", WithQuery(kPath, {{"type", "GetReport"}, {"reportId", "R1"}}), Json(), &status);
  EXPECT_EQ(status, 500);
  EXPECT_NE(reply["message"].get<std::string>().find("信用报告服务的应答无法解开"), std::string::npos) << reply.dump();
  reply = List({{"pjnd", "20x3"}, {"first", "true"}}, &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(reply["message"], "评价年度[20x3]不是整数！");
  server_.Reply("POST", kList, 503, "busy");
  reply = List({{"pjnd", "2023"}}, &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(LogCount("[TRestCompanyCreditRatingInfo.GetReportList]"), 2u);
  EXPECT_EQ(LogCount("[TRestCompanyCreditRatingInfo.GetReport]"), 1u);
}

class CreditRatingEmptyE2E : public CreditRatingE2E {
 protected:
  CreditRatingEmptyE2E() : CreditRatingE2E(0) {}
};

TEST_F(CreditRatingEmptyE2E, NoCompaniesAnswerTheEmptyListWithoutAsking) {
  Start();
  Json reply = List({{"pjnd", "2023"}, {"first", "true"}});
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["message"], "{details:[]}") << reply.dump();
  EXPECT_EQ(server_.Count(), 0u);
}

}  // namespace
}  // namespace testing
}  // namespace ktrx
