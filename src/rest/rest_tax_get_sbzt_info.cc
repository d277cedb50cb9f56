#include "rest/rest_tax_get_sbzt_info.h"

#include <algorithm>
#include <vector>

#include "frame/services.h"
#include "ktrx/app_context.h"
#include "rest/rest_util.h"
#include "util/json_io.h"
#include "workers/sbzt_batch.h"

namespace ktrx {
namespace {

// The stored account of one company; false with the page's message.
bool FindAccount(const std::string& sh, SbztAccount& account, std::string& error) {
  std::vector<SbztAccount> accounts;
  if (!TGetSbztInfo::LoadAccounts(accounts, error)) return false;
  auto it = std::find_if(accounts.begin(), accounts.end(), [&](const SbztAccount& a) { return a.sh == sh; });
  if (it == accounts.end()) {
    error = "企业没有实名认证信息。";
    return false;
  }
  if (it->zh.empty() || it->mm.empty()) {
    error = "实名账户或者密码为空。";
    return false;
  }
  account = *it;
  return true;
}

}  // namespace

void TRestTaxGetSbztInfo::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoGet(request, response);
  RunVerb("TRestTaxGetSbztInfo.DoGet", response, [&] {
    std::string sh = request->GetParam("sh"), sbssq = request->GetParam("sbssq"), error;
    if (sbssq.empty()) sbssq = GetAppContext()->GetSbssq();
    bool ok;
    if (!sh.empty()) {
      SbztAccount a;
      ok = FindAccount(sh, a, error) && TGetSbztInfo::SyncCompanySbzt(a.sh, a.zh, a.mm, sbssq, error);
    } else {
      // Progress goes to this request's own page only.
      ComPtr<IRestfulCallback> progress = request->GetCallback("progress");
      SbztProgressSink sink;
      if (progress)
        sink = [progress](const nlohmann::ordered_json& result, int done, int total) {
          nlohmann::ordered_json value = result;
          value["done"] = done;
          value["total"] = total;
          progress->Call("progress", SOServiceCallMethod(DumpJson(value)).get());
        };
      std::string results;
      ok = TGetSbztInfo::StartBatch(sbssq, sink, results, error);
      response->GetResponseJson()->SetO("details", SOServiceCallMethod(results).get());
    }
    if (ok) return response->AnswerMessage(200, "通信成功。");
    response->AnswerMessage(500, error.empty() ? "获取状态失败。" : error);
  });
}

void TRestTaxGetSbztInfo::DoPut(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoPut(request, response);
  RunVerb(
      "TRestTaxGetSbztInfo.DoPut", response,
      [&] {
        std::string sh = request->GetParam("nsrsbh"), sbssq = GetAppContext()->GetSbssq(), error, tgc;
        ComPtr<ITaxCBSQKInfo> record = GetAppContext()->GetCBSQKInfoList()->FindItem(sh, sbssq);
        // A company already copied needs no check (nor a sign-on).
        if (record && !record->GetCheck() && record->GetCszt() == "Y")
          return response->AnswerMessage(200, "更新抄税成功。");
        SbztAccount a;
        if (!FindAccount(sh, a, error) || !TGetSbztInfo::LoginTgc(a.sh, a.zh, a.mm, tgc, error) ||
            !TGetSbztInfo::RefreshCbzt(sh, sbssq, tgc, error))
          return response->AnswerMessage(500, error.empty() ? "更新抄税异常。" : error);
        response->AnswerMessage(200, "更新抄税成功。");
      },
      "更新抄税异常。");
}

}  // namespace ktrx
