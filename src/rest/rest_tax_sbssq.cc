#include "rest/rest_tax_sbssq.h"

#include <cstdio>
#include <cstdlib>

#include "app/app_manager.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/data_managers.h"
#include "rest/rest_util.h"

namespace ktrx {
namespace {

constexpr const char* kDone = "处理成功！";

// A whole decimal number, else 0.
int OffsetOf(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v > 12000 || v < -12000) return 0;
  return static_cast<int>(v);
}

std::string ErrorText(IDataManagerBase* manager) {
  std::string msg;
  manager->GetErrorInfo()->GetMessage(msg);
  return msg;
}

}  // namespace

SbssqRange SbssqRangeOf(const std::string& defaultPeriod, int offset) {
  int year = std::stoi(defaultPeriod.substr(0, 4));
  int month = std::stoi(defaultPeriod.substr(4, 2));
  int months = year * 12 + (month - 1) + offset;
  int latestYear = months / 12, latestMonth = months % 12 + 1;
  char max[16], min[16];
  std::snprintf(max, sizeof max, "%04d%02d", latestYear, latestMonth);
  std::snprintf(min, sizeof min, "%04d01", latestYear - 2);
  return {max, min};
}

std::string NewCurrentSbssq(const std::string& sbsqtype, const std::string& sbssq, const std::string& defaultPeriod) {
  if (sbsqtype != "Y") return sbssq;
  std::string year = defaultPeriod.substr(0, 4);
  return sbssq < year ? sbssq.substr(0, 4) + "12" : defaultPeriod;
}

void TRestTaxSbssq::DoGet(IRestfulRequest*, IRestfulResponse* response) {
  RunVerb("TRestTaxSbssq.DoGet", response, [&] {
    std::string sbssq = GetAppContext()->GetDefaultSbssq();
    SbssqRange range = SbssqRangeOf(sbssq, OffsetOf(SysConfigValue("SBSSQ", "SBSSQMax")));
    ComPtr<ISuperObject> o = response->GetResponseJson();
    o->SetS("sbssq", sbssq);
    o->SetS("sbssqmc", sbssq.substr(0, 4) + "年" + sbssq.substr(4, 2) + "月");
    o->SetS("maxssq", range.maxssq);
    o->SetS("minssq", range.minssq);
    response->AnswerMessage(200, kDone);
  });
}

void TRestTaxSbssq::DoPut(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRestTaxSbssq.DoPut", response, [&] {
    std::string sbssq = request->GetParam("sbssq");
    if (sbssq.empty()) {
      response->AnswerMessage(400, "缺少sbssq参数！");
      return;
    }
    if (!IsPeriodText(sbssq)) {
      response->AnswerFormat(400, "sbssq参数不是有效的所属期[%s]！", MakeFormatArgs(sbssq));
      return;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ctx->SetSbssq(NewCurrentSbssq(request->GetParam("sbsqtype"), sbssq, ctx->GetDefaultSbssq()));
    std::string current = ctx->GetSbssq();
    ComPtr<ICbqkManager> cbqk;
    GetDataManager()->GetCbqkManager(cbqk);
    if (cbqk && cbqk->Query(ctx->GetCBSQKInfoList().get(), "", current) != 0)
      LogWarningFmt("查询[%s]所属期的抄税清卡信息失败：%s", current, ErrorText(cbqk.get()));
    LoadSbztwtInfos(sbssq);
    response->AnswerMessage(200, kDone);
  });
}

}  // namespace ktrx
