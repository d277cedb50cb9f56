/*
 * Answers the page's requests about the agency and its tax clerk by passing them to TAgencyMgr and
 * TBsyMgr. Each verb runs inside RunVerb under its own name. Reads put their members into the
 * response parameters, while changes go through AnswerChange, so a caller must look at `Result`
 * and not at the status to learn whether a change was made.
 */
#include "rest/rest_agency_info.h"

#include <map>

#include "app/agency_mgr.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "rest/rest_util.h"
#include "util/json_io.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr const char* kDone = "处理成功！";

// The agency members a page reads; the communication password is never among them.
constexpr const char* kAgencyMembers[] = {"dllx", "qyid", "jgdm", "jgmc", "ywfzr", "dhhm", "yzbm", "yydz"};

// Success answers the response object; a failure the same 200 with its text in
// `Result`, the page's form for a change that did not happen.
void AnswerChange(IRestfulResponse* response, bool ok, const std::string& error, const char* fallback) {
  ComPtr<ISuperObject> o = response->GetResponseJson();
  if (!ok) o->SetS("Result", error.empty() ? fallback : error);
  response->AnswerJson(200, o.get());
}

// A clerk record from the page's JSON object (missing members empty); false
// when the text is no JSON object.
bool BsyViewOf(const std::string& json, TBsyView& view) {
  // With exceptions turned off, bad text gives a discarded value, which is no object either, so
  // one test covers both cases.
  nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) return false;
  // A string is taken without its quotes and any other value as its JSON text, so the number 5
  // becomes "5".
  auto text = [&](const char* name) {
    auto it = j.find(name);
    return it == j.end() || it->is_null() ? std::string() : it->is_string() ? it->get<std::string>() : it->dump();
  };
  // The values are matched to the members of TBsyView by position, so this order must follow the
  // struct.
  view = {text("id"), text("name"), text("mobile"), text("address")};
  return true;
}

}  // namespace

// An empty type means the agency. An unknown type or a failed read still answers 200, just without
// members.
void TRestAgencyInfo::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestAgencyInfo.DoGet", response, [&] {
    std::string type = request->GetParam("type");
    if (type.empty() || EqualsIgnoreCase(type, "agency")) {
      std::map<std::string, std::string> fields;
      if (TAgencyMgr::Read(fields)) {
        for (const char* name : kAgencyMembers) {
          // Indexing the map gives an empty text for a member that was not read, so the page still
          // receives every name.
          std::string value = fields[name];
          if (std::string(name) == "dllx" && value.empty()) value = "0";
          response->SetResponseParam(name, value);
        }
        ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
        response->SetResponseParam("dlhs", std::to_string(list ? list->Count() : 0));
      }
    } else if (EqualsIgnoreCase(type, "bsy")) {
      TBsyView bsy;
      if (TBsyMgr::Read(bsy)) {
        response->SetResponseParam("id", bsy.id);
        response->SetResponseParam("name", bsy.name);
        response->SetResponseParam("mobile", bsy.mobile);
        response->SetResponseParam("address", bsy.address);
      }
    }
    response->AnswerMessage(200, kDone);
  });
}

void TRestAgencyInfo::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestAgencyInfo.DoPost", response, [&] {
    ComPtr<ISuperObject> body = request->GetRequestJson();
    // A missing body and an empty qyid get the same 400.
    if (!body || body->GetS("qyid").empty()) {
      response->AnswerMessage(400, "企业ID不能为空！");
      return;
    }
    response->AnswerMessage(200, kDone);
  });
}

// Every type other than "agency", a missing one included, is taken as a change of the clerk.
void TRestAgencyInfo::DoPut(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestAgencyInfo.DoPut", response, [&] {
    std::string error;
    if (EqualsIgnoreCase(request->GetParam("type"), "agency")) {
      bool ok = TAgencyMgr::Modify(request->GetParam("agencyinfo"), error);
      AnswerChange(response, ok, error, "修改代理机构信息失败！");
    } else {
      TBsyView view;
      // Text that is no JSON object sets its own error and TBsyMgr::Modify is not called.
      bool ok = BsyViewOf(request->GetParam("bsyinfo"), view);
      if (!ok) error = "办税员信息不是JSON对象！";
      else ok = TBsyMgr::Modify(view, request->GetParam("yzm"), error);
      AnswerChange(response, ok, error, "修改办税员信息失败！");
    }
  });
}

}  // namespace ktrx
