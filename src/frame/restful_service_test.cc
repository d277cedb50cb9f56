// TRestfulService against the host's real request handler.
#include <gtest/gtest.h>

#include <stdexcept>

#include "frame/restful_service.h"
#include "host/rest/restful_handler.h"
#include "host/testing/test_root.h"

namespace ktrx {
namespace {

// Overrides DoGet alone, so one class exercises both the default refusals and the path of an
// exception that escapes a verb.
class TRestSample : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
  void DoGet(IRestfulRequest*, IRestfulResponse*) override { throw std::runtime_error("失败了"); }
};

// Uses a fresh response for each call, so the recorded answers belong to that one verb. The
// request carries an empty pair list and an empty JSON object.
ComPtr<host::THostRestfulResponse> Dispatch(host::THostRestfulServiceHandler* handler, host::RestVerb verb) {
  auto request = MakeCom<host::THostRestfulRequest>(host::RestVerbName(verb), "svrlib://x/sample.svr",
                                                    std::vector<std::pair<std::string, std::string>>{},
                                                    host::Json::object());
  auto response = MakeCom<host::THostRestfulResponse>();
  handler->Dispatch(verb, request.get(), response.get());
  return response;
}

TEST(RestfulService, HandsItsVerbsToItsOwnHandlerAndDetachesOnDestruction) {
  testing::TestRoot root;
  auto service = MakeCom<TRestSample>("ServerName=sample.svr");
  // Found by the same IServerObject address that the constructor put in the URL. The test's own
  // reference keeps the handler alive after the service is gone, which the checks at the end rely
  // on.
  ComPtr<host::THostRestfulServiceHandler> handler =
      host::FindRestfulHandler(static_cast<IServerObject*>(service.get()));
  ASSERT_TRUE(handler);
  EXPECT_EQ(static_cast<IRestfulServiceHandler*>(handler.get()), service->Handler());
  EXPECT_EQ(handler->controller_name(), "sample.svr");

  using host::RestVerb;
  // Get is left out because the sample overrides it; it is checked separately below.
  for (RestVerb v : {RestVerb::Head, RestVerb::Post, RestVerb::Delete, RestVerb::Put, RestVerb::Patch,
                     RestVerb::Extra, RestVerb::Notify}) {
    auto r = Dispatch(handler.get(), v);
    // Comparing the whole list also proves that each verb answers exactly once.
    EXPECT_EQ(r->Answers(), (std::vector<host::RestAnswer>{{"AnswerMessage", 403, "禁止访问！"}}))
        << host::RestVerbName(v);
  }
  // An exception that escapes a verb is answered 500 and kept in the error information.
  auto failed = Dispatch(handler.get(), RestVerb::Get);
  EXPECT_EQ(failed->GetStatus(), 500);
  EXPECT_EQ(failed->GetMessage(), "TRestSample.DoGet失败了");
  // The runtime_error carries no code of its own, and the stored code is -1.
  EXPECT_EQ(service->ErrorInfo()->GetCode(), -1);

  // Drops the test's only reference to the service, which runs its destructor and detaches the
  // handler.
  service.reset();
  EXPECT_FALSE(handler->Attached());
  // The 410 comes from the handler itself, as no service is attached to answer; an attached one
  // would give 403 for Post.
  EXPECT_EQ(Dispatch(handler.get(), RestVerb::Post)->GetStatus(), 410);
}

TEST(RestfulService, PublishesAppCodeFuncCodeAndQyidOnly) {
  // Declared before the service, so it is destroyed after it.
  testing::TestRoot root;
  auto service = MakeCom<TRestSample>("ServerName=sample.svr");
  // The mixed spellings here and below show that property names match without regard to case.
  EXPECT_TRUE(service->SetPublishedProperty("appcode", "56"));
  EXPECT_TRUE(service->SetPublishedProperty("FuncCode", "B1001-10"));
  EXPECT_TRUE(service->SetPublishedProperty("QYID", "7"));
  EXPECT_FALSE(service->SetPublishedProperty("ServerName", "other"));
  EXPECT_EQ(service->AppCode(), "56");
  EXPECT_EQ(service->FuncCode(), "B1001-10");
  EXPECT_EQ(service->Qyid(), "7");
  // The refused ServerName above left the name from the creation text in place.
  EXPECT_EQ(service->ServerName(), "sample.svr");
  std::string v;
  EXPECT_TRUE(service->GetPublishedProperty("AppCode", v));
  EXPECT_EQ(v, "56");
  EXPECT_FALSE(service->GetPublishedProperty("x", v));
}

}  // namespace
}  // namespace ktrx
