#include "frame/env.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "app/app_context.h"
#include "datamgr/params_manager.h"
#include "frame/services.h"
#include "frame/test_env.h"
#include "host/db/db_service.h"
#include "host/host.h"
#include "host/testing/test_root.h"
#include "ktrx/app_context.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/module.h"

namespace ktrx::testing {
namespace {

// The module's environment's database, with the module's services reachable by
// pseudo-URL as in the running module.
class BusinessDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] {
      // Naming the context's class links its object file, and with it the class's
      // service registration, from the module's static library into this test.
      MakeCom<TTaxAgencyAppContext>();
      SvrLibRegisterLibrary(u"velmora.ktrx", &GetServiceClass_50F165E61988);
    });
    mechanisms = host::DBService()->GetMechanisms();
  }
  void TearDown() override {
    GetAppContext()->SetDatabase(nullptr);
    mechanisms->Remove("KTRXMainCon");
    ktrx::ClearServiceCache();
    host::ClearServiceCache();
  }
  // A SQLite mechanism of a database file below the root.
  ComPtr<IDBMechanism> Mechanism(const std::string& file) {
    ComPtr<IDBMechanism> m = mechanisms->NewMechanism("SQLITE");
    m->SetDatabaseFile(root.root() + file);
    return m;
  }
  // The value the params manager reads from the database in use.
  std::string Marker() { return TParamsManager().Query("T", "db"); }

  TestRoot root;
  ComPtr<IDBMechanisms2> mechanisms;
};

TEST_F(BusinessDatabaseTest, TheContextsDatabaseFirstThenTheHostsMainConnection) {
  EXPECT_THROW(BusinessDatabase(Env::Default()), std::runtime_error);
  TParamsManager m;
  EXPECT_EQ(m.Update("T", "db", "main"), -1);
  EXPECT_EQ([&] {
    std::string msg;
    m.GetErrorInfo()->GetMessage(msg);
    return msg;
  }(), "TParamsManager.Update业务数据库未连接。");

  // Both files get the business tables from one database, then a marker each.
  ComPtr<IDBMechanism> main = Mechanism("Data/Data.db");
  mechanisms->Add("KTRXMainCon", main.get());
  ASSERT_EQ(m.Update("T", "db", "main"), 0);
  ASSERT_TRUE(BusinessDatabase(Env::Default())->ExecSQL("attach database ? as other", {DBParam{"", root.root() + "other.db"}}));
  ASSERT_TRUE(BusinessDatabase(Env::Default())->ExecSQL("create table other.qy_params as select * from qy_params", {}));
  ASSERT_TRUE(BusinessDatabase(Env::Default())->ExecSQL("update other.qy_params set csz='context'", {}));
  ASSERT_TRUE(BusinessDatabase(Env::Default())->ExecSQL("detach database other", {}));
  EXPECT_EQ(Marker(), "main");

  GetAppContext()->SetDatabase(Mechanism("other.db").get());
  EXPECT_EQ(Marker(), "context");
  GetAppContext()->SetDatabase(nullptr);
  EXPECT_EQ(Marker(), "main");
}

// A manager uses the env it was given, else the one installed at each call.
TEST_F(BusinessDatabaseTest, ManagersUseTheirOwnEnvOrTheInstalledOne) {
  ComPtr<IDBMechanism> main = Mechanism("Data/Data.db");
  mechanisms->Add("KTRXMainCon", main.get());
  ASSERT_EQ(TParamsManager().Update("T", "db", "main"), 0);

  TestEnv none;  // no database
  TParamsManager given(&none), following;
  EXPECT_EQ(given.Update("T", "db", "x"), -1);
  EXPECT_EQ(following.Query("T", "db"), "main");
  {
    ScopedEnv installed(none);
    EXPECT_EQ(following.Update("T", "db", "x"), -1);
    std::string msg;
    following.GetErrorInfo()->GetMessage(msg);
    EXPECT_EQ(msg, "TParamsManager.Update业务数据库未连接。");
  }
  EXPECT_EQ(following.Query("T", "db"), "main");
}

}  // namespace
}  // namespace ktrx::testing
