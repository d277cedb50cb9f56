// The demo steps that make a written agency root a working one: the product's
// settings, each sub-application's stand-in files (server settings, database
// configuration, template and company databases with the declarations it holds), and the companies of the
// host's store in the business database with declarations over several periods.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>


#include "host/company/company_demo.h"
#include "host/company/company_store.h"
#include "host/program/demo.h"
#include "host/subapp/declare_support.h"
#include "util/ini_file.h"

namespace ktrx::host {
namespace {
namespace fs = std::filesystem;

// Creates missing folders and replaces the whole file, so edits made to such a file are lost when
// the demo runs again.
void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Opens an SQLite file for the demo's writes; throws with the reason.
struct Db {
  explicit Db(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("demo: cannot open " + file);
  }
  // SQLite refuses to close a connection that still has prepared statements. Each Stmt must
  // therefore be declared after its Db, so that it is finalised first.
  ~Db() { sqlite3_close(db); }
  // Runs one or more statements separated by semicolons, which the schema text needs. The message
  // belongs to SQLite and is copied before it is freed, ahead of the throw.
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "error";
      sqlite3_free(err);
      throw std::runtime_error("demo: " + msg);
    }
  }
  sqlite3* db = nullptr;
};

// A prepared statement for repeated use: bind the parameters, Run, bind again. The tables it names
// must exist when it is constructed, as preparing fails without them.
struct Stmt {
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(s); }
  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, which is needed because
  // many callers pass a temporary such as the result of std::to_string.
  Stmt& Bind(int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // The reset is what allows new values to be bound. It does not clear the old ones, so a
  // parameter that is not bound again keeps its last value.
  void Run() {
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_stmt* s = nullptr;
};

// The last n periods "YYYYMM" before this month, newest first.
std::vector<std::string> RecentPeriods(int n) {
  auto ymd = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  // Only year and month are kept, so stepping back from the 31st cannot give an invalid date, and
  // the year rolls over by itself. In January 2025, n = 3 gives 202412, 202411, 202410.
  std::chrono::year_month ym{ymd.year(), ymd.month()};
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    ym -= std::chrono::months(1);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02u", static_cast<int>(ym.year()), static_cast<unsigned>(ym.month()));
    out.push_back(buf);
  }
  return out;
}

struct Kind {
  const char* code;
  const char* name;
  const char* report;
};
// Code, name and main report form of the declarations the demo can generate. Both writers pick
// from here at random, so adding or reordering rows changes the data they produce.
const Kind kKinds[] = {{"001", "增值税一般纳税人申报", "增值税纳税申报表（一般纳税人适用）"},
                       {"002", "增值税小规模纳税人申报", "增值税纳税申报表（小规模纳税人适用）"},
                       {"003", "企业所得税月季报", "企业所得税月（季）度预缴纳税申报表"},
                       {"034", "财务报表", "资产负债表"}};

void WriteProductSettings(const std::string& root, const DemoOptions& o) {
  // The product's own user folder (its settings file is created there at start-up).
  fs::create_directories(fs::path(root) / "Users" / o.user / "B1");
  UpdateIniFile(root + "/Configs/SysConfig.ini", [&](IniFile& ini) {
    // Writes a value only where the key is missing, so settings already in the file survive
    // another run.
    auto def = [&](const char* s, const char* k, const std::string& v) {
      if (!ini.HasKey(s, k)) ini.Write(s, k, v);
    };
    def("individuation", "SBSubappCode", o.subApps.empty() ? "56" : o.subApps.front());
    // Joins the codes with commas and none at the ends: 56 and 67 give "56,67".
    std::string codes;
    for (const std::string& c : o.subApps) codes += (codes.empty() ? "" : ",") + c;
    def("individuation", "AutoCopyDBApps", codes);
    def("individuation", "AutoRepairDataBase", "1");
    def("SysConfig", "UploadSBData", "1");
    def("SysConfig", "CSZTVisible", "true");
  });
}

