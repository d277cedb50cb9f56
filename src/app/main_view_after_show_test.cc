// The actions after the main view shows, over the host's function calls.
#include "app/main_view_after_show.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app_test_support.h"
#include "app/lmbk_params_test_support.h"
#include "frame/services.h"
#include "host/host.h"
#include "ktrx/config.h"
#include "util/param_text.h"

namespace ktrx {
namespace {

using testing::EncryptLmbkParams;

class MainViewAfterShow : public testing::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ComPtr<IKTRXSysConfig> sys = GetSysConfig();
    sys->SetFileName(Root() + "Configs/SysConfig.ini");
    sys->WriteValue("individuation", "SBSubappCode", "56");
    sys->WriteValue("FuncCode", "MainViewFuncCode", "M01");
    sys->WriteValue("FuncCode", "FillReportFuncCode", "F02");
    sys->WriteValue("FuncCode", "SaveCwrjReport", "S03");
    host::RegisterFunction("56", "M01", [this](std::string& params) {
      views_.push_back(params);
      return 0;
    });
  }
  void TearDown() override {
    host::UnregisterFunction("56", "M01");
    host::UnregisterFunction("56", "S03");
    AppTest::TearDown();
  }
  std::vector<std::string> views_;
};

TEST_F(MainViewAfterShow, EnterSubSysModuleOpensTheViewWithItsParameters) {
  std::string error;
  ASSERT_EQ(TMainViewAfterShowMgr::EnterSubSysModule("财务报表", "cwbb", "F02", "SBZLBH=GSSB-CWBB;SBZLDM=29806",
                                                     "202405", error),
            0)
      << error;
  ASSERT_EQ(views_.size(), 1u);
  for (auto [key, value] : {std::pair{"AppCode", "56"}, {"MenuCaption", "财务报表"}, {"childViewID", "cwbb"},
                            {"ViewFunccode", "F02"}, {"ViewAppCode", "56"}, {"funcCode", "M01"}, {"SBSSQ", "202405"}})
    EXPECT_EQ(ReadParamText(views_[0], key), value) << key << " in " << views_[0];

  // Without any view function nothing opens.
  EXPECT_EQ(TMainViewAfterShowMgr::EnterSubSysModule("", "", "", "", "", error), -1);
  EXPECT_EQ(error, "TMainViewAfterShowMgr.EnterSubSysModule 中 sViewFunccode 为空。");
  EXPECT_EQ(views_.size(), 1u);
}

TEST_F(MainViewAfterShow, SendSbxtRptShowsTheSubSystemsAnswer) {
  std::string reply, sent;
  host::RegisterFunction("56", "S03", [&](std::string& params) {
    sent = params;
    params = reply;
    return 0;
  });
  struct Case {
    std::string reply;
    int32_t rc;
    std::string message;
  } cases[] = {{R"({"errormsg":""})", 0, ""},
               {R"({"errormsg":"申报系统返回信息-报表期间不符"})", -1, "财务报表填写失败，报表期间不符"},
               {"no json", -1, "未知错误"}};
  for (const Case& c : cases) {
    reply = c.reply;
    std::string message;
    EXPECT_EQ(TMainViewAfterShowMgr::SendSbxtRpt("202405", "91320200MA1XYZ1234", "29806", "001", "<xml/>", message),
              c.rc);
    EXPECT_EQ(message, c.message);
  }
  nlohmann::json j = nlohmann::json::parse(sent);
  EXPECT_EQ(j.value("ver", ""), "1.1");
  EXPECT_EQ(j.value("dataxml", ""), "<xml/>");
  host::UnregisterFunction("56", "S03");
  std::string message;
  EXPECT_EQ(TMainViewAfterShowMgr::SendSbxtRpt("202405", "91320200MA1XYZ1234", "29806", "001", "", message), -1);
  EXPECT_EQ(message, "f_FuncCtrl.ExecuteFuncEx 推送申报系统调用失败。");
}

TEST_F(MainViewAfterShow, SingleSignOnIgnoresWhatDoesNotDecryptAndNeedsAKnownCompany) {
  std::string message;
  EXPECT_EQ(TMainViewAfterShowMgr::DoSingleSignOn({"-debug"}, message), 0);
  EXPECT_EQ(TMainViewAfterShowMgr::DoSingleSignOn({"LmbkParams=ZZZZ"}, message), 0);
  EXPECT_EQ(TMainViewAfterShowMgr::DoSingleSignOn({"LmbkParams=" + EncryptLmbkParams("{}", "other key")}, message), 0);
  std::string request = nlohmann::json{{"nsrsbh", "000000000000000"}, {"funccode", "B1001-10"}, {"request", "secret"}}.dump();
  EXPECT_EQ(TMainViewAfterShowMgr::DoSingleSignOn({"x", "LmbkParams=" + EncryptLmbkParams(request, "%&*5820QWEK")}, message), -1);
  EXPECT_EQ(message, "企业不存在");
  EXPECT_TRUE(views_.empty());
}

TEST(AesHexText, DecryptsWhatTheKeyEncrypted) {
  std::string plain;
  EXPECT_TRUE(AesDecryptHexText(EncryptLmbkParams("{\"a\":1}", "k"), "k", plain));
  EXPECT_EQ(plain, "{\"a\":1}");
  EXPECT_FALSE(AesDecryptHexText(EncryptLmbkParams("{\"a\":1}", "k"), "j", plain));
  EXPECT_FALSE(AesDecryptHexText("abc", "k", plain));
}

}  // namespace
}  // namespace ktrx
