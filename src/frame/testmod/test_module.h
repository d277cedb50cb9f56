// The interface of the test module's services.
#pragma once

#include <string>

#include "ktrx/server_object.h"

namespace ktrx::testmod {

struct IEcho : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{0E5C7B21-94A3-4D8F-B6E0-3A1F9C2D7E54}");
  // Which class answered, and the object's server name.
  virtual void Echo(std::string& text) = 0;
  // What the start-up and shut-down procedures have done, in order.
  virtual void Trace(std::string& text) = 0;

 protected:
  ~IEcho() = default;
};

}  // namespace ktrx::testmod
