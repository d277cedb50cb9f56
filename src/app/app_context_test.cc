#include "app/app_context.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

#include "app/app_dates.h"
#include "app/app_manager.h"
#include "app/app_test_support.h"
#include "app/company_info.h"
#include "frame/services.h"
#include "frame/test_env.h"
#include "host/db/db_service.h"
#include "host/host.h"
#include "ktrx/config.h"
#include "ktrx/host/platform_manager.h"

namespace ktrx {
namespace {

using testing::AppTest;

// A registry of mechanisms of the test's own, over plain records.
class FakeMechanism : public Implements<ComObject, IDBMechanism> {
 public:
  std::string name, group, type, file, text, user, password, path;
  bool flag = false, connected = false;
  std::map<std::string, std::string> settings;
  std::string GetName() override { return name; }
  void SetName(const std::string& v) override { name = v; }
  std::string GetGroup() override { return group; }
  void SetGroup(const std::string& v) override { group = v; }
  std::string GetConnectionType() override { return type; }
  void SetConnectionType(const std::string& v) override { type = v; }
  std::string GetDatabaseFile() override { return file; }
  void SetDatabaseFile(const std::string& v) override { file = v; }
  std::string GetConnectionText() override { return text; }
  void SetConnectionText(const std::string& v) override { text = v; }
  std::string GetUserName() override { return user; }
  void SetUserName(const std::string& v) override { user = v; }
  void SetPassword(const std::string& v) override { password = v; }
  std::string GetSubSystemPath() override { return path; }
  void SetSubSystemPath(const std::string& v) override { path = v; }
  bool GetFlag() override { return flag; }
  void SetFlag(bool v) override { flag = v; }
  std::string GetSetting(const std::string& k) override { return settings[k]; }
  void SetSetting(const std::string& k, const std::string& v) override { settings[k] = v; }
  bool IsConnected() override { return connected; }
  bool Connect() override { return connected = true; }
  void Disconnect() override { connected = false; }
  void GetLastError(std::string& t) override { t.clear(); }
  ComPtr<IDBConnection> GetConnection() override { return nullptr; }
};

class FakeMechanismList : public Implements<ComObject, IDBMechanismList> {
 public:
  std::vector<ComPtr<IDBMechanism>> items;
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  ComPtr<IDBMechanism> Item(int32_t i) override { return items.at(static_cast<size_t>(i)); }
  void Add(IDBMechanism* m) override { items.emplace_back(m); }
  void Clear() override { items.clear(); }
};

class FakeRegistry : public Implements<ComObject, IDBMechanisms2> {
 public:
  std::vector<std::pair<std::string, ComPtr<IDBMechanism>>> items;
  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  ComPtr<IDBMechanism> Item(int32_t i) override { return items.at(static_cast<size_t>(i)).second; }
  ComPtr<IDBMechanism> Find(const std::string& name) override {
    for (auto& [n, m] : items)
      if (n == name) return m;
    return nullptr;
  }
  void Add(const std::string& name, IDBMechanism* m) override { items.emplace_back(name, m); }
  void Remove(const std::string&) override {}
  ComPtr<IDBMechanism> NewMechanism(const std::string& type) override {
    if (type != "SQLITE" && type != "ADO") return nullptr;
    return MakeComAs<IDBMechanism, FakeMechanism>();
  }
  ComPtr<IDBMechanismList> NewMechanismList() override { return MakeComAs<IDBMechanismList, FakeMechanismList>(); }
  bool GetGroupMechanisms(const std::string& group, IDBMechanismList* list) override {
    bool any = false;
    for (auto& [n, m] : items)
      if (m->GetGroup() == group) {
        list->Add(m.get());
        any = true;
      }
    return any;
  }
};

// The configuration reader answers the entries the test set for any existing file.
std::vector<DBConfigEntry> g_entries;
int g_parses = 0;

class FakeReader : public Implements<ComObject, IDBConfigReader> {
 public:
  bool Parse(const std::string& file, std::vector<DBConfigEntry>& entries, std::string& error) override {
    ++g_parses;
    if (std::filesystem::file_size(file) == 0) {
      error = "empty";
      return false;
    }
    entries = g_entries;
    return true;
  }
};

class FakeDBService : public Implements<ComObject, IDBService> {
 public:
  ComPtr<IDBMechanisms2> GetMechanisms() override { return nullptr; }
  ComPtr<IDBConfigReader> GetConfigReader() override { return MakeComAs<IDBConfigReader, FakeReader>(); }
  ComPtr<IDBConnection> OpenDatabase(const std::string&, const std::string&, std::string&) override { return nullptr; }
};

FakeMechanism* AsFake(const ComPtr<IDBMechanism>& m) { return static_cast<FakeMechanism*>(m.get()); }

class AppContextTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    host::RegisterHostService("DBService.svr",
                              [](const std::string&) { return ComPtr<IInterface>(MakeComAs<IDBService, FakeDBService>()); });
    context_ = MakeComAs<ITaxAgencyAppContext, TTaxAgencyAppContext>();
    registry_ = MakeCom<FakeRegistry>();
    context_->SetDBMechanisms(registry_.get());
    g_entries.clear();
  }
  void TearDown() override {
    context_ = nullptr;
    AppTest::TearDown();
    host::RegisterDBServices();  // the real service again for the tests after
  }
  ComPtr<ITaxAgencyAppContext> context_;
  ComPtr<FakeRegistry> registry_;
};

