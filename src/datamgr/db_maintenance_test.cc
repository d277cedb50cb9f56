/*
 * Drives TMaintenaceMgr on real SQLite files and configuration below the fixture's root. The clock
 * is fixed, so the names of backups can be computed, and closing connections is only recorded, so
 * a test can see whether a call got that far. Each database row carries a mark, which tells after
 * an operation which file's content now stands under which name. NumberChange adds a second
 * taxpayer number and the changer library to the same setup.
 */
#include "datamgr/db_maintenance.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "datamgr/company_databases.h"
#include "datamgr/db_care_test_support.h"
#include "frame/test_env.h"
#include "ktrx/format.h"

namespace ktrx::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kOld = "91110000MA01AB2C30";

// The company belongs to "56" and "67", but only the "56" file is created, which leaves "67" as
// the case of a configured database without a file.
class Maintenance : public DbCareTest {
 protected:
  void SetUp() override {
    DbCareTest::SetUp();
    env.companies = {{kNsrsbh, "北京测试有限公司", ""}};
    env.appFolder = root.root();
    AddCompany(kNsrsbh, "北京测试有限公司", {"56", "67"});
    file = CompanyFile("56", "data_");
    MakeDb(file, kNsrsbh, "old");
    mgr.closeConnections = [this](const std::string& n) { closed.push_back(n); };
    // Two repairs in one test fall in the same second and so want the same backup names; a test
    // that repairs twice has to remove the files of the first.
    mgr.now = [] { return std::chrono::system_clock::from_time_t(1717200000); };
  }

  // A declaration database of a company holding one row marked `mark`.
  void MakeDb(const std::string& f, const std::string& nsrsbh, const std::string& mark) {
    // Adds to a file that exists already: a second call on the same path leaves two rows.
    ComPtr<IDBConnection> db = Open(f);
    Exec(db.get(), "create table if not exists sb56_sbb (nsrsbh text, sbssq text, bz text)");
    Exec(db.get(), "insert into sb56_sbb values (?, '202401', ?)", {{"", nsrsbh}, {"", mark}});
  }
  // Reads the first row only, as "number:mark", and needs the table to hold at least one.
  std::string Marks(const std::string& f) { return Rows(f, "select nsrsbh || ':' || bz from sb56_sbb")[0]; }
  Json RepairParams(const std::string& selectdb, const std::string& action = "1") {
    return {{"appcode", "56"}, {"nsrsbh", kNsrsbh}, {"dbpath", file}, {"selectdb", selectdb}, {"action", action}};
  }
  std::string Data(const std::string& name) { return UserFolder("56") + "Data/" + name; }

  TestEnv env;
  // Declared after env so that it is destroyed before the object it refers to.
  ScopedEnv installed{env};
  TMaintenaceMgr mgr;
  std::string file;
  std::vector<std::string> closed;
};

TEST_F(Maintenance, ListsTheCompanysDatabasesWithTheirNewestBackup) {
  root.WriteFile("Users/admin/56/Data/Data_" + std::string(kNsrsbh) + ".backup", "b");
  // A newer backup of another number in the same folder, which the pattern must not pick up.
  root.WriteFile("Users/admin/56/Data/Data_OTHER.backup", "b");
  Json details = Json::array();
  ASSERT_TRUE(mgr.GetDatabase(kNsrsbh, details));
  ASSERT_EQ(details.size(), 2u) << details.dump();  // "56" and "67"; the company is not in "99"
  // Comparing the dumped text of ordered JSON checks the order of the keys as well as the values.
  // xtmc is taken from the result itself, so its value is not tested here.
  EXPECT_EQ(details[0].dump(),
            Json({{"nsrsbh", kNsrsbh}, {"qymc", "北京测试有限公司"}, {"oldnsrsbh", ""},
                  {"backupfile", Data("Data_" + std::string(kNsrsbh) + ".backup")}, {"appcode", "56"},
                  {"xtmc", details[0]["xtmc"]}, {"dbname", "WSSBMainCon_56"},
                  {"localdb", "data_" + std::string(kNsrsbh) + ".db"}, {"dbpath", file}, {"xf", "修复"}})
                .dump());
  EXPECT_EQ(details[1]["dbname"], "WSSBMainCon_67");
  EXPECT_EQ(details[1]["backupfile"], "");

  // A sub-system whose configuration is gone is logged and left out.
  fs::remove(UserFolder("67") + "DBConfig.xml");
  details = Json::array();
  // Still true, because "56" could be listed; only a failure with no row at all gives false.
  EXPECT_TRUE(mgr.GetDatabase(kNsrsbh, details));
  EXPECT_EQ(details.size(), 1u);
  EXPECT_TRUE(Logged("[67]系统数据库配置信息文件未找到："));
}

