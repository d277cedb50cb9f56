// The log helper a host publishes for the modules of its process. The module looks
// up the published block by class name (LookupPublishedBlock) and calls the
// helper's numbered operations; the helper decides storage and format.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"
#include "ktrx/error_info.h"

namespace ktrx {

inline constexpr const char* kLogHelperClassName = "_com.quillon.servcie.loghelperclass";

// Operations are numbered from 1 after the three of the unknown interface; the
// unnumbered slots are kept so the numbers stay where callers expect them.
struct ILogHelper : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{6C1E0B52-8A4D-4F3B-9D2E-7B5A1C3F9E41}");

  virtual void Op1() = 0;
  virtual void Op2() = 0;
  virtual bool IsEnabled() = 0;  // 3
  virtual void Op4() = 0;
  virtual void Op5() = 0;
  virtual void Op6() = 0;
  virtual std::u16string GetDefaultSource() = 0;  // 7
  virtual void Op8() = 0;
  virtual void Op9() = 0;
  virtual void Op10() = 0;
  virtual void Op11() = 0;
  virtual void Op12() = 0;
  virtual void Op13() = 0;
  virtual void Op14() = 0;
  virtual void Op15() = 0;
  virtual void Op16() = 0;
  virtual void Op17() = 0;
  virtual void Op18() = 0;
  virtual void Op19() = 0;
  virtual void Op20() = 0;
  virtual void Op21() = 0;
  virtual void Op22() = 0;
  virtual void Op23() = 0;
  virtual void PushMethodW(const char16_t* name, int32_t reserved) = 0;  // 24: call trace
  virtual void PopMethodW(const char16_t* name, int32_t reserved) = 0;   // 25
  virtual void Op26() = 0;
  virtual void Op27() = 0;
  virtual void Op28() = 0;
  virtual void EnterMethod(const char* name, const char* source) = 0;  // 29
  virtual void ExitMethod(const char* name, const char* source) = 0;   // 30
  virtual void Msg(const char* text, const char* source, int32_t level) = 0;  // 31
  virtual void Op32() = 0;
  virtual void MsgW(const char16_t* text, const char16_t* source, int32_t level) = 0;    // 33
  virtual void DebugW(const char16_t* text, const char16_t* source, int32_t level) = 0;  // 34
  virtual void Op35() = 0;
  virtual void Op36() = 0;
  virtual void Op37() = 0;
  virtual void Op38() = 0;
  virtual void Op39() = 0;
  virtual void Op40() = 0;
  virtual void Op41() = 0;
  virtual void Error(const char* text, const char* source, int32_t level) = 0;  // 42
  virtual void Op43() = 0;
  virtual void WarningW(const char16_t* text, const char16_t* source, int32_t level) = 0;  // 44
  virtual void Op45() = 0;
  virtual void ErrorW(const char16_t* text, const char16_t* source, int32_t level) = 0;  // 46

 protected:
  ~ILogHelper() = default;
};

// The published block: four pointer-sized entries.
struct PublishedLogBlock {
  void* unused;
  const uint8_t* disabled;  // zero while logging is enabled
  ILogHelper** helper;
  ErrorInfoFactory errorInfoFactory;  // optional
};

}  // namespace ktrx
