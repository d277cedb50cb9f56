// Test support of the data manager tests: information objects, a business database
// in a temporary agency root and the context functions the managers use.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "datamgr/info_adapters.h"
#include "datamgr/manager_context.h"
#include "host/db/sqlite_db.h"
#include "host/testing/test_root.h"
#include "ktrx/data_managers.h"

namespace ktrx::testing {

template <class I>
class TRecord : public Implements<ComObject, I> {
 public:
  std::string GetValue(const std::string& name) override {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  }
  void SetValue(const std::string& name, const std::string& value) override { values[name] = value; }
  ComPtr<IInfoRecordList> Children() override;
  std::map<std::string, std::string> values;
  ComPtr<IInfoRecordList> children;
};

template <class L, class I = IInfoRecord>
class TRecordList : public Implements<ComObject, L> {
 public:
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  ComPtr<IInfoRecord> Record(int32_t i) override { return items.at(static_cast<size_t>(i)); }
  ComPtr<IInfoRecord> NewRecord() override {
    auto r = MakeCom<TRecord<I>>();
    return ComPtr<IInfoRecord>(static_cast<IInfoRecord*>(r.get()));
  }
  int32_t AddRecord(IInfoRecord* r) override {
    items.emplace_back(r);
    return Count() - 1;
  }
  void RemoveRecord(int32_t i) override { items.erase(items.begin() + i); }
  void Clear() override { items.clear(); }
  // A record built from values and added.
  void Add(const Row& values) { AppendRecord(this, values); }
  std::string Get(int32_t i, const std::string& name) { return Record(i)->GetValue(name); }
  std::vector<ComPtr<IInfoRecord>> items;
};

template <class I>
ComPtr<IInfoRecordList> TRecord<I>::Children() {
  if (!children) children = ComPtr<IInfoRecordList>(static_cast<IInfoRecordList*>(MakeCom<TRecordList<IInfoRecordList>>().get()));
  return children;
}

template <class L>
ComPtr<TRecordList<L>> NewList() {
  return MakeCom<TRecordList<L>>();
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
// upgrade script by the demo step) installed as the managers' database.
class DataManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    db = host::OpenSqliteConnection(root.root() + "Data/Data.db", error);
    ASSERT_TRUE(db) << error;
    ResetDataManagerContext();
    ManagerContext& c = DataManagerContext();
    c.database = [this] { return db; };
    c.companies = [this] { return companies; };
    c.sysConfig = [this](const std::string& s, const std::string& k, const std::string& d) {
      auto it = sysConfig.find(s + "/" + k);
      return it == sysConfig.end() ? d : it->second;
    };
    c.userConfig = [this](const std::string&, const std::string& s, const std::string& k, const std::string& d) {
      auto it = userConfig.find(s + "/" + k);
      return it == userConfig.end() ? d : it->second;
    };
    ProgressCalls().clear();
  }
  void TearDown() override { ResetDataManagerContext(); }

  void Exec(const std::string& sql, const DBParams& params = {}) {
    ASSERT_TRUE(db->ExecSQL(sql, params)) << sql << ": " << LastDbError();
  }
  std::string LastDbError() {
    std::string e;
    db->GetLastError(e);
    return e;
  }
  // The rows of a query, each as "a|b|c".
  std::vector<std::string> Select(const std::string& sql) {
    ComPtr<IDBDataSet> ds;
    EXPECT_TRUE(db->OpenQuery(sql, ds)) << sql << ": " << LastDbError();
    std::vector<std::string> out;
    if (!ds) return out;
    for (; !ds->Eof(); ds->Next()) {
      std::string line;
      for (int32_t i = 0; i < ds->FieldCount(); ++i)
        line += (i ? "|" : "") + (ds->IsNull(ds->FieldName(i)) ? std::string("<null>") : ds->AsString(ds->FieldName(i)));
      out.push_back(line);
    }
    return out;
  }
  template <class M>
  std::string ErrorOf(M& m) {
    std::string msg;
    m.GetErrorInfo()->GetMessage(msg);
    return msg;
  }

  ktrx::testing::TestRoot root;
  ComPtr<IDBConnection> db;
  std::vector<CompanyBrief> companies;
  std::map<std::string, std::string> sysConfig, userConfig;
};

}  // namespace ktrx::testing
