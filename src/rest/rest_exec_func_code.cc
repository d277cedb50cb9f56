#include "rest/rest_exec_func_code.h"

#include "app/app_context.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/host/base_func.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/host/restful.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr const char* kDone = "处理成功！";
constexpr const char* kCurrentCompany = "svrlib://velmora.ktrx/currentCompany.svr";

// Parameters whose values never reach a log.
bool IsPasswordKey(const std::string& name) {
  for (const char* key : {"mm", "password", "txmm", "pass0", "pass1"})
    if (EqualsIgnoreCase(name, key)) return true;
  return false;
}

// Answers 403 and false unless the page may run func of app.
bool CheckAllowed(const std::string& app, const std::string& func, IRestfulResponse* response) {
  if (IsFuncAllowed(SysConfigValue("ExecFuncCode", "AllowedFuncs", kDefaultAllowedFuncs), app, func)) return true;
  LogWarningFmt("页面不允许调用功能点[%s-%s]。", app, func);
  response->AnswerFormat(403, "禁止访问功能点[%s-%s]！", MakeFormatArgs(app, func));
  return false;
}

// Runs the function; on failure answers 500 with its ResultMsgStr and false.
bool RunFunction(const std::string& app, const std::string& func, IRestfulRequest* request,
                 IRestfulResponse* response) {
  FuncParams params = BuildFuncParams(request);
  LogDebugFmt("PlatformManager.ExecuteFuncEx,FAppCode:%s,FFuncCode:%s,sFuncParams:%s", app, func, params.logged);
  if (GetPlatformManager()->ExecuteFunction(app, func, params.text) == 0) return true;
  response->AnswerMessage(500, GetBaseFuncManager()->GetNamedValue(params.text, "ResultMsgStr"));
  return false;
}

}  // namespace

bool IsFuncAllowed(const std::string& allowedList, const std::string& app, const std::string& func) {
  if (app.empty() || func.empty()) return false;
  for (const std::string& item : SplitToList(allowedList, ",")) {
    std::string pair = Trim(item);
    size_t colon = pair.find(':');
    if (colon != std::string::npos && pair.compare(0, colon, app) == 0 && pair.compare(colon + 1, std::string::npos, func) == 0)
      return true;
  }
  return false;
}

FuncParams BuildFuncParams(IRestfulRequest* request) {
  ComPtr<IPlatformManager> platform = GetPlatformManager();
  FuncParams out;
  for (int32_t i = 0; i < request->GetParamCount(); ++i) {
    std::string name = request->GetParamNameAt(i);
    std::string value = request->GetParamValueAt(i);
    platform->SetParam(out.text, name, value);
    platform->SetParam(out.logged, name, IsPasswordKey(name) && !value.empty() ? "******" : value);
  }
  return out;
}

void TRestExecFuncCode::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestExecFuncCode.DoGet", response, [&] {
    if (!CheckAllowed(AppCode(), FuncCode(), response)) return;
    std::string sh = request->GetParam("sh");
    std::string sbssq = request->GetParam("SBSSQ");
    ComPtr<IPlatformManager> platform = GetPlatformManager();
    if (!sh.empty() && !EqualsIgnoreCase(sh, platform->GetCurrentCompanyTaxNo())) {
      ComPtr<IRestfulResponse> reply = GetRestfulService()->Request(
          "PUT", kCurrentCompany, {{"sh", sh}, {"SBSSQ", sbssq}, {"checkcloud", request->GetParam("checkcloud")}});
      if (reply->GetMessage() == "NoMessage") {
        response->AnswerMessage(200, kDone);
        return;
      }
      if (!reply->IsSuccess()) {
        response->AnswerMessage(reply->GetStatus(), reply->GetMessage());
        return;
      }
    }
    // Without a period in the request the context and the sub-system keep theirs.
    if (!sbssq.empty()) {
      GetAppContext()->SetSbssq(sbssq);
      std::string period = NormalizeSbssq(sbssq);
      std::string subApp = SysConfigValue("individuation", "SBSubappCode");
      std::string periodFunc = SysConfigValue("individuation", "SBSSQFuncCode");
      if (!subApp.empty() && !periodFunc.empty()) {
        std::string p = NewParamText("SBSSQ", period);
        platform->ExecuteFunction(subApp, periodFunc, p);
      }
    }
    if (!RunFunction(AppCode(), FuncCode(), request, response)) return;
    std::string view = request->GetParam("childViewID");
    if (FuncCode() == "B1001-10" && (view == "CHANL-GSSB" || view == "CHANL-DSSB"))
      GetRestfulService()->Request("NOTIFY", kCurrentCompany, {{"type", "update"}});
    response->AnswerMessage(200, kDone);
  });
}

void TRestExecFuncCode::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestExecFuncCode.DoPost", response, [&] {
    std::string app = request->GetParam("AppCode");
    std::string func = request->GetParam("FunCode");
    if (!CheckAllowed(app, func, response)) return;
    if (RunFunction(app, func, request, response)) response->AnswerMessage(200, kDone);
  });
}

}  // namespace ktrx