// The main database of each sub-system: its connection name and the file name
// the company's number is added to.
struct SubSystemDatabase {
  const char* code;
  const char* connName;
  const char* file;
  const char* sbb;  // the table of its declaration records
};
// An unknown code gets the shared kOther entry, whose own code is empty, so callers go on using
// the code they asked with. The reference is to a static table and stays valid.
const SubSystemDatabase& SubSystemDatabaseOf(const std::string& code) {
  static const SubSystemDatabase kKnown[] = {{"56", "WSSBMainCon_56", "data", "sb56_sbb"},
                                             {"67", "WSSBMainCon_67", "taxdb", "sb67_sbb"},
                                             {"99", "QYSDSHSQJMainCon", "sdsdata", "SB99_sbb"},
                                             {"84", "ZZSNsglMainCon", "zzsnsgl", "zzs_ng_sbb"}};
  static const SubSystemDatabase kOther{"", "SBDB", "SB", "sb_sbb"};
  for (const SubSystemDatabase& d : kKnown)
    if (code == d.code) return d;
  return kOther;
}

// For each sub-application, writes its settings and database configuration, then an empty template
// database, then one database for each company that uses it. The company list is read from the
// store, so the store has to be filled before this step.
void WriteSubApps(const std::string& root, const DemoOptions& o) {
  const std::vector<std::string> periods = RecentPeriods(3);
  std::vector<StoredCompany> companies = CompanyStore(CompanyStore::PathFor(root)).List();
  for (const std::string& code : o.subApps) {
    fs::path folder = fs::path(root) / "SubApps" / code;
    fs::path user = fs::path(root) / "Users" / o.user / code;
    WriteText(folder / "TaxAgencyServer.ini", "[Server]\nLoad=1\nService=1\nAppCode=" + code +
                                                  "\nAppName=" + code + "申报系统\nInitResult=0\n");
    const SubSystemDatabase& sdb = SubSystemDatabaseOf(code);
    // The configuration names the base file, such as Data\data.db. The databases made below add a
    // suffix to that base: data_template.db and data_<nsrsbh>.db.
    WriteText(user / "DBConfig.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DBConfig>\n  <DATABASE>\n"
              "    <Connection Name=\"" + std::string(sdb.connName) + "\" Type=\"SQLITE3\" Flag=\"false\" DataSource=\"Data\\" +
                  sdb.file + ".db\" ConnectionString=\"\"/>\n"
              "  </DATABASE>\n</DBConfig>\n");
    fs::create_directories(user / "Data");
    const std::string sbbTable = std::string("create table if not exists ") + sdb.sbb +
                                 " (nsrsbh text, sbssq text, sbzldm text, bbsj blob, primary key (nsrsbh, sbssq, sbzldm))";
    {
      // The inner block closes the template before any company database is opened.
      Db t((user / "Data" / (std::string(sdb.file) + "_template.db")).string());
      t.Exec("PRAGMA synchronous=OFF");
      t.Exec(kSubAppCompanySchema);
      t.Exec(sbbTable);
    }
    // What the sub-system holds: each company's declarations with report forms, in
    // the company's own database.
    std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(code)));
    for (const StoredCompany& c : companies) {
      // Companies not signed up for this sub-application get no database here.
      if (std::find(c.subApps.begin(), c.subApps.end(), code) == c.subApps.end()) continue;
      Db db((user / "Data" / (std::string(sdb.file) + "_" + c.nsrsbh + ".db")).string());
      // A new file of generated data: nothing to lose in a crash, so no syncs.
      db.Exec("PRAGMA synchronous=OFF");
      db.Exec(kSubAppCompanySchema);
      db.Exec(sbbTable);
      db.Exec("BEGIN");
      // Prepared after the tables have been created, and shared by all periods of the company.
      Stmt sbxx(db.db, "insert or replace into sb_sbxx (sbzldm, sbzlmc, sbssq, sbzt, sbztmc, se) values (?,?,?,?,?,?)");
      Stmt bbxx(db.db, "insert or replace into sb_bbxx (sbzldm, sbssq, bbdm, bbmc, rptzt, rptztmc) values (?,?,?,?,?,?)");
      for (const std::string& p : periods) {
        // One declaration for each period. The key is kind plus period and the three periods
        // differ, so the rows of one run never replace each other.
        const Kind& k = kKinds[rng() % std::size(kKinds)];
        // About three in four declarations are marked as filed.
        bool done = rng() % 4 != 0;
        sbxx.Bind(1, k.code).Bind(2, k.name).Bind(3, p).Bind(4, done ? "1" : "0").Bind(5, done ? "已申报" : "未申报");
        sbxx.Bind(6, std::to_string(rng() % 200000) + "." + std::to_string(rng() % 100)).Run();
        // The form's code is the kind's code plus "01", so kind 001 gets form 00101. Kind and
        // period repeat those of the sb_sbxx row, which is how the form is found again.
        bbxx.Bind(1, k.code).Bind(2, p).Bind(3, std::string(k.code) + "01").Bind(4, k.report).Bind(5, "1");
        bbxx.Bind(6, "已填写").Run();
      }
      db.Exec("COMMIT");
    }
  }
}

