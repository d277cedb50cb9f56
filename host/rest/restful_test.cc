// The REST plumbing through a loaded module and the host's real handler: answers,
// published properties, nested requests, page callbacks, handler lifetime, and the
// registration of the module's REST service names.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "host/service_lib/frame_names.h"
#include "host/rest/bridge.h"
#include "host/rest/rest_test_util.h"
#include "host/testing/test_root.h"
#include "ktrx/host/servicelib.h"

namespace ktrx::host {
namespace {

constexpr const char* kProbe = "svrlib://velmora.ktrx/restProbe.svr";

class ProbeModule : public ::testing::Test {
 protected:
  ProbeModule() : module_(KTRX_RESTTESTMOD_PATH) { module_.Start(); }
  ktrx::testing::TestRoot root_;
  LoadedModule module_;
};

TEST_F(ProbeModule, EveryAnswerFollowsTheAnswerModel) {
  const RestAnswer kDefault{"AnswerMessage", 403, "禁止访问！"};
  struct Case {
    std::string mode;
    std::vector<RestAnswer> answers;
    int status;
    std::string message;
    Json data;
  };
  const std::vector<Case> cases = {
      {"message", {kDefault, {"AnswerMessage", 200, "处理成功！"}}, 200, "处理成功！", Json{{"code", "1"}}},
      {"json",
       {kDefault, {"AnswerJson", 200, ""}},
       200,
       "",
       Json{{"nsrsbh", "91110000X"}, {"body", "91110000X"}}},
      {"text", {kDefault, {"AnswerText", 200, "[{\"qymc\":\"中文\"}]"}}, 200, "[{\"qymc\":\"中文\"}]",
       Json::array({Json{{"qymc", "中文"}}})},
      {"array", {kDefault, {"Answer", 200, ""}}, 200, "", Json::array({Json{{"sh", "1"}}})},
      {"format", {kDefault, {"AnswerFormat", 400, "type参数不支持[abc]!"}}, 400, "type参数不支持[abc]!",
       Json::object()},
      {"none", {kDefault}, 403, "禁止访问！", Json::object()},
      {"throw", {kDefault, {"AnswerMessage", 500, "TRestProbe.DoGet坏了"}}, 500, "TRestProbe.DoGet坏了",
       Json::object()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RestCallResult r = CallRest(RestVerb::Get, kProbe, {{"mode", c.mode}, {"nsrsbh", "91110000X"}, {"type", "abc"}});
    EXPECT_EQ(r.response->Answers(), c.answers);
    EXPECT_EQ(r.response->GetStatus(), c.status);
    EXPECT_EQ(r.response->GetMessage(), c.message);
    Json reply = r.response->Reply();
    EXPECT_EQ(reply["status"], c.status);
    EXPECT_EQ(reply["message"], c.message);
    EXPECT_EQ(reply["data"], c.data);
  }
  RestCallResult m = CallRest(RestVerb::Get, kProbe, {{"mode", "message"}});
  EXPECT_EQ(m.response->GetResponseParam("quillonTime"), "20240501");
  EXPECT_EQ(m.response->Reply()["params"], Json({{"quillonTime", "20240501"}}));
  EXPECT_TRUE(m.response->IsSuccess());
}

TEST_F(ProbeModule, VerbsNotOverriddenAndRefusedAdmissionAnswer403) {
  RestCallResult del = CallRest(RestVerb::Delete, kProbe);
  EXPECT_EQ(del.response->Answers(), (std::vector<RestAnswer>{{"AnswerMessage", 403, "禁止访问！"}}));
  for (RestVerb v : {RestVerb::Head, RestVerb::Extra}) {
    RestCallResult r = CallRest(v, kProbe);
    EXPECT_EQ(r.response->GetStatus(), 403);
    EXPECT_EQ(r.response->GetMessage(), "禁止访问！");
  }
  // Admission refused: the verb does not run at all.
  RestCallResult refused = CallRest(RestVerb::Get, kProbe, {{"deny", "1"}, {"mode", "message"}});
  EXPECT_EQ(refused.response->Answers(), (std::vector<RestAnswer>{{"Host", 403, "禁止访问！"}}));
}

TEST_F(ProbeModule, PublishedPropertiesArriveFromTheQueryBeforeTheVerb) {
  RestCallResult r = CallRest(RestVerb::Post,
                              std::string(kProbe) + "?AppCode=56&FuncCode=B1001-10&qyid=%E4%B8%AD%3B1&Other=x",
                              {{"a", "1"}});
  EXPECT_EQ(r.response->GetStatus(), 200);
  Json j = r.response->ResponseJson();
  EXPECT_EQ(j["AppCode"], "56");
  EXPECT_EQ(j["FuncCode"], "B1001-10");
  EXPECT_EQ(j["qyid"], "中;1");
  EXPECT_EQ(j["server"], "restProbe.svr");
  EXPECT_EQ(j["params"], 1);
  // No query: empty properties.
  Json bare = CallRest(RestVerb::Post, kProbe).response->ResponseJson();
  EXPECT_EQ(bare["AppCode"], "");
  EXPECT_EQ(bare["qyid"], "");
}

TEST_F(ProbeModule, ANestedRequestThroughTheRestClientCompletes) {
  auto done = std::async(std::launch::async, [] {
    return CallRest(RestVerb::Put, kProbe, {{"target", kProbe}}).response;
  });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ComPtr<THostRestfulResponse> r = done.get();
  EXPECT_EQ(r->GetStatus(), 200);
  EXPECT_EQ(r->GetMessage(), "nested:200:notified[inner]");
  // The client reports an unknown target with the library's text.
  RestCallResult unknown = CallRest(RestVerb::Put, kProbe, {{"target", "svrlib://velmora.ktrx/nope.svr"}});
  EXPECT_EQ(unknown.response->GetStatus(), 500);
  EXPECT_EQ(unknown.response->GetMessage(), "nested:404:nope.svr服务不存在或尚未注册！");
}

TEST_F(ProbeModule, PageCallbacksAnswerWhatThePageInstalled) {
  auto page = std::make_shared<RestPage>();
  page->SetHandler("show", [](const std::string& event, const Json& value) {
    return Json(event + ":" + value.get<std::string>());
  });
  page->SetAsker([](const Json& q) -> std::optional<Json> { return Json{{"refused", "1"}, {"saw", q["type"]}}; });
  RestCallResult r = CallRest(RestVerb::Patch, kProbe, {}, page);
  Json j = r.response->ResponseJson();
  EXPECT_EQ(j["shown"], "show:正在准备历史数据[1/2]...");
  EXPECT_EQ(j["answer"], Json({{"refused", "1"}, {"saw", "processbar"}}));
  std::vector<RestPage::Event> events = page->Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].callback, "show");
  EXPECT_EQ(events[1].callback, "AskPage");
  EXPECT_EQ(events[1].value["position"], 1);