const char kNsrsbh[] = "91110000MA01ABCD1X";

TEST_F(AppContextTest, ApplicationInformationAndDefaultPeriod) {
  EXPECT_EQ(context_->GetAppCode(), "B1");
  EXPECT_EQ(context_->GetAppInfo().get(), context_->GetAppInfo().get());
  EXPECT_EQ(context_->GetDefaultSbssq(), PreviousMonthPeriod());
  EXPECT_EQ(PreviousMonthPeriod(2024, 3), "202402");
  EXPECT_EQ(PreviousMonthPeriod(2024, 1), "202312");
  EXPECT_FALSE(context_->GetCurrentCompany());
  EXPECT_TRUE(QueryAs<ITaxAgencyAppContext2>(context_.get()));
  EXPECT_TRUE(context_->GetAgencyInfo());
}

// Today, the default period and the temporary folder come from the environment.
TEST_F(AppContextTest, DatesAndTheTemporaryFolderComeFromTheEnvironment) {
  testing::TestEnv env;
  env.tempFolder = "/srv/tmp";
  env.sysConfig["individuation/SBSSQNull"] = "1";
  ScopedEnv installed(env);
  struct Case {
    int year, month, day;
    const char *period, *today;
  } cases[] = {{2024, 1, 1, "202312", "2024-01-01"}, {2024, 3, 31, "202402", "2024-03-31"},
               {2019, 12, 15, "201911", "2019-12-15"}};
  for (const Case& c : cases) {
    env.SetLocalTime(c.year, c.month, c.day, 0, 0, 1);
    EXPECT_EQ(context_->GetDefaultSbssq(), c.period);
    EXPECT_EQ(TodayText(), c.today);
    EXPECT_EQ(NormalizeSbssq(c.period), "");
  }
  EXPECT_NEAR(NowDateTime(), ParseDateText("2019-12-15 00:00:01"), 1e-9);
  EXPECT_EQ(CompanyDataSourcePath("%TEMP%\\Qy.db", "/u/", "123456789012345"), "/srv/tmp/Qy_123456789012345.db");
}

