/*
 * Drives the application manager from the start page's requests: GET starts the manager (type 0)
 * or its business system (type 1), DoNotify reloads the main view or waits for the workers, and
 * DELETE finalises. The verb bodies run inside RunVerb, and a failing Init, InitBusinessSystem or
 * Final is answered 500 with the manager's own error message. During InitBusinessSystem the
 * manager calls back into a TInitProgressPage, which reports each step to the page that made the
 * request.
 */
#include "rest/rest_ktrx_app.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/app_manager.h"
#include "ktrx/host/module_lib.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/json_io.h"
#include "util/strings.h"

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

TInitProgressPage::TInitProgressPage(IRestfulRequest* request)
    : request_(request), process_messages_(request->GetCallback("ApplicationProcessMessages")) {}

// The "show" callback is looked up again at each step, while the message pump was fetched once in
// the constructor. The text travels as a JSON string, quotes included: step 3 of 12 gives
// "正在准备历史数据[3/12]...".
void TInitProgressPage::Show(int32_t current, int32_t total) {
  std::string text = Format("正在准备历史数据[%d/%d]...", current, total);
  if (ComPtr<IRestfulCallback> show = request_->GetCallback("show"))
    show->Call("show", SOServiceCallMethod(DumpJson(nlohmann::json(text))).get());
  if (!process_messages_) return;
  // A failing pump is logged and dropped here, so its exception does not travel back into the
  // manager and break off the initialisation.
  try {
    process_messages_->Call("ApplicationProcessMessages", nullptr);
  } catch (const std::exception& e) {
    LogError(std::string("[ApplicationProcessMessages]") + e.what());
  }
}

void TRestKTRXApp::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  Verb("DoGet", response, [&] {
    std::string type = request->GetParam("type");
    if (type == "0" || type == "1") {
      ComPtr<IKTRXAppManager> manager = GetAppManager();
      int32_t rc;
      if (type == "0") {
        rc = manager->Init();
      } else {
        // The manager keeps its handler after the request; the handler holds the
        // request's page only weakly and is removed when the verb ends, so no
        // page is reached after its request.
        auto page = std::make_shared<TInitProgressPage>(request);
        manager->SetOnProgress([weak = std::weak_ptr<TInitProgressPage>(page)](int32_t current, int32_t total) {
          if (auto p = weak.lock()) p->Show(current, total);
        });
        // Declared after page and so destroyed before it: the handler is removed first, also when
        // InitBusinessSystem throws.
        struct Unset {
          IKTRXAppManager* m;
          ~Unset() { m->SetOnProgress(nullptr); }
        } unset{manager.get()};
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
      // With no reload handler installed there is nothing to run, and the answer is still 200.
      if (AppReloadMainViewEvent reload = manager->GetOnReloadMainView()) reload();
    } else if (EqualsIgnoreCase(type, "exit")) {
      // The page gets its answer after this wait returns, not before.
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
    // Final runs if either initialisation has taken place; a DELETE before both skips it and
    // answers 200.
    if ((manager->IsInited() || manager->IsBusinessInited()) && manager->Final() != 0) {
      response->AnswerMessage(500, ErrorMessage(manager.get()));
      return;
    }
    response->AnswerMessage(200, kDone);
  });
}

}  // namespace ktrx
