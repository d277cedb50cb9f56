// Write workloads killed with SIGKILL at random points (see crash_harness.h):
// after each kill the database passes its integrity check, every transaction is
// there whole or not at all, a settings file is the old or the new one, and the
// same work then runs through.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include "crash/crash_harness.h"
#include "datamgr/db_care_test_support.h"
#include "datamgr/db_import.h"
#include "datamgr/db_maintenance.h"
#include "datamgr/sbzb_manager.h"
#include "datamgr/test_fixture.h"
#include "frame/test_env.h"
#include "host/company/plat_company_manager.h"
#include "host/module_tests/app_manager_fixture.h"
#include "ktrx/tax_agency_server.h"
#include "host/program/app_session.h"
#include "host/company/company_store.h"
#include "host/db/db_service.h"
#include "host/host.h"
#include "host/rest/bridge.h"
#include "ktrx/host/main_loop.h"
#include "host/db/sqlite_db.h"
#include "util/ini_file.h"
#include "util/schema_upgrade.h"

namespace ktrx::crash {
namespace {
namespace fs = std::filesystem;
using ktrx::testing::QueryRows;

using testing::kNsrsbh;
using host::Json;

// Makes the parent folder first, so a workload can open a database in a root that has no such
// folder yet. A failed open is a test failure and gives a null connection, which Rows turns into
// an empty result.
ComPtr<IDBConnection> Open(const std::string& file) {
  std::string error;
  fs::create_directories(fs::path(file).parent_path());
  ComPtr<IDBConnection> db = host::OpenSqliteConnection(file, error);
  EXPECT_TRUE(db) << error;
  return db;
}
std::vector<std::string> Rows(const std::string& file, const std::string& sql) {
  // Opens a connection of its own for each query and closes it on return, so the result is what
  // stands in the file. After a kill, this is also where SQLite rolls back a transaction whose
  // journal was left behind.
  ComPtr<IDBConnection> db = Open(file);
  return db ? QueryRows(db.get(), sql) : std::vector<std::string>{};
}
std::string One(const std::string& file, const std::string& sql) {
  std::vector<std::string> r = Rows(file, sql);
  return r.empty() ? "<none>" : r[0];
}
void ExpectIntact(const std::string& file) {
  EXPECT_TRUE(fs::exists(file)) << file << " is gone";
  EXPECT_EQ(Rows(file, "pragma integrity_check"), std::vector<std::string>{"ok"}) << file;
}
void Exec(IDBConnection* db, const std::string& sql, const DBParams& params = {}) {
  std::string e;
  if (!db->ExecSQL(sql, params)) db->GetLastError(e);
  // ASSERT_TRUE leaves this helper but not its caller, so the statements after a failed one still
  // run. The failure is recorded and fails the test in the end.
  ASSERT_TRUE(e.empty()) << sql << ": " << e;
}
// The child's work failed: the parent sees a non-zero exit.
void Require(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "crash child: %s\n", what.c_str());
    // _Exit skips destructors and static clean-up, so the files stay as the failed step left them.
    // The harness accepts no exit status but 0 from a child that ended by itself.
    std::_Exit(3);
  }
}

// --- The schema upgrade of a new business database from the product's script.

std::string UpgradeFile(const std::string& root) { return root + "Data/upgrade.db"; }
std::string ScriptFile(const std::string& root) { return root + "Configs/Scripts_update.app"; }

// Tables and indexes, sorted: what the applied groups made.
std::string Schema(const std::string& file) {
  // Each object becomes one item such as "table:qy_sbzb,". Names starting with ktrx_ or sqlite_
  // are left out, so the text covers the remaining tables and indexes by type and name.
  std::string out;
  for (const std::string& r : Rows(file, "select type || ':' || name from sqlite_master where name not like "
                                         "'ktrx_%' and name not like 'sqlite_%' order by 1"))
    out += r + ",";
  return out;
}
// The schema after each history the product's script can leave, made once; the
// whole history under "".
std::map<std::string, std::string> by;
std::string fullHistory;
// Replays the script group by group on a reference database and keeps the schema after each step.
// With groups 1.0 and 1.1 the keys are "", "1.0" and "1.0,1.1". The result stays in the process,
// so later calls return it without looking at their root.
const std::map<std::string, std::string>& SchemaByHistory(const std::string& root) {
  if (!by.empty()) return by;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(ScriptFile(root).c_str()));
  std::string history, reference = root + "Data/reference.db";
  // The replay has to begin with an empty file. The schema taken straight after this is the one
  // for the empty history, before any group has run.
  fs::remove(reference);
  by[""] = Schema(reference);
  for (pugi::xml_node g : doc.document_element().children("scripts")) {
    std::string v = g.attribute("version").value();
    // Groups newer than the module are not applied by the upgrade under test, so they get no
    // entry. Stopping at the first such group relies on the script listing its versions in
    // ascending order.
    if (CompareVersions(v, kModuleVersion) > 0) break;
    ComPtr<IDBConnection> db = Open(reference);
    std::string message;
    RunSchemaUpgrade(*db, doc, v, message, [](bool, const std::string&) {});
    EXPECT_EQ(message, "OK");
    // The key has to match the stored VersionHistory setting character for character: versions in
    // order, separated by commas, with none at the start.
    history += (history.empty() ? "" : ",") + v;
    // Closes the writing connection before Schema opens the file through one of its own.
    db = nullptr;
    by[history] = Schema(reference);
  }
  // Remembered apart from the map, because map order is text order and need not put the complete
  // history last.
  fullHistory = history;
  return by;
}

