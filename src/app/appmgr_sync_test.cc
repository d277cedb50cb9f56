// The synchronisation's transaction start and its code lists.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "app/appmgr_sync.h"
#include "util/strings.h"

namespace ktrx {
namespace {

// A database whose BeginTrans fails (or throws) a given number of times first.
class TBusyDatabase : public Implements<ComObject, IDBConnection> {
 public:
  // failures counts the attempts that fail first: 3 lets the fourth succeed. A negative number
  // never succeeds.
  TBusyDatabase(int failures, bool throws) : failures_(failures), throws_(throws) {}
  int attempts = 0;
  // A fixed text, so that the test of the final message can compare it in full.
  void GetLastError(std::string& text) override { text = "database is locked"; }
  bool CreateCommand(bool, ComPtr<IDBCommand>&) override { return false; }
  bool OpenQuery(const std::string&, ComPtr<IDBDataSet>&) override { return false; }
  bool OpenQueryParams(const std::string&, const DBParams&, ComPtr<IDBDataSet>&) override { return false; }
  bool OpenReadOnlyQuery(const std::string&, const DBParams&, ComPtr<IDBDataSet>&) override { return false; }
  bool ExecSQL(const std::string&, const DBParams&) override { return false; }
  bool ExecScript(const std::string&) override { return false; }
  bool BeginTrans() override {
    ++attempts;
    // The count includes the running attempt, so with failures_ 3 the test 4 > 3 is the first to
    // pass.
    if (failures_ >= 0 && attempts > failures_) return true;
    if (throws_) throw std::runtime_error("busy");
    return false;
  }
  bool CommitTrans() override { return true; }
  bool RollbackTrans() override { return true; }
  bool InTransaction() override { return false; }
  bool ReadSetting(const std::string&, std::string&) override { return false; }
  bool WriteSetting(const std::string&, const std::string&) override { return false; }
  std::string DatabaseFile() override { return ""; }

 private:
  int failures_;
  bool throws_;
};

// Runs once with a false result and once with an exception, since both must lead to another
// attempt. The limit of 5000 ms is far above the three short pauses needed, so a slow machine does
// not end the loop early.
TEST(SyncTransaction, BeginIsRetriedUntilItSucceeds) {
  for (bool throws : {false, true}) {
    auto db = MakeComAs<IDBConnection, TBusyDatabase>(3, throws);
    std::string error;
    EXPECT_TRUE(BeginTransWithin(db.get(), 5000, error)) << error;
    EXPECT_EQ(static_cast<TBusyDatabase*>(db.get())->attempts, 4);
  }
}

// The message must hold the limit in milliseconds followed by the database's last error.
TEST(SyncTransaction, BeginGivesUpAfterTheBoundWithAMessage) {
  auto db = MakeComAs<IDBConnection, TBusyDatabase>(-1, false);
  std::string error;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(BeginTransWithin(db.get(), 60, error));
  // Giving up before the limit would be a failure too, so the elapsed time has a lower bound.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  EXPECT_EQ(error, "开始事务失败：等待60毫秒后业务数据库仍被占用。database is locked");
  // Every 5 ms: several attempts, not a busy loop.
  int attempts = static_cast<TBusyDatabase*>(db.get())->attempts;
  // 60 ms with pauses of at least 5 ms allow about 13 attempts. The upper bound leaves some room
  // above that, and the low one allows for pauses that last longer than asked.
  EXPECT_GT(attempts, 2);
  EXPECT_LT(attempts, 20);
}

// Covers a prefix of a listed code, a piece from the middle of one, a leading bar, a comma as
// separator and the empty code, which is not listed even in an empty list.
TEST(SyncCodeLists, CodesCompareWhole) {
  struct Case {
    const char* list;
    const char* code;
    bool listed;
  } cases[] = {
      {kFinancialStatementKinds, "29802", true},  {kFinancialStatementKinds, "2980", false},
      {kFinancialStatementKinds, "298", false},   {kFinancialStatementKinds, "29876", true},
      {"|29803|29804", "29804", true},            {"29803,29804", "9803", false},
      {"", "", false},                            {"|", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ListHas(c.list, c.code), c.listed) << c.list << " / " << c.code;
}

// A bare year works like a full period; a text that is too short and one without a number both
// give an empty result.
TEST(SyncCodeLists, PreviousYear) {
  EXPECT_EQ(PrevYearText("202401"), "2023");
  EXPECT_EQ(PrevYearText("2024"), "2023");
  EXPECT_EQ(PrevYearText("20"), "");
  EXPECT_EQ(PrevYearText("abcd01"), "");
}

}  // namespace
}  // namespace ktrx
