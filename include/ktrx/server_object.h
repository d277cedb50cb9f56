// The interface of every named service object.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

// Every service interface of the system derives from this one, so these thirteen
// operations precede their own.
struct IServerObject : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{926A423C-2F38-426E-B6F2-B030CB3437B3}");

  virtual void* GetModuleInstance() = 0;
  virtual bool IsDestroying() = 0;
  virtual int32_t GetRefCount() = 0;
  virtual void GetServerName(std::string& name) = 0;
  // Two values the object only stores and returns (native width: callers keep
  // handles in them).
  virtual intptr_t GetTag1() = 0;
  virtual intptr_t GetTag2() = 0;
  virtual void SetServerName(const std::string& name) = 0;
  virtual void SetTag1(intptr_t value) = 0;
  virtual void SetTag2(intptr_t value) = 0;
  // The base answers -1.
  virtual int32_t ServerCall(intptr_t arg) = 0;
  virtual void DoNothing() = 0;
  // Throws "not implementation!"; descendants call it for what they do not offer.
  virtual void NotImplemented() = 0;
  virtual void GetClassNameW(std::string& name) = 0;

 protected:
  ~IServerObject() = default;
};

}  // namespace ktrx
