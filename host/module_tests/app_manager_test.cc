// The application manager driven through the host stand-in, as the host drives it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/module_tests/app_manager_fixture.h"
#include "host/db/sqlite_db.h"
#include "util/schema_upgrade.h"

namespace ktrx {
namespace {

using testing_support::AppManagerFixture;

TEST_F(AppManagerFixture, InitRunsOnceAndAgainAfterFinal) {
  ASSERT_EQ(manager_->Init(), 0) << ErrorOf();
  EXPECT_TRUE(manager_->IsInited());
  ComPtr<ITaxAgencyAppContext> ctx = Context();
  EXPECT_EQ(ctx->GetSbssq(), ctx->GetDefaultSbssq());
  EXPECT_EQ(ctx->GetAppInfo()->GetConfigPath(), root_.root() + "Configs/");
  EXPECT_EQ(ctx->GetAgencyInfo()->GetDLJGMC(), "杭州诚信税务师事务所有限公司");
  ASSERT_TRUE(ctx->GetDatabase());

  // A second Init repeats nothing: a broken configuration is not noticed.
  std::filesystem::remove(root_.path() / "Configs" / "KTRXDB.xml");
  EXPECT_EQ(manager_->Init(), 0);

  ASSERT_EQ(manager_->Final(), 0);
  EXPECT_FALSE(manager_->IsInited());
  EXPECT_EQ(manager_->Init(), -1);  // every step runs again
  EXPECT_EQ(ErrorOf(), "本系统数据库配置文件不存在，请检查环境是否完整。");
}

// An older business database is brought to the module's version at start-up; a
// failing upgrade leaves "VERSION" as it was, so the next start tries again.
TEST_F(AppManagerFixture, StartUpUpgradesAnOlderDatabase) {
  auto open = [&] {
    std::string error;
    ComPtr<IDBConnection> db = host::OpenSqliteConnection(root_.root() + "Data/Data.db", error);
    EXPECT_TRUE(db) << error;
    return db;
  };
  auto setting = [](IDBConnection* db, const char* name) {
    std::string v;
    EXPECT_TRUE(db->ReadSetting(name, v));
    return v;
  };
  auto tables = [](IDBConnection* db) {
    ComPtr<IDBDataSet> ds;
    EXPECT_TRUE(db->OpenQuery("select count(*) as n from sqlite_master where name='QY_SBZTWT'", ds));
    return ds ? ds->AsInteger("n") : -1;
  };
  {
    ComPtr<IDBConnection> db = open();
    ASSERT_TRUE(db->ExecSQL("drop table QY_SBZTWT", {}));
    ASSERT_TRUE(db->WriteSetting("VERSION", "0.9"));
    ASSERT_TRUE(db->WriteSetting("VersionHistory", ""));
  }
  std::string script = root_.ReadFile("Configs/Scripts_update.app");
  root_.WriteFile("Configs/Scripts_update.app",
                  "<r><scripts version='1.0'><sql>insert into nowhere values (1)</sql></scripts></r>");
  ASSERT_EQ(manager_->Init(), 0) << ErrorOf();
  EXPECT_TRUE(testing_support::Logged("数据库脚本执行失败[1.0]"));
  {
    ComPtr<IDBConnection> db = open();
    EXPECT_EQ(setting(db.get(), "VERSION"), "0.9");
    EXPECT_EQ(tables(db.get()), 0);
  }
  ASSERT_EQ(manager_->Final(), 0);

  root_.WriteFile("Configs/Scripts_update.app", script);
  ASSERT_EQ(manager_->Init(), 0) << ErrorOf();
  ComPtr<IDBConnection> db = open();
  EXPECT_EQ(setting(db.get(), "VERSION"), kModuleVersion);
  EXPECT_EQ(setting(db.get(), "VersionHistory"), "1.0,1.1");
  EXPECT_EQ(tables(db.get()), 1);
}

// A company store another process holds locked is reported as such, not as a
// system without an agency (and the store's connection is not leaked).
TEST_F(AppManagerFixture, ALockedCompanyStoreIsNamed) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(host::CompanyStore::PathFor(root_.root()).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(manager_->Init(), -1);
  sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::string error = ErrorOf();
  EXPECT_EQ(error.rfind("读取代理机构信息失败：", 0), 0u) << error;
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  EXPECT_EQ(manager_->Init(), 0) << ErrorOf();
}

struct StepCase {
  const char* name;
  std::function<void(testing::TestRoot&)> breakIt;
  const char* message;
};

class FailingInitStep : public AppManagerFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FailingInitStep, StopsInitWithItsMessage) {
  GetParam().breakIt(root_);
  EXPECT_EQ(manager_->Init(), -1);
  EXPECT_FALSE(manager_->IsInited());
  EXPECT_EQ(ErrorOf(), GetParam().message);
  // InitBusinessSystem runs Init first and passes its failure on.
  EXPECT_EQ(manager_->InitBusinessSystem(), -1);
  EXPECT_EQ(ErrorOf(), GetParam().message);
  EXPECT_FALSE(manager_->IsBusinessInited());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailingInitStep,
    ::testing::Values(
        StepCase{"NoConfiguration",
                 [](testing::TestRoot& r) { std::filesystem::remove(r.path() / "Configs" / "KTRXDB.xml"); },
                 "本系统数据库配置文件不存在，请检查环境是否完整。"},
        StepCase{"BadConfiguration", [](testing::TestRoot& r) { r.WriteFile("Configs/KTRXDB.xml", "<DBConfig><"); },
                 "解析本系统数据库配置失败，请检查环境是否完整。"},
        StepCase{"NoMainConnection",
                 [](testing::TestRoot& r) {
                   r.WriteFile("Configs/KTRXDB.xml",
                               "<DBConfig><DATABASE><Connection Name=\"Other\" Type=\"SQLITE\" "
                               "DataSource=\"Data\\Data.db\"/></DATABASE></DBConfig>");
                 },
                 "本系统数据库连接未找到，请检查环境是否完整。"},
        StepCase{"VersionQueryFails", [](testing::TestRoot& r) { r.WriteFile("Data/Data.db", "not a database"); },
                 "本系统数据库查询失败，请检查环境是否完整。"},
        StepCase{"NoAgency",
                 [](testing::TestRoot& r) {
                   host::CompanyStore(host::CompanyStore::PathFor(r.root())).SetAgency({});
                 },
                 "当前系统没有代理机构信息！"}),
    [](const ::testing::TestParamInfo<StepCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ktrx
