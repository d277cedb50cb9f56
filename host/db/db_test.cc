/*
 * Exercises the SQLite connection, the mechanism registry, the config reader and the database
 * services against real files under a TestRoot. The HostDb fixture opens t.db and creates table t
 * before each of its tests. Transactions and last errors belong to a thread, so the concurrency
 * tests run their second party through OnOtherThread or a std::thread, and use promises, futures
 * or an atomic flag to fix the order of steps. The later tests reach the same code through
 * mechanisms, service URLs and a complete agency root.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <tuple>

#include "host/db/db_service.h"
#include "host/db/mechanisms.h"
#include "host/db/sqlite_db.h"
#include "host/program/demo.h"
#include "host/testing/test_root.h"
#include "ktrx/host/servicelib.h"
#include "util/encoding.h"
#include "util/schema_upgrade.h"
#include "util/strings.h"

namespace ktrx {
namespace {

class HostDb : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    db = host::OpenSqliteConnection(root.root() + "t.db", error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->ExecSQL("create table t (k text primary key, n integer, r real, b blob)", {}));
  }
  std::string LastError() {
    std::string e;
    db->GetLastError(e);
    return e;
  }
  // The query must name its number n, because the value is read by field name. A failed query
  // gives -1, so it cannot pass for an empty table's 0.
  int64_t Count(const std::string& sql = "select count(*) as n from t") {
    ComPtr<IDBDataSet> ds;
    EXPECT_TRUE(db->OpenQuery(sql, ds)) << LastError();
    return ds ? ds->AsInteger("n") : -1;
  }
  // Declared before db, so it is destroyed after it: the connection is closed before the directory
  // object that holds its file goes away.
  testing::TestRoot root;
  ComPtr<IDBConnection> db;
};

TEST_F(HostDb, BindsNamedAndPositionalValuesIncludingBlobsAndNull) {
  // The explicit length 5 keeps the zero byte and what follows it; built from the literal alone,
  // the string would stop after the first letter.
  std::string bytes("a\0b'\"", 5);
  // SQLite numbers these parameters 1 to 4. The named values go to :k and :b whatever their place
  // or case ("K" fills :k), while the unnamed ones fill the question marks in order: 7 goes to n
  // and null to r.
  ASSERT_TRUE(db->ExecSQL("insert into t (k, n, r, b) values (:k, ?, ?, :b)",
                          {{"b", DBBlob{bytes}}, {"", int64_t(7)}, {"K", std::string("x'; drop table t;--")},
                           {"", std::monostate{}}}))
      << LastError();
  ComPtr<IDBDataSet> ds;
  ASSERT_TRUE(db->OpenQueryParams("select * from t where k=?", {{"", std::string("x'; drop table t;--")}}, ds));
  ASSERT_EQ(ds->RecordCount(), 1);
  // The column is called n; the lookup falls back to a comparison without case when no exact
  // spelling matches.
  EXPECT_EQ(ds->AsInteger("N"), 7);
  EXPECT_TRUE(ds->IsNull("r"));
  EXPECT_EQ(ds->AsString("r"), "");
  EXPECT_EQ(ds->AsBlob("b"), bytes);
  EXPECT_FALSE(ds->HasField("missing"));
  // A missing field reads as the same empty string as a null one, so HasField is the way to tell
  // them apart.
  EXPECT_EQ(ds->AsString("missing"), "");
}

TEST_F(HostDb, CommandBindsBlobFromMemory) {
  ComPtr<IDBCommand> cmd;
  ASSERT_TRUE(db->CreateCommand(true, cmd));
  cmd->SetSQL("insert into t (k, b) values (:k, :b)");
  cmd->GetParameters()->SetValue("k", std::string("one"));
  const char raw[] = {'\x78', '\x9c', '\0', '\1'};
  // The data contains a zero byte, so its length has to come from sizeof (4 here), not from a
  // search for a terminator.
  cmd->GetParameters()->SetBlob("b", raw, sizeof raw);
  ASSERT_TRUE(cmd->Execute()) << LastError();
  EXPECT_EQ(cmd->RowsAffected(), 1);
  ComPtr<IDBDataSet> ds;
  ASSERT_TRUE(db->OpenQuery("select b from t", ds));
  EXPECT_EQ(ds->AsBlob("b"), std::string(raw, sizeof raw));
}

// Every refusal comes from the checks made before the first step of a statement. That is why even
// the case whose first half is a valid insert leaves the table empty, which the count after the
// loop proves. "begin" is there because SQLite itself classes it as read-only; it is refused for
// returning no columns.
TEST_F(HostDb, RefusesWhatItCannotRunSafely) {
  struct Case {
    const char* sql;
    DBParams params;
    bool readOnly;
    const char* error;
  } cases[] = {
      {"insert into t (k) values ('a'); delete from t", {}, false, "一次只能执行一条SQL语句。"},
      {"insert into t (k) values (?)", {}, false, "SQL语句的第1个参数没有赋值。"},
      {"insert into t (k) values (:k)", {}, false, "参数[:k]没有赋值。"},
      {"insert into t (k) values (?)", {{"", std::string("a")}, {"", std::string("b")}}, false,
       "SQL语句的参数个数(1)少于给出的值(2)。"},
      {"delete from t", {}, true, "只允许执行一条只读查询语句。"},
      {"begin", {}, true, "只允许执行一条只读查询语句。"},
      {"select * from t; delete from t", {}, true, "一次只能执行一条SQL语句。"},
  };
  for (const Case& c : cases) {
    ComPtr<IDBDataSet> ds;
    bool ok = c.readOnly ? db->OpenReadOnlyQuery(c.sql, c.params, ds) : db->ExecSQL(c.sql, c.params);
    EXPECT_FALSE(ok) << c.sql;
    EXPECT_EQ(LastError(), c.error) << c.sql;
  }
  EXPECT_EQ(Count(), 0);
  ComPtr<IDBDataSet> ds;
  EXPECT_TRUE(db->OpenReadOnlyQuery("select count(*) as n from t where k=?", {{"", std::string("a")}}, ds));
  // A successful call leaves an empty error text, so the message of the last refused case must be
  // gone.
  EXPECT_EQ(LastError(), "");
}

TEST_F(HostDb, OpensInWalModeAndKeepsSettings) {
  ComPtr<IDBDataSet> ds;
  ASSERT_TRUE(db->OpenQuery("pragma journal_mode", ds));
  EXPECT_EQ(AsciiLower(ds->AsString("journal_mode")), "wal");
  // Starts non-empty to show that reading a setting that does not exist succeeds and clears the
  // caller's string.
  std::string v = "x";
  ASSERT_TRUE(db->ReadSetting("VERSION", v));
  EXPECT_EQ(v, "");
  ASSERT_TRUE(db->WriteSetting("VERSION", "1.2"));
  ASSERT_TRUE(db->WriteSetting("VERSION", "1.3"));
  ASSERT_TRUE(db->ReadSetting("VERSION", v));
  EXPECT_EQ(v, "1.3");
}

TEST_F(HostDb, NestedTransactionsReachTheFileOnlyAtTheOutermostEnd) {
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(db->ExecSQL("insert into t (k) values ('a')", {}));
  // Lowers the depth from 2 to 1 and sends nothing to SQLite; the rollback after it brings the
  // depth to 0 and discards the insert that was "committed" here.
  ASSERT_TRUE(db->CommitTrans());
  EXPECT_TRUE(db->InTransaction());
  ASSERT_TRUE(db->RollbackTrans());
  EXPECT_EQ(Count(), 0);

  // An inner rollback dooms the outer commit.
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(db->ExecSQL("insert into t (k) values ('b')", {}));
  // Succeeds as an inner end, but marks the transaction, so that the outer commit rolls back and
  // answers false.
  ASSERT_TRUE(db->RollbackTrans());
  EXPECT_FALSE(db->CommitTrans());
  EXPECT_EQ(LastError(), "事务中的操作已回滚，无法提交。");
  EXPECT_EQ(Count(), 0);
  // The refused commit has still ended the transaction, so a further one finds the depth at 0 and
  // gets a different message.
  EXPECT_FALSE(db->CommitTrans());
  EXPECT_EQ(LastError(), "没有活动的事务。");
}

// A statement that makes SQLite roll the whole transaction back (a conflict
// clause here; a full disk or an I/O error in use) must not leave the later
// statements of the transaction committing one by one.
TEST_F(HostDb, ATransactionSQLiteRolledBackRefusesTheRestAndTheCommit) {
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(db->ExecSQL("insert into t (k) values ('a')", {}));
  // The key 'a' exists already, and "or rollback" makes SQLite end the whole transaction while the
  // connection's depth is still 1. The next insert would otherwise run on its own and be committed
  // at once.
  EXPECT_FALSE(db->ExecSQL("insert or rollback into t (k) values ('a')", {}));
  EXPECT_FALSE(db->ExecSQL("insert into t (k) values ('b')", {}));
  EXPECT_EQ(LastError(), "事务已被数据库回滚，其后的操作未执行。");
  EXPECT_FALSE(db->CommitTrans());
  EXPECT_EQ(LastError(), "事务中的操作已回滚，无法提交。");
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(Count(), 0);
  // The connection works normally afterwards.
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(db->ExecSQL("insert into t (k) values ('c')", {}));
  ASSERT_TRUE(db->CommitTrans());
  EXPECT_EQ(Count(), 1);
}

// Runs f on a thread of its own and answers its result; fails the test instead
// of hanging when f has not finished within a few seconds (a reader blocked by
// the open transaction).
template <class F>
auto OnOtherThread(F f) -> decltype(f()) {
  std::packaged_task<decltype(f())()> task(f);
  // The future has to be taken before the task is moved into the thread.
  auto result = task.get_future();
  std::thread t(std::move(task));
  // Five seconds is well above the waits the callers provoke on purpose, such as two busy
  // time-outs of 200 ms.
  bool ready = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(ready) << "the other thread was blocked";
  // The result is ready before the thread's thread_local state is destroyed. Callers that expect
  // the ended thread's transaction to be rolled back depend on this join.
  t.join();
  return result.get();
}

TEST_F(HostDb, AnOpenTransactionBlocksNoOtherThreadsReadsAndErrorsStayPerThread) {
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(db->ExecSQL("insert into t (k) values ('a')", {}));
  EXPECT_EQ(Count(), 1);  // this thread sees its own write
  // The lambda uses the same connection object, but on its own thread it gets its own SQLite
  // handle. It therefore sees the last committed state, no transaction and its own error text.
  auto [seen, inTrans, error] = OnOtherThread([&] {
    int64_t n = Count();
    bool in = db->InTransaction();
    EXPECT_FALSE(db->ExecSQL("select * from nowhere", {}));
    std::string e;
    db->GetLastError(e);
    return std::make_tuple(n, in, e);
  });
  EXPECT_EQ(seen, 0);  // the other thread reads what was committed
  EXPECT_FALSE(inTrans);
  EXPECT_EQ(error, "no such table: nowhere");
  // The failure on the other thread must not show here, where the last call was a successful
  // Count.
  EXPECT_EQ(LastError(), "");
  EXPECT_TRUE(db->InTransaction());
  ASSERT_TRUE(db->CommitTrans());
  EXPECT_EQ(OnOtherThread([&] { return Count(); }), 1);
}

TEST_F(HostDb, ASecondWriterFailsAfterTheBusyTimeOutWithTheLibrarysMessage) {
  std::string error;
  // A connection object of its own, because the busy time-out is set for each connection; 200 ms
  // keeps the test short.
  ComPtr<IDBConnection> quick = host::OpenSqliteConnection(root.root() + "t.db", error, 200);
  ASSERT_TRUE(quick) << error;
  ASSERT_TRUE(db->BeginTrans());
  ASSERT_TRUE(db->ExecSQL("insert into t (k) values ('a')", {}));
  auto [began, beginError, wrote, writeError, waited] = OnOtherThread([&] {
    auto start = std::chrono::steady_clock::now();
    bool b = quick->BeginTrans();
    std::string be, we;
    quick->GetLastError(be);
    // With the begin refused there is no transaction, so this insert is a statement of its own and
    // waits for the write lock a second time.
    bool w = quick->ExecSQL("insert into t (k) values ('b')", {});
    quick->GetLastError(we);
    return std::make_tuple(b, be, w, we, std::chrono::steady_clock::now() - start);
  });
  EXPECT_FALSE(began);
  EXPECT_EQ(beginError, "开始事务失败，数据库正忙：database is locked");
  EXPECT_FALSE(wrote);
  EXPECT_EQ(writeError, "database is locked");
  // Both calls wait about 200 ms, 400 in all. The limit of 300 allows for timer slack but cannot
  // be met by a single wait.
  EXPECT_GE(waited, std::chrono::milliseconds(300));  // two waits of the busy time-out
  ASSERT_TRUE(db->CommitTrans());
  EXPECT_TRUE(OnOtherThread([&] { return quick->ExecSQL("insert into t (k) values ('b')", {}); }));
  EXPECT_EQ(Count(), 2);
}

TEST_F(HostDb, AThreadThatEndsInATransactionHasItRolledBack) {
  EXPECT_TRUE(OnOtherThread([&] {
    return db->BeginTrans() && db->ExecSQL("insert into t (k) values ('a')", {}) && db->InTransaction();
  }));
  // The write lock went with the thread: this thread begins at once.
  ASSERT_TRUE(db->BeginTrans()) << LastError();
  EXPECT_EQ(Count(), 0);
  ASSERT_TRUE(db->CommitTrans());
}

// The thread is held alive by the second promise until the checks are done. The rollback can thus
// come only from the release of the last reference, not from the end of the thread.
TEST_F(HostDb, FreeingAConnectionWhileAnotherThreadsTransactionIsOpenRollsItBack) {
  std::string error;
  ComPtr<IDBConnection> other = host::OpenSqliteConnection(root.root() + "t.db", error, 200);
  ASSERT_TRUE(other) << error;
  std::promise<void> begun, freed;
  std::thread t([&, con = other] () mutable {
    EXPECT_TRUE(con->BeginTrans());
    EXPECT_TRUE(con->ExecSQL("insert into t (k) values ('a')", {}));
    // Dropped before the signal, so that the main thread's reference is certain to be the last
    // when it is released.
    con = nullptr;  // the thread keeps its transaction but no reference
    begun.set_value();
    freed.get_future().wait();
  });
  begun.get_future().wait();
  other = nullptr;  // the last reference
  ASSERT_TRUE(db->BeginTrans()) << LastError();
  EXPECT_EQ(Count(), 0);
  ASSERT_TRUE(db->ExecSQL("insert into t (k) values ('b')", {}));
  ASSERT_TRUE(db->CommitTrans());
  freed.set_value();
  t.join();  // the ending thread finds its connection already closed
  EXPECT_EQ(Count(), 1);
}

TEST_F(HostDb, SecondConnectionWaitsForTheWriterThenBegins) {
  std::string error;
  // Opened without a time-out argument, so it uses the default one, which has to be longer than
  // the writer's 200 ms.
  ComPtr<IDBConnection> other = host::OpenSqliteConnection(root.root() + "t.db", error);
  std::atomic<bool> begun{false};
  std::thread writer([&] {
    EXPECT_TRUE(db->BeginTrans());
    // Set once the write lock is held; without this signal the other connection could begin first
    // and the test would show no waiting.
    begun = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(db->CommitTrans());
  });
  while (!begun) std::this_thread::yield();
  EXPECT_TRUE(other->BeginTrans()) << LastError();
  EXPECT_TRUE(other->CommitTrans());
  writer.join();
}

TEST(HostDbMechanisms, SqliteConnectsAndAccessAnswersAClearError) {
  testing::TestRoot root;
  ComPtr<IDBMechanisms2> reg = host::NewMechanismRegistry();
  EXPECT_FALSE(reg->NewMechanism("ORACLE"));
  ComPtr<IDBMechanism> m = reg->NewMechanism("sqlite3");
  ASSERT_TRUE(m);
  m->SetDatabaseFile(root.root() + "Data/x_123.db");
  m->SetGroup("56_123");
  reg->Add("Main_123", m.get());
  // Nothing has called Connect yet: GetConnection opens the file on demand, and a second call
  // returns the same connection.
  ComPtr<IDBConnection> con = reg->Find("MAIN_123")->GetConnection();
  ASSERT_TRUE(con);
  EXPECT_TRUE(m->IsConnected());
  EXPECT_EQ(con.get(), m->GetConnection().get());

  ComPtr<IDBMechanism> ado = reg->NewMechanism("ADO");
  ado->SetDatabaseFile("C:\\Data\\Qy_123.mdb");
  ado->SetGroup("56_123");
  reg->Add("Ado_123", ado.get());
  // A mechanism of this type can be created, configured and registered; it is the connecting that
  // fails, with the file named in the text.
  EXPECT_FALSE(ado->Connect());
  std::string e;
  ado->GetLastError(e);
  EXPECT_EQ(e, "Access数据库在本系统中不可用，无法打开：C:\\Data\\Qy_123.mdb");
  EXPECT_FALSE(ado->GetConnection());

  ComPtr<IDBMechanismList> list = reg->NewMechanismList();
  EXPECT_TRUE(reg->GetGroupMechanisms("56_123", list.get()));
  EXPECT_EQ(list->Count(), 2);
  // Group names are compared whole, so "56_123" is no match for "56_1234", although it is its
  // beginning.
  EXPECT_FALSE(reg->GetGroupMechanisms("56_1234", list.get()));
  reg->Remove("main_123");
  EXPECT_EQ(reg->Count(), 1);
}

TEST(HostDbConfig, ReadsConnectionsAndReportsBadFiles) {
  testing::TestRoot root;
  // The second entry is spelled with capitals to show that element and attribute names are matched
  // without regard to case. The data source must come back with its backslash unchanged.
  root.WriteFile("Users/admin/56/DBConfig.xml",
                 "<dbconfig><database>"
                 "<connection name='SBCon' type='SQLITE3' flag='TRUE' datasource='Data\\Qy.db' connectionstring='x'>"
                 "<param name='provider' value='P'/></connection>"
                 "<Connection Name='Other' Type='ADO'/></database></dbconfig>");
  root.WriteFile("bad.xml", "<dbconfig><database>");
  ComPtr<IDBConfigReader> reader = host::DBService()->GetConfigReader();
  std::vector<DBConfigEntry> entries;
  std::string error;
  ASSERT_TRUE(reader->Parse(root.root() + "Users/admin/56/DBConfig.xml", entries, error)) << error;
  // Must stop the test on a wrong size, since the lines below index the entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "SBCon");
  EXPECT_EQ(entries[0].connectionType, "SQLITE3");
  EXPECT_EQ(entries[0].flag, "TRUE");
  EXPECT_EQ(entries[0].dataSource, "Data\\Qy.db");
  EXPECT_EQ(entries[0].connectionText, "x");
  EXPECT_EQ(entries[0].params.at("PROVIDER"), "P");
  EXPECT_EQ(entries[1].connectionType, "ADO");
  EXPECT_FALSE(reader->Parse(root.root() + "bad.xml", entries, error));
  EXPECT_NE(error.find("格式错误"), std::string::npos);
  EXPECT_FALSE(reader->Parse(root.root() + "none.xml", entries, error));
  EXPECT_EQ(error, "数据库配置文件不存在：" + root.root() + "none.xml");
}

TEST(HostDbService, IsAHostServiceAndTheDemoRootHasTheBusinessDatabase) {
  testing::TestRoot root;
  ComPtr<IDBService> svc;
  ASSERT_EQ(SvrLibCreateService(u"svrlib://servicelib/DBService.svr", &IDBService::kIID, svc.PutVoid()), kS_OK);
  // Creating the service by its URL must yield the one shared object, not a second one.
  EXPECT_EQ(svc.get(), host::DBService().get());
  std::string error;
  EXPECT_FALSE(svc->OpenDatabase(root.root() + "a.mdb", "MSACCESS", error));
  EXPECT_EQ(error, "Access数据库在本系统中不可用，无法打开：" + root.root() + "a.mdb");

  std::u16string url = Utf8ToUtf16("svrlib://servicelib/DBConnection.svr?File=" + root.root() + "Data/Data.db");
  ComPtr<IDBConnection> con;
  ASSERT_EQ(SvrLibCreateService(url.c_str(), &IDBConnection::kIID, con.PutVoid()), kS_OK);
  ComPtr<IDBDataSet> ds;
  // SQLite compares these names with case, so each must be spelled as in its create statement; a
  // count of 6 means that all are there.
  ASSERT_TRUE(con->OpenQuery("select count(*) as n from sqlite_master where type='table' and name in "
                             "('qy_xxb','qy_sbzb','qy_sbfb','QY_CLOUD','FP_JXFP','QY_SBZTWT')",
                             ds));
  EXPECT_EQ(ds->AsInteger("n"), 6);
  std::string v;
  ASSERT_TRUE(con->ReadSetting("VersionHistory", v));
  EXPECT_EQ(v, "1.0,1.1");
}

// A new agency's database is made by the module's own upgrade: a statement whose
// check finds records is not run, and the version stored is the module's, never
// that of a later group of the script.
TEST(DemoDatabase, IsMadeByTheModulesUpgrade) {
  namespace fs = std::filesystem;
  testing::TestRoot files;
  fs::path appfiles = files.path() / "appfiles";
  // The script is changed below, so the test works on a copy of the application files.
  fs::copy(host::AppFilesDir(), appfiles, fs::copy_options::recursive);
  // The product's script, with a statement its check skips and a group of a
  // later version than the module's.
  fs::path scriptFile = appfiles / "Configs" / "Scripts_update.app";
  std::string script = files.ReadFile("appfiles/Configs/Scripts_update.app");
  size_t end = script.rfind("</scripts>");
  ASSERT_NE(end, std::string::npos);
  // The closing tag is 10 characters long, so this goes right after it. The later position is
  // filled first, which keeps end valid for the insert that follows.
  script.insert(end + 10, "<scripts version='7.0'><sql>create table c (x)</sql></scripts>");
  // The check finds qy_xxb, so the statement must be skipped; run by mistake, it would fail, since
  // there is no table nowhere.
  script.insert(end, "<sql check=\"select 1 from sqlite_master where name='qy_xxb'\">insert into nowhere values (1)</sql>");
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the agency root is built from it.
  std::ofstream(scriptFile, std::ios::trunc) << script;
  ::setenv("KTRX_APPFILES", appfiles.c_str(), 1);
  fs::path root = files.path() / "agency";
  // Has to run while the environment variable points at the copy; the variable is process-wide, so
  // it is removed right afterwards.
  host::WriteAgencyRoot(root.string(), host::DemoOptions{});
  ::unsetenv("KTRX_APPFILES");
  std::string error;
  ComPtr<IDBConnection> db = host::OpenSqliteConnection((root / "Data" / "Data.db").string(), error);
  ASSERT_TRUE(db) << error;
  std::string version, history;
  ASSERT_TRUE(db->ReadSetting("VERSION", version));
  ASSERT_TRUE(db->ReadSetting("VersionHistory", history));
  EXPECT_EQ(version, kModuleVersion);
  EXPECT_EQ(history, "1.0,1.1");
  ComPtr<IDBDataSet> ds;
  ASSERT_TRUE(db->OpenQuery("select count(*) as n from sqlite_master where name in ('qy_xxb','c')", ds));
  // One of the two names: qy_xxb was created, and table c from the 7.0 group was not.
  EXPECT_EQ(ds->AsInteger("n"), 1);
}

}  // namespace
}  // namespace ktrx
