/*
 * Reads and saves the tax burden rates of companies over HTTP, running each verb's body inside
 * Frame so that a thrown exception becomes a log entry and a 500 answer. Both verbs carry their
 * rows in a TTaxBurdenInfoList handed to the manager from BurdenManager, and Check turns the
 * manager's nonzero codes into exceptions. A save goes to the database first and only then updates
 * the application context's list, so a failed save leaves that list as it was.
 */
#include "rest/rest_tax_company_burden_info.h"

#include <nlohmann/json.hpp>

#include "app/info_lists.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/app_manager.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/so_service.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSfpltx = "sfpltx";

// The manager comes back through an out parameter, so an unset pointer is the sign of failure;
// throwing here spares the callers a null test.
ComPtr<ITaxBurdenManager> BurdenManager() {
  ComPtr<ITaxBurdenManager> m;
  GetDataManager()->GetTaxBurdenManager(m);
  if (!m) throw std::runtime_error("税负数据管理器不可用");
  return m;
}

// Throws the manager's error text when rc is a failure.
void Check(int32_t rc, ITaxBurdenManager* m) {
  if (rc == 0) return;
  std::string msg;
  m->GetErrorInfo()->GetMessage(msg);
  throw std::runtime_error(msg);
}

// Runs a verb: an exception is logged under "[qualified]" and answered 500 with
// its message alone.
template <class F>
void Frame(const std::string& qualified, IRestfulResponse* response, F body) {
  RunFrame({.method = qualified}, body, [&](const std::string& text) { response->AnswerMessage(500, text); });
}

// A missing or null member gives empty text and a value that is not a string gives its JSON form,
// so sf sent as "3.5" or as 3.5 both end up as the text 3.5.
std::string MemberText(const nlohmann::json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

void TRestTaxCompanyBurdenInfo::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  Frame("TRestTaxCompanyBurdenInfo.DoGet", response, [&] {
    ComPtr<ITaxBurdenManager> m = BurdenManager();
    ComPtr<ITaxBurdenInfoList> list = MakeComAs<ITaxBurdenInfoList, TTaxBurdenInfoList>();
    Check(m->Query(list.get(), request->GetParam("qylist"), request->GetParam("qymc")), m.get());
    ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
    Json details = Json::array();
    for (int32_t i = 0; i < list->Count(); ++i) {
      ComPtr<ITaxBurdenInfo> e = list->Items(i);
      std::string sh = e->GetNSRSBH();
      // Only the previous group is compared, so a company's rows must come next to each other from
      // the query: rows for A, B, A would give three groups. The empty test has to come first,
      // since back() needs an element.
      if (details.empty() || details.back()["qysh"] != sh) {
        ComPtr<IKTRXCompanyInfo> c = companies->GetByQYSBH(sh);
        details.push_back({{"qysh", sh}, {"qymc", c ? c->GetQYMC() : std::string()}, {"values", Json::array()}});
      }
      details.back()["values"].push_back({{"sbzldm", e->GetSZDM()}, {"sf", e->GetMBSFL()}, {"gxsj", e->GetGXSJ()}});
    }
    response->AnswerText(200, Json{{"details", details}}.dump());
  });
}

void TRestTaxCompanyBurdenInfo::DoPut(IRestfulRequest* request, IRestfulResponse* response) {
  Frame("TRestTaxCompanyBurdenInfo.DoPut", response, [&] {
    // The body's member, or the parameter's JSON text (from a query).
    nlohmann::json values;
    if (ComPtr<ISuperObject> body = request->GetRequestJson())
      if (body->GetType() == SuperType::Object && body->HasMember("values"))
        values = nlohmann::json::parse(body->GetO("values")->AsJson(), nullptr, false);
    // Parsing with exceptions turned off gives a discarded value for malformed text; is_array() is
    // false for that too, so it ends in the same 400 answer.
    if (!values.is_array()) values = nlohmann::json::parse(request->GetParam("values"), nullptr, false);
    if (!values.is_array()) {
      response->AnswerMessage(400, "缺少values参数！");
      return;
    }
    ComPtr<ITaxBurdenInfoList> list = MakeComAs<ITaxBurdenInfoList, TTaxBurdenInfoList>();
    for (const auto& v : values) {
      // The list is filled completely before the manager sees it, so one bad element ends the
      // request with nothing saved.
      if (!v.is_object()) {
        response->AnswerMessage(400, "values参数的元素应为对象！");
        return;
      }
      ComPtr<ITaxBurdenInfo> e = list->NewItem();
      e->SetNSRSBH(MemberText(v, "qysh"));
      // The switch is read back under its lower-case code only.
      std::string kind = MemberText(v, "sbzldm");
      e->SetSZDM(EqualsIgnoreCase(kind, kSfpltx) ? kSfpltx : kind);
      e->SetMBSFL(MemberText(v, "sf"));
      list->Add(e.get());
    }
    ComPtr<ITaxBurdenManager> m = BurdenManager();
    Check(m->UpdateList(list.get(), nullptr, true), m.get());
    bool switched = false;
    ComPtr<ITaxBurdenInfoList> held = GetAppContext()->GetTaxBurdenInfoList();
    for (int32_t i = 0; i < list->Count(); ++i) {
      ComPtr<ITaxBurdenInfo> e = list->Items(i);
      // Only the switch is carried over to the context's list. An exact comparison is enough
      // because its code was brought to lower case above.
      if (e->GetSZDM() != kSfpltx) continue;
      ComPtr<ITaxBurdenInfo> entry = held ? held->Find(e->GetNSRSBH(), e->GetSZDM()) : nullptr;
      if (held && !entry) {
        entry = held->NewItem();
        entry->SetNSRSBH(e->GetNSRSBH());
        entry->SetSZDM(e->GetSZDM());
        held->Add(entry.get());
      }
      if (entry) entry->SetMBSFL(e->GetMBSFL());
      LogMsgFmt("企业[%s]的税负偏离提醒已改为[%s]。", e->GetNSRSBH(), e->GetMBSFL());
      switched = true;
    }
    // Called once after the loop, however many switches were saved, so the handler runs when all
    // of them are in the context's list.
    if (switched)
      if (AppDataChangedEvent changed = GetAppManager()->GetOnDataChanged()) changed();
    response->AnswerMessage(200, "处理成功！");
  });
}

}  // namespace ktrx
