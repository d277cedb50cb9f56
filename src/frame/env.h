// Env: everything the domain model and the data managers take from outside the
// module's own objects: the business database, the company list, configuration,
// the region, the clock and the temporary folder. Env::Default() is the running
// module's, over the host's services and the application context; tests install
// their own (frame/test_env.h) with ScopedEnv, or hand one to the object they make.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "ktrx/host/db.h"
#include "ktrx/host/plat_company_manager.h"

namespace ktrx {

// A company of the company list, as the data managers filter by it.
struct CompanyBrief {
  std::string nsrsbh;  // QYSBH
  std::string qymc;    // QYMC
  std::string hydm;    // HYDM
};

class Env {
 public:
  using Clock = std::chrono::system_clock;

  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // The running module's environment (lives as long as the process).
  static Env& Default();

  // The business database: the application context's database, or the host's main
  // connection "KTRXMainCon" while the context has none; nil when neither opens.
  virtual ComPtr<IDBConnection> Database() = 0;
  // The companies of the application context's company list, in list order.
  virtual std::vector<CompanyBrief> Companies() = 0;
  // The application folder and its "Configs/" folder, each with a trailing "/".
  virtual std::string AppFolder() = 0;
  virtual std::string ConfigFolder() = 0;
  // The system configuration (section, key, default).
  virtual std::string SysConfig(const std::string& section, const std::string& key, const std::string& def) = 0;
  // The user configuration of a company (tax number, section, key, default).
  virtual std::string UserConfig(const std::string& nsrsbh, const std::string& section, const std::string& key,
                                 const std::string& def) = 0;
  // The agency's region code from the host's platform manager.
  virtual std::string RegionCode() = 0;
  // The host's company source: appends the fixed company records of one tax
  // number (empty: all) and a filter; false when the source refuses.
  virtual bool PlatCompanies(const std::string& nsrsbh, const std::string& filter,
                             TPlatCompanyBaseInfoList& records) = 0;
  // The wall clock: every "now", "today" and current period comes from here.
  virtual Clock::time_point Now() = 0;
  // The system's temporary folder (TMPDIR, else the platform's), without a
  // trailing "/".
  virtual std::string TempFolder() = 0;
};

// The environment in use: the one installed by the innermost ScopedEnv, else
// Env::Default().
Env& CurrentEnv();

// Installs env for its lifetime (tests), then restores the one before it.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env& env);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

// env's business database; throws std::runtime_error "业务数据库未连接。" when none.
ComPtr<IDBConnection> BusinessDatabase(Env& env);

// now on the local calendar.
std::tm LocalTime(Env::Clock::time_point now);

}  // namespace ktrx
