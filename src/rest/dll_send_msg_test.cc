// DLLSendMsgStrEx against the host's main window stand-in, in process.
#include <gtest/gtest.h>

#include "host/frame/main_frame.h"
#include "ktrx/host/module_lib.h"
#include "rest/rest_tax_company_info.h"
#include "util/param_text.h"

namespace ktrx {
namespace {

constexpr int32_t kMsg = 2311;

// The registered message and the window flag belong to the host, not to one test, so the
// destructor restores both even after a failed assertion.
class SendMsg : public ::testing::Test {
 protected:
  ~SendMsg() override {
    host::UnregisterFrameMessage(kMsg);
    host::SetMainFrameShown(true);
  }
};

// The identifier is added before the window is looked for, so it remains in params after -1. Its
// 36 characters are the usual UUID text: 32 digits and 4 hyphens.
TEST_F(SendMsg, WithoutAMainWindowNothingIsSent) {
  host::SetMainFrameShown(false);
  std::string params = "QYID=7";
  EXPECT_EQ(DLLSendMsgStrEx(kMsg, params, 0), -1);
  EXPECT_EQ(ReadParamText(params, "QYID"), "7");
  EXPECT_EQ(ReadParamText(params, "innnerMsgParamUUID").size(), 36u);
}

// The handler sees the identifier, but the caller gets the reply without it.
TEST_F(SendMsg, TheBufferReplyStandsWhenTheValueObjectHasNone) {
  std::string seen;
  host::RegisterFrameMessage(kMsg, [&](std::string& text) -> intptr_t {
    seen = text;
    WriteParamText(text, "ResultMsgStr", "已刷新");
    return 5;
  });
  std::string params = "QYID=7";
  EXPECT_EQ(DLLSendMsgStrEx(kMsg, params, 256), 5);
  EXPECT_EQ(ReadParamText(seen, "QYID"), "7");
  EXPECT_FALSE(ReadParamText(seen, "innnerMsgParamUUID").empty());
  EXPECT_EQ(params, "QYID=7;ResultMsgStr=已刷新");
}

// The value stored under the identifier wins over the buffer's "ignored", and the entry is gone
// after one read.
TEST_F(SendMsg, ALongReplyComesFromTheUserValueObjectOnce) {
  std::string uuid;
  host::RegisterFrameMessage(kMsg, [&](std::string& text) -> intptr_t {
    uuid = ReadParamText(text, "innnerMsgParamUUID");
    GetUserInfoVO()->SetValue(uuid, "SBSSQ=202404;innnerMsgParamUUID=" + uuid);
    text = "ignored";
    return 0;
  });
  std::string params;
  EXPECT_EQ(DLLSendMsgStrEx(kMsg, params, 64), 0);
  EXPECT_EQ(params, "SBSSQ=202404");
  EXPECT_FALSE(GetUserInfoVO()->Has(uuid));
}

// 300 characters exceed the limit of 100, so params becomes the error text. Only its start is
// compared because the identifier differs on each run.
TEST_F(SendMsg, AReplyLongerThanTheBufferIsRefused) {
  host::RegisterFrameMessage(kMsg, [](std::string& text) -> intptr_t {
    text.assign(300, 'x');
    return 0;
  });
  std::string params = "a=1";
  EXPECT_EQ(DLLSendMsgStrEx(kMsg, params, 100), -999);
  EXPECT_EQ(params.rfind("传出参数超出最大长度[maxSize = 100; input Params  = a=1;innnerMsgParamUUID=", 0), 0u)
      << params;
}

}  // namespace
}  // namespace ktrx
