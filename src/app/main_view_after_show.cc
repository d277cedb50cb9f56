#include "app/main_view_after_show.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>

#include <nlohmann/json.hpp>

#include "frame/cipher_keys.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr const char* kSuccess = "00000000";
constexpr const char* kSsoParam = "LmbkParams=";
constexpr const char* kSsoKey = "%&*5820QWEK";

std::string Answer(const std::string& action, const std::string& code, const std::string& message) {
  nlohmann::ordered_json r = {{"name", "execFunc"}, {"action", action},  {"sender", "34597691401182"},
                              {"receiver", "09230100010000"}, {"result", code}, {"errcode", code},
                              {"errmsg", message}};
  return nlohmann::ordered_json{{"response", r}}.dump();
}

std::string Text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string SubSysCode() { return GetSysConfig()->ReadValue("individuation", "SBSubappCode", "65"); }
std::string FuncCode(const std::string& key) { return GetSysConfig()->ReadValue("FuncCode", key, ""); }

// The provinces whose declaration sub-system has a financial-report filling of its
// own: their sub-system code and function code are the settings
// individuation/SBSubappCode_<area> and FuncCode/FillReportFuncCode_<area>, each
// falling back to the general one.
constexpr const char* kRegionalAreas[] = {"13", "44", "62", "65"};

// The request's "areacode", else the first two digits of the agency's region.
std::string AreaCode(const nlohmann::json& request) {
  std::string area = Text(request, "areacode");
  if (area.empty()) area = GetPlatformManager()->GetRegionCode().substr(0, 2);
  return area;
}

struct FillReportView {
  std::string appCode, funcCode;
};

FillReportView FillReportViewFor(const std::string& area) {
  FillReportView v{SubSysCode(), FuncCode("FillReportFuncCode")};
  if (std::find(std::begin(kRegionalAreas), std::end(kRegionalAreas), area) == std::end(kRegionalAreas)) return v;
  v.appCode = GetSysConfig()->ReadValue("individuation", "SBSubappCode_" + area, v.appCode);
  std::string func = FuncCode("FillReportFuncCode_" + area);
  if (!func.empty()) v.funcCode = func;
  return v;
}

// Opens a view of sub-system appCode through its main-view function; data, when not
// empty, travels as the parameter "data".
int32_t OpenView(const std::string& appCode, const std::string& menuCaption, const std::string& childViewID,
                 const std::string& viewFuncCode, const std::string& viewParams, const std::string& sbssq,
                 const std::string& data, std::string& error) {
  std::string viewFunc = viewFuncCode.empty() ? FuncCode("VisitCwrjReport") : viewFuncCode;
  if (viewFunc.empty()) {
    error = "TMainViewAfterShowMgr.EnterSubSysModule 中 sViewFunccode 为空。";
    LogError(error);
    return -1;
  }
  LogMsgFmt("EnterSubSysModule sViewFuncCode=%s,sViewParams=%s", viewFunc, viewParams);
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  std::string mainView = FuncCode("MainViewFuncCode");
  std::string params;
  WriteParamText(params, "AppCode", appCode);
  WriteParamText(params, "sh", ctx->GetNsrsbh());
  WriteParamText(params, "MenuCaption", menuCaption);
  WriteParamText(params, "childViewID", childViewID);
  WriteParamText(params, "ViewFunccode", viewFunc);
  WriteParamText(params, "ViewAppCode", appCode);
  WriteParamText(params, "funcCode", mainView);
  WriteParamText(params, "ViewParams", viewParams);
  WriteParamText(params, "SBSSQ", sbssq.empty() ? ctx->GetSbssq() : sbssq);
  if (!data.empty()) WriteParamText(params, "data", data);
  if (GetPlatformManager()->ExecuteFunction(appCode, mainView, params) == 0) return 0;
  error = ReadParamText(params, "ResultMsgStr");
  if (error.empty()) error = "未知错误";
  LogError(error);
  return -1;
}

