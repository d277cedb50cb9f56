/*
 * Answers the overview's GET requests by choosing a handler from `type` inside RunVerb. A query
 * settles the period and the company filter, takes a declaration list and lets
 * TDeclareOverviewGenTotal fill one JSON reply part by part. A refresh switches to the company
 * under a guard, synchronises its sub-applications in turn and gathers their failures into one
 * answer. The risk-warning handler starts a fetch in the shared manager and waits for it. Bad
 * parameters are answered with 400 and an early return, before any of this work starts.
 */
#include "rest/rest_declare_overview.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "frame/log.h"
#include "frame/company_point.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/app_manager.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/error_info.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/tax_agency_server.h"
#include "rest/declare_overview_total.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/strings.h"
#include "workers/company_hdxx_tool.h"
#include "workers/fxyj_mgr.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kDone = "处理成功！";
// The timeout message in RefreshFxyj spells out the five seconds, so the two have to change
// together.
constexpr auto kFxyjWait = std::chrono::seconds(5);

// A null info gives an empty text, so callers can append the result without a check.
std::string ErrorMessage(IErrorInfo* info) {
  std::string msg;
  if (info) info->GetMessage(msg);
  return msg;
}

// The period of the request, or the context's current one; empty after a 400.
bool RequestPeriod(IRestfulRequest* request, IRestfulResponse* response, std::string& sbssq) {
  sbssq = request->GetParam("sbssq");
  if (sbssq.empty()) sbssq = GetAppContext()->GetSbssq();
  // The check comes after the fallback, so an empty period in the context also ends in the 400. On
  // false the answer is already written and the caller just returns.
  if (IsPeriodText(sbssq)) return true;
  response->AnswerFormat(400, "sbssq参数不是有效的所属期[%s]！", MakeFormatArgs(sbssq));
  return false;
}

// The declarations of a period with the annual ones of its year and of the year
// before (sub-system "99" declares for the year before): the context's own list
// when it holds that period, else read from the records.
ComPtr<ITaxDeclareInfoList> DeclarationsOf(const std::string& sbssq) {
  ComPtr<ITaxDeclareInfoList> own = GetAppContext()->GetDeclareInfoList();
  // The context's list is handed out itself, not a copy, so callers share it with the context.
  if (own && own->GetSbssq() == sbssq) return own;
  // Another period is read into a list of its own, which leaves the context's list on the period
  // it holds.
  ComPtr<ITaxDeclareInfoList> list = own->NewList();
  ComPtr<ISbzbManager> manager;
  GetDataManager()->GetSbzbManager(manager);
  if (!manager) throw std::runtime_error("未获取到申报数据管理器。");
  if (manager->Query(list.get(), "", sbssq, true, false, "") != 0)
    throw std::runtime_error(ErrorMessage(manager->GetErrorInfo().get()));
  list->SetSbssq(sbssq);
  return list;
}


}  // namespace

void TRestDeclareOverview::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  // A type that matches no branch writes nothing, and the response keeps its default answer, which
  // the end-to-end test expects to be 403.
  RunVerb("TRestDeclareOverview.DoGet", response, [&] {
    std::string type = request->GetParam("type");
    if (EqualsIgnoreCase(type, "sbzl.refresh"))
      Refresh(request, response);
    else if (EqualsIgnoreCase(type, "sbzl.query"))
      Query(request, response);
    else if (EqualsIgnoreCase(type, "sbzl.nsrtype"))
      NsrType(request, response);
    else if (EqualsIgnoreCase(type, "fxyj.refresh"))
      RefreshFxyj(request, response);
  });
}

