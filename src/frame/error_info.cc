#include "frame/error_info.h"

#include "frame/log.h"

namespace ktrx {

int32_t TErrorInfo::GetCode() {
  std::lock_guard lock(mu_);
  return code_;
}

void TErrorInfo::GetMessage(std::string& message) {
  std::lock_guard lock(mu_);
  message = message_;
}

const char* TErrorInfo::GetMessagePtr() {
  std::lock_guard lock(mu_);
  return message_.c_str();
}

void TErrorInfo::SetCode(int32_t code) {
  std::lock_guard lock(mu_);
  code_ = code;
}

void TErrorInfo::SetMessage(const std::string& message) {
  std::lock_guard lock(mu_);
  message_ = message;
}

void TErrorInfo::Assign(IErrorInfo* source) {
  if (!source || source == this) return;
  std::string m;
  source->GetMessage(m);
  int32_t c = source->GetCode();
  std::lock_guard lock(mu_);
  code_ = c;
  message_ = std::move(m);
}

void TErrorInfo::Clear() {
  std::lock_guard lock(mu_);
  code_ = 1;
  message_.clear();
}

void TErrorInfo::SetError(int32_t code, const std::string& message) {
  {
    std::lock_guard lock(mu_);
    code_ = code;
    message_ = message;
  }
  if (!message.empty()) LogMsg("UpdateError:" + message);
}

void TErrorInfo::SetErrorFmt(int32_t code, const std::string& format, const FormatArgs& args) {
  SetError(code, FormatV(format, args));
}

void TErrorInfo::GetDisplayMessage(std::string& message) {
  std::lock_guard lock(mu_);
  if (code_ < kInternalErrorCodeBase && !message_.empty())
    message = message_;
  else
    message = Format("系统处理失败，请联系服务商。错误代码[%d]", code_);
}

void TErrorInfo::AppendMessage(const std::string& text, const std::string& separator) {
  std::lock_guard lock(mu_);
  message_ = message_.empty() ? text : message_ + separator + text;
}

void TErrorInfo::AppendMessageA(const char* text, const std::string& separator) {
  AppendMessage(text ? std::string(text) : std::string(), separator);
}

}  // namespace ktrx