// Makes a known company the current one; false with the host's reason.
bool SwitchTo(const std::string& nsrsbh, std::string& error) {
  std::string params;
  if (GetPlatCompanyManager()->SwitchCompany(nsrsbh, params) == 0) return true;
  error = "切换企业失败：" + ReadParamText(params, "ResultMsgStr");
  return false;
}

// Opens what a function code names for the current company: the financial-report
// filling of the declaration sub-system for "B1001-10" with kind "GSSB-CWBB",
// otherwise the function itself in sub-system appCode.
int32_t OpenFunction(const std::string& appCode, const std::string& funccode, const nlohmann::json& request,
                     const std::string& nsrsbh, std::string& error) {
  if (funccode == "B1001-10" && Text(request, "sbzlbh") == "GSSB-CWBB") {
    std::string viewParams = "SBZLBH=" + Text(request, "sbzlbh") + ";SBZLDM=" + Text(request, "sbzldm");
    FillReportView view = FillReportViewFor(AreaCode(request));
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    for (const char* key : {"rptcode", "rptfile", "rptname", "sbssq"})
      if (request.contains(key)) data[key] = Text(request, key);
    return OpenView(view.appCode, Text(request, "menucaption"), Text(request, "childviewid"), view.funcCode,
                    viewParams, Text(request, "sbssq"), data.empty() ? std::string() : data.dump(), error);
  }
  std::string params = request.is_object() ? Text(request, "params") : std::string();
  WriteParamText(params, "nsrsbh", nsrsbh);
  if (GetPlatformManager()->ExecuteFunction(appCode, funccode, params) == 0) return 0;
  error = ReadParamText(params, "ResultMsgStr");
  if (error.empty()) error = "未知错误";
  return -1;
}

}  // namespace

bool AesDecryptHexText(const std::string& hex, const std::string& key, std::string& plain) {
  plain.clear();
  if (hex.empty() || hex.size() % 32 != 0) return false;
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigitValue(hex[i]), lo = HexDigitValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi << 4 | lo));
  }
  unsigned char k[16] = {};
  std::copy_n(key.begin(), std::min<size_t>(key.size(), 16), k);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(bytes.size() + 16, '\0');
  int n = 0, tail = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, k, nullptr) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail) != 1)
    return false;
  out.resize(static_cast<size_t>(n + tail));
  plain = std::move(out);
  return true;
}

int32_t TMainViewAfterShowMgr::EnterSubSysModule(const std::string& menuCaption, const std::string& childViewID,
                                                 const std::string& viewFuncCode, const std::string& viewParams,
                                                 const std::string& sbssq, std::string& error) {
  return RunFrame(
      {.method = "TMainViewAfterShowMgr.EnterSubSysModule"},
      [&] { return OpenView(SubSysCode(), menuCaption, childViewID, viewFuncCode, viewParams, sbssq, "", error); },
      [&](const std::string& text) {
        error = text;
        return -1;
      });
}

int32_t TMainViewAfterShowMgr::SendSbxtRpt(const std::string& sbssq, const std::string& nsrsbh,
                                           const std::string& sbzl, const std::string& sbbbh,
                                           const std::string& dataxml, std::string& message) {
  return RunFrame({.method = "TMainViewAfterShowMgr.SendSbxtRpt", .log = FrameLog::kNone}, [&]() -> int32_t {
    std::string params = nlohmann::ordered_json{{"sbssq", sbssq}, {"nsrsbh", nsrsbh}, {"sbzl", sbzl},
                                                {"sbbbh", sbbbh}, {"ver", "1.1"},     {"dataxml", dataxml}}
                             .dump();
    if (GetPlatformManager()->ExecuteFunction(SubSysCode(), FuncCode("SaveCwrjReport"), params) != 0) {
      message = "f_FuncCtrl.ExecuteFuncEx 推送申报系统调用失败。";
      LogError(message);
      return -1;
    }
    nlohmann::json reply = nlohmann::json::parse(params, nullptr, false);
    if (!reply.is_object()) {
      message = "未知错误";
      LogError(message);
      return -1;
    }
    std::string error = Text(reply, "errormsg");
    if (error.empty()) return 0;
    const std::string mark = "申报系统返回信息-";
    size_t at = error.find(mark);
    message = "财务报表填写失败，" + (at == std::string::npos ? error : error.substr(at + mark.size()));
    LogError(message);
    return -1;
  }, [&](const std::string& text) {
    message = "TMainViewAfterShowMgr.SendSbxtRpt异常-" + text;
    LogError(message);
    return -1;
  });
}

