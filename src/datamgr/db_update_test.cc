/*
 * Runs schema upgrades against SQLite files and checks what they leave behind: the tables, the
 * VersionHistory setting and the message. Most tests write a small XML script under the fixture's
 * root and run it through a temporary TDbUpdate, so a second run has only the database to tell it
 * what was already applied.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "datamgr/db_update.h"
#include "datamgr/test_fixture.h"

namespace ktrx::testing {
namespace {

TEST(CompareVersions, NumericPartByPartTextElsewhere) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"9", "10", -1},   {"1.9", "1.10", -1}, {"1.0", "1.0.0", 0}, {"2.1", "2.1.1", -1},
               {"1.a", "1.B", -1}, {"1.b", "1.B", 0},  {"010", "9", 1},     {"1.10.2", "1.9.9", 1}};
  // Only the sign is compared, so CompareVersions may return values other than -1, 0 and 1.
  for (const Case& c : cases) {
    int r = CompareVersions(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

class DbUpdateTest : public DataManagerTest {
 protected:
  ComPtr<IDBConnection> Fresh(const std::string& name) {
    std::string error;
    ComPtr<IDBConnection> c = host::OpenSqliteConnection(root.root() + name, error);
    EXPECT_TRUE(c) << error;
    return c;
  }
  std::string Setting(IDBConnection* c, const std::string& name) {
    std::string v;
    EXPECT_TRUE(c->ReadSetting(name, v));
    return v;
  }
  int64_t Count(IDBConnection* c, const std::string& sql) {
    ComPtr<IDBDataSet> ds;
    EXPECT_TRUE(c->OpenQuery(sql, ds));
    // The query must name its column n; -1 marks a query without a data set, so it cannot pass for
    // a count of zero.
    return ds ? ds->AsInteger("n") : -1;
  }
};

TEST_F(DbUpdateTest, AFreshDatabaseReachesTheCurrentVersionFromTheProductScript) {
  ComPtr<IDBConnection> fresh = Fresh("fresh.db");
  std::string message;
  TDbUpdate(fresh).Execute("1.1", message);
  EXPECT_EQ(message, "OK");
  EXPECT_EQ(Setting(fresh.get(), "VersionHistory"), "1.0,1.1");
  EXPECT_EQ(Count(fresh.get(), "select count(*) as n from sqlite_master where type='table' and name not like "
                               "'ktrx_%'"),
            14);
  EXPECT_GE(Count(fresh.get(), "select count(*) as n from sqlite_master where type='index' and name like 'idx_%'"), 8);
  // Running again applies nothing.
  TDbUpdate(fresh).Execute("1.1", message);
  EXPECT_EQ(message, "OK");
  EXPECT_EQ(Setting(fresh.get(), "VersionHistory"), "1.0,1.1");
  // An older target stops before the later group.
  ComPtr<IDBConnection> older = Fresh("older.db");
  // 1.0.9 lies between the groups 1.0 and 1.1, so only the first is applied.
  TDbUpdate(older).Execute("1.0.9", message);
  EXPECT_EQ(Setting(older.get(), "VersionHistory"), "1.0");
}

TEST_F(DbUpdateTest, AFailingGroupLeavesNothingAndRunsAgainNextTime) {
  // In group 10 the bad statement is tolerated through allowfail, but the insert into a table that
  // does not exist fails the group. Tables b and c must then vanish with it, and group 11 must not
  // be tried.
  root.WriteFile("s.app",
                 "<r><scripts version='9'><sql>create table a (x)</sql></scripts>"
                 "<scripts version='10'><sql>create table b (x)</sql><sql allowfail='TRUE'>bad sql</sql>"
                 "<sql>create table c (x)</sql><sql>insert into nowhere values (1)</sql></scripts>"
                 "<scripts version='11'><sql>create table d (x)</sql></scripts></r>");
  ComPtr<IDBConnection> c = Fresh("f.db");
  ASSERT_TRUE(c->WriteSetting("VERSION", "8"));
  std::string message;
  TDbUpdate(c, root.root() + "s.app").Execute("11", message);
  // The message names the version the run began at, 8, although group 9 was applied before 10
  // failed.
  EXPECT_EQ(message, "数据库从版本[8]升级到版本[10]失败，请与支持单位联系。");
  EXPECT_EQ(Setting(c.get(), "VersionHistory"), "9");
  EXPECT_EQ(Count(c.get(), "select count(*) as n from sqlite_master where name in ('a','b','c','d')"), 1);
  EXPECT_FALSE(c->InTransaction());

  // The check query finds table a, so the insert that would fail is skipped. Group 9 would fail on
  // its existing table if it ran again, and the capitalised Scripts element must be accepted too.
  // The final count of 3 is a, b and d.
  root.WriteFile("s.app",
                 "<r><scripts version='9'><sql>create table a (x)</sql></scripts>"
                 "<scripts version='10'><sql>create table b (x)</sql><sql check=\"select 1 from sqlite_master "
                 "where name='a'\">insert into nowhere values (1)</sql></scripts>"
                 "<Scripts version='11'><sql>create table d (x)</sql></Scripts></r>");
  TDbUpdate(c, root.root() + "s.app").Execute("11", message);
  EXPECT_EQ(message, "OK");
  EXPECT_EQ(Setting(c.get(), "VersionHistory"), "9,10,11");
  EXPECT_EQ(Count(c.get(), "select count(*) as n from sqlite_master where name in ('a','b','c','d')"), 3);
}

// A group whose version the history cannot hold would run again at every start
// and fail there on what it made the first time.
TEST_F(DbUpdateTest, AGroupWithoutARecordableVersionStopsTheUpgradeBeforeRunning) {
  // An empty version, no version attribute, and one containing the comma that separates entries in
  // VersionHistory.
  for (const char* version : {"version=''", "", "version='1,5'"}) {
    root.WriteFile("v.app", std::string("<r><scripts version='1'><sql>create table a (x)</sql></scripts><scripts ") +
                                version + "><sql>create table b (x)</sql></scripts></r>");
    // The attribute texts are 10, 0 and 13 characters long, which gives each case its own database
    // file.
    ComPtr<IDBConnection> c = Fresh(std::string("v") + std::to_string(std::strlen(version)) + ".db");
    ASSERT_TRUE(c->WriteSetting("VERSION", "0"));
    std::string message;
    // The second run starts from the history "1" and must stop at the same group with the same
    // result.
    for (int run = 0; run < 2; ++run) {
      TDbUpdate(c, root.root() + "v.app").Execute("9", message);
      EXPECT_NE(message, "OK") << version;
      EXPECT_EQ(Setting(c.get(), "VersionHistory"), "1") << version;
      EXPECT_EQ(Count(c.get(), "select count(*) as n from sqlite_master where name = 'b'"), 0) << version;
    }
  }
}

TEST_F(DbUpdateTest, WithoutAScriptNothingRuns) {
  ComPtr<IDBConnection> c = Fresh("n.db");
  std::string message;
  TDbUpdate(c, root.root() + "missing.app").Execute("1.1", message);
  EXPECT_EQ(message, "OK");
  EXPECT_EQ(Setting(c.get(), "VersionHistory"), "");
}

}  // namespace
}  // namespace ktrx::testing
