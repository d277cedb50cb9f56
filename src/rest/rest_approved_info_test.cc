// approvedInfo.svr end to end: ktrx-host on a temporary root whose declaration
// sub-system fetches approved items from a bureau server the test runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/company/company_store.h"
#include "host/testing/remote_server.h"
#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

// Every request of these tests goes to this one address; the verb alone selects the action.
constexpr const char* kPath = "/velmora.ktrx/approvedInfo.svr";

// SetUp only writes settings, and each test calls Start() itself, so a test can still change a
// setting, a stored company or the bureau's reply beforehand.
class ApprovedInfoE2E : public RestE2E {
 protected:
  void SetUp() override {
    // Sub-system 56 is pointed at the test's bureau while 67 and 99 have their download service
    // switched off, which leaves 56 as the single one that offers it.
    SetIni("SubApps/56/TaxAgencyServer.ini", "Download", "Url", bureau_.BaseUrl());
    for (const char* code : {"67", "99"}) SetIni(std::string("SubApps/") + code + "/TaxAgencyServer.ini", "Download", "Service", "0");
    // A request without nsrsbh gets status 400, so a download that loses the company's number
    // fails in the tests that expect success.
    bureau_.On("GET", "/hdxx/download", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("<hdxx><nsrlx>1</nsrlx><sbzl sbzldm=\"10101\"/></hdxx>", "application/xml");
      if (req.get_param_value("nsrsbh").empty()) res.status = 400;
    });
  }
  // The name carries last month because the current period being declared is the month before the
  // running one.
  std::string HdxxFile(const std::string& nsrsbh) const {
    return root_.root() + "Users/admin/B1/Hdxx/56_" + nsrsbh + "_" + LastMonth() + ".xml";
  }

  RemoteServer bureau_;
};

TEST_F(ApprovedInfoE2E, GetListsTheCompaniesAndNotifyWithoutAHandlerIsDone) {
  Start();
  Json reply = Call("GET", kPath);
  EXPECT_EQ(reply["status"], 200);
  ASSERT_TRUE(reply["data"].is_array()) << reply.dump();
  ASSERT_EQ(reply["data"].size(), companies_.size());
  // Compares by index, so the order of the list is checked as well as its content.
  for (size_t i = 0; i < companies_.size(); ++i) {
    EXPECT_EQ(reply["data"][i]["nsrsbh"], companies_[i].nsrsbh);
    EXPECT_EQ(reply["data"][i]["qymc"], companies_[i].qymc);
  }
  ExpectAnswers("NOTIFY", kPath, {{Json::object(), 200, "处理成功！"}, {{{"x", "1"}}, 200, "处理成功！"}});
}

TEST_F(ApprovedInfoE2E, PostDownloadsFromEveryOfferingSubSystem) {
  const std::string a = companies_[0].nsrsbh;
  Start();
  int status = 0;
  Json reply = Call("POST", kPath, {{"nsrsbh", a}}, &status);
  EXPECT_EQ(status, 200) << reply.dump();
  EXPECT_EQ(reply["message"], "下载核定成功！");
  EXPECT_TRUE(std::filesystem::exists(HdxxFile(a)));
  // Exactly one request is expected, since the other two sub-systems are switched off in SetUp.
  ASSERT_EQ(bureau_.Received("/hdxx/download").size(), 1u);
  EXPECT_EQ(bureau_.Last().params.find("nsrsbh")->second, a);

  ExpectAnswers("POST", kPath,
                {{Json::object(), 400, "参数[nsrsbh]不能为空！"},
                 {{{"nsrsbh", "91330000NOSUCH001X"}}, 400, "未找到[91330000NOSUCH001X]的企业信息！"}});
}

TEST_F(ApprovedInfoE2E, AFailingSubSystemIsAnsweredWithItsReason) {
  const std::string a = companies_[0].nsrsbh;
  // Takes the place of the answer set up in SetUp, for this test only.
  bureau_.Reply("GET", "/hdxx/download", 503, "核定服务维护中", "text/plain");
  Start();
  int status = 0;
  Json reply = Call("POST", kPath, {{"nsrsbh", a}}, &status);
  EXPECT_EQ(status, 500);
  std::string message = reply["message"];
  // rfind with position 0 tests for a prefix; the bureau's own text may stand anywhere in the
  // message.
  EXPECT_EQ(message.rfind("下载[56]企业[" + a + "]所属期的[" + LastMonth() + "]核定信息失败：", 0), 0u) << message;
  EXPECT_NE(message.find("核定服务维护中"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(HdxxFile(a)));
}

TEST_F(ApprovedInfoE2E, NoOfferingSubSystemIsAFailure) {
  // Switches off the last offering sub-system: zero downloads must answer 500, not count as "every
  // one succeeded".
  SetIni("SubApps/56/TaxAgencyServer.ini", "Download", "Service", "0");
  Start();
  int status = 0;
  EXPECT_EQ(Call("POST", kPath, {{"nsrsbh", companies_[0].nsrsbh}}, &status)["message"], "没有子系统提供核定信息下载。");
  EXPECT_EQ(status, 500);
}

TEST_F(ApprovedInfoE2E, ACompanyWithoutASerialNumberDownloadsNothing) {
  const std::string a = companies_[0].nsrsbh;
  {
    // The block closes the store before the host starts. The record is read first and put back
    // whole, so only QYDJXH changes.
    host::CompanyStore store(host::CompanyStore::PathFor(root_.root()));
    host::StoredCompany c;
    ASSERT_TRUE(store.Get(a, c));
    c.base["QYDJXH"] = "";
    store.Put(c);
  }
  Start();
  int status = 0;
  Json reply = Call("POST", kPath, {{"nsrsbh", a}}, &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(reply["message"].get<std::string>().rfind("企业登记序号为空，下载企业基本信息失败：", 0), 0u) << reply.dump();
  // The bureau must see no request at all: the empty number has to stop the work before any
  // download.
  EXPECT_EQ(bureau_.Count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(HdxxFile(a)));
}

}  // namespace
}  // namespace ktrx::testing
