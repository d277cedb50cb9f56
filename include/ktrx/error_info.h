// The outcome of a failed call: a code and its message, kept by each service and
// data manager and read by callers after a failure.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"
#include "ktrx/format.h"

namespace ktrx {

struct IErrorInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{F7216B6D-6B8C-41AC-AA7A-D9FAC65CCB4F}");

  virtual int32_t GetCode() = 0;
  virtual void GetMessage(std::string& message) = 0;
  // Valid until the message next changes.
  virtual const char* GetMessagePtr() = 0;
  virtual void SetCode(int32_t code) = 0;
  virtual void SetMessage(const std::string& message) = 0;
  virtual void Reserved() = 0;
  virtual void Assign(IErrorInfo* source) = 0;
  // Code 1, empty message.
  virtual void Clear() = 0;
  // Stores both; a non-empty message is also logged as "UpdateError:" + message.
  virtual void SetError(int32_t code, const std::string& message) = 0;
  virtual void SetErrorFmt(int32_t code, const std::string& format, const FormatArgs& args) = 0;
  // The message when the code is below 1000000 and the message is not empty,
  // otherwise "系统处理失败，请联系服务商。错误代码[<code>]".
  virtual void GetDisplayMessage(std::string& message) = 0;
  // message + separator + text, or text alone when the message was empty.
  virtual void AppendMessage(const std::string& text, const std::string& separator) = 0;
  virtual void AppendMessageA(const char* text, const std::string& separator) = 0;

 protected:
  ~IErrorInfo() = default;
};

// Factory an optional log helper may publish for error information objects.
using ErrorInfoFactory = IErrorInfo* (*)();

}  // namespace ktrx
