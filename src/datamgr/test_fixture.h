// Test support of the data manager tests: the domain model's lists, a business
// database in a temporary agency root and the context functions the managers use.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/company_info.h"
#include "app/declare_info.h"
#include "app/info_lists.h"
#include "frame/test_env.h"
#include "host/db/sqlite_db.h"
#include "host/testing/test_root.h"
#include "ktrx/data_managers.h"

namespace ktrx::testing {

// The domain model's lists, made from its list classes as the application
// context makes them.
inline ComPtr<ITaxDeclareInfoList> NewDeclareList() { return MakeComAs<ITaxDeclareInfoList, TTaxDeclareInfoList>(); }
inline ComPtr<ITaxDeclareReportInfoList> NewReportList() {
  return MakeComAs<ITaxDeclareReportInfoList, TTaxDeclareReportInfoList>();
}
inline ComPtr<ITaxBackupInfoList> NewBackupList() { return MakeComAs<ITaxBackupInfoList, TTaxBackupInfoList>(); }
inline ComPtr<ITaxClientInfoList> NewClientList() { return MakeComAs<ITaxClientInfoList, TTaxClientInfoList>(); }
inline ComPtr<ITaxCBSQKInfoList> NewCbqkList() { return MakeComAs<ITaxCBSQKInfoList, TTaxCBSQKInfoList>(); }
inline ComPtr<IKTRXCompanyInfoList> NewCompanyList() {
  return MakeComAs<IKTRXCompanyInfoList, TKTRXCompanyInfoList>();
}
inline ComPtr<ITaxBurdenInfoList> NewBurdenList() { return MakeComAs<ITaxBurdenInfoList, TTaxBurdenInfoList>(); }
inline ComPtr<IKTRXTaxGroupList> NewTaxGroupList() { return MakeComAs<IKTRXTaxGroupList, TKTRXTaxGroupList>(); }

// The rows of a query, each as "a|b|c" ("<null>" for NULL); a failed query fails
// the test.
inline std::vector<std::string> QueryRows(IDBConnection* db, const std::string& sql) {
  ComPtr<IDBDataSet> ds;
  std::vector<std::string> out;
  if (!db || !db->OpenQuery(sql, ds) || !ds) {
    std::string e;
    if (db) db->GetLastError(e);
    ADD_FAILURE() << sql << ": " << e;
    return out;
  }
  for (; !ds->Eof(); ds->Next()) {
    std::string line;
    for (int32_t i = 0; i < ds->FieldCount(); ++i)
      line += (i ? "|" : "") + (ds->IsNull(ds->FieldName(i)) ? std::string("<null>") : ds->AsString(ds->FieldName(i)));
    out.push_back(line);
  }
  return out;
}

// The progress calls of the last list save.
struct ProgressCall {
  int32_t total, position;
  bool failed;
  bool operator==(const ProgressCall&) const = default;
};
inline std::vector<ProgressCall>& ProgressCalls() {
  static std::vector<ProgressCall> calls;
  return calls;
}
inline void RecordProgress(int32_t total, int32_t position, bool failed) {
  ProgressCalls().push_back({total, position, failed});
}

// A temporary agency root with its business database (made from the product's
// upgrade script by the demo step), and a test environment that gives it to the
// managers, installed for the test.
class DataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    db = host::OpenSqliteConnection(root.root() + "Data/Data.db", error);
    ASSERT_TRUE(db) << error;
    env.db = db;
    env.appFolder = root.root();
    env.configFolder = root.root() + "Configs/";
    env.tempFolder = root.root() + "tmp";
    ProgressCalls().clear();
  }

  void Exec(const std::string& sql, const DBParams& params = {}) {
    ASSERT_TRUE(db->ExecSQL(sql, params)) << sql << ": " << LastDbError();
  }
  std::string LastDbError() {
    std::string e;
    db->GetLastError(e);
    return e;
  }
  // The rows of a query, each as "a|b|c".
  std::vector<std::string> Select(const std::string& sql) { return QueryRows(db.get(), sql); }
  template <class M>
  std::string ErrorOf(M& m) {
    std::string msg;
    m.GetErrorInfo()->GetMessage(msg);
    return msg;
  }

  ktrx::testing::TestRoot root;
  ComPtr<IDBConnection> db;
  TestEnv env;
  ScopedEnv installed{env};
  std::vector<CompanyBrief>& companies = env.companies;
  std::map<std::string, std::string>&sysConfig = env.sysConfig, &userConfig = env.userConfig;
};

}  // namespace ktrx::testing