void TRestDeclareOverview::Query(IRestfulRequest* request, IRestfulResponse* response) {
  std::string sbssq;
  if (!RequestPeriod(request, response, sbssq)) return;
  std::string qylx = request->GetParam("qylx");
  if (!TDeclareOverviewGenTotal::IsCompanyTypeFilter(qylx)) {
    response->AnswerFormat(400, "qylx参数不支持[%s]!", MakeFormatArgs(qylx));
    return;
  }
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  ComPtr<IKTRXCompanyInfoList> companies = ctx->GetCompanyInfoList();
  ComPtr<ITaxDeclareInfoList> declarations = DeclarationsOf(sbssq);
  TDeclareOverviewGenTotal total(companies.get(), sbssq, qylx, declarations.get());
  // The company list narrows the rows, not the counts: `total` below is taken from the full
  // company list.
  total.ApplyCompanyFilter(request->GetParam("qylist"));

  Json reply = Json::object();
  reply["total"] = companies->Count();
  reply["statistics"] = Json::array();
  if (total.CreateStatistics(reply["statistics"]) != 0) {
    response->AnswerMessage(500, "生成统计信息失败！");
    return;
  }
  // wfk is known only after the details are made. Setting it to 0 here fixes the place of "others"
  // in the reply, as ordered_json keeps the order of insertion.
  reply["others"] = {{"wfk", 0}};
  if (GetSysConfig()->GetFxyjVisible()) reply["fxyjCommonUrl"] = FxyjMgr().GetCommonUrl();
  reply["details"] = Json::array();
  // ordered_json stores its members in a vector, so adding a member to reply while this reference
  // is in use could leave it dangling. Setting wfk below is fine because "others" already exists.
  Json& details = reply["details"];
  int64_t wfk = 0;
  int32_t rc = total.CreateAllDetails(details, wfk);
  reply["others"]["wfk"] = wfk;
  if (rc != 0) {
    response->AnswerFormat(500, "生成[%s]税种组的表格信息失败:%s", MakeFormatArgs(qylx, total.ErrorText()));
    return;
  }
  // Runs after CreateAllDetails on the same array, so the companies without a declaration follow
  // the rows already there.
  if (total.CreateZeroDetails(details) != 0) {
    response->AnswerFormat(500, "生成[%s]税种组的未填写企业信息失败！", MakeFormatArgs(qylx));
    return;
  }
  response->SetResponseJson(SOServiceCallMethod(reply.dump()).get());
  response->AnswerMessage(200, kDone);
}

