#include "rest/rest_tax_report_info_output.h"

#include <nlohmann/json.hpp>

#include "app/view_models.h"
#include "frame/log.h"
#include "ktrx/restful.h"
#include "rest/rest_util.h"
#include "workers/batch_common.h"
#include "workers/batch_print.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

// A member that a page sends as JSON or as JSON text.
Json JsonMember(const Json& value) {
  return value.is_string() ? Json::parse(value.get<std::string>(), nullptr, false) : value;
}

}  // namespace

std::string TRestTaxReportOutput::ClassName() const {
  return is_export_ ? "TRestTaxReportInfoExport" : "TRestTaxReportInfoPrint";
}

void TRestTaxReportOutput::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(ClassName() + ".DoGet", response, [&] {
    std::string ssq = request->GetParam("ssq");
    if (!CheckPeriodParam(ssq, "ssq", response)) return;
    std::string json;
    TPrintMgr::ReportList(ssq, json);
    AnswerJsonValue(response, 200, Json::parse(json));
  });
}

void TRestTaxReportOutput::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(ClassName() + ".DoPost", response, [&] {
    TPrintExportRec job;
    job.IsExport = is_export_;
    job.root = request->GetParam("path");
    if (is_export_ && job.root.empty()) {
      response->AnswerMessage(400, "导出目录不能为空！");
      return;
    }
    // A stored Windows path ("C:\Exports") names no folder here.
    if (is_export_ && job.root.front() != '/') {
      response->AnswerMessage(400, "导出目录必须是绝对路径[" + job.root + "]！");
      return;
    }
    Json companies = Json::parse(request->GetParam("companies"), nullptr, false);
    if (!companies.is_array()) {
      response->AnswerMessage(400, "companies参数不是有效的企业列表！");
      return;
    }
    std::string ssq = request->GetParam("ssq");
    ComPtr<IRestfulCallback> progress = request->GetCallback("progress");
    TViewDataModels errors = TViewDataModels::Of<TViewErrorInfo>();
    int32_t total = static_cast<int32_t>(companies.size());
    for (int32_t i = 0; i < total; ++i) {
      const Json& c = companies[static_cast<size_t>(i)];
      TViewCompanySbInfo row;
      FillRowFromJson(row, c);
      if (row.ssq.empty()) row.ssq = ssq;
      if (progress) {
        Json step = {{"current", i + 1}, {"total", total}, {"nsrsbh", row.nsrsbh}, {"qymc", row.qymc}};
        progress->Call("progress", SOServiceCallMethod(step.dump()).get());
      }
      TViewErrorInfo error;
      bool ok = false;
      // One company's failure never stops the batch.
      try {
        Json reports = c.is_object() && c.contains("reportlistdata") ? JsonMember(c["reportlistdata"]) : Json::array();
        ok = reports.is_array() && TPrintMgr::PrintExportCompany(job, row, reports.dump(), error);
        if (!reports.is_array()) FillErrorRow(error, row, -1, "reportlistdata不是报表列表。");
      } catch (const std::exception& e) {
        LogError("[" + ClassName() + ".DoPost]" + e.what());
        FillErrorRow(error, row, -1, e.what());
      }
      if (!ok) *errors.AddAs<TViewErrorInfo>() = error;
    }
    Json reply = {{"total", total}, {"failed", errors.Count()}, {"errors", CollectionToJsonValue(errors)}};
    AnswerJsonValue(response, 200, reply);
    response->AnswerMessage(200, errors.Count() == 0 ? "处理成功！" : "部分企业处理失败。");
  });
}

}  // namespace ktrx
