#include "rest/rest_company_credit_rating_info.h"

#include <stdexcept>

#include "frame/cipher_keys.h"
#include "frame/env.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/host/base_func.h"
#include "net/http_clients.h"
#include "rest/rest_util.h"
#include "util/crypto.h"
#include "util/encoding.h"
#include "util/json_io.h"
#include "util/strings.h"

namespace ktrx {
namespace {

std::string ReportListUrl() {
  return SysConfigValue("WEBHOST", "CompanyCreditRating_GetReportList_Url", "http://report.ktrx.invalid/xyjd/report/list");
}
std::string ReportUrl() {
  return SysConfigValue("WEBHOST", "CompanyCreditRating_GetReport_Url", "http://report.ktrx.invalid/xyjd/report/");
}

ComPtr<IBaseFuncManager> BaseFunc() {
  ComPtr<IBaseFuncManager> f = GetBaseFuncManager();
  if (!f) throw std::runtime_error("宿主的基础功能服务不可用！");
  return f;
}

// One signed request of the credit-report service; the reply opened.
std::string SignedCall(const std::string& verb, const std::string& url, const std::string& contentType,
                       const std::string& body) {
  std::string date = EpochMillisText();
  std::string digest = verb == "POST" ? CreditContentDigest(body) : std::string();
  std::string toSign = CreditStringToSign(verb, digest, contentType, date, url);
  std::string cipher, error;
  if (!BaseFunc()->TextEncipher(toSign, CreditSignKey(), kTextCipherRandom, cipher, error))
    throw std::runtime_error(error);
  std::string authorization = "QLN" + CreditRegion(CurrentEnv().RegionCode()) + ":" + BaseFunc()->TextEncode(cipher);
  ComPtr<ISimpleHttpClient> client = NewHttpClient();
  client->AddHeader("Authorization", authorization);
  client->AddHeader("Date", date);
  client->AddHeader("Content-Type", contentType);
  std::string reply;
  if (verb == "POST")
    client->Post(url, body, reply);
  else
    client->Get(url, reply);
  return CreditOpen(reply, CreditDataKey());
}

std::string Member(const nlohmann::json& row, const char* name) {
  auto it = row.find(name);
  if (it == row.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

bool HasRatedRow(const std::string& list) {
  nlohmann::json j = nlohmann::json::parse(list, nullptr, false);
  if (!j.is_array()) return false;
  for (const auto& row : j)
    if (row.is_object() && IsRatedRow(Member(row, "pjjg"), Member(row, "pjfs"), Member(row, "reportId"))) return true;
  return false;
}

// The list read as JSON and written back (the service's own spacing goes).
std::string Rewritten(const std::string& list) {
  return list.empty() ? std::string("[]") : DumpJson(ParseJsonText<nlohmann::ordered_json>(list));
}

int YearOf(const std::string& text) {
  size_t used = 0;
  int year = 0;
  try {
    year = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size()) throw std::runtime_error("评价年度[" + text + "]不是整数！");
  return year;
}

}  // namespace

std::string CreditSignKey() { return CipherKey("CreditSignKey", "QlnXyjdSign2021A"); }
std::string CreditDataKey() { return CipherKey("CreditDataKey", "QlnXyjdData2021B"); }

std::string CreditRegion(const std::string& region) {
  if (region.size() >= 4 && EqualsIgnoreCase(region.substr(0, 4), "4403")) return "440300";
  return region.substr(0, 2) + "0000";
}

std::string CreditStringToSign(const std::string& verb, const std::string& digest, const std::string& contentType,
                               const std::string& date, const std::string& url) {
  if (verb == "GET") return "GET\n\n" + contentType + "\n" + date + "\n" + url;
  return verb + "\n" + digest + "\n" + contentType + "\n" + date + "\n" + url;
}

std::string CreditContentDigest(const std::string& body) { return Md5Hex(BaseFunc()->TextEncode(body)); }

bool IsRatedRow(const std::string& pjjg, const std::string& pjfs, const std::string& reportId) {
  for (const std::string* v : {&pjjg, &pjfs, &reportId})
    if (!v->empty() && !EqualsIgnoreCase(*v, "null")) return true;
  return false;
}

std::string CreditSeal(const std::string& text, const std::string& key) {
  ComPtr<IBaseFuncManager> f = BaseFunc();
  std::string zipped, cipher, error;
  if (!f->ZipCompress(text, 6, zipped, error) || !f->TextEncipher(zipped, key, kTextCipherRandom, cipher, error))
    throw std::runtime_error(error);
  return f->TextEncode(cipher);
}

std::string CreditOpen(const std::string& text, const std::string& key) {
  ComPtr<IBaseFuncManager> f = BaseFunc();
  std::string cipher, zipped, plain, error;
  if (!f->TextDecode(text, cipher, error) || !f->TextDecipher(cipher, key, kTextCipherRandom, zipped, error) ||
      !f->ZipDecompress(zipped, plain, error))
    throw std::runtime_error("信用报告服务的应答无法解开：" + error);
  return plain;
}

void TRestCompanyCreditRatingInfo::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestCompanyCreditRatingInfo.DoGet", response, [&] {
    response->AnswerMessage(403, "禁止访问！");
    std::string type = request->GetParam("type");
    if (type == "GetReportList") {
      requestedYear_ = request->GetParam("pjnd");
      GetReportList(request, response);
    } else if (type == "GetReport") {
      GetReport(request, response);
    }
  });
}

