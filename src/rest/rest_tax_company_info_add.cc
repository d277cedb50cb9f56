// taxCompanyInfo.svr POST (adding a company, downloading its basic information)
// and PUT (a company's records from the online company-information service).
#include <nlohmann/json.hpp>

#include <string>

#include "app/company_online.h"
#include "frame/services.h"
#include "ktrx/host/platform_manager.h"
#include "rest/rest_tax_company_info_add.h"
#include "rest/rest_tax_company_info.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDone = "处理成功。";

std::string TextMember(const Json& o, const char* name) {
  if (!o.is_object()) return {};
  auto it = o.find(name);
  return it != o.end() && it->is_string() ? Trim(it->get<std::string>()) : std::string();
}

// "baseinfo:" or "gsinfo:" with the company's number and the names of the members
// given: the values may be personal data.
void LogRecordNames(const char* label, const std::string& nsrsbh, const Json& record) {
  std::string names;
  if (record.is_object())
    for (auto it = record.begin(); it != record.end(); ++it) names += (names.empty() ? "" : ",") + it.key();
  LogMsg(std::string(label) + nsrsbh + " [" + names + "]");
}

// Downloads the company's basic information and brings the online record into the
// host and the module; false with the message of the step that failed (a failed
// download is logged and the refresh still runs).
bool DownloadAndRefresh(const std::string& nsrsbh, std::string& msg) {
  if (!DownloadCompanyBaseInfo(nsrsbh, false, msg)) LogError("下载企业基本信息失败." + msg);
  return UpdateCompanyFromOnline(nsrsbh, msg);
}

}  // namespace

bool ParseCompanyParam(IRestfulRequest* request, CompanyParam& out) {
  out = CompanyParam();
  Json data = Json::parse(request->GetParam("data"), nullptr, false);
  out.sh = AsciiUpper(TextMember(data, "sh"));
  if (out.sh.empty()) return false;
  if (data.contains("txmm") && data["txmm"].is_string()) out.txmm = data["txmm"].get<std::string>();
  out.qymc = TextMember(data, "qymc");
  out.qylx = TextMember(data, "qylx");
  return true;
}

void TRestTaxCompanyInfo::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxCompanyInfo.DoPost", response, [&] {
    std::string type = request->GetParam("type");
    if (EqualsIgnoreCase(type, "downloadcompanyinfo")) {
      if (GetPlatformManager()->GetRegionCode().substr(0, 2) == "62") {
        response->AnswerMessage(200, kDone);
        return;
      }
      CompanyParam param;
      if (!ParseCompanyParam(request, param)) {
        response->AnswerMessage(500, "税号为空。");
        return;
      }
      std::string msg;
      if (!DownloadAndRefresh(param.sh, msg)) {
        LogError(msg);
        response->AnswerMessage(500, msg);
        return;
      }
      response->AnswerMessage(200, kDone);
    }
  });
}

void TRestTaxCompanyInfo::DoPut(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxCompanyInfo.DoPut", response, [&] {
    std::string text = request->GetParam("data");
    if (text.empty()) {
      response->AnswerMessage(200, "处理成功！");
      return;
    }
    Json data = Json::parse(text, nullptr, false);
    if (!data.is_object()) {
      response->AnswerMessage(400, "参数[data]不是JSON对象。");
      return;
    }
    Json base = data.contains("baseinfo") ? JsonObjectOf(data["baseinfo"]) : Json::object();
    Json gs = data.contains("gsinfo") ? JsonObjectOf(data["gsinfo"]) : Json::object();
    std::string nsrsbh = AsciiUpper(TextMember(base, "sQYSBH"));
    if (nsrsbh.empty()) nsrsbh = AsciiUpper(TextMember(gs, "sNSRSBH"));
    LogRecordNames("baseinfo:", nsrsbh, base);
    LogRecordNames("gsinfo:", nsrsbh, gs);
    if (!base.empty() || !gs.empty()) {
      if (nsrsbh.empty()) {
        response->AnswerMessage(400, "税号为空。");
        return;
      }
      WriteCompanyRecordsToHost(nsrsbh, base, gs);
      RefreshCompanyFromPlatform(nsrsbh);
    }
    response->AnswerMessage(200, "处理成功！");
  });
}

}  // namespace ktrx
