// approvedInfo.svr objects and the application manager's approved-information
// handler: the page's handler hears refreshes only while the object that
// installed it lives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/module_tests/declare_sync_fixture.h"
#include "host/rest/restful_handler.h"
#include "host/rest/restful_request.h"

namespace ktrx {
namespace {

using host::Json;

class ApprovedInfoHandler : public testing_support::DeclareSyncFixture {
 protected:
  void SetUp() override {
    DeclareSyncFixture::SetUp();
    c_ = SwitchTo("56");
  }
  // A new service object after its NOTIFY from a page with (or without) the
  // "refreshApprovedInfo" handler.
  ComPtr<IServerObject> Notified(bool withHandler) {
    ComPtr<IServerObject> service;
    EXPECT_EQ(SvrLibCreateService(u"svrlib://velmora.ktrx/approvedInfo.svr", &IServerObject::kIID, service.PutVoid()),
              kS_OK);
    auto page = std::make_shared<host::RestPage>();
    if (withHandler)
      page->SetHandler("refreshApprovedInfo", [this](const std::string& event, const Json& value) {
        heard_.push_back({event, value});
        return Json();
      });
    auto request = MakeCom<host::THostRestfulRequest>("NOTIFY", "svrlib://velmora.ktrx/approvedInfo.svr",
                                                      std::vector<std::pair<std::string, std::string>>{},
                                                      Json::object(), Json::object(), page);
    auto response = MakeCom<host::THostRestfulResponse>(page);
    ComPtr<host::THostRestfulServiceHandler> handler = host::FindRestfulHandler(service.get());
    EXPECT_TRUE(handler);
    if (handler) handler->Dispatch(host::RestVerb::Notify, request.get(), response.get());
    EXPECT_EQ(response->GetStatus(), 200);
    EXPECT_EQ(response->GetMessage(), "处理成功！");
    return service;
  }
  void Approved() {
    Platform()->RaiseMessage("GB_MSGID_HDDownloaded",
                             Json{{"AppCode", "56"},
                                  {"NSRSBH", c_.nsrsbh},
                                  {"SBSSQ", cur_},
                                  {"SBZL", Json::array({{{"SBZLDM", "10101"}, {"SBZLMC", "增值税"}}})},
                                  {"HdxxInfo", "<hdxx/>"}}
                                 .dump());
  }

  host::StoredCompany c_;
  std::vector<std::pair<std::string, Json>> heard_;
};

TEST_F(ApprovedInfoHandler, ThePagesHandlerHearsRefreshesWhileItsObjectLives) {
  ComPtr<IServerObject> a = Notified(true);
  Approved();
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].first, "refreshApprovedInfo");
  EXPECT_EQ(heard_[0].second["NSRSBH"], c_.nsrsbh);
  EXPECT_EQ(heard_[0].second["SBSSQ"], cur_);
  EXPECT_TRUE(testing_support::Logged("调用RequestRefreshApprovedInfo("));
  a.reset();
  EXPECT_FALSE(manager_->GetOnApprovedInfo());
  Approved();
  EXPECT_EQ(heard_.size(), 1u);
}

TEST_F(ApprovedInfoHandler, AnObjectWithoutAPageHandlerCallsNothingAndLeavesAnothersHandler) {
  ComPtr<IServerObject> silent = Notified(false);
  Approved();
  EXPECT_TRUE(heard_.empty());
  ComPtr<IServerObject> listening = Notified(true);
  // The first object's end leaves the handler the second installed.
  silent.reset();
  Approved();
  EXPECT_EQ(heard_.size(), 1u);
  listening.reset();
  EXPECT_FALSE(manager_->GetOnApprovedInfo());
}

}  // namespace
}  // namespace ktrx