void WriteBusinessRecords(const std::string& root, const DemoOptions& o) {
  fs::path file = fs::path(root) / "Data" / "Data.db";
  // Without this test SQLite would create an empty file, and preparing the statements below would
  // fail because qy_xxb and qy_sbzb are not created here.
  if (!fs::exists(file)) return;
  std::vector<StoredCompany> companies = CompanyStore(CompanyStore::PathFor(root)).List();
  const std::vector<std::string> periods = RecentPeriods(3);
  Db db(file.string());
  // One transaction covers all companies. If something throws before COMMIT, closing the
  // connection rolls everything back.
  db.Exec("BEGIN");
  Stmt xxb(db.db, "insert or replace into qy_xxb (qyid, nsrsbh, lxr, smr, sqr, sj, yxbz, gxsj, nsrtype) "
                  "values (?, ?, ?, ?, ?, ?, '1', datetime('now','localtime'), ?)");
  Stmt sbzb(db.db, "insert or replace into qy_sbzb (nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc, se, gxsj) "
                   "values (?, ?, ?, ?, ?, ?, ?, datetime('now','localtime'))");
  // A fixed seed gives the same sequence of draws on every run. The draws are shared by all
  // companies, so one more company or sub-application changes the values of those after it.
  std::mt19937 rng(7u);
  for (const StoredCompany& c : companies) {
    // A missing key gives an empty string, so the column is stored as empty text and not as null.
    auto base = [&](const char* k) {
      auto it = c.base.find(k);
      return it == c.base.end() ? std::string() : it->second;
    };
    // BSY fills both lxr and smr.
    xxb.Bind(1, base("QYID")).Bind(2, c.nsrsbh).Bind(3, base("BSY")).Bind(4, base("BSY")).Bind(5, base("FDDBRMC"));
    xxb.Bind(6, base("BSYLXHM")).Bind(7, rng() % 3 ? "1" : "2").Run();
    for (const std::string& code : c.subApps)
      for (const std::string& p : periods) {
        const Kind& k = kKinds[rng() % std::size(kKinds)];
        bool done = rng() % 4 != 0;
        sbzb.Bind(1, c.nsrsbh).Bind(2, p).Bind(3, code).Bind(4, k.code).Bind(5, done ? "1" : "0");
        sbzb.Bind(6, done ? "已申报" : "未申报").Bind(7, std::to_string(rng() % 100000)).Run();
      }
  }
  db.Exec("COMMIT");
  (void)o;
}

// The constructor registers the steps while the program's static objects are initialised. The
// numbers place all three after kCompanyStoreDemoOrder, with the business records last.
struct Registration {
  Registration() {
    RegisterDemoStep(kCompanyStoreDemoOrder + 1, "product settings", WriteProductSettings);
    RegisterDemoStep(kCompanyStoreDemoOrder + 2, "sub-applications", WriteSubApps);
    RegisterDemoStep(kCompanyStoreDemoOrder + 40, "business records", WriteBusinessRecords);
  }
} g_registration;

}  // namespace
}  // namespace ktrx::host
