/*
 * Runs TDataImport against real SQLite files and checks what arrives in the destination. The
 * fixture builds an old source file and a current destination, then points the importer's
 * registry, destination and folder hooks at them. Each test writes the migration script it needs,
 * calls Run, and reopens the destination to compare rows, with LastError and the log covering what
 * was skipped or failed.
 */
#include "datamgr/db_import.h"

#include <filesystem>

#include "datamgr/db_care_test_support.h"
#include "frame/test_env.h"
#include "host/db/db_service.h"

namespace ktrx::testing {
namespace {
namespace fs = std::filesystem;

class Import : public DbCareTest {
 protected:
  void SetUp() override {
    DbCareTest::SetUp();
    env.appFolder = root.root();
    source = root.root() + "old/data_old.db";
    ComPtr<IDBConnection> s = Open(source);
    Exec(s.get(), "create table sb56_sbb (nsrsbh text, sbssq text, bbsj blob, bz text)");
    // The blob is built with its length, 7, because it holds a zero byte; taken as a plain C
    // string it would end after four bytes.
    Exec(s.get(), "insert into sb56_sbb values (?, '202401', ?, null)",
         {{"", std::string(kNsrsbh)}, {"", DBBlob{std::string("PK\x03\x04\0\x01\xff", 7)}}});
    Exec(s.get(), "insert into sb56_sbb values (?, '202402', null, 'b')", {{"", std::string(kNsrsbh)}});
    Exec(s.get(), "insert into sb56_sbb values ('OTHER', '202402', null, 'c')");
    // The destination spells this table in upper case, and the name has a space, so copying it
    // needs both quoting and a lookup that ignores case.
    Exec(s.get(), "create table \"sb rate\" (dm text primary key, mc text)");
    Exec(s.get(), "insert into \"sb rate\" values ('1', 'one'), ('2', 'two')");
    Exec(s.get(), "create table only_in_source (x text)");
    Exec(s.get(), "insert into only_in_source values ('x')");
    s = nullptr;
    dest = CompanyFile("56", "data_");
    ComPtr<IDBConnection> d = Open(dest);
    // The key on (nsrsbh, sbssq) lets a test provoke a rejected row, and the defaults of bz and
    // xgsj show whether a column was written or left out.
    Exec(d.get(), "create table sb56_sbb (nsrsbh text, sbssq text, bbsj blob, bz text default 'keep', "
                  "xgsj text default 'new', primary key (nsrsbh, sbssq))");
    Exec(d.get(), "insert into sb56_sbb (nsrsbh, sbssq, bz) values ('STALE', '201901', 'stale')");
    Exec(d.get(), "create table \"SB RATE\" (dm text primary key, mc text)");
    d = nullptr;
    mechanism = host::DBService()->GetMechanisms()->NewMechanism("SQLITE3");
    mechanism->SetDatabaseFile(dest);
    imp.registry = [] { return ComPtr<IDBMechanisms>(host::DBService()->GetMechanisms()); };
    // Answers only when code, number and connection name all match, so an import that passes a
    // wrong one gets null instead of a database.
    imp.destination = [this](const std::string& code, const std::string& key, const std::string& name) {
      return code == "56" && key == kNsrsbh && name == "WSSBMainCon_56" ? mechanism : nullptr;
    };
    imp.subAppFolder = [this](const std::string& code) {
      return root.root() + "SubApps/" + (code == "99" ? "QSHSQJ" : code) + "/";
    };
  }
  void ScriptFor(const std::string& code, const std::string& subapps) {
    root.WriteFile("SubApps/" + code + "/config/" + code + "_DBScripts.xml",
                   "<root><scripts>" + subapps + "</scripts></root>");
  }
  // Sets the connection anew on each call, so a test may change source between two runs.
  bool Run(const std::string& code = "56", int kind = 0) {
    imp.SetConn(code, kNsrsbh, "WSSBMainCon_56", source, "", kind);
    return imp.ImportData();
  }