TEST_F(AppContextTest, ListsLoadOnceThroughTheirEventsAndANewPeriodDropsExactlyFive) {
  std::map<std::string, int> loads;
  context_->SetOnLoadTaxBurdenInfos([&](ITaxBurdenInfoList*) { return ++loads["burden"], 0; });
  context_->SetOnLoadBackupInfos([&](ITaxBackupInfoList*) { return ++loads["backup"], 0; });
  context_->SetOnLoadClientInfos([&](ITaxClientInfoList*) { return ++loads["client"], 0; });
  context_->SetOnLoadCompanyInfos([&](IKTRXCompanyInfoList*) { return ++loads["company"], 0; });
  context_->SetOnLoadDeclareInfos([&](ITaxDeclareInfoList* l) {
    EXPECT_EQ(l->Count(), 0);
    return ++loads["declare"], 0;
  });
  context_->SetOnLoadTaxGroups([&](IKTRXTaxGroupList*) { return ++loads["group"], 0; });
  context_->SetOnLoadSBZTMapInfos([&](IKTRXSBZTMapInfoList*) { return ++loads["map"], -1; });
  auto touchAll = [&] {
    // References kept, so that a dropped list's address cannot be reused.
    return std::vector<ComPtr<IInterface>>{
        context_->GetTaxBurdenInfoList(), context_->GetBackupInfoList(), context_->GetClientInfoList(),
        context_->GetCompanyInfoList(),   context_->GetDeclareInfoList(), context_->GetTaxGroupList(),
        context_->GetSBZTMapInfoList(),   context_->GetCBSQKInfoList(),   context_->GetApprovedInfoList()};
  };
  context_->SetSbssq("202401");
  std::vector<ComPtr<IInterface>> first = touchAll();
  std::vector<ComPtr<IInterface>> again = touchAll();
  EXPECT_EQ(first, again);
  for (const char* k : {"burden", "backup", "client", "company", "declare", "group", "map"}) EXPECT_EQ(loads[k], 1) << k;

  context_->SetSbssq("202401");
  EXPECT_EQ(touchAll(), first);
  context_->SetSbssq("202402");
  EXPECT_EQ(context_->GetSbssq(), "202402");
  std::vector<ComPtr<IInterface>> after = touchAll();
  // burden, backup, client, declare, tax-copy are new; the others are kept
  bool changed[] = {true, true, true, false, true, false, false, true, false};
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].get() != first[i].get(), changed[i]) << i;
  for (const char* k : {"burden", "backup", "client", "declare"}) EXPECT_EQ(loads[k], 2) << k;
  for (const char* k : {"company", "group", "map"}) EXPECT_EQ(loads[k], 1) << k;
}

// A list loader calls the application manager back while the host, inside a
// callback of the manager, reaches for a list of the context: neither may wait
// for the other.
TEST_F(AppContextTest, ALoaderCallingTheManagerAndAHostCallbackReadingListsDoNotDeadlock) {
  // With only hands the pointer on: the manager itself is not touched here.
  TAppManagerHostHandlers handlers(reinterpret_cast<TKTRXAppManager*>(&handlers));
  std::latch loading(1), inCallback(1);
  context_->SetOnLoadDeclareInfos([&](ITaxDeclareInfoList*) -> int32_t {
    loading.count_down();
    inCallback.wait();
    return handlers.With([](TKTRXAppManager*) { return 0; }, -1);
  });
  auto loader = std::async(std::launch::async, [&] { return context_->GetDeclareInfoList(); });
  auto host = std::async(std::launch::async, [&] {
    return handlers.With(
        [&](TKTRXAppManager*) {
          inCallback.count_down();
          loading.wait();
          return context_->GetCompanyInfoList() ? 0 : -1;
        },
        -1);
  });
  bool done = loader.wait_for(std::chrono::seconds(10)) == std::future_status::ready &&
              host.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!done) {
    // The two threads wait for each other for ever: nothing can end them.
    std::fprintf(stderr, "deadlock between the list loader and the host callback\n");
    std::_Exit(1);
  }
  EXPECT_TRUE(loader.get());
  EXPECT_EQ(host.get(), 0);
}

