// TestEnv: an environment whose every part a test sets: a database, companies,
// folders, configuration values, a region, a company source, a fixed clock and a
// temporary folder. Nothing reaches the host.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frame/env.h"

namespace ktrx::testing {

class TestEnv : public Env {
 public:
  ComPtr<IDBConnection> db;
  std::vector<CompanyBrief> companies;
  std::string appFolder, configFolder;
  // Values by "section/key"; a missing one answers the default.
  std::map<std::string, std::string> sysConfig, userConfig;
  std::string region;
  // Nil: the source refuses.
  std::function<bool(const std::string&, const std::string&, TPlatCompanyBaseInfoList&)> platCompanies;
  // Fixed at construction until a test sets it (SetLocalTime).
  Clock::time_point now = Clock::now();
  std::string tempFolder = "/tmp";

  // Fixes the clock at a local date and time.
  void SetLocalTime(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    now = Clock::from_time_t(std::mktime(&tm));
  }

  ComPtr<IDBConnection> Database() override { return db; }
  std::vector<CompanyBrief> Companies() override { return companies; }
  std::string AppFolder() override { return appFolder; }
  std::string ConfigFolder() override { return configFolder; }
  std::string SysConfig(const std::string& section, const std::string& key, const std::string& def) override {
    return Lookup(sysConfig, section, key, def);
  }
  std::string UserConfig(const std::string&, const std::string& section, const std::string& key,
                         const std::string& def) override {
    return Lookup(userConfig, section, key, def);
  }
  std::string RegionCode() override { return region; }
  bool PlatCompanies(const std::string& nsrsbh, const std::string& filter,
                     TPlatCompanyBaseInfoList& records) override {
    return platCompanies && platCompanies(nsrsbh, filter, records);
  }
  Clock::time_point Now() override { return now; }
  std::string TempFolder() override { return tempFolder; }

 private:
  static std::string Lookup(const std::map<std::string, std::string>& values, const std::string& section,
                            const std::string& key, const std::string& def) {
    auto it = values.find(section + "/" + key);
    return it == values.end() ? def : it->second;
  }
};

}  // namespace ktrx::testing
