// TErrorInfo: the module's error information object.
#pragma once

#include <mutex>
#include <string>

#include "ktrx/error_info.h"

namespace ktrx {

class TErrorInfo : public Implements<ComObject, IErrorInfo> {
 public:
  int32_t GetCode() override;
  void GetMessage(std::string& message) override;
  const char* GetMessagePtr() override;
  void SetCode(int32_t code) override;
  void SetMessage(const std::string& message) override;
  void Reserved() override {}
  void Assign(IErrorInfo* source) override;
  void Clear() override;
  void SetError(int32_t code, const std::string& message) override;
  void SetErrorFmt(int32_t code, const std::string& format, const FormatArgs& args) override;
  void GetDisplayMessage(std::string& message) override;
  void AppendMessage(const std::string& text, const std::string& separator) override;
  void AppendMessageA(const char* text, const std::string& separator) override;

 private:
  std::mutex mu_;
  int32_t code_ = 0;
  std::string message_;
};

// Codes from this value upward are shown as the generic text with the code.
inline constexpr int32_t kInternalErrorCodeBase = 1000000;

}  // namespace ktrx
