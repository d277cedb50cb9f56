/*
 * Runs the main view's after-show action and the database maintenance requests, chosen by the
 * parameter "type" without regard to case. The action is a process-wide function guarded by
 * g_action_mu, which SetMainViewAfterShowAction can replace; the maintenance types go to a
 * TMaintenaceMgr created for each request. Results reach the page as the answer's JSON or as
 * members of the response's JSON object.
 */
#include "rest/rest_main_view_after_show.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/main_view_after_show.h"
#include "datamgr/db_maintenance.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

std::mutex g_action_mu;
// Empty means the default, TMainViewAfterShowMgr::AfterShow, so installing an empty function
// restores it. Access it under g_action_mu.
MainViewAfterShowAction g_action;

using Json = nlohmann::ordered_json;

// A missing body and one that does not parse both become JSON null, so callers need no exception
// handling for bad input.
Json JsonOf(ISuperObject* value) {
  if (!value) return Json();
  Json j = Json::parse(value->AsJson(), nullptr, false);
  return j.is_discarded() ? Json() : j;
}

// Writes the rows into the member "details" of the response's JSON object.
void SetDetails(IRestfulResponse* response, const Json& rows) {
  ComPtr<ISuperObject> details = SOServiceCallMethod(rows.dump());
  response->GetResponseJson()->SetO("details", details.get());
}

}  // namespace

void SetMainViewAfterShowAction(MainViewAfterShowAction action) {
  std::lock_guard lock(g_action_mu);
  g_action = std::move(action);
}

void TRestMainViewAfterShow::DoGet(IRestfulRequest*, IRestfulResponse* response) {
  RunVerb("TRestMainViewAfterShow.DoGet", response, [] {});
}

void TRestMainViewAfterShow::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestMainViewAfterShow.DoPost", response, [&] {
    std::string type = request->GetParam("type");
    TViewErrorInfo error;
    TMaintenaceMgr maintenance;
    if (EqualsIgnoreCase(type, "aftershow")) {
      MainViewAfterShowAction action;
      {
        // The action is copied under the lock and run after its release, so a long sign-on does
        // not block SetMainViewAfterShowAction, and an action may itself install another.
        std::lock_guard lock(g_action_mu);
        action = g_action;
      }
      if (!action) action = &TMainViewAfterShowMgr::AfterShow;
      ComPtr<ISuperObject> answer = SOServiceCallMethod("{}");
      if (action(error)) {
        answer->SetS("errcode", "0");
        answer->SetS("errmsg", "");
      } else {
        // A failed action is still HTTP 200; the page tells it by errcode, and nsrsbh is added in
        // this case alone.
        answer->SetS("errcode", std::to_string(error.errcode));
        answer->SetS("errmsg", error.errinfo);
        answer->SetS("nsrsbh", error.nsrsbh);
      }
      response->AnswerJson(200, answer.get());
    } else if (EqualsIgnoreCase(type, "dataclean.GetList") || EqualsIgnoreCase(type, "dbcheck.GetList")) {
      // Starts as an array so that "details" is [] when no row is added; it is written before the
      // outcome is looked at.
      Json rows = Json::array();
      std::string nsrsbh = request->GetParam("nsrsbh");
      bool ok = EqualsIgnoreCase(type, "dataclean.GetList") ? maintenance.GetDBConnections(nsrsbh, rows)
                                                            : maintenance.GetDatabase(nsrsbh, rows);
      SetDetails(response, rows);
      if (ok) response->Answer(200);
      else response->AnswerText(500, "获取数据库文件清单失败。");
    } else if (EqualsIgnoreCase(type, "dataclean.CleanDB")) {
      std::string info;
      // The databases as an array body, or as the member "details" of an object body.
      Json body = JsonOf(request->GetRequestJson().get());
      // The assignment takes its argument by value, so "details" is copied out before the object
      // that holds it is replaced.
      if (body.is_object() && body.contains("details")) body = body["details"];
      bool ok = maintenance.BackupBeforeClean(body, info);
      response->GetResponseJson()->SetS("info", info);
      if (ok) response->Answer(200);
      else response->AnswerText(500, "清理数据库发生异常。");
    } else if (EqualsIgnoreCase(type, "dbcheck.Repair")) {
      std::string message;
      if (maintenance.RepairDatabase(JsonOf(request->GetRequestJson().get()), message)) response->Answer(200);
      else response->AnswerText(500, message);
    }
  });
}

}  // namespace ktrx
