// A module made of the module's own sources plus one REST service, "restProbe.svr",
// whose verbs exercise the request handler: every kind of answer, the published
// properties, a nested request, the page callbacks and a slow verb.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "frame/registry.h"
#include "frame/restful_service.h"
#include "frame/services.h"
#include "ktrx/host/main_loop.h"
#include "ktrx/host/restful.h"

namespace ktrx::resttest {
namespace {

class TRestProbe : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  bool IsAvailable(IRestfulRequest* request, IRestfulResponse*) override { return request->GetParam("deny") != "1"; }

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override {
    TRestfulService::DoGet(request, response);
    std::string mode = request->GetParam("mode");
    if (mode == "message") {
      response->GetResponseJson()->SetS("code", "1");
      response->SetResponseParam("quillonTime", "20240501");
      response->AnswerMessage(200, "处理成功！");
    } else if (mode == "json") {
      ComPtr<ISuperObject> o = SOServiceCallMethod("{}");
      o->SetS("nsrsbh", request->GetParam("nsrsbh"));
      o->SetS("body", request->GetRequestJson()->GetS("nsrsbh"));
      response->AnswerJson(200, o.get());
    } else if (mode == "text") {
      response->AnswerText(200, "[{\"qymc\":\"中文\"}]");
    } else if (mode == "array") {
      ComPtr<ISuperObject> a = SOServiceCallMethod("[]");
      a->Add(SOServiceCallMethod("{\"sh\":\"1\"}").get());
      response->SetResponseJson(a.get());
      response->Answer(200);
    } else if (mode == "format") {
      response->AnswerFormat(400, "type参数不支持[%s]!", MakeFormatArgs(request->GetParam("type")));
    } else if (mode == "app") {
      response->AnswerMessage(10000001, "切换企业失败。");
    } else if (mode == "throw") {
      throw std::runtime_error("坏了");
    } else if (mode == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request->GetParam("ms"))));
      response->AnswerMessage(200, "slept");
    } else if (mode == "ask") {
      // Progress, a question, more progress, then the answer it got.
      ComPtr<ISOService> so = GetSOService<ISOService>();
      if (ComPtr<IRestfulCallback> show = request->GetCallback("show"))
        show->Call("show", so->NewString("正在准备历史数据[1/2]...").get());
      ComPtr<ISuperObject> question = SOServiceCallMethod("{\"type\":\"confirm\",\"text\":\"覆盖吗？\"}");
      ComPtr<ISuperObject> answer = response->AskPage(question.get());
      if (ComPtr<IRestfulCallback> show = request->GetCallback("show"))
        show->Call("show", so->NewString("正在准备历史数据[2/2]...").get());
      ComPtr<ISuperObject> o = SOServiceCallMethod("{}");
      o->SetO("answer", answer.get());
      response->AnswerJson(200, o.get());
    } else if (mode == "params") {
      ComPtr<ISuperObject> o = SOServiceCallMethod("{}");
      for (int32_t i = 0; i < request->GetParamCount(); ++i)
        o->SetS(request->GetParamNameAt(i), request->GetParamValueAt(i));
      response->AnswerJson(200, o.get());
    } else if (mode == "overlap") {
      // How many verbs ran at once, and whether this one runs on the host's main loop.
      static std::atomic<int> active{0}, peak{0};
      int now = ++active;
      for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request->GetParam("ms"))));
      --active;
      ComPtr<ISuperObject> o = SOServiceCallMethod("{}");
      o->SetI("peak", peak);
      o->SetB("onLoop", MainLoopIsLoopThread());
      response->AnswerJson(200, o.get());
    }
    // any other mode leaves the base's answer
  }

  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override {
    ComPtr<ISuperObject> o = SOServiceCallMethod("{}");
    o->SetS("AppCode", AppCode());
    o->SetS("FuncCode", FuncCode());
    o->SetS("qyid", Qyid());
    o->SetS("server", ServerName());
    o->SetI("params", request->GetParamCount());
    response->AnswerJson(200, o.get());
  }

  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override {
    ComPtr<IRestfulService> client = GetRestfulService<IRestfulService>();
    ComPtr<IRestfulResponse> inner = client->Request("NOTIFY", request->GetParam("target"), {{"type", "inner"}});
    response->AnswerMessage(inner->IsSuccess() ? 200 : 500,
                            "nested:" + std::to_string(inner->GetStatus()) + ":" + inner->GetMessage());
  }

  void DoNotify(IRestfulRequest* request, IRestfulResponse* response) override {
    response->AnswerFormat(200, "notified[%s]", MakeFormatArgs(request->GetParam("type")));
  }

  void DoPatch(IRestfulRequest* request, IRestfulResponse* response) override {
    ComPtr<ISuperObject> o = SOServiceCallMethod("{}");
    if (ComPtr<IRestfulCallback> show = request->GetCallback("show")) {
      ComPtr<ISOService> so = GetSOService<ISOService>();
      ComPtr<ISuperObject> echoed = show->Call("show", so->NewString("正在准备历史数据[1/2]...").get());
      o->SetS("shown", echoed ? echoed->AsString() : "");
    }
    ComPtr<ISuperObject> question = SOServiceCallMethod("{\"type\":\"processbar\",\"position\":1}");
    ComPtr<ISuperObject> answer = response->AskPage(question.get());
    o->SetO("answer", answer.get());
    response->AnswerJson(200, o.get());
  }
};

struct Setup {
  Setup() { RegisterServerObjectClass("restProbe.svr", ServerClassOf<TRestProbe>()); }
} g_setup;

}  // namespace
}  // namespace ktrx::resttest