void TRestCompanyCreditRatingInfo::GetReport(IRestfulRequest* request, IRestfulResponse* response) {
  RunFrame({.method = "TRestCompanyCreditRatingInfo.GetReport", .trace = false}, [&] {
    std::string url = ReportUrl() + UrlEncodeBytes(CreditSeal(request->GetParam("reportId"), CreditDataKey()));
    std::string report = SignedCall("GET", url, "text/html", "");
    AnswerJsonValue(response, 200, {{"details", report}});
  }, [&](const std::string& text) { response->AnswerMessage(500, text); });
}

void TRestCompanyCreditRatingInfo::GetReportList(IRestfulRequest* request, IRestfulResponse* response) {
  RunFrame({.method = "TRestCompanyCreditRatingInfo.GetReportList", .trace = false}, [&] {
    // Each pass asks for one year; a pass that finds no rated company in the
    // first request moves one year back, at most two years and never before 2015.
    for (;;) {
      ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
      if (!companies || companies->Count() == 0) {
        response->AnswerText(200, "{details:[]}");
        return;
      }
      std::string first = request->GetParam("first");
      std::string pjnd = request->GetParam("pjnd");
      nlohmann::ordered_json records = nlohmann::ordered_json::array();
      for (int32_t i = 0; i < companies->Count(); ++i) {
        ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
        if (!c) continue;
        records.push_back({{"djxh", c->GetQYDJXH()},
                           {"nsrsbh", c->GetQYSBH()},
                           {"nsrmc", c->GetQYMC()},
                           {"pjnd", pjnd},
                           {"qydm", c->GetXZQHDM()},
                           {"sshy", c->GSInfo("SSHY")},
                           {"zclx", c->GSInfo("DJZCLX_DM")},
                           {"zgswjg", c->GSInfo("SSSWJG_DM")}});
      }
      std::string body = CreditSeal(DumpJson(records), CreditDataKey());
      std::string list = SignedCall("POST", ReportListUrl(), "application/json", body);
      if (!EqualsIgnoreCase(first, "true") || HasRatedRow(list)) {
        AnswerJsonValue(response, 200, {{"details", Rewritten(list)}, {"pjnd", pjnd}});
        return;
      }
      int requested = YearOf(requestedYear_);
      if (pjnd == requestedYear_) savedList_ = list;
      if (pjnd == std::to_string(requested - 2) || pjnd == "2015") {
        AnswerJsonValue(response, 200, {{"details", Rewritten(savedList_)}, {"pjnd", requestedYear_}});
        return;
      }
      request->SetParam("pjnd", std::to_string(YearOf(pjnd) - 1));
    }
  }, [&](const std::string& text) { response->AnswerMessage(500, text); });
}

}  // namespace ktrx