// A loader runs without the context's lock: while one list loads, other threads
// load and read other lists; a second request of the loading list waits for that
// load (once per list), and the loader reading its own list gets it as built.
TEST_F(AppContextTest, ALoadingListHoldsNoLockAndLoadsOnce) {
  std::latch loading(1), release(1);
  std::atomic<int> loads{0};
  ComPtr<ITaxDeclareInfoList> seenByLoader;
  context_->SetOnLoadDeclareInfos([&](ITaxDeclareInfoList* l) -> int32_t {
    ++loads;
    seenByLoader = context_->GetDeclareInfoList();
    loading.count_down();
    release.wait();
    l->Add(l->NewDeclareInfo().get());
    return 0;
  });
  context_->SetOnLoadBackupInfos([](ITaxBackupInfoList*) { return 0; });
  auto first = std::async(std::launch::async, [&] { return context_->GetDeclareInfoList(); });
  loading.wait();
  auto others = std::async(std::launch::async, [&] {
    return context_->GetBackupInfoList() && context_->GetTaxGroupList() && context_->GetSbssq().empty();
  });
  ASSERT_EQ(others.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "another list waited for the loader";
  EXPECT_TRUE(others.get());
  auto second = std::async(std::launch::async, [&] { return context_->GetDeclareInfoList(); });
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);  // waits for the load
  release.count_down();
  ComPtr<ITaxDeclareInfoList> a = first.get(), b = second.get();
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(seenByLoader.get(), a.get());
  EXPECT_EQ(b->Count(), 1);
  EXPECT_EQ(loads.load(), 1);
}

TEST_F(AppContextTest, AFailingLoaderLeavesTheListAsFarAsItWasBuilt) {
  context_->SetOnLoadDeclareInfos([](ITaxDeclareInfoList* l) -> int32_t {
    l->Add(l->NewDeclareInfo().get());
    throw std::runtime_error("boom");
  });
  ComPtr<ITaxDeclareInfoList> list = context_->GetDeclareInfoList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Count(), 1);
}

TEST_F(AppContextTest, ClearReturnsToTheEmptyState) {
  ComPtr<IKTRXCompanyInfo> company = MakeComAs<IKTRXCompanyInfo, TKTRXCompanyInfo>();
  context_->SetCurrentCompany(company.get());
  context_->SetOnLoadCompanyInfos([](IKTRXCompanyInfoList*) { return 0; });
  ComPtr<IKTRXCompanyInfoList> companies = context_->GetCompanyInfoList();
  ComPtr<IKeyedInterfaceList> table = context_->GetDBConnectionTable();
  EXPECT_EQ(table.get(), context_->GetDBConnectionTable().get());
  context_->Clear();
  EXPECT_FALSE(context_->GetCurrentCompany());
  EXPECT_FALSE(context_->GetDBMechanisms());
  EXPECT_FALSE(context_->GetOnLoadCompanyInfos());
  EXPECT_NE(context_->GetCompanyInfoList().get(), companies.get());
  EXPECT_NE(context_->GetDBConnectionTable().get(), table.get());
}

TEST_F(AppContextTest, DeclarationContextStartsFromTheCurrentPeriod) {
  context_->SetSbssq("202403");
  ComPtr<IKTEContext> empty = context_->NewKTEContext("", "", nullptr, nullptr, "", "");
  EXPECT_EQ(empty->GetSbssq(), "202403");
  ComPtr<IKTRXCompanyInfo> company = MakeComAs<IKTRXCompanyInfo, TKTRXCompanyInfo>();
  ComPtr<IKTEContext> c = context_->NewKTEContext("10101", "202312", company.get(), nullptr, "four", "five");
  EXPECT_EQ(c->GetSbssq(), "202312");
  EXPECT_EQ(c->GetSbzldm(), "10101");
  EXPECT_EQ(c->GetText4(), "four");
  EXPECT_EQ(c->GetText5(), "five");
  EXPECT_EQ(c->GetCompany().get(), company.get());
  EXPECT_EQ(context_->NewDeclareReportInfoList()->Count(), 0);
}

