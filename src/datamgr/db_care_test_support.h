// Test support of the database care tests: a temporary agency root whose
// sub-systems "56", "67" and "99" keep their company databases as the demo's
// database configuration says, and small SQLite helpers over real files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datamgr/test_fixture.h"
#include "host/company/company_store.h"
#include "host/db/sqlite_db.h"
#include "host/host.h"
#include "host/testing/test_root.h"
#include "ktrx/host/db.h"

namespace ktrx::testing {

inline constexpr const char* kNsrsbh = "91110000MA01AB2C3X";

class DbCareTest : public ::testing::Test {
 protected:
  void SetUp() override { host::ClearLoggedLines(); }

  std::string UserFolder(const std::string& code) const { return root.root() + "Users/admin/" + code + "/"; }
  std::string CompanyFile(const std::string& code, const std::string& prefix,
                          const std::string& nsrsbh = kNsrsbh) const {
    return UserFolder(code) + "Data/" + prefix + nsrsbh + ".db";
  }
  // Opens (creating) an SQLite file and runs statements in it.
  static ComPtr<IDBConnection> Open(const std::string& file) {
    std::string error;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ComPtr<IDBConnection> db = host::OpenSqliteConnection(file, error);
    EXPECT_TRUE(db) << error;
    return db;
  }
  static void Exec(IDBConnection* db, const std::string& sql, const DBParams& params = {}) {
    std::string e;
    if (!db->ExecSQL(sql, params)) db->GetLastError(e);
    ASSERT_TRUE(e.empty()) << sql << ": " << e;
  }
  // The rows of a query, each as "a|b|c" ("<null>" for NULL).
  static std::vector<std::string> Rows(const std::string& file, const std::string& sql) {
    return QueryRows(Open(file).get(), sql);
  }
  // Puts a company into the host's company store, in the given sub-systems.
  void AddCompany(const std::string& nsrsbh, const std::string& qymc, const std::vector<std::string>& subApps) {
    host::CompanyStore(host::CompanyStore::PathFor(root.root())).Put({nsrsbh, {{"QYMC", qymc}}, {}, {}, subApps});
  }
  static bool Logged(const std::string& text) {
    for (const std::string& l : host::LoggedLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  TestRoot root;
};

}  // namespace ktrx::testing