// Nothing is prepared, as the child creates the database itself. The check compares the recorded
// history with the tables and indexes present. If a group's objects were there without its history
// entry, or the entry without the objects, the two would disagree.
const bool kUpgrade = RegisterWorkload(
    {"schema-upgrade", 0, [](const std::string&) {},
     [](const std::string& root) {
       ComPtr<IDBConnection> db = Open(UpgradeFile(root));
       std::string message;
       // Called after the connection is open, so the timed span and the kill points start with the
       // upgrade itself.
       Ready();
       Require(UpgradeToModuleVersion(*db, ScriptFile(root), message, [](bool, const std::string&) {}), message);
     },
     [](const std::string& root) {
       std::string file = UpgradeFile(root);
       // Tested ahead of Open, which could create the missing file and turn this case into an
       // empty database.
       if (!fs::exists(file)) return std::string("no file");
       ExpectIntact(file);
       ComPtr<IDBConnection> db = Open(file);
       std::string history, version;
       EXPECT_TRUE(db->ReadSetting("VersionHistory", history));
       EXPECT_TRUE(db->ReadSetting("VERSION", version));
       // Closed here because Schema opens the same file again below.
       db = nullptr;
       const auto& by = SchemaByHistory(root);
       // A history that is no key of the map is one the script cannot produce step by step, for
       // example one with a group missing in the middle.
       auto it = by.find(history);
       EXPECT_TRUE(it != by.end()) << "history " << history;
       if (it != by.end()) {
         EXPECT_EQ(Schema(file), it->second) << "a group half applied, history " << history;
       }
       // The version is stored only after the whole upgrade.
       if (!version.empty()) {
         // A stored version together with a shorter history would mean that the version was
         // written too early.
         EXPECT_EQ(version, kModuleVersion);
         EXPECT_EQ(history, fullHistory);
       }
       return "history [" + history + "]" + (version.empty() ? "" : " version " + version);
     },
     [](const std::string& root) {
       ComPtr<IDBConnection> db = Open(UpgradeFile(root));
       std::string version;
       EXPECT_TRUE(db->ReadSetting("VERSION", version));
       EXPECT_EQ(version, kModuleVersion);
       db = nullptr;
       // The rerun starts from whatever the kill left, so this shows that an interrupted upgrade
       // continues to the same schema as one that was never cut.
       EXPECT_EQ(Schema(UpgradeFile(root)), SchemaByHistory(root).at(fullHistory));
     }});

// --- List saves: declarations saved again and again, each save one transaction.

constexpr int kRows = 100, kGenerations = 8;
std::string BusinessDb(const std::string& root) { return root + "Data/Data.db"; }

const bool kListSave = RegisterWorkload(
    {"list-save", 0, [](const std::string&) {},
     [](const std::string& root) {
       testing::TestEnv env;
       env.db = Open(BusinessDb(root));
       env.appFolder = root;
       // The environment is installed before the manager is made, since TSbzbManager is
       // constructed here without being handed a database or folder.
       ScopedEnv installed(env);
       TSbzbManager m;
       Ready();
       for (int g = 1; g <= kGenerations; ++g) {
         ComPtr<ITaxDeclareInfoList> list = testing::NewDeclareList();
         for (int i = 0; i < kRows; ++i) {
           ComPtr<ITaxDeclareInfoV2> d = list->NewDeclareInfo();
           d->SetNSRSBH(kNsrsbh);
           d->SetSBSSQ("202611");
           d->SetAPPCODE("56");
           d->SetSBZLDM(std::to_string(10000 + i));
           d->SetSBZT("3");
           d->SetSBZTMC("generation " + std::to_string(g));
           // The generation number goes into both the amount and the status text. Rows from two
           // different saves would therefore show as more than one distinct value in either
           // column.
           d->SetSE(g);
           list->Add(d.get());
         }
         // Update answers 0 for success. A failed save ends the child at once, so later
         // generations cannot cover it up.
         Require(m.Update(list.get(), nullptr, true) == 0, "a list save failed");
       }
     },
     [](const std::string& root) {
       ExpectIntact(BusinessDb(root));
       // Joins row count, distinct amounts, distinct texts and the highest amount. A kill after
       // the fifth save gives "100:1:1:5", whereas a mix of saves 4 and 5 would give "100:2:2:5"
       // and fail. The coalesce makes an empty table read "0:0:0:0" instead of null.
       std::string rows = One(BusinessDb(root),
                              "select count(*) || ':' || count(distinct se) || ':' || count(distinct sbztmc) || ':' || "
                              "coalesce(max(se), 0) from qy_sbzb");
       // 0 rows, or every row of one save.
       std::string count = rows.substr(0, rows.find(':'));
       EXPECT_TRUE(rows == "0:0:0:0" || (count == std::to_string(kRows) && rows.find(":1:1:") != std::string::npos))
           << rows;
       // The number after the last colon is the generation, so "100:1:1:5" is tallied as "save 5".
       return count == "0" ? std::string("none saved") : "save " + rows.substr(rows.rfind(':') + 1);
     },
     [](const std::string& root) {
       // Equal lowest and highest amounts show that all 100 rows come from the last save:
       // "100:8:8".
       EXPECT_EQ(One(BusinessDb(root), "select count(*) || ':' || min(se) || ':' || max(se) from qy_sbzb"),
                 std::to_string(kRows) + ":" + std::to_string(kGenerations) + ":" + std::to_string(kGenerations));
     }});