TEST_F(Maintenance, ConnectionsShowSizeAndRowsOfOtherCompanies) {
  ComPtr<IDBConnection> db = Open(file);
  // The company's own row is in the table too, so the count of 2 below shows that it is left out.
  Exec(db.get(), "insert into sb56_sbb values ('OTHER1', '202401', ''), ('OTHER2', '202401', '')");
  db = nullptr;
  Json details = Json::array();
  ASSERT_TRUE(mgr.GetDBConnections(kNsrsbh, details));
  ASSERT_EQ(details.size(), 1u) << details.dump();  // the "67" file does not exist
  EXPECT_EQ(details[0]["appcode"], "56");
  EXPECT_EQ(details[0]["dbname"], "WSSBMainCon_56");
  EXPECT_EQ(details[0]["path"], file);
  EXPECT_EQ(details[0]["size"], Format("%.3f", double(fs::file_size(file)) / (1024.0 * 1024.0)));
  EXPECT_EQ(details[0]["othercount"], 2);
}

TEST_F(Maintenance, BackupBeforeCleanCopiesTheFileThenCleansIt) {
  // The script changes the mark instead of deleting the row, so that Marks can tell the cleaned
  // file from its backup.
  root.WriteFile("config/CleanDbScripts.xml",
                 "<c><subapp appid='56'><database dbname='WSSBMainCon_56'><scripts>"
                 "<script>update sb56_sbb set bz = 'cleaned' where nsrsbh = :qysh</script>"
                 "</scripts></database></subapp></c>");
  std::string result;
  Json items = Json::array({{{"nsrsbh", kNsrsbh}, {"appcode", "56"}, {"dbname", "WSSBMainCon_56"}}});
  ASSERT_TRUE(mgr.BackupBeforeClean(items, result)) << result;
  std::string backup = Data("bak_WSSBMainCon_56_" + std::string(kNsrsbh) + "_" + CompactTime(mgr.now()));
  // The backup still says "old" while the file says "cleaned", which proves that the copy was
  // taken first.
  EXPECT_EQ(Marks(backup), std::string(kNsrsbh) + ":old");
  EXPECT_EQ(Marks(file), std::string(kNsrsbh) + ":cleaned");
  EXPECT_NE(result.find("清理完成"), std::string::npos) << result;
  EXPECT_TRUE(Logged("清理数据前备份数据库原文件-" + file + ",备份后文件-" + backup));
  EXPECT_EQ(closed, std::vector<std::string>{kNsrsbh});

  // A database without its file, or without its configuration, is a failure named in the result.
  items = Json::array({{{"params", "qysh=" + std::string(kNsrsbh) + ";"}, {"appcode", "67"}, {"dbname", "WSSBMainCon_67"}},
                       {{"nsrsbh", kNsrsbh}, {"appcode", "56"}, {"dbname", "NoCon"}}});
  EXPECT_FALSE(mgr.BackupBeforeClean(items, result));
  EXPECT_NE(result.find(CompanyFile("67", "taxdb_") + "不存在。"), std::string::npos) << result;
  EXPECT_NE(result.find("56不存在NoCon的db连接信息。"), std::string::npos) << result;
}

TEST_F(Maintenance, RepairReplacesTheFileAndKeepsBothCopies) {
  std::string chosen = Data("Data_" + std::string(kNsrsbh) + ".backup");
  MakeDb(chosen, kNsrsbh, "chosen");
  ComPtr<IDBConnection> holder = Open(file);  // the company's file is in use, with its log
  Exec(holder.get(), "insert into sb56_sbb values ('WAL', '202402', 'only in the log')");
  holder = nullptr;
  std::string message;
  ASSERT_TRUE(mgr.RepairDatabase(RepairParams(chosen), message)) << message;
  EXPECT_EQ(message, "修复成功。");
  EXPECT_EQ(Marks(file), std::string(kNsrsbh) + ":chosen");
  std::string time = CompactTime(mgr.now());
  EXPECT_EQ(Marks(Data("目标文件_" + time)), std::string(kNsrsbh) + ":chosen");
  // Two rows, the old one and the one written through the holder: the checkpoint brought the log
  // into the file before it was copied.
  EXPECT_EQ(Rows(Data("原企业文件_" + time), "select count(*) from sb56_sbb"), std::vector<std::string>{"2"});
  EXPECT_FALSE(fs::exists(file + ".repair-tmp"));
  EXPECT_EQ(closed, std::vector<std::string>{kNsrsbh});
  EXPECT_TRUE(Logged("修复企业数据库，从" + chosen + "复制一份：" + file));
}