  TDataImport imp;
  TestEnv env;
  // Has to stay below env: members are built in declaration order and destroyed in reverse, so env
  // outlives its installation.
  ScopedEnv installed{env};
  std::string source, dest;
  ComPtr<IDBMechanism> mechanism;
};

TEST_F(Import, CopiesRowsWithBlobsAndNullsAsTheScriptsSay) {
  // The spaces around beforeInsert and sb56_sbb and the lower-case database name must not matter.
  // The insert entry marked for the destination reads a table that does not exist, so the run can
  // only succeed if that entry is passed over.
  ScriptFor("56",
            "<subapp dbname='wssbmaincon_56' execTime=' beforeInsert ' execOnDestConn='1'>"
            "<script>delete from sb56_sbb where nsrsbh = 'STALE'</script></subapp>"
            "<subapp dbname='WSSBMainCon_56'><script tablename=' sb56_sbb '>select nsrsbh, sbssq, bbsj, bz from "
            "sb56_sbb where nsrsbh &lt;&gt; 'OTHER'</script></subapp>"
            "<subapp dbname='WSSBMainCon_56' execTime='insert' execOnDestConn='1'>"
            "<script tablename='sb56_sbb'>select * from nowhere</script></subapp>"
            "<subapp dbname='OtherDb'><script tablename='sb rate'>select 1</script></subapp>");
  ASSERT_TRUE(Run()) << imp.LastError();
  // quote() turns the blob into hex, which makes the zero byte comparable. The null bz of 202401
  // stays null instead of becoming 'keep', while xgsj, absent from the select, gets its default.
  EXPECT_EQ(Rows(dest, "select nsrsbh, sbssq, quote(bbsj), bz, xgsj from sb56_sbb order by sbssq"),
            (std::vector<std::string>{std::string(kNsrsbh) + "|202401|X'504B03040001FF'|<null>|new",
                                      std::string(kNsrsbh) + "|202402|NULL|b|new"}));
  // No script of this database names the table: all of it, into the table the
  // destination spells differently.
  EXPECT_EQ(Rows(dest, "select dm, mc from \"SB RATE\" order by dm"), (std::vector<std::string>{"1|one", "2|two"}));
  // A table missing from the destination is logged and skipped; the run above still counted as a
  // success.
  EXPECT_TRUE(Logged("目标库上不存在表 only_in_source. 忽略当前的迁移脚本 select * from \"only_in_source\" ."));
  EXPECT_TRUE(Logged("导入 WSSBMainCon_56 耗时："));
  // The company's connection stays open; the import's own source connection is closed.
  EXPECT_TRUE(mechanism->IsConnected());
  ComPtr<IDBMechanism> own = host::DBService()->GetMechanisms()->Find("56_data_old.db");
  ASSERT_TRUE(own);
  EXPECT_FALSE(own->IsConnected());
}

TEST_F(Import, WithoutAnEntryForTheDatabaseEveryTableIsCopiedWhole) {
  ScriptFor("56", "<subapp dbname='OtherDb'><script tablename='sb56_sbb'>select 1</script></subapp>");
  ASSERT_TRUE(Run()) << imp.LastError();
  // Three source rows, OTHER included, plus the STALE row that no script deleted.
  EXPECT_EQ(Rows(dest, "select count(*) from sb56_sbb"), std::vector<std::string>{"4"});
  TDataImport::Scripts scripts;
  TDataImport::AddSqlNotInScripts({"a", "B"}, scripts);
  ASSERT_EQ(scripts.inserts.size(), 2u);
  EXPECT_EQ(scripts.inserts[1].second, "select * from \"B\"");
}

TEST_F(Import, FailedStatementsAndRowsAreReportedAfterTheRestRan) {
  ScriptFor("56", "<subapp dbname='WSSBMainCon_56' execTime='afterInsert' execOnDestConn='1'>"
                  "<script>update nowhere set x = 1</script><script>update sb56_sbb set bz = 'after'</script></subapp>");
  // This row has the same key as the source's 202402 row, so exactly one of the three inserts must
  // fail.
  ComPtr<IDBConnection> d = Open(dest);
  Exec(d.get(), "insert into sb56_sbb (nsrsbh, sbssq) values (?, '202402')", {{"", std::string(kNsrsbh)}});
  d = nullptr;
  EXPECT_FALSE(Run());
  EXPECT_NE(imp.LastError().find("在WSSBMainCon_56库上执行SQL失败. SQL: update nowhere set x = 1."), std::string::npos)
      << imp.LastError();
  EXPECT_NE(imp.LastError().find("表 sb56_sbb 有1条记录插入失败。"), std::string::npos) << imp.LastError();
  // The other rows and the later statement went in.
  EXPECT_EQ(Rows(dest, "select count(*), min(bz), max(bz) from sb56_sbb"), std::vector<std::string>{"4|after|after"});
  EXPECT_TRUE(Logged("插入记录失败. "));
}

TEST_F(Import, WhatCannotStartAnswersFalseAndTouchesNothing) {
  ScriptFor("56", "");
  EXPECT_FALSE(Run("56", 2));  // kind 2 sets no connection
  EXPECT_FALSE(Run("67"));     // no script for "67"
  EXPECT_NE(imp.LastError().find("迁移脚本不存在：" + root.root() + "SubApps/67/config/67_DBScripts.xml"),
            std::string::npos);
  source = root.root() + "old/data_old.mdb";
  root.WriteFile("old/data_old.mdb", "access");
  EXPECT_FALSE(Run("56", 1));
  EXPECT_NE(imp.LastError().find(source), std::string::npos) << imp.LastError();
  source = root.root() + "old/none.db";
  EXPECT_FALSE(Run());
  EXPECT_EQ(imp.LastError(), source + "不存在。");
  // Opening a missing SQLite file may create an empty one, so the refusal has to come before any
  // open.
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(Rows(dest, "select nsrsbh from sb56_sbb"), std::vector<std::string>{"STALE"});
}

TEST_F(Import, SubApplication99FallsBackToTheDeclarationSystemsScript) {
  // The two scripts select different rows, so the row that arrives tells which folder's script was
  // used: 202401 for SSXXCJ, OTHER for GDDZSB.
  const std::string ssxxcj = "<subapp dbname='WSSBMainCon_56'><script tablename='sb56_sbb'>"
                             "select * from sb56_sbb where sbssq = '202401'</script></subapp>";
  const std::string gddzsb = "<subapp dbname='WSSBMainCon_56'><script tablename='sb56_sbb'>"
                             "select * from sb56_sbb where bz = 'c'</script></subapp>";
  root.WriteFile("SubApps/SSXXCJ/config/99_DBScripts.xml", "<root><scripts>" + ssxxcj + "</scripts></root>");
  root.WriteFile("SubApps/GDDZSB/config/99_DBScripts.xml", "<root><scripts>" + gddzsb + "</scripts></root>");
  // The fixture's hook answers for "56" only, and this test runs as "99".
  imp.destination = [this](const std::string&, const std::string&, const std::string&) { return mechanism; };
  env.sysConfig["individuation/SBSubappCode"] = "67";
  ASSERT_TRUE(Run("99")) << imp.LastError();
  EXPECT_EQ(Rows(dest, "select nsrsbh from sb56_sbb where nsrsbh <> 'STALE'"), std::vector<std::string>{"OTHER"});
  // The chosen script is also copied into the folder of "99" itself.
  EXPECT_EQ(root.ReadFile("SubApps/QSHSQJ/config/99_DBScripts.xml"),
            root.ReadFile("SubApps/GDDZSB/config/99_DBScripts.xml"));

  // Without this the next run would find the copy just made, and the changed setting would not be
  // put to the test.
  fs::remove(root.root() + "SubApps/QSHSQJ/config/99_DBScripts.xml");
  env.sysConfig.erase("individuation/SBSubappCode");  // the default "56"
  ComPtr<IDBConnection> d = Open(dest);
  // Both tables were filled by the first run; their primary keys would reject the same rows a
  // second time.
  Exec(d.get(), "delete from sb56_sbb");
  Exec(d.get(), "delete from \"SB RATE\"");
  d = nullptr;
  ASSERT_TRUE(Run("99")) << imp.LastError();
  EXPECT_EQ(Rows(dest, "select sbssq from sb56_sbb"), std::vector<std::string>{"202401"});
}

}  // namespace
}  // namespace ktrx::testing
