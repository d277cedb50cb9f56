#include "rest/rest_current_company.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <stdexcept>

#include "app/app_context.h"
#include "app/company_mgr.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/app_manager.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "rest/cloud_events.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/json_io.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr const char* kClass = "TRestCurrentCompany.";
constexpr const char* kDone = "处理成功！";
// The tax group of the financial statements.
constexpr const char* kCwbbGroup = "B1003";

using Json = nlohmann::ordered_json;

std::string Qualified(const char* method) { return std::string(kClass) + method; }

// A helper method's frame: an exception is logged and stored in error as
// "TRestCurrentCompany.<method>" + text; answers -1.
template <class F>
int32_t HelperFrame(IErrorInfo* error, const char* method, F&& body) {
  std::string qualified = Qualified(method);
  return RunFrame({.method = qualified, .trace = false, .store = error}, std::forward<F>(body),
                  [](const std::string&) { return -1; });
}

std::string TextMember(const Json& o, const char* name) {
  auto it = o.find(name);
  if (it == o.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string MonthText(int year, int month) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", year, month);
  return buf;
}

bool ParsePeriod(const std::string& sbssq, int& year, int& month) {
  if (sbssq.size() < 6) return false;
  for (int i = 0; i < 6; ++i)
    if (sbssq[i] < '0' || sbssq[i] > '9') return false;
  year = std::stoi(sbssq.substr(0, 4));
  month = std::stoi(sbssq.substr(4, 2));
  return month >= 1 && month <= 12;
}

ComPtr<IKTRXTaxInfo> CwbbKind(const std::string& code) {
  ComPtr<IKTRXTaxGroup> group = GetAppContext()->GetTaxGroupList()->Find(kCwbbGroup);
  return group ? group->GetTaxInfoList()->Find(code) : nullptr;
}

// Main-view parameters: the period (the selected one when empty) and the channel
// to open; with rememberLastChannel the channel the user last opened.
Json BuildMainViewParams(const std::string& sbssq, bool rememberLastChannel) {
  Json o = Json::object();
  o["childViewID"] = rememberLastChannel ? UserConfigValue("MainView", "LastChildViewID") : std::string();
  o["MenuCaption"] = rememberLastChannel ? UserConfigValue("MainView", "LastMenuCaption") : std::string();
  o["SBSSQ"] = sbssq.empty() ? GetAppContext()->GetSelectedSbssq() : sbssq;
  return o;
}

}  // namespace


void TRestCurrentCompany::QuarterStartOf(int& year, int& month) {
  if (month < 1 || month > 12) throw std::runtime_error("无效的月份");
  if (month < 3) {
    --year;
    month = 12;
  } else {
    month -= month % 3;
  }
}

int32_t TRestCurrentCompany::GetKjzz(const std::string& kind, const std::string& qyid, const std::string& appCode,
                                     ITaxDeclareInfoList* records, std::string& out) {
  if (!records || records->Count() == 0) return -1;
  Json o = {{"qyid", qyid}};
  bool set = false;
  for (int32_t i = 0; i < records->Count(); ++i) {
    ComPtr<ITaxDeclareInfoV2> d = records->Items(i);
    if (!d || d->GetAPPCODE() != appCode) continue;
    ComPtr<IKTRXTaxInfo> info = CwbbKind(d->GetSBZLDM());
    if (!info) continue;
    if (kind == "KJZZ") {
      o["kjzz"] = info->GetKjzz();
      set = true;
      break;
    }
    std::string cycle = info->GetNianBao();
    const char* member = cycle == "yb" ? "sbzldm_yb" : cycle == "jb" ? "sbzldm_jb" : cycle == "nb" ? "sbzldm_nb" : nullptr;
    if (!member) continue;
    o[member] = d->GetSBZLDM();
    set = true;
  }
  if (!set) return -1;
  out = DumpJson(o);
  return 0;
}

