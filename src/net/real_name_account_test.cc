#include <gtest/gtest.h>

#include "host/testing/mock_bureau.h"
#include "net/net_test_support.h"
#include "net/real_name_account.h"
#include "util/param_text.h"

namespace ktrx::testing {
namespace {

class RealNameAccountTest : public NetTest {
 protected:
  RealNameAccountTest() {
    RealNameAccountSteps& s = RealNameAccountStepsInUse();
    s.companyListed = [this](const std::string& nsrsbh) { return nsrsbh == bureau_.nsrsbh; };
    s.execute = [this](const std::string& app, const std::string& func, std::string& params) {
      calls_.push_back(app + "/" + func + "/" + ReadParamText(params, "ZH"));
      return functionResult_;
    };
    s.sysConfig = [this](const std::string& section, const std::string& key) {
      return section == "WEBHOST" && key == "Login_RealName_GSUrl" ? bureau_.server.BaseUrl() + "/" : std::string();
    };
    s.save = [this](const std::string& nsrsbh, const std::string& zh, const std::string&) {
      saved_.push_back(nsrsbh + "/" + zh);
      return saveResult_;
    };
  }
  ~RealNameAccountTest() override { ResetRealNameAccountSteps(); }

  MockBureau bureau_;
  int32_t functionResult_ = 0, saveResult_ = 0;
  std::vector<std::string> calls_, saved_;
};

TEST_F(RealNameAccountTest, ChecksTheAccountOfItsKindBeforeSavingIt) {
  const std::string sh = bureau_.nsrsbh, zh = bureau_.account, mm = bureau_.password;
  struct Case {
    std::string sh, zh, mm, kind;
    int32_t functionResult, saveResult;
    int32_t result;
    std::string msg;
    size_t saves;
  } cases[] = {
      {sh, zh, mm, "RealName_GS", 0, 0, 0, "", 1},
      {sh, zh, "wrong", "RealName_GS", 0, 0, -1, "实名认证账户或密码错误。", 0},
      {sh, zh, mm, "RealName_HB", 0, 0, -1, "实名认证账户或密码错误。", 0},  // no address configured
      {sh, zh, mm, "RealName_GD", 0, 0, 0, "", 1},
      {sh, zh, mm, "RealName_GD", -1, 0, -1, "调用67050-05-19功能点失败。", 0},
      {sh, zh, mm, "other", 0, 0, 0, "", 1},
      {sh, zh, mm, "other", 0, -1, -1, "保存数据库失败。", 1},
      {"91000000000000000X", zh, mm, "RealName_GS", 0, 0, -1, "软件列表中不存在此税号。", 0},
      {sh, "", mm, "RealName_GS", 0, 0, -1, "实名认证账户不能为空。", 0},
      {sh, zh, "", "RealName_GS", 0, 0, -1, "实名认证密码不能为空。", 0},
  };
  for (const Case& c : cases) {
    functionResult_ = c.functionResult;
    saveResult_ = c.saveResult;
    saved_.clear();
    std::string msg;
    EXPECT_EQ(SaveRealNameAccount(c.sh, c.zh, c.mm, c.kind, msg), c.result) << c.kind << " " << c.mm;
    EXPECT_EQ(msg, c.msg) << c.kind << " " << c.mm;
    EXPECT_EQ(saved_.size(), c.saves) << c.kind << " " << c.mm;
  }
  EXPECT_EQ(calls_, (std::vector<std::string>{"67/67050-05-19/" + zh, "67/67050-05-19/" + zh}));
}

}  // namespace
}  // namespace ktrx::testing
