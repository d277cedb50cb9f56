// taxCompanyBurdenInfo.svr through the host's request handler: what a saved
// tax-burden warning switch tells the application manager and its context.
#include <gtest/gtest.h>

#include "host/module_tests/app_manager_fixture.h"
#include "host/rest/rest_test_util.h"
#include "ktrx/data_managers.h"

namespace ktrx {
namespace {

using host::CallRest;
using host::RestVerb;

constexpr const char* kService = "svrlib://velmora.ktrx/taxCompanyBurdenInfo.svr";

class TaxBurdenService : public testing_support::AppManagerFixture {
 protected:
  TaxBurdenService() : AppManagerFixture(2) {}
  void SetUp() override {
    AppManagerFixture::SetUp();
    ASSERT_EQ(manager_->InitBusinessSystem(), 0) << ErrorOf();
    // Counts how often the manager reports changed data; the tests compare this count after each
    // save.
    manager_->SetOnDataChanged([this] { ++changes_; });
    sh_ = Companies().front().nsrsbh;
  }
  // Sends the JSON text as the single parameter "values" and gives the HTTP status of the answer.
  int Put(const std::string& values) {
    return CallRest(RestVerb::Put, kService, {{"values", values}}).response->GetStatus();
  }
  int changes_ = 0;
  std::string sh_;
};

// Follows the count through three saves: code 001 is stored but leaves it at 0, SFPLTX raises it
// to 1, and the failed save with an empty qysh keeps it at 1.
TEST_F(TaxBurdenService, ASavedWarningSwitchUpdatesTheContextAndTellsTheManager) {
  ASSERT_EQ(Put(R"([{"qysh":")" + sh_ + R"(","sbzldm":"001","sf":"2.5"}])"), 200);
  EXPECT_EQ(changes_, 0);
  ASSERT_EQ(Put(R"([{"qysh":")" + sh_ + R"(","sbzldm":"SFPLTX","sf":"1"}])"), 200);
  EXPECT_EQ(changes_, 1);
  // Saved as SFPLTX and looked up as sfpltx: the case of the code must not matter.
  ComPtr<ITaxBurdenInfo> held = Context()->GetTaxBurdenInfoList()->Find(sh_, "sfpltx");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->GetMBSFL(), "1");
  std::string stored;
  ComPtr<ITaxBurdenManager> m;
  testing_support::Service<IDataManagerMgr>("svrlib://velmora.ktrx/DataManager.svr")->GetTaxBurdenManager(m);
  // Asks the data manager as well, so that the stored value is checked and not just the one held
  // in the context.
  ASSERT_EQ(m->QuerySfpltx(sh_, stored), 0);
  EXPECT_EQ(stored, "1");
  // A failed save tells nobody.
  EXPECT_EQ(Put(R"([{"qysh":"","sbzldm":"sfpltx","sf":"0"}])"), 500);
  EXPECT_EQ(changes_, 1);
}

}  // namespace
}  // namespace ktrx