  // A page that installed nothing: no callback, and AskPage answers nothing at once.
  auto done = std::async(std::launch::async, [] { return CallRest(RestVerb::Patch, kProbe).response; });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  Json empty = done.get()->ResponseJson();
  EXPECT_FALSE(empty.contains("shown"));
  EXPECT_TRUE(empty["answer"].is_null());
}

TEST_F(ProbeModule, EachObjectHasItsOwnHandlerAndDetachesOnDestruction) {
  size_t before = AttachedRestfulHandlers();
  ComPtr<IServerObject> a, b;
  ASSERT_EQ(SvrLibCreateService(u"svrlib://velmora.ktrx/restProbe.svr", &IServerObject::kIID, a.PutVoid()), kS_OK);
  ASSERT_EQ(SvrLibCreateService(u"svrlib://velmora.ktrx/restProbe.svr", &IServerObject::kIID, b.PutVoid()), kS_OK);
  ComPtr<THostRestfulServiceHandler> ha = FindRestfulHandler(a.get());
  ComPtr<THostRestfulServiceHandler> hb = FindRestfulHandler(b.get());
  ASSERT_TRUE(ha && hb);
  EXPECT_NE(ha.get(), hb.get());
  EXPECT_EQ(ha->controller(), reinterpret_cast<uintptr_t>(a.get()));
  EXPECT_EQ(hb->controller(), reinterpret_cast<uintptr_t>(b.get()));
  EXPECT_EQ(ha->controller_name(), "restProbe.svr");
  EXPECT_EQ(AttachedRestfulHandlers(), before + 2);

  a.reset();
  EXPECT_FALSE(ha->Attached());
  EXPECT_TRUE(hb->Attached());
  EXPECT_EQ(AttachedRestfulHandlers(), before + 1);
  // The detached handler reaches nothing.
  auto request = MakeCom<THostRestfulRequest>("GET", kProbe, std::vector<std::pair<std::string, std::string>>{},
                                              Json::object());
  auto response = MakeCom<THostRestfulResponse>();
  ha->Dispatch(RestVerb::Get, request.get(), response.get());
  EXPECT_EQ(response->GetStatus(), 410);
  b.reset();
  EXPECT_EQ(AttachedRestfulHandlers(), before);
}

TEST_F(ProbeModule, UnknownAndNonRestServicesAnswer404) {
  RestCallResult unknown = CallRest(RestVerb::Get, "svrlib://velmora.ktrx/nope.svr");
  EXPECT_EQ(unknown.response->GetStatus(), 404);
  EXPECT_EQ(unknown.response->GetMessage(), "nope.svr服务不存在或尚未注册！");
  EXPECT_EQ(CallRest(RestVerb::Get, "svrlib://velmora.ktrx/KTRXServiceRegistry.svr").response->GetStatus(), 404);
  EXPECT_EQ(CallRest(RestVerb::Get, "svrlib://nolib/x.svr").response->GetStatus(), 404);
  EXPECT_EQ(CallRest(RestVerb::Get, "http://x/y.svr").response->GetStatus(), 400);
}

// The host's own services are no REST services: a request naming one must not
// create it, least of all a request handler that takes over a live service's entry.
TEST_F(ProbeModule, RequestsNeverCreateTheHostsOwnServices) {
  ComPtr<IServerObject> live;
  ASSERT_EQ(SvrLibCreateService(u"svrlib://velmora.ktrx/restProbe.svr", &IServerObject::kIID, live.PutVoid()), kS_OK);
  ComPtr<THostRestfulServiceHandler> own = FindRestfulHandler(live.get());
  ASSERT_TRUE(own);
  size_t before = AttachedRestfulHandlers();
  std::string controller = std::to_string(reinterpret_cast<uintptr_t>(live.get()));
  for (const std::string& address :
       {"svrlib://servicelib/RestfulServiceHandler.svr?Controller=" + controller + "&ControllerName=x",
        std::string("svrlib://ServiceLib/RestfulServiceHandler.svr?Controller=4096"),
        std::string("svrlib://servicelib/SOService.svr")}) {
    EXPECT_EQ(CallRest(RestVerb::Get, address).response->GetStatus(), 404) << address;
  }
  EXPECT_EQ(AttachedRestfulHandlers(), before);
  EXPECT_EQ(FindRestfulHandler(live.get()).get(), own.get());
  live.reset();
  EXPECT_EQ(AttachedRestfulHandlers(), before - 1);
}

// A body nested deeper than any page sends is refused before anything walks it:
// reading its members recursed once per level and overflowed a request thread's stack.
TEST_F(ProbeModule, DeeplyNestedBodiesAreRefusedWithoutReachingTheService) {
  const size_t depth = 400000;
  std::string nested = "{\"type\":\"1\",\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  std::string inString = "{\"type\":\"" + std::string(depth, '[') + "\"}";
  BridgeReply deep, text, fine;
  std::thread worker([&] {  // the stack of a bridge worker
    deep = HandleRestCall("GET", kProbe, nested);
    text = HandleRestCall("GET", kProbe, inString);
    fine = HandleRestCall("GET", kProbe, "{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}");
  });
  worker.join();
  EXPECT_EQ(deep.httpStatus, 400);
  EXPECT_EQ(Json::parse(deep.body)["message"], "请求内容的嵌套超过512层的限制！");
  // Brackets inside strings are text, and ordinary nesting reaches the service.
  EXPECT_NE(text.httpStatus, 400) << text.body;
  EXPECT_NE(fine.httpStatus, 400) << fine.body;
}

const std::vector<std::string> kRestNames = {
    "KTRXApp.svr", "taxSbssq.svr", "declareOverview.svr", "taxZeroDataGen.svr", "taxFeedback.svr",
    "taxReportInfoExport.svr", "taxReportInfoPrint.svr", "taxCompanyInfo.svr", "taxCompanyInfoGS.svr",
    "taxCompanyInfoDS.svr", "taxCompanyDataBaseInfo.svr", "taxCompanyDataBaseBackup.svr",
    "taxCompanyDataBaseRestore.svr", "taxCompanyBurdenInfo.svr", "execFuncCode.svr", "currentCompany.svr",
    "agencyInfo.svr", "approvedInfo.svr", "hotSpotInfo.svr", "taxPaymentQyDataGen.svr", "taxSendReports.svr",
    "mainViewAfterShow.svr", "TaxfeeDetail.svr", "FpManager.svr", "CloudService.svr", "TaxRealNameLogin.svr",
    "TaxAcceptRedEnvelopInfo.svr", "CompanyCreditRatingInfo.svr", "Subscribe.svr", "GetSbztInfo.svr"};

TEST(RestRegistration, AllThirtyNamesComeWithStartUpInOrderAndGoWithShutDown) {
  ktrx::testing::TestRoot root;
  LoadedModule module(ktrx::testing::ModulePath());
  EXPECT_EQ(module.GetServiceClass("currentCompany.svr"), nullptr);
  module.Start();
  std::vector<std::string> names = RegisteredNames(module);
  std::vector<std::string> rest;
  for (const std::string& n : names)
    if (std::find(kRestNames.begin(), kRestNames.end(), n) != kRestNames.end()) rest.push_back(n);
  EXPECT_EQ(rest, kRestNames);
  for (const std::string& n : kRestNames) EXPECT_NE(module.GetServiceClass(n), nullptr) << n;

  // Every one answers, and until its own class lands every verb is the base's 403.
  for (RestVerb v : {RestVerb::Head, RestVerb::Post, RestVerb::Delete, RestVerb::Put, RestVerb::Get, RestVerb::Patch,
                     RestVerb::Extra, RestVerb::Notify}) {
    RestCallResult r = CallRest(v, "svrlib://velmora.ktrx/taxCompanyDataBaseRestore.svr");
    EXPECT_EQ(r.response->Answers(), (std::vector<RestAnswer>{{"AnswerMessage", 403, "禁止访问！"}}))
        << RestVerbName(v);
  }

  module.Finish();
  for (const std::string& n : kRestNames) {
    std::string error;
    EXPECT_EQ(module.GetServiceClass(n, &error), nullptr) << n;
    EXPECT_EQ(error, n + "服务不存在或尚未注册！");
  }
}

// Text the module wrote itself goes out as it stands: the same reply as the same
// value answered through the JSON service, a later message answer keeping it.
TEST(RestResponse, WrittenJsonAnswersAsTheParsedValueWould) {
  const std::string text = R"({"details":[{"sh":"9132","qymc":"\u4e2d\ud83d\ude00","n":[1,2.5,null,true]}]})";
  auto parsed = MakeCom<THostRestfulResponse>();
  parsed->AnswerJson(200, HostSOService()->Parse(text).get());
  parsed->AnswerMessage(200, "获取企业信息成功。");

  auto written = MakeCom<THostRestfulResponse>();
  ComPtr<IRestfulResponseJsonText> taker = QueryAs<IRestfulResponseJsonText>(written.get());
  ASSERT_TRUE(taker);
  std::string moved = text;
  taker->AnswerWrittenJson(200, moved);
  EXPECT_TRUE(moved.empty());
  written->AnswerMessage(200, "获取企业信息成功。");

  EXPECT_EQ(written->ReplyText(), parsed->ReplyText());
  EXPECT_NE(written->ReplyText().find(text), std::string::npos);
  EXPECT_EQ(written->GetResponseJson()->GetO("details")->At(0)->GetS("qymc"), "中😀");
}

}  // namespace
}  // namespace ktrx::host
