// What the data managers take from the rest of the module: the business database
// (the application context's GetDatabase), the context's company list, the
// configuration folders and settings, the host's region code and company source.
// Each is one replaceable function, so tests install their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ktrx/host/db.h"

namespace ktrx {

struct CompanyBrief {
  std::string nsrsbh;  // QYSBH
  std::string qymc;    // QYMC
  std::string hydm;    // HYDM
};

struct ManagerContext {
  // By default the connection of the application context's database, or of the
  // host's main connection "KTRXMainCon" while the context has none.
  std::function<ComPtr<IDBConnection>()> database;
  // The companies of the application context's company list, in list order.
  std::function<std::vector<CompanyBrief>()> companies;
  // The application folder and its "Configs/" folder, each with a trailing "/".
  std::function<std::string()> appFolder;
  std::function<std::string()> configFolder;
  // The system configuration (section, key, default).
  std::function<std::string(const std::string&, const std::string&, const std::string&)> sysConfig;
  // The user configuration of a company (tax number, section, key, default).
  std::function<std::string(const std::string&, const std::string&, const std::string&, const std::string&)>
      userConfig;
  // The agency's region code from the platform manager.
  std::function<std::string()> regionCode;
  // The host's company source: fills fixed 1534-byte company records for one tax
  // number (empty: all) and a filter; false when the source refuses.
  std::function<bool(const std::string&, const std::string&, std::vector<std::string>&)> platCompanies;
};

// The functions in use (defaults until a test or the module replaces them).
ManagerContext& DataManagerContext();
void ResetDataManagerContext();

// The business database; throws std::runtime_error when none is available.
ComPtr<IDBConnection> BusinessDatabase();

}  // namespace ktrx