// --- Settings writes: a settings file rewritten again and again.

constexpr int kKeys = 20, kWrites = 60;
std::string SettingsFile(const std::string& root) { return root + "Configs/SysConfig.ini"; }

// The rewrites carry redundant content, twenty keys with one shared number and a long text derived
// from that number. The check can thus tell a whole file from a mixture without knowing which
// write was the last to succeed.
const bool kSettings = RegisterWorkload(
    {"settings-write", 0,
     [](const std::string& root) {
       ASSERT_TRUE(UpdateIniFile(SettingsFile(root), [](IniFile& ini) {
         // The child never writes this key. If it is missing after a kill, a rewrite has lost
         // settings it was not asked to change.
         ini.Write("individuation", "SBSubappCode", "56");
         for (int k = 0; k < kKeys; ++k) ini.Write("Crash", "K" + std::to_string(k), "0");
       }));
     },
     [](const std::string& root) {
       Ready();
       for (int i = 1; i <= kWrites; ++i) {
         std::string v = std::to_string(i);
         Require(UpdateIniFile(SettingsFile(root),
                               [&](IniFile& ini) {
                                 for (int k = 0; k < kKeys; ++k) ini.Write("Crash", "K" + std::to_string(k), v);
                                 // The letter follows from the write number: write 27 gives 27 %
                                 // 26 = 1, so 2,000 times 'b', and write 60 gives 'i'. The check
                                 // works out the same letter from the keys.
                                 ini.Write("Crash", "Text", std::string(2000, static_cast<char>('a' + i % 26)));
                               }),
                 "a settings write failed");
       }
     },
     [](const std::string& root) {
       IniFile ini = IniFile::Load(SettingsFile(root));
       std::set<std::string> values;
       // The twenty values are gathered in a set, which has exactly one element when they all come
       // from the same write.
       for (int k = 0; k < kKeys; ++k) values.insert(ini.Read("Crash", "K" + std::to_string(k)));
       EXPECT_EQ(values.size(), 1u) << "a half-written settings file";
       std::string v = values.empty() ? "" : *values.begin();
       EXPECT_EQ(ini.Read("individuation", "SBSubappCode"), "56") << "the file's other settings are lost";
       int i = std::atoi(v.c_str());
       // Number 0 is the state made by prepare, which has no Text key, so the text is compared
       // from the first write on.
       if (i > 0) {
         EXPECT_EQ(ini.Read("Crash", "Text"), std::string(2000, static_cast<char>('a' + i % 26)));
       }
       return "write " + v;
     },
     [](const std::string& root) {
       IniFile ini = IniFile::Load(SettingsFile(root));
       // The rerun starts again at write 1 whatever the killed child had reached, and has to end
       // with 60 in all twenty keys.
       for (int k = 0; k < kKeys; ++k) EXPECT_EQ(ini.Read("Crash", "K" + std::to_string(k)), std::to_string(kWrites));
       // What the killed writer left half written is gone once a writer has saved again.
       for (const auto& e : fs::directory_iterator(root + "Configs"))
         if (e.path().filename().string().find(".tmp") != std::string::npos) ADD_FAILURE() << "left " << e.path();
     }});

// --- Import and repair of a company's database.

std::string UserData(const std::string& root) { return root + "Users/admin/56/Data/"; }
std::string CompanyDb(const std::string& root) { return UserData(root) + "data_" + kNsrsbh + ".db"; }
std::string ChosenDb(const std::string& root) { return UserData(root) + "Data_" + std::string(kNsrsbh) + ".backup"; }
std::string SourceDb(const std::string& root) { return root + "old/data_old.db"; }

void MakeDb(const std::string& file, const std::string& mark, int rows) { testing::MakeMarkedDb(file, mark, rows); }
// Answers row count and mark as one text: a database made with mark "old" and 500 rows reads
// "500:old". The checks below compare against this form.
std::string State(const std::string& file) { return testing::MarkedDbState(file); }

