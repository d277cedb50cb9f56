// The host's platform manager "svrlib://servicelib/PlatformManager.svr". This
// first part gives the files of a sub-system, located below the agency root:
//   system settings    <sub-system folder>Configs/SysConfig.ini
//                      (the product's own code or an unknown one: <root>Configs/SysConfig.ini)
//   user settings      <root>Users/<user>/<code>/UserConfig.ini
//   database config    <root>Users/<user>/<code>/DBConfig.xml, with the sub-system folder
// Message subscriptions, function codes, the region code and the like follow
// these operations as the host grows them.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

struct IPlatformManager : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{8545C4C6-B0FB-4326-BB96-FE7EFABF4446}");

  // Empty for an empty code or when no agency root is open.
  virtual std::string GetSysConfigFile(const std::string& appCode) = 0;
  virtual std::string GetUserConfigFile(const std::string& appCode) = 0;
  // The database configuration file of a sub-system and the sub-system's folder
  // (with a trailing "/"); false (both empty) for an unknown sub-system.
  virtual bool GetDBConfigFile(const std::string& appCode, std::string& file, std::string& folder) = 0;

 protected:
  ~IPlatformManager() = default;
};

}  // namespace ktrx
