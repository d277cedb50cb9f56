#include "datamgr/db_clean.h"

#include <filesystem>
#include <functional>

#include "ktrx/format.h"

#include "datamgr/db_care_test_support.h"

namespace ktrx::testing {
namespace {

class CleanDb : public DbCareTest {
 protected:
  void SetUp() override {
    DbCareTest::SetUp();
    file = CompanyFile("56", "data_");
    ComPtr<IDBConnection> db = Open(file);
    Exec(db.get(), "create table sb56_sbb (nsrsbh text, sbssq text, bz text)");
    for (const char* p : {"202301", "202302", "202401"})
      Exec(db.get(), "insert into sb56_sbb values (?, ?, 'x')", {{"", std::string(kNsrsbh)}, {"", std::string(p)}});
    Exec(db.get(), "insert into sb56_sbb values ('OTHER', '202301', 'x')");
  }
  void Script(const std::string& name, const std::string& body) { root.WriteFile("config/" + name, body); }
  static std::string Db56(const std::string& inner, const std::string& attrs = "") {
    return "<cleandb><subapp appid='56'><database dbname='WSSBMainCon_56'" + attrs + "><scripts>" + inner +
           "</scripts></database></subapp></cleandb>";
  }
  int32_t Clean(std::string& msg, const std::string& scriptFile = "", const std::string& params = "") {
    return TCleanDbTools(root.root() + "config/").CleanDatabase(kNsrsbh, "56", "WSSBMainCon_56", scriptFile, params,
                                                                "", msg);
  }
  std::vector<std::string> Periods() {
    return Rows(file, "select sbssq from sb56_sbb where nsrsbh <> 'OTHER' order by sbssq");
  }
  std::string file;
};

TEST_F(CleanDb, RunsNamedStatementsWithTheCallersValuesThenVacuums) {
  Script("CleanDbScripts.xml", Db56("<script> delete from sb56_sbb where nsrsbh = :qysh and sbssq &lt; :sbssq </script>"
                                    "<script>update sb56_sbb set bz = :missing where nsrsbh = :qysh</script>"));
  std::string msg;
  EXPECT_EQ(Clean(msg, "", std::string("qysh=") + kNsrsbh + "\nsbssq=202401"), 0) << msg;
  EXPECT_EQ(msg, "");
  EXPECT_EQ(Rows(file, "select sbssq, bz from sb56_sbb where nsrsbh <> 'OTHER'"),
            std::vector<std::string>{"202401|"});  // a name without a value binds empty text
  EXPECT_EQ(Rows(file, "select count(*) from sb56_sbb where nsrsbh = 'OTHER'"), std::vector<std::string>{"1"});
  EXPECT_TRUE(Logged("SQLITE数据库压缩成功:" + file));
  EXPECT_TRUE(Logged("TCleanDbTools.Execute.Result=0,aErrorMsg="));
}

TEST_F(CleanDb, MissingConfigurationConnectionOrFileRunsNothing) {
  const std::string deleteAll = Db56("<script>delete from sb56_sbb</script>");
  struct Case {
    const char* what;
    std::string script, appid, dbName;
    std::function<void()> prepare;
    std::string message;
  };
  std::string missingFile = CompanyFile("56", "data_", "91110000MA01AB2C3Y");
  std::vector<Case> cases = {
      {"no subapp", "<cleandb><subapp appid='67'/></cleandb>", "56", "WSSBMainCon_56", nullptr,
       "CleanDbScripts.xml不存在56的配置。"},
      {"no database element", deleteAll, "56", "OtherCon", nullptr, "CleanDbScripts.xml不存在OtherCon的配置。"},
      {"no connection", "<cleandb><subapp appid='56'><database dbname='OtherCon'><scripts>"
                        "<script>delete from sb56_sbb</script></scripts></database></subapp></cleandb>",
       "56", "OtherCon", nullptr, "56不存在OtherCon的db连接信息。"},
      {"no script file", "", "56", "WSSBMainCon_56", nullptr, root.root() + "config/CleanDbScripts.xml不存在。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(root.root() + "config/CleanDbScripts.xml");
    if (!c.script.empty()) Script("CleanDbScripts.xml", c.script);
    std::string msg;
    EXPECT_EQ(TCleanDbTools(root.root() + "config/").CleanDatabase(kNsrsbh, c.appid, c.dbName, "", "", "", msg), -1);
    EXPECT_EQ(msg, c.message);
    EXPECT_EQ(Periods().size(), 3u);
  }
  Script("CleanDbScripts.xml", deleteAll);
  std::string msg;
  EXPECT_EQ(TCleanDbTools(root.root() + "config/")
                .CleanDatabase("91110000MA01AB2C3Y", "56", "WSSBMainCon_56", "", "", "", msg),
            -1);
  EXPECT_EQ(msg, missingFile + "不存在。");
  EXPECT_FALSE(std::filesystem::exists(missingFile));
}

TEST_F(CleanDb, AFailingStatementIsSkippedAndNamedInTheFailure) {
  Script("CleanDbScripts.xml", Db56("<script>delete from sb56_sbb where sbssq = '202301'</script>"
                                    "<script>delete from no_such_table</script>"
                                    "<script>delete from sb56_sbb where sbssq = '202302'</script>"));
  std::string msg;
  EXPECT_EQ(Clean(msg), -1);
  EXPECT_EQ(Periods(), std::vector<std::string>{"202401"});
  EXPECT_EQ(msg.rfind("数据库脚本执行失败[delete from no_such_table]：", 0), 0u) << msg;
  EXPECT_NE(msg.find("no such table"), std::string::npos) << msg;
  EXPECT_TRUE(Logged("数据库脚本执行失败[delete from no_such_table]"));
  EXPECT_TRUE(Logged("SQLITE数据库压缩成功:"));
}

TEST_F(CleanDb, JumpFileChainsOnceAndARepeatOrAPathStops) {
  Script("CleanDbScripts.xml",
         Db56("<script>delete from sb56_sbb where sbssq = '202301'</script>", " jumpfile='Second.xml'"));
  Script("Second.xml", Db56("<script>delete from sb56_sbb where sbssq = '202302'</script>"));
  std::string msg;
  EXPECT_EQ(Clean(msg), 0) << msg;
  EXPECT_EQ(Periods(), std::vector<std::string>{"202401"});
  EXPECT_TRUE(Logged("跳转到脚本：Second.xml"));

  // A chain back to a file already run stops there with a message; what ran stays.
  Script("Loop.xml", Db56("<script>delete from sb56_sbb where sbssq = '202401'</script>", " jumpfile='loop.XML'"));
  EXPECT_EQ(Clean(msg, "Loop.xml"), -1);
  EXPECT_EQ(msg, "脚本文件[loop.XML]被重复跳转，已停止。");
  EXPECT_TRUE(Periods().empty());

  for (const char* bad : {"../CleanDbScripts.xml", "sub/x.xml", "..", "a\\b.xml"}) {
    SCOPED_TRACE(bad);
    Script("Bad.xml", Db56("", std::string(" jumpfile='") + bad + "'"));
    EXPECT_EQ(Clean(msg, "Bad.xml"), -1);
    EXPECT_EQ(msg, Format("脚本文件名[%s]无效：只能是配置目录中的文件名。", std::string(bad)));
  }
  EXPECT_EQ(Clean(msg, "../config/CleanDbScripts.xml"), -1);
}

TEST_F(CleanDb, ALongChainStopsAtTheDepthLimit) {
  for (int i = 0; i <= TCleanDbTools::kMaxChain; ++i)
    Script("C" + std::to_string(i) + ".xml", Db56("", " jumpfile='C" + std::to_string(i + 1) + ".xml'"));
  std::string msg;
  EXPECT_EQ(Clean(msg, "C0.xml"), -1);
  EXPECT_NE(msg.find(Format("脚本跳转超过%d层，已停止", TCleanDbTools::kMaxChain)), std::string::npos) << msg;
}

TEST_F(CleanDb, AnAccessDatabaseIsNeitherCleanedNorCompacted) {
  root.WriteFile("Users/admin/56/DBConfig.xml",
                 "<DBConfig><DATABASE><Connection Name='WSSBMainCon_56' Type='ADO' DataSource='Data\\data.mdb'/>"
                 "</DATABASE></DBConfig>");
  std::string mdb = UserFolder("56") + "Data/data_" + std::string(kNsrsbh) + ".mdb";
  root.WriteFile("Users/admin/56/Data/data_" + std::string(kNsrsbh) + ".mdb", "not a database");
  Script("CleanDbScripts.xml", Db56("<script>delete from sb56_sbb</script>"));
  std::string msg;
  EXPECT_EQ(Clean(msg), -1);
  EXPECT_NE(msg.find(mdb), std::string::npos) << msg;
  EXPECT_NE(msg.find("ACCESS数据库压缩失败:" + mdb + ";error:"), std::string::npos) << msg;
  EXPECT_EQ(root.ReadFile("Users/admin/56/Data/data_" + std::string(kNsrsbh) + ".mdb"), "not a database");
}

TEST(CleanDbParameters, NamesOutsideQuotesInOrderOfFirstUse) {
  EXPECT_EQ(NamedParameters("delete from t where a = :qysh and b = ':not' and c = @x and d = :QYSH or e = $y_1"),
            (std::vector<std::string>{"qysh", "x", "y_1"}));
  EXPECT_TRUE(NamedParameters("select '::' || \"a:b\" || [c:d] from t").empty());
}

}  // namespace
}  // namespace ktrx::testing
