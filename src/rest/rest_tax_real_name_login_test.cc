// TaxRealNameLogin.svr end to end: a real-name account checked against a tax
// bureau the test starts.
#include <gtest/gtest.h>

#include "host/testing/mock_bureau.h"
#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

const std::string kPath = "/velmora.ktrx/TaxRealNameLogin.svr";

class RealNameLoginE2E : public RestE2E {};

TEST_F(RealNameLoginE2E, ChecksTheAccountBySigningOnToTheBureau) {
  MockBureau bureau;
  SetSysConfig("WEBHOST", "WSBSDT_Url", bureau.server.BaseUrl() + "/");
  Start();
  Json good = {{"sh", bureau.nsrsbh}, {"zh", bureau.account}, {"mm", bureau.password}};
  ExpectAnswers("POST", kPath,
                {{good, 200, "实名认证账户验证成功。"},
                 {{{"sh", bureau.nsrsbh}, {"zh", bureau.account}, {"mm", "wrong"}}, 500, "账号或密码错误"},
                 {{{"zh", "a"}, {"mm", "b"}}, 400, "[税号]不能为空!"},
                 {{{"sh", bureau.nsrsbh}, {"mm", "b"}}, 400, "实名认证账户不能为空。"},
                 {{{"sh", bureau.nsrsbh}, {"zh", "a"}}, 400, "实名认证密码不能为空。"}});
  int status = 0;
  Json reply = Call("POST", kPath, good, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply.dump().find(bureau.ticket), std::string::npos) << "the ticket stays in the module";
  EXPECT_EQ(LogCount(bureau.password), 0u);
  EXPECT_EQ(LogCount(bureau.ticket), 0u);
  Call("GET", kPath, Json(), &status);
  EXPECT_EQ(status, 403);
}

TEST_F(RealNameLoginE2E, AnUnconfiguredBureauIsAnError) {
  Start();
  ExpectAnswers("POST", kPath, {{{{"sh", "91440300MA5F000001"}, {"zh", "a"}, {"mm", "b"}}, 500, "电子税务局地址未配置。"}});
}

}  // namespace
}  // namespace ktrx::testing
