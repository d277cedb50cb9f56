#include "datamgr/manager_context.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

#include "app/app_context.h"
#include "datamgr/params_manager.h"
#include "frame/services.h"
#include "host/db/db_service.h"
#include "host/host.h"
#include "host/testing/test_root.h"
#include "ktrx/app_context.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/module.h"

namespace ktrx::testing {
namespace {

// The default database of the managers, with the module's services reachable by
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
    ResetDataManagerContext();
    mechanisms = host::DBService()->GetMechanisms();
  }
  void TearDown() override {
    GetAppContext()->SetDatabase(nullptr);
    mechanisms->Remove("KTRXMainCon");
    ResetDataManagerContext();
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
  EXPECT_THROW(BusinessDatabase(), std::runtime_error);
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
  ASSERT_TRUE(BusinessDatabase()->ExecSQL("attach database ? as other", {DBParam{"", root.root() + "other.db"}}));
  ASSERT_TRUE(BusinessDatabase()->ExecSQL("create table other.qy_params as select * from qy_params", {}));
  ASSERT_TRUE(BusinessDatabase()->ExecSQL("update other.qy_params set csz='context'", {}));
  ASSERT_TRUE(BusinessDatabase()->ExecSQL("detach database other", {}));
  EXPECT_EQ(Marker(), "main");

  GetAppContext()->SetDatabase(Mechanism("other.db").get());
  EXPECT_EQ(Marker(), "context");
  GetAppContext()->SetDatabase(nullptr);
  EXPECT_EQ(Marker(), "main");
}

TEST_F(BusinessDatabaseTest, TestsInstallTheirOwnDatabase) {
  bool asked = false;
  DataManagerContext().database = [&]() -> ComPtr<IDBConnection> {
    asked = true;
    return nullptr;
  };
  EXPECT_THROW(BusinessDatabase(), std::runtime_error);
  EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace ktrx::testing