// The source and the target differ in row count, mark and number of rates. The state after a kill
// can therefore be assigned to one side, and a table imported without the other is noticed.
const bool kImport = RegisterWorkload(
    {"import", 0,
     [](const std::string& root) {
       MakeDb(SourceDb(root), "src", 3000);
       ComPtr<IDBConnection> s = Open(SourceDb(root));
       // The target gets no such rows, so the number of rates tells whether the second table has
       // been imported too.
       Exec(s.get(), "insert into sb_rate values ('1', 'one'), ('2', 'two')");
       s = nullptr;
       MakeDb(CompanyDb(root), "old", 500);
       fs::create_directories(root + "SubApps/56/config");
       // The two deletes marked beforeInsert empty the target's tables. A rerun over an import
       // that had already finished then ends at 3,000 rows and 2 rates again, without adding to
       // them.
       std::ofstream(root + "SubApps/56/config/56_DBScripts.xml")
           << "<root><scripts><subapp dbname='WSSBMainCon_56' execTime='beforeInsert' execOnDestConn='1'>"
              "<script>delete from sb56_sbb</script><script>delete from sb_rate</script></subapp></scripts></root>";
     },
     [](const std::string& root) {
       testing::TestEnv env;
       env.appFolder = root;
       ScopedEnv installed(env);
       Ready();
       std::string message;
       Require(testing::ImportCompanyDb(root, CompanyDb(root), SourceDb(root), nullptr, message), message);
     },
     [](const std::string& root) {
       std::string state = State(CompanyDb(root)), rates = One(CompanyDb(root), "select count(*) from sb_rate");
       // Both tables have to tell the same story. "3000:src" with 0 rates matches neither side and
       // fails as a half-done import.
       bool before = state == "500:old" && rates == "0", after = state == "3000:src" && rates == "2";
       EXPECT_TRUE(before || after) << state << " rates " << rates;
       return before ? std::string("before") : std::string("after");
     },
     [](const std::string& root) {
       EXPECT_EQ(State(CompanyDb(root)), "3000:src");
       EXPECT_EQ(One(CompanyDb(root), "select count(*) from sb_rate"), "2");
     }});

// The company's database is to be replaced by the chosen one. With 2,000 rows marked "old" against
// 3,000 marked "new", any other count or mark after the kill is a file mixed from the two.
const bool kRepair = RegisterWorkload(
    {"repair", 0,
     [](const std::string& root) {
       MakeDb(CompanyDb(root), "old", 2000);
       MakeDb(ChosenDb(root), "new", 3000);
     },
     [](const std::string& root) {
       // What an earlier repair kept of the old database goes first (not part of the work).
       for (const auto& e : fs::directory_iterator(UserData(root)))
         if (e.path().filename().string().find("文件_") != std::string::npos) fs::remove(e.path());
       TMaintenaceMgr mgr;
       // The callback is set to do nothing, as this child opens no connection of its own to the
       // company's database before the repair.
       mgr.closeConnections = [](const std::string&) {};
       std::string message;
       // dbpath names the database to be repaired and selectdb the one the user chose to take its
       // place.
       nlohmann::ordered_json params = {{"appcode", "56"}, {"nsrsbh", kNsrsbh}, {"dbpath", CompanyDb(root)},
                                        {"selectdb", ChosenDb(root)}, {"action", "1"}};
       Ready();
       Require(mgr.RepairDatabase(params, message), message);
     },
     [](const std::string& root) {
       std::string state = State(CompanyDb(root));
       // State is read from the company's own path, so a moment in which the old file was gone and
       // the new one not yet in place would fail here.
       EXPECT_TRUE(state == "2000:old" || state == "3000:new") << state;
       return state == "2000:old" ? std::string("old") : std::string("new");
     },
     [](const std::string& root) {
       EXPECT_EQ(State(CompanyDb(root)), "3000:new");
       // The killed run may have left its temporary copy. After the completed rerun none may
       // remain next to the database.
       EXPECT_FALSE(fs::exists(CompanyDb(root) + ".repair-tmp"));
     }});

// --- Adding a company through taxCompanyInfo.svr, in the module as ktrx-host
// runs it (the host's registration, the database copied from the template, the
// business records); the restart that follows a kill takes back an unfinished add.

// Runs work in the business system as ktrx-host runs it: the module loaded and
// started, the application manager's start-up done; then shuts it all down.
void InBusinessSystem(const std::function<void()>& work) {
  host::LoadedModule module(testing::ModulePath());
  module.Start();
  // Pumps the main loop once after the start, so work queued by the module's start-up runs before
  // the session begins.
  MainLoopPump();
  {
    // The block ends the session's lifetime before the module is finished below, so its destructor
    // still runs with the module loaded.
    host::AppSession app;
    std::string error;
    Require(app.Start(error) == 0, error);
    work();
    app.Stop();
  }
  // Whatever stopping the session has queued is handled here, while the module is still there to
  // handle it.
  MainLoopPump();
  module.Finish();
}

constexpr const char* kAdded = "91330100MA2CRASH01";
std::string AddedDb(const std::string& root) { return UserData(root) + "data_" + std::string(kAdded) + ".db"; }