int32_t TRestCurrentCompany::GetCwbbInfos(const std::string& kind, const std::string& sbssq,
                                          const std::string& qyidList, std::string& out) {
  return HelperFrame(ErrorInfo(), "GetCwbbInfos", [&]() -> int32_t {
    Json ids = ParseJsonText<Json>(qyidList);
    if (!ids.is_array()) throw std::runtime_error("QyidList不是数组");
    Json result = Json::array();
    std::string appCode = SysConfigValue("individuation", "SBSubappCode");
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTRXCompanyInfoList> companies = ctx->GetCompanyInfoList();
    ComPtr<ITaxDeclareInfoList> period = DeclareListOfPeriod(sbssq);
    for (const Json& id : ids) {
      if (!id.is_object()) continue;
      std::string qyid = TextMember(id, "qyid");
      ComPtr<IKTRXCompanyInfo> company = companies->GetByQYID(qyid);
      if (!company) continue;
      ComPtr<ITaxDeclareInfoList> records = period->NewList();
      period->GetDeclareInfos(company->GetQYSBH(), sbssq, records.get());
      std::string text;
      if (GetKjzz(kind, qyid, appCode, records.get(), text) == 0) result.push_back(ParseJsonText<Json>(text));
    }
    out = result.dump(-1, ' ', true);
    return 0;
  });
}

int32_t TRestCurrentCompany::GetKjzzs(const std::string& sbssq, const std::string& qyidList, std::string& out) {
  MethodTrace trace(Qualified("GetKjzzs"));
  return GetCwbbInfos("KJZZ", sbssq, qyidList, out);
}

int32_t TRestCurrentCompany::GetCwbbSbzldms(const std::string& sbssq, const std::string& qyidList, std::string& out) {
  MethodTrace trace(Qualified("GetCwbbSbzldms"));
  return GetCwbbInfos("SBZLDM", sbssq, qyidList, out);
}

int32_t TRestCurrentCompany::GetCwbbSbzt(const std::string& qyid, const std::string& month,
                                         const std::string& sbzldm, std::string& state) {
  return HelperFrame(ErrorInfo(), "GetCwbbSbzt", [&]() -> int32_t {
    ComPtr<IKTRXCompanyInfo> company = GetAppContext()->GetCompanyInfoList()->GetByQYID(qyid);
    if (!company) {
      LogWarningFmt("未查找到企业登记序号%s的企业信息", qyid);
      return -1;
    }
    ComPtr<ITaxDeclareInfoList> period = DeclareListOfPeriod(month);
    ComPtr<ITaxDeclareInfoList> records = period->NewList();
    period->GetDeclareInfos(company->GetQYSBH(), month, records.get());
    if (records->Count() == 0) {
      state = "0";
      return 0;
    }
    std::string appCode = SysConfigValue("individuation", "SBSubappCode");
    for (int32_t i = 0; i < records->Count(); ++i) {
      ComPtr<ITaxDeclareInfoV2> d = records->Items(i);
      if (d && d->GetAPPCODE() == appCode && d->GetSBZLDM() == sbzldm) {
        state = d->GetSBZT();
        return 0;
      }
    }
    return -1;
  });
}

