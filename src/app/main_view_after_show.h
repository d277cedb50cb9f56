// TMainViewAfterShowMgr: what the module does once the host's main view shows
// (the single sign-on start, a sub-system's view, a financial report pushed to the
// declaration sub-system), and the function requests other programs of the user
// send over the inter-process channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/view_models.h"

namespace ktrx {

class TMainViewAfterShowMgr {
 public:
  // Carries out a JSON request of the receiver "ktrx.sb": opens the function
  // "funccode" (in sub-system "appcode", default the product's) for the company
  // "nsrsbh", made the current one first. Answers the JSON object "response".
  static std::string IpcInvoke(const std::string& request);

  // Opens a view of the declaration sub-system (system setting
  // individuation/SBSubappCode, default "65") for the current company through the
  // host's function call FuncCode/MainViewFuncCode. 0, or -1 with the reason.
  static int32_t EnterSubSysModule(const std::string& menuCaption, const std::string& childViewID,
                                   const std::string& viewFuncCode, const std::string& viewParams,
                                   const std::string& sbssq, std::string& error);
  // Pushes a financial report to the declaration sub-system (FuncCode/SaveCwrjReport);
  // 0, or -1 with the text to show.
  static int32_t SendSbxtRpt(const std::string& sbssq, const std::string& nsrsbh, const std::string& sbzl,
                             const std::string& sbbbh, const std::string& dataxml, std::string& message);
  // The single sign-on start: the program parameter "LmbkParams=<hex>" (AES-128
  // cipher text under the setting LmbkParamsKey of the cipher keys) names a
  // company and a function to open. 0 when there was nothing to do or it opened,
  // -1 with the reason ("企业不存在", "未知错误") and, when given, the company's
  // taxpayer number in *nsrsbh.
  static int32_t DoSingleSignOn(const std::vector<std::string>& programParams, std::string& message,
                                std::string* nsrsbh = nullptr);
  // The action of the main view's first showing: the single sign-on start over the
  // host's program parameters, once per process (a page shown again does not switch
  // the company back). False with error filled (errcode -1, errinfo, nsrsbh).
  static bool AfterShow(TViewErrorInfo& error);
};

// Decrypts hexadecimal AES-128-ECB cipher text (PKCS#7 padding) under a key text
// whose bytes are padded with zero bytes to 16; false when it is no such text.
bool AesDecryptHexText(const std::string& hex, const std::string& key, std::string& plain);

}  // namespace ktrx
