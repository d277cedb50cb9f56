#include "app/ktrx_cloud.h"

#include <nlohmann/json.hpp>

#include "frame/cipher_keys.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/config.h"
#include "ktrx/host/base_func.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

// The built-in value of the cloud password key (a setting overrides it).
constexpr const char* kCloudPasswordKey = "Qc7#vLm2$Tx9Wb4e";

std::string StripBracketPrefix(std::string text) {
  size_t start = text.find_first_not_of(' ');
  if (start != std::string::npos && text[start] == '[') {
    size_t end = text.find(']', start);
    if (end != std::string::npos) text.erase(0, end + 1);
  }
  return text;
}

}  // namespace

std::string ConvertCloudPassword(const std::string& password) {
  if (password.empty()) return {};
  ComPtr<IBaseFuncManager> base = GetBaseFuncManager();
  std::string cipher, error;
  if (!base->TextEncipher(password, CipherKey("CloudPasswordKey", kCloudPasswordKey), kTextCipherDeterministic,
                          cipher, error))
    throw std::runtime_error("云密码转换失败：" + error);
  return base->TextEncode(cipher);
}

ComPtr<IQuillonCloudMgt> TKtrxCloud::Mgt() {
  try {
    return GetService<IQuillonCloudMgt>(HostServiceUrl("QuillonCloudMgt.svr"));
  } catch (const std::exception&) {
    return nullptr;
  }
}

int32_t TKtrxCloud::Failed(const std::string& msg) {
  std::lock_guard lock(mu_);
  last_error_ = msg;
  return -1;
}

int32_t TKtrxCloud::GetSubAppCloudIntf(const std::string& appCode, const std::string& nsrsbh,
                                       const std::string& account, const std::string& password,
                                       ComPtr<IQuillonCloudInf>& out) {
  out = nullptr;
  std::string code = appCode.empty() ? GetSysConfig()->ReadValue("individuation", "SBSubappCode", "56") : appCode;
  std::string acct = account.empty() ? "001" : account;
  ComPtr<IQuillonCloudMgt> mgt = Mgt();
  if (!mgt) return Failed("未获取到云管理接口。");
  if (nsrsbh.empty()) return Failed("企业税号不能为空。");
  if (acct.empty()) return Failed("账号不能为空。");
  ComPtr<IKTRXCompanyInfo> company = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
  if (!company) return Failed("企业信息不存在：" + nsrsbh);
  std::string djxh = Trim(company->GetQYDJXH());
  if (djxh.empty()) return Failed("企业登记序号不存在");
  std::string msg;
  if (!mgt->AcceptCompany(nsrsbh, djxh, msg)) return Failed("无法设置当前操作企业:" + nsrsbh);
  ComPtr<IQuillonCloudInf> intf = mgt->GetCloudIntf(code, nsrsbh, acct, password, msg);
  {
    std::lock_guard lock(mu_);
    nsrsbh_ = nsrsbh;
    account_ = acct;
    app_code_ = code;
    intf_ = intf;
    last_error_ = intf ? msg : (msg.empty() ? "无法获取[" + code + "]子系统的云备份接口" : msg);
    if (!intf) return -1;
  }
  out = intf;
  return msg.empty() ? 0 : -1;
}

int32_t TKtrxCloud::Connect(const std::string& nsrsbh, const std::string& password) {
  std::string code, account;
  {
    std::lock_guard lock(mu_);
    code = app_code_;
    account = account_;
  }
  ComPtr<IQuillonCloudInf> intf;
  return GetSubAppCloudIntf(code, nsrsbh, account, password, intf);
}

int32_t TKtrxCloud::FromResult(const std::string& json, std::string& msg) {
  nlohmann::json r = nlohmann::json::parse(json, nullptr, false);
  if (r.is_object() && r.value("Result", -1) == 0) {
    msg.clear();
    return 0;
  }
  msg = GetResultMsg(json);
  if (msg.empty()) msg = "云端处理失败";
  return -1;
}

int32_t TKtrxCloud::ChangePassword(const std::string& account, const std::string& oldPassword, std::string& msg,
                                   const std::string& newPassword) {
  ComPtr<IQuillonCloudInf> intf = CurrentIntf();
  if (!intf) {
    msg = GetLastErrorText();
    return -1;
  }
  return FromResult(intf->ChangePassword(account.empty() ? "001" : account, oldPassword, newPassword), msg);
}

int32_t TKtrxCloud::ChangeMobile(const std::string& account, const std::string& mobile, const std::string& code,
                                 const std::string& password, std::string& msg) {
  ComPtr<IQuillonCloudInf> intf = CurrentIntf();
  if (!intf) {
    msg = GetLastErrorText();
    return -1;
  }
  return FromResult(intf->ChangeMobile(account.empty() ? "001" : account, mobile, code, password), msg);
}

int32_t TKtrxCloud::SendCode(std::string& msg) {
  ComPtr<IQuillonCloudInf> intf = CurrentIntf();
  if (!intf) {
    msg = GetLastErrorText();
    return -1;
  }
  return FromResult(intf->SendCode(), msg);
}

int32_t TKtrxCloud::SendCodeToMobile(const std::string& mobile, std::string& msg) {
  ComPtr<IQuillonCloudInf> intf = CurrentIntf();
  if (!intf) {
    msg = GetLastErrorText();
    return -1;
  }
  return FromResult(intf->SendCodeToMobile(mobile), msg);
}

std::string TKtrxCloud::GetResultMsg(const std::string& json) {
  nlohmann::json r = nlohmann::json::parse(json, nullptr, false);
  std::string msg;
  if (r.is_object() && r.contains("ResultMsgStr") && r["ResultMsgStr"].is_string()) msg = r["ResultMsgStr"];
  return StripBracketPrefix(msg);
}

std::string TKtrxCloud::GetLastErrorText() {
  std::lock_guard lock(mu_);
  return StripBracketPrefix(last_error_);
}

std::string TKtrxCloud::CurrentNsrsbh() {
  std::lock_guard lock(mu_);
  return nsrsbh_;
}

ComPtr<IQuillonCloudInf> TKtrxCloud::CurrentIntf() {
  std::lock_guard lock(mu_);
  return intf_;
}

bool TKtrxCloud::IsCloudEnabled(const std::string& appCode) {
  std::string value = GetSysConfig()->ReadValue("SysCofig", "EnableCloud", "");
  if (value.empty() || value == "1") return true;
  if (value == "0") return false;
  return ListHas(value, appCode, ",");
}

bool TKtrxCloud::MarkLinked(const std::string& nsrsbh) {
  std::lock_guard lock(mu_);
  return linked_.insert(nsrsbh).second;
}

bool TKtrxCloud::IsLinked(const std::string& nsrsbh) {
  std::lock_guard lock(mu_);
  return linked_.count(nsrsbh) > 0;
}

void TKtrxCloud::ForgetLinked() {
  std::lock_guard lock(mu_);
  linked_.clear();
  intf_ = nullptr;
}

TKtrxCloud& KtrxCloudInstance() {
  static TKtrxCloud instance;
  return instance;
}

}  // namespace ktrx
