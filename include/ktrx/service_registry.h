// Lets a host enumerate what the module registered (ktrx-host's `services`
// command and the tests). The module registers it as "KTRXServiceRegistry.svr".
#pragma once

#include <string>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

inline constexpr const char* kServiceRegistryName = "KTRXServiceRegistry.svr";

struct IKTRXServiceRegistry : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{3B8F2C71-5D0E-4A69-B1C4-8E27D9F0A513}");
  // The registered service names in registration order (re-registered names keep
  // their first place).
  virtual void GetServiceNames(std::vector<std::string>& names) = 0;

 protected:
  ~IKTRXServiceRegistry() = default;
};

}  // namespace ktrx