int32_t TRestCurrentCompany::GetCwbbSbEnable(const std::string& qyid, const std::string& sbssq,
                                             const std::string& sbzldm, std::string& out) {
  return HelperFrame(ErrorInfo(), "GetCwbbSbEnable", [&]() -> int32_t {
    out = "1";
    std::string kinds;
    if (GetCwbbSbzldms(sbssq, Json::array({{{"qyid", qyid}}}).dump(), kinds) != 0) return -1;
    Json arr = ParseJsonText<Json>(kinds);
    if (!arr.is_array() || arr.empty()) return -1;
    const Json& first = arr[0];
    int year = 0, month = 0;
    if (!ParsePeriod(sbssq, year, month)) throw std::runtime_error("无效的所属期[" + sbssq + "]");
    int startYear = year, startMonth = month;
    if (sbzldm == TextMember(first, "sbzldm_yb")) {
    } else if (sbzldm == TextMember(first, "sbzldm_jb")) {
      QuarterStartOf(startYear, startMonth);
    } else if (sbzldm == TextMember(first, "sbzldm_nb")) {
      startMonth = 1;
    } else {
      return -1;
    }
    for (int y = startYear, m = startMonth; y * 12 + m <= year * 12 + month;) {
      std::string state;
      if (GetCwbbSbzt(qyid, MonthText(y, m), sbzldm, state) != 0) return -1;
      if (state != "0" && state != "1" && state != "7" && state != "8") {
        out = "0";
        break;
      }
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
    return 0;
  });
}

void TRestCurrentCompany::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoGet(request, response);
  RunVerb(Qualified("DoGet"), response, [&] {
    // The page's JSON body, or the address's query when the body lacks a value.
    ComPtr<ISuperObject> in = request->GetRequestJson();
    auto read = [&](const char* name) {
      return in && in->HasMember(name) ? in->GetS(name) : request->GetParam(name);
    };
    std::string type = read("type");
    std::string out;
    if (type == "KJZZ") {
      if (GetKjzzs(read("sbssq"), read("QyidList"), out) == 0) response->AnswerText(200, out);
    } else if (type == "SBZLDM") {
      if (GetCwbbSbzldms(read("sbssq"), read("QyidList"), out) == 0) response->AnswerText(200, out);
    } else if (type == "SBZT") {
      if (GetCwbbSbEnable(read("qyid"), read("sbssq"), read("sbzldm"), out) == 0)
        response->AnswerText(200, out);
      else
        LogDebug("GetCwbbSbEnable失败");
    } else {
      response->AnswerMessage(200, kDone);
    }
  });
}

void TRestCurrentCompany::DoNotify(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(Qualified("DoNotify"), response, [&] {
    std::string type = request->GetParam("type");
    if (type.empty()) {
      response->AnswerMessage(400, "type参数不能为空！");
    } else if (type == "update") {
      ComPtr<IKTRXAppManager> manager = GetAppManager();
      if (manager->RefreshCurrentCompanyInfo() == 0) {
        response->AnswerMessage(200, kDone);
      } else {
        std::string msg;
        manager->GetErrorInfo()->GetMessage(msg);
        response->AnswerText(500, msg);
      }
    } else {
      response->AnswerFormat(400, "type参数不支持[%s]!", MakeFormatArgs(type));
    }
  });
}

void TRestCurrentCompany::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoPost(request, response);
  RunVerb(Qualified("DoPost"), response, [&] {
    std::string type = request->GetParam("type");
    std::string result;
    ComPtr<IPlatCompanyManager> companies = GetPlatCompanyManager();
    if (EqualsIgnoreCase(type, "SaveCompanyPoint")) {
      std::string current;
      companies->SaveCompanyPoint(result, current);
    } else if (EqualsIgnoreCase(type, "SwitchCompanyContext")) {
      if (companies->SwitchCompanyContext(request->GetParam("qysh"), result) != 0) {
        response->SetResponseParam("ResponseParams", result);
        response->AnswerMessage(10000001, "切换企业失败。");
        return;
      }
    } else if (EqualsIgnoreCase(type, "RestoreCompanyPoint")) {
      companies->RestoreCompanyPoint(result);
    } else if (EqualsIgnoreCase(type, "FreeSubAppCompany")) {
      if (companies->FreeSubAppCompany(request->GetParam("qysh"), request->GetParam("SubAppCode"), result) != 0) {
        response->SetResponseParam("ResponseParams", result);
        response->AnswerMessage(10000001, "释放企业失败。");
        return;
      }
    }
    response->SetResponseParam("ResponseParams", result);
    response->AnswerMessage(200, kDone);
  });
}

