#include "rest/rest_ktrx_app.h"

#include <nlohmann/json.hpp>

#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/app_manager.h"
#include "ktrx/host/module_lib.h"
#include "rest/rest_util.h"
#include "util/encoding.h"

namespace ktrx {
namespace {

constexpr const char* kDone = "处理成功！";

std::string ErrorMessage(IKTRXAppManager* m) {
  std::string msg;
  m->GetErrorInfo()->GetMessage(msg);
  return msg;
}

// Runs a verb inside its frame as "TRestKTRXApp.<verb>".
template <class F>
void Verb(const char* name, IRestfulResponse* response, F body) {
  RunVerb(std::string("TRestKTRXApp.") + name, response, body);
}

}  // namespace

TRestKTRXApp::~TRestKTRXApp() {
  try {
    if (ComPtr<IKTRXAppManager> m = GetAppManager()) m->SetOnProgress(nullptr);
  } catch (const std::exception&) {
    // The module is going away with its services.
  }
}

void TRestKTRXApp::Store(IRestfulRequest* request) {
  std::lock_guard lock(mu_);
  request_ = request;
  process_messages_ = request ? request->GetCallback("ApplicationProcessMessages") : nullptr;
}

void TRestKTRXApp::Forget() { Store(nullptr); }

void TRestKTRXApp::ShowProgress(int32_t current, int32_t total) {
  ComPtr<IRestfulRequest> request;
  ComPtr<IRestfulCallback> pump;
  {
    std::lock_guard lock(mu_);
    request = request_;
    pump = process_messages_;
  }
  if (!request) return;
  std::string text = Format("正在准备历史数据[%d/%d]...", current, total);
  if (ComPtr<IRestfulCallback> show = request->GetCallback("show"))
    show->Call("show", SOServiceCallMethod(nlohmann::json(text).dump()).get());
  if (!pump) return;
  try {
    pump->Call("ApplicationProcessMessages", nullptr);
  } catch (const std::exception& e) {
    LogError(std::string("[ApplicationProcessMessages]") + e.what());
  }
}

void TRestKTRXApp::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  Verb("DoGet", response, [&] {
    std::string type = request->GetParam("type");
    if (type == "0" || type == "1") {
      ComPtr<IKTRXAppManager> manager = GetAppManager();
      Store(request);
      struct Unstore {
        TRestKTRXApp* self;
        ~Unstore() { self->Forget(); }
      } unstore{this};
      int32_t rc;
      if (type == "0") {
        rc = manager->Init();
      } else {
        manager->SetOnProgress([this](int32_t current, int32_t total) { ShowProgress(current, total); });
        rc = manager->InitBusinessSystem();
      }
      if (rc == 0)
        response->AnswerMessage(200, kDone);
      else
        response->AnswerMessage(500, ErrorMessage(manager.get()));
      return;
    }
    if (EqualsIgnoreCase(type, "getSubAppPath")) {
      ComPtr<ISuperObject> answer = SOServiceCallMethod("{}");
      answer->SetS("subAppPath", GetSubAppPath(GetCurSubAppCode()));
      response->AnswerJson(200, answer.get());
      return;
    }
    response->AnswerMessage(200, kDone);
  });
}

void TRestKTRXApp::DoNotify(IRestfulRequest* request, IRestfulResponse* response) {
  Verb("DoNotify", response, [&] {
    std::string type = request->GetParam("type");
    ComPtr<IKTRXAppManager> manager = GetAppManager();
    if (EqualsIgnoreCase(type, "reloadMainView")) {
      if (AppReloadMainViewEvent reload = manager->GetOnReloadMainView()) reload();
    } else if (EqualsIgnoreCase(type, "exit")) {
      manager->WaitForThreadOver();
    } else {
      response->AnswerFormat(400, "不支持的请求类型[%s]", MakeFormatArgs(type));
      return;
    }
    response->AnswerMessage(200, kDone);
  });
}

void TRestKTRXApp::DoDelete(IRestfulRequest*, IRestfulResponse* response) {
  Verb("DoDelete", response, [&] {
    ComPtr<IKTRXAppManager> manager = GetAppManager();
    if ((manager->IsInited() || manager->IsBusinessInited()) && manager->Final() != 0) {
      response->AnswerMessage(500, ErrorMessage(manager.get()));
      return;
    }
    response->AnswerMessage(200, kDone);
  });
}

}  // namespace ktrx