int32_t TMainViewAfterShowMgr::DoSingleSignOn(const std::vector<std::string>& programParams, std::string& message,
                                              std::string* companyNo) {
  return RunFrame({.method = "TMainViewAfterShowMgr.DoSingleSignOn"}, [&]() -> int32_t {
    std::string hex;
    bool found = false;
    for (const std::string& p : programParams) {
      size_t at = p.find(kSsoParam);
      if (at == std::string::npos) continue;
      hex = p.substr(0, at) + p.substr(at + std::string(kSsoParam).size());
      found = true;
      break;
    }
    if (!found) return 0;
    std::string plain;
    nlohmann::json request;
    if (AesDecryptHexText(hex, CipherKey("LmbkParamsKey", kSsoKey), plain))
      request = nlohmann::json::parse(plain, nullptr, false);
    if (!request.is_object()) {
      // A parameter that does not decrypt to a request is ignored.
      LogError("单点登陆命令行参数无法解密，已忽略。");
      return 0;
    }
    nlohmann::json logged = request;
    logged.erase("request");
    LogMsg("单点登陆命令行参数-" + logged.dump());
    std::string nsrsbh = Text(request, "nsrsbh"), funccode = Text(request, "funccode");
    if (companyNo) *companyNo = nsrsbh;
    nlohmann::json inner = nlohmann::json::parse(Text(request, "request"), nullptr, false);
    if (!inner.is_object()) inner = nlohmann::json::object();
    if (nsrsbh.empty() || !GetAppContext()->GetCompanyInfoList()->GetByQYSBH(nsrsbh)) {
      message = "企业不存在";
      LogError(message);
      return -1;
    }
    if (!SwitchTo(nsrsbh, message)) return -1;
    if (OpenFunction(GetAppContext()->GetAppCode(), funccode, inner, nsrsbh, message) != 0) {
      if (message.empty()) message = "未知错误";
      return -1;
    }
    return 0;
  }, [&](const std::string&) {
    message = "未知错误";
    return -1;
  });
}

bool TMainViewAfterShowMgr::AfterShow(TViewErrorInfo& error) {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return true;
  std::string message, nsrsbh;
  if (DoSingleSignOn(GetProgramParams(), message, &nsrsbh) == 0) return true;
  error.errcode = -1;
  error.errinfo = message;
  error.nsrsbh = nsrsbh;
  return false;
}

std::string TMainViewAfterShowMgr::IpcInvoke(const std::string& request) {
  return RunFrame({.method = "TMainViewAfterShowMgr.IpcInvoke"}, [&]() -> std::string {
    nlohmann::json m = nlohmann::json::parse(request, nullptr, false);
    if (!m.is_object()) return Answer("", "-1", "无效的json请求");
    std::string nsrsbh = Text(m, "nsrsbh"), funccode = Text(m, "funccode"), action = Text(m, "action");
    if (action.empty()) action = funccode;
    bool adding = Text(m, "type") == "ADD-COMPANY";
    bool known = !nsrsbh.empty() && GetAppContext()->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
    if (!known && !adding) return Answer(action, "-1", "该企业在本系统中不存在，请在本系统中添加。");
    if (funccode.empty()) return Answer(action, "-1", "请求中没有功能代码funccode。");
    std::string error;
    if (known && !SwitchTo(nsrsbh, error)) return Answer(action, "-1", error);
    std::string appCode = Text(m, "appcode");
    if (appCode.empty()) appCode = GetAppContext()->GetAppCode();
    if (OpenFunction(appCode, funccode, m, nsrsbh, error) != 0) return Answer(action, "-1", error);
    return Answer(action, kSuccess, "");
  }, [](const std::string& text) { return Answer("", "-1", text); });
}

}  // namespace ktrx