// An add touches the company store, the business database and a new company file, which no single
// transaction covers. The check therefore accepts a registration that is still pending, and it is
// the rerun's start-up that has to settle it.
const bool kCompanyAdd = RegisterWorkload(
    {"company-add", 2, [](const std::string&) {},
     [](const std::string&) {
       // Declared outside the call so that the reply can be judged after the business system has
       // shut down in an orderly way.
       host::BridgeReply reply;
       InBusinessSystem([&] {
         Json body = {{"type", "add"},
                      {"addone", "AddOne"},
                      {"addtype", "Append"},
                      {"data", Json{{"sh", kAdded}, {"txmm", "Crash-Pw-1"}, {"qymc", "断电测试有限公司"}, {"qylx", "YB"}}.dump()}};
         // Starting the module and the session is over by now, so the kill points lie within the
         // request and the shutdown after it.
         Ready();
         reply = host::HandleRestCall("POST", "svrlib://velmora.ktrx/taxCompanyInfo.svr", body.dump());
       });
       // Added now, or by the run the kill cut short after it had finished.
       std::string message = Json::parse(reply.body, nullptr, false).value("message", "");
       Require(reply.httpStatus == 200 || message.find("当前企业已存在") != std::string::npos, reply.body);
     },
     [](const std::string& root) {
       // Both databases have to be intact in each of the three outcomes, so they are checked
       // before the state is told apart.
       ExpectIntact(BusinessDb(root));
       ExpectIntact(host::CompanyStore::PathFor(root));
       host::CompanyStore store(host::CompanyStore::PathFor(root));
       host::StoredCompany c;
       if (!store.Get(kAdded, c)) return std::string("not registered");
       // Pending means the company is in the store but its add has not been confirmed. That is
       // allowed straight after a kill, while done no longer accepts it.
       return store.IsPending(kAdded) ? std::string("registration unconfirmed") : std::string("registered");
     },
     [](const std::string& root) {
       host::CompanyStore store(host::CompanyStore::PathFor(root));
       host::StoredCompany c;
       EXPECT_TRUE(store.Get(kAdded, c));
       EXPECT_FALSE(store.IsPending(kAdded));
       ExpectIntact(AddedDb(root));
       // Exactly one valid row is expected. Two would mean that the rerun had added the company on
       // top of what the first run left, and none that it is known to the store alone.
       EXPECT_EQ(One(BusinessDb(root), "select count(*) from qy_xxb where nsrsbh = '" + std::string(kAdded) + "' and yxbz = '1'"), "1");
       EXPECT_EQ(One(BusinessDb(root), "select count(*) from qy_khfwb where nsrsbh = '" + std::string(kAdded) + "'"), "1");
     }});

// --- Declaration synchronisation: the history of a company in sub-system 56
// pulled into the business database (the period's and the year before's
// declarations and report forms replaced in one transaction), in the module as
// ktrx-host runs it.

constexpr int kSyncKinds = 300, kSyncReports = 4;
// The period the business system starts with: the month before this one.
std::string SyncPeriod() {
  auto ymd = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  // The calendar type carries the step over the year's end: in January 2027 the month before is
  // December 2026, giving "202612".
  std::chrono::year_month ym = std::chrono::year_month{ymd.year(), ymd.month()} - std::chrono::months(1);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u", static_cast<int>(ym.year()), static_cast<unsigned>(ym.month()));
  return buf;
}
// Just the four digits of the year, without a month: period "202612" gives "2025". The records of
// the year before are stored under this short form.
std::string SyncLastYear() { return std::to_string(std::stoi(SyncPeriod().substr(0, 4)) - 1); }
// Answers the first company in the store that has sub-system 56. The parent and the child each
// call this on the same root and have to arrive at the same company, as its number is not passed
// between them.
std::string SyncCompany(const std::string& root) {
  for (const host::StoredCompany& c : host::CompanyStore(host::CompanyStore::PathFor(root)).List())
    if (std::find(c.subApps.begin(), c.subApps.end(), "56") != c.subApps.end()) return c.nsrsbh;
  ADD_FAILURE() << "no company of 56";
  return {};
}
// The company's records the synchronisation replaces, and the other sub-system's
// row of the period it keeps, one line each.
std::string SyncRecords(const std::string& root, const std::string& nsrsbh) {
  // The sub-system is left out of the condition on purpose of comparison: the row of sub-system 67
  // then appears in the text too, and its loss changes the result.
  std::string where = " where nsrsbh = '" + nsrsbh + "' and sbssq in ('" + SyncPeriod() + "', '" + SyncLastYear() + "')";
  std::string out;
  // Declarations read like "zb 56 202611 20000:已同步" and report forms like "fb 56 202611
  // 20000:200000". Sorting makes two texts equal whenever the rows are equal, whatever order they
  // were inserted in.
  for (const std::string& r :
       Rows(BusinessDb(root), "select 'zb ' || appcode || ' ' || sbssq || ' ' || sbzldm || ':' || coalesce(sbztmc, '') "
                              "from qy_sbzb" + where + " union all select 'fb ' || appcode || ' ' || sbssq || ' ' || "
                              "sbzldm || ':' || bbdm from qy_sbfb" + where + " order by 1"))
    out += r + "\n";
  return out;
}
// What the business database held before the synchronisation, per root.
std::map<std::string, std::string> recordsBefore;
// The records after a whole synchronisation: every kind of the sub-system with its
// report forms, nothing of the year before, the other sub-system's row.
void ExpectSynced(const std::string& root, const std::string& nsrsbh) {
  std::string where = " where nsrsbh = '" + nsrsbh + "' and appcode = '56' and sbssq = '" + SyncPeriod() + "'";
  // The expected text is "300:300:已同步". Equal counts rule out duplicate kinds, and a leftover
  // older row would add its own status to the list of distinct texts.
  EXPECT_EQ(One(BusinessDb(root), "select count(*) || ':' || count(distinct sbzldm) || ':' || group_concat(distinct sbztmc) "
                                  "from qy_sbzb" + where),
            std::to_string(kSyncKinds) + ":" + std::to_string(kSyncKinds) + ":已同步");
  EXPECT_EQ(One(BusinessDb(root), "select count(*) from qy_sbfb" + where), std::to_string(kSyncKinds * kSyncReports));
  std::string records = SyncRecords(root, nsrsbh);
  // Lines for the sub-system's year before contain its number and the bare year, as in " 56 2025
  // ", so one such piece anywhere means that an old record survived.
  EXPECT_EQ(records.find(" 56 " + SyncLastYear() + " "), std::string::npos) << "the year before was kept";
  EXPECT_NE(records.find("zb 67 " + SyncPeriod() + " KEEP:"), std::string::npos) << "the other sub-system's row is gone";
}