void TRestDeclareOverview::Refresh(IRestfulRequest* request, IRestfulResponse* response) {
  std::string nsrsbh = Trim(request->GetParam("qylist"));
  if (nsrsbh.empty()) {
    response->AnswerMessage(400, "参数[qylist]不能为空！");
    return;
  }
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  std::string sbssq = request->GetParam("sbssq");
  if (sbssq.empty()) sbssq = ctx->GetSbssq();
  // The period comes from the request, else the context, else this fixed value, which the check
  // below lets through by name.
  if (sbssq.empty()) sbssq = "999999";
  if (!IsPeriodText(sbssq) && sbssq != "999999") {
    response->AnswerFormat(400, "sbssq参数不是有效的所属期[%s]！", MakeFormatArgs(sbssq));
    return;
  }
  // Only the exact lower-case text "true" switches this on; "1" or "True" count as false.
  bool sfybf = request->GetParam("sfybf") == "true";
  ComPtr<IKTRXCompanyInfo> company = ctx->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
  // A number missing from the list stands in for its own name in the failure texts.
  std::string name = company ? company->GetQYMC() : nsrsbh;
  std::vector<std::string> codes = GetPlatformManager()->GetSubAppCodes();
  std::vector<std::string> failures;
  {
    // The block ends before an answer is written, so the guard has given the earlier company back
    // by the time the page gets its reply.
    CompanyPointGuard point(GetPlatCompanyManager(), {.restore_threw = "[TRestDeclareOverview.RestoreCompanyPoint]"});
    std::string result;
    if (point.companies()->SwitchCompanyContext(nsrsbh, result) != 0) {
      std::string reason = ReadParamText(result, "ResultMsgStr");
      failures.push_back(reason.empty() ? name + "切换企业失败。" : reason);
    } else {
      ComPtr<IKTRXAppManager> manager = GetAppManager();
      ComPtr<ITaxAgencyServerList> servers = GetTaxAgencyServerList();
      for (const std::string& code : codes) {
        ComPtr<ITaxAgencyServer> server = servers->GetItemByKey(code);
        if (!server) continue;
        // A sub-system that holds no database of the company has nothing of it.
        ComPtr<IDBMechanismList> connections;
        ctx->GetCompanyMechanisms(code, nsrsbh, connections);
        if (!connections || connections->Count() == 0) {
          LogMsgFmt("[%s]系统中没有企业[%s]的数据库，不同步。", code, nsrsbh);
          continue;
        }
        // "99" works on the year before: if PrevYearOf gives "2029", the period sent is "202912".
        // When it gives nothing, the requested period is used unchanged.
        std::string period = code == "99" && !PrevYearOf(sbssq).empty() ? PrevYearOf(sbssq) + "12" : sbssq;
        // The manager is shared by the whole loop; clearing it keeps the text of one
        // sub-application from being reported for the next.
        manager->GetErrorInfo()->Clear();
        int32_t rc = manager->SyncSBDatas(period, company.get(), server.get(), "", sfybf);
        // The text is taken before SyncSBBData uses the same manager again. A failure does not end
        // the loop, so the remaining sub-applications are still synchronised.
        std::string reason = rc != 0 ? ErrorMessage(manager->GetErrorInfo().get()) : std::string();
        manager->SyncSBBData(code, nsrsbh, period);
        if (rc != 0) failures.push_back(name + "同步失败。" + reason);
      }
    }
  }
  if (failures.empty()) {
    response->AnswerMessage(200, "");
    return;
  }
  std::string text;
  for (const std::string& f : failures) text += (text.empty() ? "" : " ") + f;
  response->AnswerFormat(500, "刷新失败！ %s", MakeFormatArgs(text));
}

void TRestDeclareOverview::NsrType(IRestfulRequest* request, IRestfulResponse* response) {
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  std::string kinds;
  int32_t type = CompanyHdxxTool().GetNsrType(SysConfigValue("individuation", "SBSubappCode", "56"),
                                              GetPlatformManager()->GetCurrentCompanyTaxNo(), true, ctx->GetSbssq(),
                                              kinds);
  // General taxpayers give "1" and small-scale ones "0", whatever HasMaybe says. An unknown type
  // gives "2" if HasMaybe is "1", otherwise it counts as general: "1".
  std::string out = type == kNsrTypeYb ? "1" : type == kNsrTypeXgm ? "0"
                    : EqualsIgnoreCase(request->GetParam("HasMaybe"), "1") ? "2"
                                                                            : "1";
  response->SetResponseParam("nsrtype", out);
  response->AnswerMessage(200, kDone);
}

void TRestDeclareOverview::RefreshFxyj(IRestfulRequest* request, IRestfulResponse* response) {
  std::string sh = Trim(request->GetParam("sh"));
  if (sh.empty()) {
    response->AnswerMessage(400, "参数[sh]不能为空！");
    return;
  }
  TFxyjMgr& fxyj = FxyjMgr();
  // Starts the fetch and does not deliver the value; GetValue is read only after WaitDone has
  // succeeded.
  fxyj.Refresh(sh);
  // The manager's worker fetches; this thread only waits on its condition.
  if (!fxyj.WaitDone(sh, kFxyjWait)) {
    response->AnswerMessage(500, "更新风险预警失败：超时[5秒]。");
    return;
  }
  ComPtr<IKTRXCompanyInfo> company = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(sh);
  Json reply = {{"fxyjCommonUrl", fxyj.GetCommonUrl()},
                {"fxyj", FxyjCellText(fxyj.GetValue(sh))},
                {"qydjxh", company ? company->GetQYDJXH() : std::string()}};
  response->SetResponseJson(SOServiceCallMethod(reply.dump()).get());
  response->AnswerMessage(200, kDone);
}

}  // namespace ktrx
