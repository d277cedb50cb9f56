#include "rest/rest_tax_send_reports.h"

#include <nlohmann/json.hpp>

#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/strings.h"
#include "workers/batch_common.h"
#include "workers/batch_send.h"
#include "workers/batch_zero.h"

namespace ktrx {

void TRestTaxSendReports::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxSendReports.DoGet", response, [&] {
    std::string ssq = request->GetParam("ssq");
    LogMsg("TRestTaxSendReports.DoGet,ssq:" + ssq);
    if (!CheckPeriodParam(ssq, "ssq", response)) return;
    std::string json;
    TBatchSendReportsMgr::SendReports(ssq, json);
    response->SetResponseParam("quillonTime", DateTimeToYmd(TTaxZeroMgr::GetServerDateTime()));
    AnswerJsonValue(response, 200, nlohmann::ordered_json::parse(json));
  });
}

void TRestTaxSendReports::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxSendReports.DoPost", response, [&] {
    std::string ssq = request->GetParam("ssq");
    LogMsg("TRestTaxSendReports.DoPost,ssq:" + ssq);
    std::string sh = request->GetParam("sh");
    if (sh.empty()) {
      response->AnswerMessage(400, "缺少sh参数！");
      return;
    }
    bool needBdjy = EqualsIgnoreCase(request->GetParam("NeedBdjy"), "true");
    TSendReportsResult sent = SendCompanyReports(sh, request->GetParam("sbzllist"), needBdjy);
    nlohmann::ordered_json reply = {{"Result", sent.result}};
    if (sent.compared) reply["CanSent"] = sent.canSent;
    if (!sent.sent) reply["code"] = sent.code;
    AnswerJsonValue(response, 200, reply);
    response->AnswerMessage(200, sent.sent ? "处理成功" : sent.result);
  });
}

}  // namespace ktrx