// Old and new records are made with different kinds, counts and status texts. After a kill the
// database then shows either exactly the text taken in prepare or the complete new set.
const bool kDeclareSync = RegisterWorkload(
    {"declare-sync", 2,
     [](const std::string& root) {
       const std::string nsrsbh = SyncCompany(root), cur = SyncPeriod(), lastYear = SyncLastYear();
       // What the sub-system holds for the period.
       ComPtr<IDBConnection> sub = Open(UserData(root) + "data_" + nsrsbh + ".db");
       ASSERT_TRUE(sub->BeginTrans());
       // The demo data may hold rows for the period already, and those would upset the exact
       // counts of 300 and 1,200.
       Exec(sub.get(), "delete from sb_sbxx where sbssq = ?", {{"", cur}});
       Exec(sub.get(), "delete from sb_bbxx where sbssq = ?", {{"", cur}});
       for (int k = 0; k < kSyncKinds; ++k) {
         // Kinds run from 20000 to 20299 here and from 10000 to 10039 for the older records below,
         // so no old row can pass for a synchronised one.
         std::string kind = std::to_string(20000 + k);
         Exec(sub.get(), "insert into sb_sbxx (sbzldm, sbzlmc, sbssq, sbzt, sbztmc, se) values (?, ?, ?, '1', '已同步', 12.5)",
              {{"", kind}, {"", kind + "申报"}, {"", cur}});
         for (int r = 0; r < kSyncReports; ++r)
           Exec(sub.get(), "insert into sb_bbxx (sbzldm, sbssq, bbdm, bbmc, rptzt, rptztmc) values (?, ?, ?, ?, '1', '已填写')",
                {{"", kind}, {"", cur}, {"", kind + std::to_string(r)}, {"", kind + "表"}});
       }
       ASSERT_TRUE(sub->CommitTrans());
       // Closes the sub-system's database, so the child finds it without a connection from the
       // parent.
       sub = nullptr;
       // What the business database held: older records of both periods, and a row
       // of another sub-system.
       ComPtr<IDBConnection> db = Open(BusinessDb(root));
       Exec(db.get(), "delete from qy_sbzb where nsrsbh = ?", {{"", nsrsbh}});
       Exec(db.get(), "delete from qy_sbfb where nsrsbh = ?", {{"", nsrsbh}});
       for (int k = 0; k < 40; ++k) {
         // The first 30 older records belong to the current period and the last 10 to the year
         // before, so the synchronisation has something to replace in both.
         std::string kind = std::to_string(10000 + k), period = k < 30 ? cur : lastYear;
         Exec(db.get(), "insert into qy_sbzb (nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc) values (?, ?, '56', ?, '0', '旧')",
              {{"", nsrsbh}, {"", period}, {"", kind}});
         Exec(db.get(), "insert into qy_sbfb (nsrsbh, sbssq, appcode, sbzldm, bbdm, bbmc, sfkb) values (?, ?, '56', ?, ?, '', '1')",
              {{"", nsrsbh}, {"", period}, {"", kind}, {"", kind + "9"}});
       }
       Exec(db.get(), "insert into qy_sbzb (nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc) values (?, ?, '67', 'KEEP', '0', '')",
            {{"", nsrsbh}, {"", cur}});
       db = nullptr;
       // Taken after the last insert, as the check compares the killed child's database with this
       // text as a whole. The map lives in the parent, which runs both prepare and check.
       recordsBefore[root] = SyncRecords(root, nsrsbh);
     },
     [](const std::string& root) {
       const std::string nsrsbh = SyncCompany(root);
       InBusinessSystem([&] {
         std::string error;
         // The company is switched before the period, company and server are looked up, and a
         // failure of any of these ends the child before it reports ready.
         Require(host::HostCompanyManager()->SwitchCompany(nsrsbh, error) == 0, error);
         using testing_support::Service;
         ComPtr<ITaxAgencyAppContext> ctx = Service<ITaxAgencyAppContext>("svrlib://velmora.ktrx/TaxAgencyAppContext.svr");
         // The rows were prepared for SyncPeriod. If the business system worked on another month,
         // the synchronisation would touch records that the checks never look at.
         Require(ctx && ctx->GetSbssq() == SyncPeriod(), "the business system's period is not the month before");
         ComPtr<IKTRXCompanyInfo> company = ctx->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
         ComPtr<ITaxAgencyServer> server =
             Service<ITaxAgencyServerList>("svrlib://velmora.ktrx/TaxAgencyServerList.svr")->GetItemByKey("56");
         Require(company && server, "no company or sub-system 56");
         Ready();
         ComPtr<IKTRXAppManager> manager = Service<IKTRXAppManager>("svrlib://velmora.ktrx/KTRXAppManager.svr");
         int32_t rc = manager->SyncSBDatas(SyncPeriod(), company.get(), server.get(), "999999", false);
         // The message is fetched before the return code is tested, so that a failing child can
         // print it.
         manager->GetErrorInfo()->GetMessage(error);
         Require(rc == 0, error);
       });
     },
     [](const std::string& root) {
       ExpectIntact(BusinessDb(root));
       const std::string nsrsbh = SyncCompany(root);
       // Anything that differs from the old records by even one line has to pass as a complete
       // synchronisation, so there is no room for a state in between.
       if (SyncRecords(root, nsrsbh) == recordsBefore[root]) return std::string("before");
       ExpectSynced(root, nsrsbh);
       return std::string("after");
     },
     [](const std::string& root) {
       ExpectSynced(root, SyncCompany(root));
       // The trial is over and its root is about to be dropped, so the saved text is no longer
       // needed.
       recordsBefore.erase(root);
     }});

