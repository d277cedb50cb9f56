// Test support for the REST services end to end: a temporary agency root with a
// few demo companies, its files and databases changed before the host starts, and
// the started ktrx-host called over HTTP as a page calls it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/company/company_store.h"
#include "host/testing/host_process.h"
#include "host/testing/sql_file.h"
#include "host/testing/test_root.h"
#include "util/ini_file.h"

namespace ktrx::testing {

using host::Json;

// Last month as "YYYYMM" on the local calendar: the default declaration period.
inline std::string LastMonth() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  int y = tm.tm_year + 1900, m = tm.tm_mon;  // tm_mon is 0-based: last month's number
  if (m == 0) {
    --y;
    m = 12;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", y, m);
  return buf;
}

// The UTC time in milliseconds since 1970.
inline long long NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct DemoCompany {
  std::string nsrsbh, qymc, qyid;
};

class RestE2E : public ::testing::Test {
 protected:
  explicit RestE2E(int companies = 3) : root_(Options(companies)) {
    for (const auto& b : host::CompanyStore(host::CompanyStore::PathFor(root_.root())).Briefs())
      companies_.push_back({b[0], b[1], b[2]});
  }

  static host::DemoOptions Options(int companies) {
    host::DemoOptions o;
    o.companies = companies;
    return o;
  }

  // Changes before Start().
  void SetIni(const std::string& relative, const std::string& section, const std::string& key,
              const std::string& value) {
    std::string path = root_.root() + relative;
    IniFile ini = IniFile::Load(path);
    ini.Write(section, key, value);
    ASSERT_TRUE(ini.Save(path)) << path;
  }
  void SetSysConfig(const std::string& section, const std::string& key, const std::string& value) {
    SetIni("Configs/SysConfig.ini", section, key, value);
  }
  void SetHost(const std::string& section, const std::string& key, const std::string& value) {
    SetIni("host.ini", section, key, value);
  }
  // Runs statements on the business database.
  void Sql(const std::string& sql) { SqlIn(root_.root() + "Data/Data.db", sql); }
  // Runs statements on a database file (created when missing).
  static void SqlIn(const std::string& file, const std::string& sql) { ktrx::testing::SqlIn(file, sql); }
  std::string SqlValue(const std::string& sql) { return SqlValueIn(root_.root() + "Data/Data.db", sql); }
  // The first value of a query on a database file (empty when none).
  static std::string SqlValueIn(const std::string& file, const std::string& sql) {
    return ktrx::testing::SqlValueIn(file, sql);
  }

  void Start(const std::vector<std::string>& extraArgs = {}) {
    host_ = std::make_unique<HostProcess>(root_.root(), ModulePath(), extraArgs);
    ASSERT_GT(host_->port(), 0);
  }
  void Stop() { host_.reset(); }

  // One request; the HTTP status in *status.
  Json Call(const std::string& verb, const std::string& path, const Json& body = Json(), int* status = nullptr) {
    return host_->Call(verb, path, body, status);
  }

  // path with the members of pairs as its query, each value percent-encoded.
  static std::string WithQuery(const std::string& path, const Json& pairs) {
    std::string out = path;
    char sep = path.find('?') == std::string::npos ? '?' : '&';
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
      std::string value = it->is_string() ? it->get<std::string>() : it->dump();
      out += sep + it.key() + "=";
      for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
          out += static_cast<char>(c);
        } else {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%%%02X", c);
          out += hex;
        }
      }
      sep = '&';
    }
    return out;
  }

  // A request and the answer it must get.
  struct Expect {
    Json body;
    int status;  // HTTP status
    std::string message;
  };
  // Sends each body with verb to path and checks its status and message.
  void ExpectAnswers(const std::string& verb, const std::string& path, const std::vector<Expect>& cases) {
    for (const Expect& c : cases) {
      int status = 0;
      Json reply = Call(verb, path, c.body, &status);
      EXPECT_EQ(status, c.status) << verb << " " << c.body.dump();
      EXPECT_EQ(reply["message"], c.message) << verb << " " << c.body.dump();
    }
  }

  // The host's log of this run, all days.
  std::string HostLog() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root_.path() / "Logs", ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      all += ss.str();
    }
    return all;
  }
  // How often text occurs in the host's log.
  size_t LogCount(const std::string& text) const {
    std::string log = HostLog();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
  }

  TestRoot root_;
  std::vector<DemoCompany> companies_;
  std::unique_ptr<HostProcess> host_;
};

}  // namespace ktrx::testing
