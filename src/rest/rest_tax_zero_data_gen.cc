#include "rest/rest_tax_zero_data_gen.h"

#include <nlohmann/json.hpp>

#include "app/view_models.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "rest/rest_util.h"
#include "util/strings.h"
#include "workers/batch_common.h"
#include "workers/batch_zero.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

}  // namespace

void TRestTaxZeroDataGen::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxZeroDataGen.DoGet", response, [&] {
    std::string ssq = request->GetParam("ssq");
    LogMsg("TRestTaxZeroDataGen.DoGet,ssq:" + ssq);
    if (!CheckPeriodParam(ssq, "ssq", response)) return;
    std::string text;
    TTaxZeroMgr::GenZeroData(ssq, text);
    Json rows = Json::parse(text);
    for (Json& row : rows) row["sfhy"] = CompanyMemberLabel(JsonTextMember(row, "nsrsbh"));
    response->SetResponseParam("quillonTime", DateTimeToYmd(TTaxZeroMgr::GetServerDateTime()));
    AnswerJsonValue(response, 200, rows);
  });
}

void TRestTaxZeroDataGen::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxZeroDataGen.DoPost", response, [&] {
    std::string ssq = request->GetParam("ssq");
    std::string hint;
    TTaxZeroMgr::GetZeroGenHint(hint);
    response->SetResponseParam("ZeroGenHint", hint);
    Json info = Json::parse(request->GetParam("companyinfo"), nullptr, false);
    if (!info.is_object() || JsonTextMember(info, "nsrsbh").empty()) {
      response->AnswerMessage(400, "companyinfo参数不是有效的企业信息！");
      return;
    }
    TViewCompanySbInfo row;
    FillRowFromJson(row, info);
    row.ssq = ssq;
    TViewDataModels errors = TViewDataModels::Of<TViewErrorInfo>();
    bool ok = TTaxZeroMgr::SwitchCompanyAndFill(row, &errors);
    std::string result;
    if (!ok && errors.Count() > 0) result = static_cast<TViewErrorInfo*>(errors.Item(0))->errinfo;
    AnswerJsonValue(response, 200, Json{{"Result", result}});
  });
}

void TRestTaxZeroDataGen::DoPut(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxZeroDataGen.DoPut", response, [&] {
    TRestfulService::DoPut(request, response);
    std::string search = Trim(request->GetParam("qymc"));
    Json details = Json::array();
    ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
    for (int32_t i = 0; i < companies->Count(); ++i) {
      ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
      if (!c || c->GetQYMC().find(search) == std::string::npos) continue;
      details.push_back({{"sh", c->GetQYSBH()}, {"qymc", c->GetQYMC()}, {"sfhy", CompanyMemberLabel(c->GetQYSBH())}});
    }
    AnswerJsonValue(response, 200, Json{{"details", details}});
  });
}

}  // namespace ktrx