TEST_F(AppContextTest, CompanyMechanismsAreThoseOfTheCompanyGroup) {
  auto add = [&](const std::string& name, const std::string& group) {
    ComPtr<IDBMechanism> m = registry_->NewMechanism("SQLITE");
    m->SetGroup(group);
    registry_->Add(name, m.get());
  };
  add("a", std::string("56_") + kNsrsbh);
  add("b", "56_OTHER");
  add("c", std::string("56_") + kNsrsbh);
  ComPtr<IDBMechanismList> list;
  context_->GetCompanyMechanisms("56", kNsrsbh, list);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Count(), 2);
  context_->GetCompanyMechanisms("56", "", list);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Count(), 0);
  context_->GetCompanyMechanisms("67", kNsrsbh, list);
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(AppContextTest, AddToDBServiceRegistersTheCompanyConnection) {
  root().WriteFile("Users/admin/56/DBConfig.xml", "entries");
  root().WriteFile("Users/admin/56/Data/company.db", "db");
  std::filesystem::remove(root().path() / "Users/admin/67/DBConfig.xml");  // the demo writes one
  DBConfigEntry entry;
  entry.name = "SB56";
  entry.connectionType = "SQLITE";
  entry.flag = "TRUE";
  entry.dataSource = "Data\\Qy.mdb";
  entry.connectionText = "Data Source=x;Username=sa;Password=pw;";
  entry.params["DRIVER"] = "sqlite";
  g_entries = {entry};
  std::string dbFile = Root() + "Users/admin/56/Data/company.db";
  ASSERT_EQ(context_->AddToDBService("56", kNsrsbh, dbFile, "sb56"), 0);
  ASSERT_EQ(registry_->Count(), 1);
  EXPECT_EQ(registry_->items[0].first, std::string("SB56_") + kNsrsbh);
  FakeMechanism* m = AsFake(registry_->items[0].second);
  EXPECT_EQ(m->group, std::string("56_") + kNsrsbh);
  EXPECT_EQ(m->file, Root() + "Users/admin/56/Data/Qy_" + kNsrsbh + ".mdb");
  EXPECT_EQ(m->path, Root() + "SubApps/56/");
  EXPECT_TRUE(m->flag);
  EXPECT_EQ(m->user, "sa");
  EXPECT_EQ(m->password, "pw");
  EXPECT_EQ(m->settings["DRIVER"], "sqlite");

  struct Case {
    const char* app;
    std::string nsrsbh, file, conn;
  } failures[] = {{"56", kNsrsbh, dbFile, "nosuch"},           // no entry of that name
                  {"56", kNsrsbh, Root() + "missing.db", "SB56"},  // company file missing
                  {"67", kNsrsbh, dbFile, "SB56"},               // no configuration file
                  {"56", "../../etc", dbFile, "SB56"},           // number unfit for a file name
                  {"56", "91110000ma01abcd1x", dbFile, "SB56"}};
  for (const Case& c : failures) EXPECT_EQ(context_->AddToDBService(c.app, c.nsrsbh, c.file, c.conn), -1) << c.conn;
  g_entries[0].connectionType = "ORACLE";
  EXPECT_EQ(context_->AddToDBService("56", kNsrsbh, dbFile, "SB56"), -1);
  g_entries.clear();
  EXPECT_EQ(context_->AddToDBService("56", kNsrsbh, dbFile, "SB56"), -1);
  EXPECT_EQ(registry_->Count(), 1);

  context_->SetDBMechanisms(MakeCom<FakeMechanismList>().As<IDBMechanisms>().get());  // no registry at all
  EXPECT_EQ(context_->AddToDBService("56", kNsrsbh, dbFile, "SB56"), -1);
}

TEST_F(AppContextTest, ASubSystemConfigurationIsReadOnceForAllItsEntries) {
  root().WriteFile("Users/admin/56/DBConfig.xml", "entries");
  root().WriteFile("Users/admin/56/Data/company.db", "db");
  DBConfigEntry first, second;
  first.name = "SB56";
  first.connectionType = second.connectionType = "SQLITE";
  first.dataSource = "Data\\Qy.db";
  second.name = "KJ56";
  second.dataSource = "Data\\Kj.db";
  g_entries = {first, second};
  g_parses = 0;
  SubSystemDBConfig config;
  std::string error;
  ASSERT_TRUE(ReadSubSystemDBConfig("56", config, error)) << error;
  EXPECT_EQ(config.file, Root() + "Users/admin/56/DBConfig.xml");
  EXPECT_EQ(config.folder, Root() + "SubApps/56/");
  ASSERT_EQ(config.entries.size(), 2u);
  std::string dbFile = Root() + "Users/admin/56/Data/company.db";
  for (const DBConfigEntry& e : config.entries) EXPECT_EQ(AddEntryToDBService(*context_, "56", kNsrsbh, dbFile, config, e), 0);
  EXPECT_EQ(g_parses, 1);
  ASSERT_EQ(registry_->Count(), 2);
  EXPECT_EQ(AsFake(registry_->items[1].second)->file, Root() + "Users/admin/56/Data/Kj_" + kNsrsbh + ".db");
  EXPECT_EQ(AddEntryToDBService(*context_, "56", "../../etc", dbFile, config, first), -1);

  std::filesystem::remove(root().path() / "Users/admin/67/DBConfig.xml");
  EXPECT_FALSE(ReadSubSystemDBConfig("67", config, error));
  EXPECT_EQ(error, "[67]系统数据库配置信息文件未找到：" + Root() + "Users/admin/67/DBConfig.xml");
  g_entries.clear();
  EXPECT_FALSE(ReadSubSystemDBConfig("56", config, error));
  EXPECT_EQ(error, "[56]系统数据库配置信息文件[" + Root() + "Users/admin/56/DBConfig.xml]中没有数据库DATABASE信息。");
  root().WriteFile("Users/admin/56/DBConfig.xml", "");  // the reader fails on an empty file
  EXPECT_FALSE(ReadSubSystemDBConfig("56", config, error));
  EXPECT_EQ(error, "[56]系统数据库配置信息文件[" + Root() + "Users/admin/56/DBConfig.xml]解析失败。");
}

