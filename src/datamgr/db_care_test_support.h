// Test support of the database care tests: a temporary agency root whose
// sub-systems "56", "67" and "99" keep their company databases as the demo's
// database configuration says, and small SQLite helpers over real files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datamgr/db_import.h"
#include "datamgr/test_fixture.h"
#include "host/db/db_service.h"
#include "host/company/company_store.h"
#include "host/db/sqlite_db.h"
#include "host/host.h"
#include "host/testing/test_root.h"
#include "ktrx/host/db.h"

namespace ktrx::testing {

inline constexpr const char* kNsrsbh = "91110000MA01AB2C3X";

class DbCareTest : public ::testing::Test {
 public:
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

// A company database of the repair and import tests: table sb56_sbb with rows
// whose remark starts with mark, and an empty table sb_rate.
inline void MakeMarkedDb(const std::string& file, const std::string& mark, int rows) {
  ComPtr<IDBConnection> db = DbCareTest::Open(file);
  DbCareTest::Exec(db.get(), "create table if not exists sb56_sbb (nsrsbh text, sbssq text, bz text)");
  DbCareTest::Exec(db.get(), "create table if not exists sb_rate (dm text primary key, mc text)");
  ASSERT_TRUE(db->BeginTrans());
  for (int i = 0; i < rows; ++i)
    DbCareTest::Exec(db.get(), "insert into sb56_sbb values (?, ?, ?)",
                     {{"", std::string(kNsrsbh)}, {"", std::to_string(200000 + i)}, {"", mark + std::string(300, 'x')}});
  ASSERT_TRUE(db->CommitTrans());
}
// "<rows>:<mark>" of such a database, after an integrity check.
inline std::string MarkedDbState(const std::string& file) {
  EXPECT_TRUE(std::filesystem::exists(file)) << "the company is without its database";
  EXPECT_EQ(DbCareTest::Rows(file, "pragma integrity_check"), std::vector<std::string>{"ok"});
  std::vector<std::string> r =
      DbCareTest::Rows(file, "select count(*) || ':' || coalesce(min(substr(bz, 1, 3)), '') from sb56_sbb");
  return r.empty() ? "" : r[0];
}

// Imports sourceFile into companyFile (a SQLite company database of sub-system 56)
// as the sub-system's migration script under root says; onStep as TDataImport's.
inline bool ImportCompanyDb(const std::string& root, const std::string& companyFile, const std::string& sourceFile,
                            std::function<void(const std::string&)> onStep, std::string& message) {
  TDataImport imp;
  ComPtr<IDBMechanism> dest = host::DBService()->GetMechanisms()->NewMechanism("SQLITE3");
  dest->SetDatabaseFile(companyFile);
  imp.registry = [] { return ComPtr<IDBMechanisms>(host::DBService()->GetMechanisms()); };
  imp.destination = [&](const std::string&, const std::string&, const std::string&) { return dest; };
  imp.subAppFolder = [&](const std::string& code) { return root + "SubApps/" + code + "/"; };
  imp.onStep = std::move(onStep);
  imp.SetConn("56", kNsrsbh, "WSSBMainCon_56", sourceFile, "", 0);
  bool ok = imp.ImportData();
  message = imp.LastError();
  return ok;
}

}  // namespace ktrx::testing