TEST_F(Maintenance, RepairRefusesWhatIsNotTheCompanysOwnFiles) {
  std::string chosen = Data("good.db");
  MakeDb(chosen, kNsrsbh, "chosen");
  std::string outside = root.root() + "elsewhere.db";
  MakeDb(outside, kNsrsbh, "outside");
  root.WriteFile("Users/admin/56/Data/text.db", "not a database at all, just some text here");
  fs::create_directories(UserFolder("56") + "Data/sub");
  MakeDb(UserFolder("56") + "Data/sub/nested.db", kNsrsbh, "nested");
  // The link lies in the right folder but its target does not, so comparing the path's text alone
  // would let it through.
  fs::create_symlink(outside, Data("link.db"));
  struct Case {
    const char* what;
    Json params;
    std::string message;
  };
  // A request that would succeed; each case below changes one field, so the refusal can be put
  // down to that field.
  Json base = RepairParams(chosen);
  auto with = [&](const char* k, const std::string& v) {
    Json p = base;
    p[k] = v;
    return p;
  };
  // An empty message means that some text is required but its wording is not checked. The dot-dot
  // path climbs four folders to the existing outside file, so it is not refused merely for naming
  // nothing.
  std::vector<Case> cases = {
      {"outside", with("selectdb", outside), "所选文件[" + outside + "]不在该企业的数据目录中：" + Data("")},
      {"dot-dot", with("selectdb", Data("../../../../elsewhere.db")), ""},
      {"nested", with("selectdb", Data("sub/nested.db")), ""},
      {"link out", with("selectdb", Data("link.db")), ""},
      {"missing", with("selectdb", Data("none.db")), ""},
      {"the file itself", with("selectdb", file), "所选文件就是企业当前的数据库文件。"},
      {"not a database", with("selectdb", Data("text.db")), ""},
      {"other dbpath", with("dbpath", outside), "数据库文件[" + outside + "]不是该企业在[56]系统中的数据库。"},
      {"unsupported", with("appcode", "23"), "不支持的系统。"},
      {"action", with("action", "3"), "不支持的操作[3]。"},
      {"bad number", with("nsrsbh", "../x"), "纳税人识别号[../x]格式不正确。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string message;
    EXPECT_FALSE(mgr.RepairDatabase(c.params, message));
    if (!c.message.empty()) EXPECT_EQ(message, c.message);
    else EXPECT_FALSE(message.empty());
    EXPECT_EQ(Marks(file), std::string(kNsrsbh) + ":old");
  }
  // Every refusal came before the step that closes the company's connections.
  EXPECT_TRUE(closed.empty());
}

TEST_F(Maintenance, AFailedRepairPutsTheOriginalBack) {
  std::string chosen = Data("good.db");
  MakeDb(chosen, kNsrsbh, "chosen");
  // At "copy" and "companions" the company's file has not been replaced yet. At "rename" the
  // chosen file is already in place, so there the mark "old" proves a real restore.
  for (const char* step : {"copy", "companions", "rename"}) {
    SCOPED_TRACE(step);
    // The hook runs after the step it names, so the exception finds that step's work done.
    mgr.onStep = [&](const std::string& s) {
      if (s == step) throw std::runtime_error(std::string("中途失败：") + step);
    };
    std::string message;
    EXPECT_FALSE(mgr.RepairDatabase(RepairParams(chosen), message));
    EXPECT_EQ(message, std::string("中途失败：") + step);
    EXPECT_EQ(Marks(file), std::string(kNsrsbh) + ":old");
    EXPECT_FALSE(fs::exists(file + ".repair-tmp"));
    // The next repair of the same second finds its backup names taken and stops before touching anything.
    EXPECT_FALSE(mgr.RepairDatabase(RepairParams(chosen), message));
    EXPECT_EQ(message, "备份选定的文件失败。");
    // Clears the names for the next pass, which runs at the same fixed second.
    for (const char* prefix : {"目标文件_", "原企业文件_"}) fs::remove(Data(prefix + CompactTime(mgr.now())));
  }
}

// Models a company whose data still lies under its former number: the file of the new number is
// removed, so these repairs start without an original to back up.
class NumberChange : public Maintenance {
 protected:
  void SetUp() override {
    Maintenance::SetUp();
    AddCompany(kOld, "北京测试有限公司", {"56"});
    fs::remove(file);
    oldFile = CompanyFile("56", "data_", kOld);
    MakeDb(oldFile, kOld, "old number");
    fs::create_directories(root.root() + "SubApps/56/SZHYTaxChanger");
  }
  // Copies under the file name the "56" entry expects; overwriting lets one test swap one library
  // for another.
  void Install(const std::string& library) {
    fs::copy_file(library, root.root() + "SubApps/56/SZHYTaxChanger/TaxNumModify_TYSB.so",
                  fs::copy_options::overwrite_existing);
  }
  Json Params() {
    // The old number's file is both the chosen file and the one moved aside later. dbpath still
    // names the new number's file, which does not exist yet.
    Json p = RepairParams(oldFile, "2");
    p["oldnsrsbh"] = kOld;
    return p;
  }
  std::string oldFile;
};

TEST_F(NumberChange, CopiesTheOldNumbersDatabaseAndChangesTheNumberInIt) {
  Install(KTRX_TAXCHANGER_PATH);
  std::string message;
  ASSERT_TRUE(mgr.RepairDatabase(Params(), message)) << message;
  EXPECT_EQ(message, "ChangeTaxNum 成功,已将1行的税号" + std::string(kOld) + "改为" + kNsrsbh);
  EXPECT_EQ(Marks(file), std::string(kNsrsbh) + ":old number");
  // The old file was renamed, not deleted; the next check finds its content unchanged under the
  // backup name.
  EXPECT_FALSE(fs::exists(oldFile));
  EXPECT_EQ(Marks(Data("原换证备份文件_" + CompactTime(mgr.now()))), std::string(kOld) + ":old number");
}

TEST_F(NumberChange, AMissingLibraryExportOrAFailedChangeLeavesBothFilesAsTheyWere) {
  std::string message;
  // No library has been installed yet. It is looked for only after the file was copied and the old
  // one moved aside, so this already tests both being undone.
  EXPECT_FALSE(mgr.RepairDatabase(Params(), message));
  EXPECT_EQ(message.rfind("ChangeTaxNum 换证失败,换证接口库不存在：", 0), 0u) << message;
  // With no original to restore, undoing means that the new number's file is gone again.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Marks(oldFile), std::string(kOld) + ":old number");

  // A library without the export, and without start-up code of its own: a copy of
  // the host's library would register its demo steps with the loaded one and leave
  // them pointing into unloaded code.
  Install(KTRX_TAXCHANGER_WITHOUT_EXPORT_PATH);
  // Only the copy of the chosen file is left from the first attempt: there was no original to back
  // up, and the old number's file was moved back to its own name.
  for (const char* prefix : {"目标文件_"}) fs::remove(Data(prefix + CompactTime(mgr.now())));
  EXPECT_FALSE(mgr.RepairDatabase(Params(), message));
  EXPECT_EQ(message, "TaxNumModify_TYSB.so中未找到换证接口函数DoTaxNumModify。");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Marks(oldFile), std::string(kOld) + ":old number");

  // The library refuses a database without the old number: nothing changes.
  Install(KTRX_TAXCHANGER_PATH);
  fs::remove(Data("目标文件_" + CompactTime(mgr.now())));
  ComPtr<IDBConnection> db = Open(oldFile);
  // Takes the old number out of the data, so the library itself reports the failure, unlike the
  // two attempts before, which never reached its function.
  Exec(db.get(), "update sb56_sbb set nsrsbh = 'SOMEONE'");
  db = nullptr;
  EXPECT_FALSE(mgr.RepairDatabase(Params(), message));
  EXPECT_EQ(message, "ChangeTaxNum 换证失败,数据库中没有税号" + std::string(kOld) + "的数据");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Marks(oldFile), "SOMEONE:old number");
}

}  // namespace
}  // namespace ktrx::testing