int32_t TRestCurrentCompany::CheckCompanyCA(const std::string& nsrsbh, std::string& message) {
  std::string params = NewParamText("NeedCANoticeForce", "1");
  int32_t rc = TCompanyMgr::CACommonCheck()->Check(nsrsbh, params);
  if (rc != 0) message = GetPlatformManager()->GetParam(params, "ResultMsgStr");
  return rc;
}

void TRestCurrentCompany::DoPut(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(
      Qualified("DoPut"), response,
      [&] {
        std::string sh = request->GetParam("sh");
        std::string sbssq = request->GetParam("SBSSQ");
        bool checkCloud = EqualsIgnoreCase(request->GetParam("checkcloud"), "true");
        if (sh.empty()) {
          response->AnswerMessage(400, "缺少sh参数！");
          return;
        }
        // The period travels to the host's switch and the sub-systems: only a
        // month or a year is passed on.
        if (!sbssq.empty() && !IsPeriodText(sbssq)) {
          response->AnswerFormat(400, "SBSSQ参数不是有效的所属期[%s]！", MakeFormatArgs(sbssq));
          return;
        }
        ComPtr<IPlatformManager> platform = GetPlatformManager();
        std::string previous = platform->GetCurrentCompanyTaxNo();
        if (previous == sh) {
          response->AnswerFormat(200, "当前已经是[%s]企业！", MakeFormatArgs(sh));
          return;
        }
        ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
        if (!ctx->GetCompanyInfoList()->GetByQYSBH(sh)) {
          response->AnswerFormat(400, "未找到[%s]的企业信息！", MakeFormatArgs(sh));
          return;
        }
        if (SysConfigValue("individuation", "XJ_CA_Validate") == "1") {
          std::string message;
          int32_t rc = CheckCompanyCA(sh, message);
          if (rc == -1) {
            response->AnswerMessage(200, "NoMessage");
            return;
          }
          if (rc != 0) {
            if (Trim(message).empty())
              response->AnswerMessage(400, "CA校验错误。");
            else if (message.find("修改密码成功") != std::string::npos)
              response->AnswerMessage(400, message);
            else
              response->AnswerMessage(400, "CA校验错误，具体原因：" + message);
            return;
          }
        }
        if (checkCloud) EnterCompanyExecuteCloudEvent(previous, "");
        std::string switchParams = NewParamText("SBSSQ", sbssq);
        if (GetPlatCompanyManager()->SwitchCompany(sh, switchParams) != 0) {
          response->AnswerMessage(500, ExtractParamValue(switchParams, "ResultMsgStr", ';'));
          return;
        }
        platform->RefreshCompany(switchParams);
        if (sbssq.empty()) {
          std::string period = NormalizeSbssq(ctx->GetSelectedSbssq());
          std::string subApp = SysConfigValue("individuation", "SBSubappCode");
          std::string periodFunc = SysConfigValue("individuation", "SBSSQFuncCode");
          if (!subApp.empty() && !periodFunc.empty()) {
            std::string p = NewParamText("SBSSQ", period);
            ExecuteFuncEx(subApp, periodFunc, p);
          }
          Json view = BuildMainViewParams("", request->GetParam("sfRememberLastChan") == "true");
          std::string viewParams;
          for (const char* name : {"childViewID", "MenuCaption", "SBSSQ"})
            platform->SetParam(viewParams, name, view[name].get<std::string>());
          if (checkCloud) EnterCompanyExecuteCloudEvent("", sh);
          ExecuteFuncEx(AppCode(), "B1001-10", viewParams);
        } else if (checkCloud) {
          EnterCompanyExecuteCloudEvent("", sh);
        }
        std::string region = platform->GetRegionCode();
        if (EqualsIgnoreCase(region.substr(0, 2), "62") && UserConfigValue("GuidForYBJC", "Enabled", "0") != "2") {
          std::string none;
          ExecuteFuncEx("B1", "B1001-32", none);
        }
        response->AnswerMessage(200, kDone);
      },
      "TRestSwitchCurCompany.DoPut");
}

}  // namespace ktrx