// --- Cloud restore: a company's backup restored over its sub-system database
// (every month of it in one transaction) through CloudService.svr in the module,
// from the cloud store of the host (a folder beside the agency root). The first
// run of a trial backs the database up and changes it before its work begins.

constexpr int kRestoreKinds = 120, kRestoreReports = 3;
std::string RestoreDb(const std::string& root) { return UserData(root) + "data_" + SyncCompany(root) + ".db"; }
// Takes off the trailing slash, so ".../t3/" becomes ".../t3-store". The store lies beside the
// trial's root, so it is not removed with that root but with the folder that holds all the trials.
std::string RestoreStore(const std::string& root) { return root.substr(0, root.size() - 1) + "-store"; }
// The months a backup covers: from January of last year to the business
// system's period.
std::vector<std::string> RestoreMonths() {
  std::vector<std::string> out;
  const std::string last = SyncPeriod();
  auto now = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  // Goes month by month until the period is reached. In December 2026 that is 202501 to 202611, 23
  // months, and in January 2027 it is 202601 to 202612, 12 months.
  for (std::chrono::year_month ym{now.year() - std::chrono::years(1), std::chrono::January};; ym += std::chrono::months(1)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u", static_cast<int>(ym.year()), static_cast<unsigned>(ym.month()));
    out.push_back(buf);
    // Comparing the texts is the same as comparing the months, because year and month always fill
    // six digits.
    if (out.back() >= last) break;
  }
  return out;
}
// The declarations and report forms of the company database, one line per row.
std::string RestoreRows(const std::string& root) {
  std::string out;
  // The amount is part of a declaration's line, so the change the child makes to the amounts shows
  // up as well as missing rows do.
  for (const std::string& r : Rows(RestoreDb(root), "select 'x ' || sbssq || ' ' || sbzldm || ' ' || se from sb_sbxx "
                                                    "union all select 'b ' || sbssq || ' ' || sbzldm || ' ' || bbdm "
                                                    "from sb_bbxx order by 1"))
    out += r + "\n";
  return out;
}
// The rows as backed up, per root.
std::map<std::string, std::string> backedUp;