TEST_F(AppContextTest, DataSourcePathsForACompany) {
  ::setenv("TMPDIR", "/var/tmpx", 1);
  struct Case {
    std::string source, expected;
  } cases[] = {
      {"Data\\Qy.mdb", "/u/Data/Qy_123456789012345.mdb"},
      {"Data\\\\Sub\\Qy.db", "/u/Data/Sub/Qy_123456789012345.db"},
      {"/abs/Qy.db", "/abs/Qy_123456789012345.db"},
      {"C:\\Data\\Qy.db", "C:/Data/Qy_123456789012345.db"},
      {"%TEMP%\\Qy.db", "/var/tmpx/Qy_123456789012345.db"},
      {"Data.v2\\Qy", "/u/Data.v2/Qy_123456789012345"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CompanyDataSourcePath(c.source, "/u/", "123456789012345"), c.expected) << c.source;
  ::unsetenv("TMPDIR");
}

TEST_F(AppContextTest, JetConnectionNamesTheCompanysFile) {
  DBConfigEntry e;
  e.connectionType = "23";
  e.params = {{"DATASOURCE", "%LOCALDB%Qy.mdb"}, {"PROVIDER", "Microsoft.Jet.OLEDB.4.0"}, {"JET_OLEDB_PASSWORD", "pw"}};
  JetConnection jet = JetConnectionOf(e, "/u/", "123456789012345");
  EXPECT_EQ(jet.dataSource, "/u/Data/Qy.mdb");
  EXPECT_EQ(jet.text,
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/u/Data/Qy_123456789012345.mdb;Persist Security Info=False;"
            "Jet OLEDB:Database Password=pw;");
}

TEST_F(AppContextTest, JetEntriesOfSubSystem23BuildTheirConnectionText) {
  root().WriteFile("Users/admin/23/DBConfig.xml", "entries");
  root().WriteFile("host.ini", "[Host]\nUser=admin\n[SubApps]\nCodes=23\n");
  DBConfigEntry entry;
  entry.name = "DS";
  entry.connectionType = "ADO";
  entry.params = {{"DATASOURCE", "Jet\\Ds.mdb"}, {"PROVIDER", "Microsoft.Jet.OLEDB.4.0"}, {"JET_OLEDB_PASSWORD", "k"}};
  g_entries = {entry};
  std::string dbFile = Root() + "Users/admin/23/Ds.mdb";
  root().WriteFile("Users/admin/23/Ds.mdb", "x");
  ASSERT_EQ(context_->AddToDBService("23", kNsrsbh, dbFile, "DS"), 0);
  FakeMechanism* m = AsFake(registry_->items.back().second);
  // The text names the company's file, never a placeholder.
  EXPECT_EQ(m->text, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Root() + "Users/admin/23/Jet/Ds_" + kNsrsbh +
                         ".mdb;Persist Security Info=False;Jet OLEDB:Database Password=k;");
  EXPECT_EQ(m->file, Root() + "Users/admin/23/Jet/Ds_" + kNsrsbh + ".mdb");
}

TEST_F(AppContextTest, ClosingACompanysConnectionsLeavesOtherCompaniesAlone) {
  struct Spec {
    const char* group;
    const char* file;
    const char* type;
    bool closed;     // by CloseMechanismsByNsrsbh(kNsrsbh, false)
    bool closedAdo;  // by CloseMechanismsByNsrsbh(kNsrsbh, true)
  } specs[] = {
      {"56_91110000MA01ABCD1X", "/d/a.db", "SQLITE", true, false},
      {"", "/d/Qy_91110000ma01abcd1x.mdb", "ADO", true, true},
      {"56_991110000MA01ABCD1X9", "/d/Qy_991110000MA01ABCD1X9.db", "ADO", false, false},  // contains the digits
      {"56_OTHER", "/d/91110000MA01ABCD1X/Qy_OTHER.db", "ADO", false, false},             // folder named after it
      {"", "/d/Qy_91110000MA01ABCD1XX.db", "ADO", false, false},
  };
  for (bool adoOnly : {false, true}) {
    registry_->items.clear();
    for (const Spec& s : specs) {
      ComPtr<IDBMechanism> m = registry_->NewMechanism(s.type);
      m->SetGroup(s.group);
      m->SetDatabaseFile(s.file);
      m->SetConnectionType(s.type);
      m->Connect();
      registry_->Add(s.file, m.get());
    }
    context_->CloseMechanismsByNsrsbh(kNsrsbh, adoOnly);
    for (size_t i = 0; i < std::size(specs); ++i)
      EXPECT_EQ(!registry_->items[i].second->IsConnected(), adoOnly ? specs[i].closedAdo : specs[i].closed)
          << specs[i].file << " adoOnly=" << adoOnly;
  }
  ComPtr<IDBMechanismList> list = registry_->NewMechanismList();
  for (auto& [n, m] : registry_->items) {
    m->Connect();
    list->Add(m.get());
  }
  context_->CloseAdoMechanisms(list.get());
  EXPECT_TRUE(registry_->items[0].second->IsConnected());
  EXPECT_FALSE(registry_->items[1].second->IsConnected());
}

TEST_F(AppContextTest, NormalizeSbssqEmptiesTheDefaultPeriodWhenConfigured) {
  root().WriteFile("Configs/SysConfig.ini", "[individuation]\nSBSSQNull=1\n");
  GetSysConfig()->SetFileName(Root() + "Configs/SysConfig.ini");
  std::string def = PreviousMonthPeriod();
  EXPECT_EQ(NormalizeSbssq(def), "");
  EXPECT_EQ(NormalizeSbssq("201901"), "201901");
  GetSysConfig()->WriteValue("individuation", "SBSSQNull", "0");
  EXPECT_EQ(NormalizeSbssq(def), def);
}

TEST_F(AppContextTest, PlatformManagerGivesTheSubSystemsFiles) {
  ComPtr<IPlatformManager> pm = GetPlatformManager();
  EXPECT_EQ(pm->GetSysConfigFile("56"), Root() + "SubApps/56/Configs/SysConfig.ini");
  EXPECT_EQ(pm->GetSysConfigFile("B1"), Root() + "Configs/SysConfig.ini");
  EXPECT_EQ(pm->GetUserConfigFile("56"), Root() + "Users/admin/56/UserConfig.ini");
  EXPECT_EQ(pm->GetSysConfigFile(""), "");
  std::string file, folder;
  EXPECT_TRUE(pm->GetDBConfigFile("67", file, folder));
  EXPECT_EQ(file, Root() + "Users/admin/67/DBConfig.xml");
  EXPECT_EQ(folder, Root() + "SubApps/67/");
  EXPECT_FALSE(pm->GetDBConfigFile("42", file, folder));
  EXPECT_EQ(file, "");
}

TEST_F(AppContextTest, ServiceIsRegisteredUnderItsName) {
  ComPtr<ITaxAgencyAppContext> a = GetAppContext();
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), GetAppContext().get());
}

}  // namespace
}  // namespace ktrx