// The child's first run makes the backup, spoils the database and restores it, and a kill can hit
// just the last step. Afterwards the rows have to be all as backed up or all as spoiled.
const bool kCloudRestore = RegisterWorkload(
    {"cloud-restore", 2,
     [](const std::string& root) {
       ComPtr<IDBConnection> db = Open(RestoreDb(root));
       ASSERT_TRUE(db->BeginTrans());
       // Clears the demo rows, so the table holds 120 declarations for each month and the count in
       // the check can be worked out.
       Exec(db.get(), "delete from sb_sbxx");
       Exec(db.get(), "delete from sb_bbxx");
       for (const std::string& month : RestoreMonths())
         for (int k = 0; k < kRestoreKinds; ++k) {
           std::string kind = std::to_string(30000 + k);
           // The amounts run from 0.25 to 119.25, so none of them can be mistaken for the -9 the
           // child writes later.
           Exec(db.get(), "insert into sb_sbxx (sbzldm, sbzlmc, sbssq, sbzt, sbztmc, se) values (?, ?, ?, '1', '已申报', ?)",
                {{"", kind}, {"", kind + "申报"}, {"", month}, {"", std::to_string(k) + ".25"}});
           for (int r = 0; r < kRestoreReports; ++r)
             Exec(db.get(), "insert into sb_bbxx (sbzldm, sbssq, bbdm, bbmc, rptzt, rptztmc) values (?, ?, ?, ?, '1', '已填写')",
                  {{"", kind}, {"", month}, {"", kind + std::to_string(r)}, {"", std::string(200, 'r')}});
         }
       ASSERT_TRUE(db->CommitTrans());
       db = nullptr;
       // Taken before any child has run, so it is the state the backup captures and the one a
       // restore has to bring back.
       backedUp[root] = RestoreRows(root);
       // Both the first run and the rerun read the store's place from this file, which is how the
       // rerun finds the backup the first one made.
       ASSERT_TRUE(UpdateIniFile(root + "host.ini", [&](IniFile& ini) { ini.Write("Cloud", "Store", RestoreStore(root)); }));
     },
     [](const std::string& root) {
       const std::string nsrsbh = SyncCompany(root);
       // The company's folder in the store tells the first run from the rerun. The rerun must not
       // back up again, or it would replace the good backup with the spoiled rows and restore
       // those.
       const bool first = !fs::exists(RestoreStore(root) + "/" + nsrsbh);
       InBusinessSystem([&] {
         auto call = [](const Json& body) {
           host::BridgeReply reply = host::HandleRestCall("POST", "svrlib://velmora.ktrx/CloudService.svr", body.dump());
           // A reply other than 200 ends the child and names the request that failed, which
           // matters as up to three are sent in a row.
           Require(reply.httpStatus == 200, body.value("type", "") + ": " + reply.body);
         };
         if (first) {
           call({{"type", "OPENCLOUD"}, {"nsrsbh", nsrsbh}, {"account", "acc"}, {"password", "Crash-Pw-1"},
                 {"mobile", "13800000001"}, {"rememberpwd", "1"}});
           call({{"type", "NORMALBACKUP"}, {"sh", nsrsbh}, {"account", "acc"}, {"mm", "Crash-Pw-1"}});
           ComPtr<IDBConnection> db = Open(RestoreDb(root));
           // Spoils the data in a way that is easy to recognise: one amount for all declarations
           // and no report forms. Without this a restore that did nothing would look like a
           // success.
           Exec(db.get(), "update sb_sbxx set se = -9");
           Exec(db.get(), "delete from sb_bbxx");
         }
         std::string months;
         for (const std::string& m : RestoreMonths()) months += m + ",";
         // The backup and the spoiling are committed by now, so a kill finds the database spoiled,
         // restored or in the middle of the restore's transaction.
         Ready();
         call({{"type", "RESTORE"}, {"nsrsbh", nsrsbh}, {"account", "acc"}, {"password", "Crash-Pw-1"}, {"months", months}});
       });
     },
     [](const std::string& root) {
       ExpectIntact(RestoreDb(root));
       if (RestoreRows(root) == backedUp[root]) return std::string("restored");
       // Else as the first run changed it: every declaration at -9, no report form.
       EXPECT_EQ(One(RestoreDb(root), "select count(*) || ':' || count(distinct se) || ':' || max(se) from sb_sbxx"),
                 std::to_string(RestoreMonths().size() * kRestoreKinds) + ":1:-9.0")
           << "a half-restored database";
       // The report forms are checked as well, since a restore that had reached them alone would
       // leave the declarations at -9.
       EXPECT_EQ(One(RestoreDb(root), "select count(*) from sb_bbxx"), "0") << "a half-restored database";
       return std::string("before");
     },
     [](const std::string& root) {
       EXPECT_TRUE(RestoreRows(root) == backedUp[root]) << "the restore leaves other rows than were backed up";
       backedUp.erase(root);
     }});

// Started by hand or with the whole test program, this finds no workload in the environment and
// skips. In a spawned child it is the one test the filter lets through, and its result becomes the
// child's exit status.
TEST(CrashChild, Run) {
  if (!RunChildFromEnvironment()) GTEST_SKIP() << "runs only as the child of the crash tests";
}

class Crash : public ::testing::TestWithParam<const char*> {};

TEST_P(Crash, KilledAtRandomPointsLosesNothingAndRunsAgain) {
  Outcome o = RunTrials(GetParam());
  // The harness records its own failures. This line catches a run that tried nothing, as when
  // KTRX_CRASH_TRIALS is 0.
  EXPECT_GE(o.trials, 1);
}

// Each name has to match a registered workload exactly, or RunTrials reports that there is none. A
// newly registered workload does not run as a test until its name is listed here.
INSTANTIATE_TEST_SUITE_P(Workloads, Crash,
                         ::testing::Values("schema-upgrade", "list-save", "settings-write", "import", "repair",
                                           "company-add", "declare-sync", "cloud-restore"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           // GoogleTest allows letters, digits and underscores in parameter names,
                           // so "list-save" is shown as "list_save". RunTrials still receives the
                           // name with its dash.
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace ktrx::crash
