#include "rest/rest_fp_manager.h"

#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/company_mgr.h"
#include "app/fptq_invoker.h"
#include "frame/company_point.h"
#include "frame/env.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/json_io.h"
#include "util/param_text.h"
#include "util/strings.h"
#include "workers/company_hdxx_tool.h"

namespace ktrx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kClass = "TRestFpManager.";
constexpr const char* kFetchLater = "获取发票失败，请稍后再试。";

std::string Qualified(const char* op) { return std::string(kClass) + op; }

ComPtr<IFpManager> FpManager() {
  ComPtr<IFpManager> m;
  GetDataManager()->GetFpManager(m);
  if (!m) throw std::runtime_error("发票数据管理器不可用");
  return m;
}

std::string ManagerError(IDataManagerBase* m) {
  std::string msg;
  m->GetErrorInfo()->GetMessage(msg);
  return msg;
}

std::string DeclareAppCode() { return SysConfigValue("individuation", "SBSubappCode"); }

// "yyyyMM" with a month 01-12.
bool IsMonthText(const std::string& s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  int month = std::stoi(s.substr(4));
  return month >= 1 && month <= 12;
}

// Checks the invoice month of a request; false when it answered.
bool CheckFpny(const std::string& fpny, IRestfulResponse* response) {
  if (fpny.empty()) {
    response->AnswerMessage(500, "开票月份不能为空");
    return false;
  }
  if (!IsMonthText(fpny)) {
    response->AnswerFormat(500, "开票月份[%s]无效，应为yyyyMM。", MakeFormatArgs(fpny));
    return false;
  }
  return true;
}

bool CheckSh(const std::string& sh, IRestfulResponse* response) {
  if (sh.empty()) {
    response->AnswerMessage(500, "纳税人识别号不能为空");
    return false;
  }
  return true;
}

// The data file of one extraction: "Fpdata.xml" in a new folder under the
// application's "Temp/" that only this user can open, so no other request can
// replace it; the folder goes with the value unless kept.
class FpDataFile {
 public:
  FpDataFile() {
    fs::path temp = fs::path(GetAppContext()->GetAppInfo()->GetAppPath()) / "Temp";
    fs::create_directories(temp);
    std::string pattern = (temp / "Fpdata-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("创建发票数据目录失败：" + temp.string());
    folder_ = pattern;
  }
  ~FpDataFile() {
    if (keep_) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  FpDataFile(const FpDataFile&) = delete;
  FpDataFile& operator=(const FpDataFile&) = delete;

  std::string Partial() const { return (fs::path(folder_) / "Fpdata.xml.part").string(); }
  std::string Name() const { return (fs::path(folder_) / "Fpdata.xml").string(); }
  void Keep() { keep_ = true; }

 private:
  std::string folder_;
  bool keep_ = false;
};

// The download of one number's invoices; false when it answered the failure.
bool Download(const std::string& number, const std::string& owner, const std::string& fpny, const std::string& folder,
              const std::string& appCode, IRestfulResponse* response, int64_t& count) {
  std::string text;
  bool ok = TFptqInvoker::Instance().DownLoadQyInvoice(number, owner, fpny, folder, appCode, text);
  LogMsg("获取发票返回报文-" + text);
  nlohmann::json reply = nlohmann::json::parse(text, nullptr, false);
  if (!reply.is_object()) reply = nlohmann::json::object();
  if (!ok) {
    std::string error = JsonMemberText(reply, "error");
    response->AnswerText(500, error.empty() ? std::string(kFetchLater) : "获取发票失败，" + error + "。");
    return false;
  }
  if (JsonMemberText(reply, "errorcode") != "0000") {
    response->AnswerText(500, kFetchLater);
    return false;
  }
  count += reply.value("fpcount", 0);
  return true;
}

// Fetches the invoices of the company (and those of its number before a
// certificate change) and writes them to file; false when it answered. count is
// the number of invoices fetched.
bool FetchToFile(const std::string& sh, const std::string& fpny, const std::string& appCode, FpDataFile& file,
                 const char* exportFailText, IRestfulResponse* response, int64_t& count) {
  std::string folder = GetPlatformManager()->GetSubAppPath(appCode);
  count = 0;
  if (!Download(sh, "", fpny, folder, appCode, response, count)) return false;
  std::string old = TCompanyMgr::GetHZOldNsrsbh(sh);
  LogMsgFmt("企业税号%s,换证前税号%s", sh, old);
  if (!old.empty() && !EqualsIgnoreCase(old, sh) && !Download(old, sh, fpny, folder, appCode, response, count))
    return false;
  std::string message;
  if (!TFptqInvoker::Instance().ExportFpToFile(sh, fpny, file.Partial(), appCode, message)) {
    LogError("导出发票数据失败：" + message);
    response->AnswerText(500, exportFailText);
    return false;
  }
  fs::rename(file.Partial(), file.Name());
  return true;
}

std::string TodayText() {
  std::tm tm = LocalTime(CurrentEnv().Now());
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

// Sets the row's counts and amounts from the first statistics entry of its company.
void FillFpStatistics(Json& row, const nlohmann::json& statistics) {
  for (const auto& s : statistics) {
    if (!EqualsIgnoreCase(JsonMemberText(s, "nsrsbh"), row["sh"].get<std::string>())) continue;
    row["zzszyfpfs"] = std::to_string(s.value("zyfpnum", int64_t{0}));
    row["zzsptfpfs"] = std::to_string(s.value("ptfpnum", int64_t{0}));
    row["qtfpfs"] = std::to_string(s.value("qtfpnum", int64_t{0}));
    row["zje"] = WanYuanText(s.value("zje", 0.0));
    row["zse"] = WanYuanText(s.value("zse", 0.0));
    return;
  }
}

}  // namespace

std::string WanYuanText(double yuan) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", yuan / 10000);
  return buf;
}

void TRestFpManager::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(Qualified("DoGet"), response, [&] {
    std::string type = request->GetParam("type");
    if (EqualsIgnoreCase(type, "YJTQ")) DoGetFpData(request, response);
    else if (EqualsIgnoreCase(type, "YJTQ_EX")) DoGetFpDataEx(request, response);
    else if (EqualsIgnoreCase(type, "FPTJ")) DoGetMainViewData(request, response);
    else if (EqualsIgnoreCase(type, "FPMX")) DoGetFpMxData(request, response);
    else if (EqualsIgnoreCase(type, "PYCK")) DoGetFpContent(request, response);
    else response->AnswerText(500, "无效的请求！");
  });
}

void TRestFpManager::DoPost(IRestfulRequest*, IRestfulResponse*) {}

void TRestFpManager::DoGetFpContent(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(Qualified("DoGetFpContent"), response, [&] {
    ComPtr<IFpManager> fp = FpManager();
    std::string content;
    if (fp->QueryFpContent(request->GetParam("id"), content) != 0 || content.empty()) {
      response->AnswerText(500, "查询发票内容失败。");
      return;
    }
    if (DeclareAppCode() == "67") {
      std::string sh = request->GetParam("sh"), converted, error;
      if (!TFptqInvoker::Instance().GD_To_TYSBXml(content, sh, TCompanyMgr::GetHZOldNsrsbh(sh), converted, error)) {
        LogError("发票内容转换失败：" + error);
        response->AnswerText(500, "查询发票内容失败。");
        return;
      }
      content = converted;
    }
    response->AnswerMessage(200, content);
  });
}

void TRestFpManager::DoGetFpMxData(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(Qualified("DoGetFpMxData"), response, [&] {
    std::string fpny = request->GetParam("fpny"), sh = request->GetParam("sh");
    if (!CheckFpny(fpny, response) || !CheckSh(sh, response)) return;
    ComPtr<IFpManager> fp = FpManager();
    std::string text;
    ComPtr<ISuperObject> rows;
    if (fp->QueryFpDetail(sh, fpny, request->GetParam("fphm"), text) != 0 ||
        !(rows = SOServiceCallMethod(text)) || rows->GetType() != SuperType::Array) {
      response->AnswerMessage(500, "查询数据失败");
      return;
    }
    response->GetResponseJson()->SetO("details", rows.get());
    // The rows travel in the answer's JSON, which a text answer would replace.
    response->AnswerMessage(200, "成功");
  });
}

void TRestFpManager::DoGetMainViewData(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(Qualified("DoGetMainViewData"), response, [&] {
    std::string fpny = request->GetParam("fpny");
    if (!CheckFpny(fpny, response)) return;
    std::string appCode = DeclareAppCode();
    ComPtr<IFpManager> fp = FpManager();
    std::string text;
    if (fp->QueryFpMainView(fpny, text) != 0) {
      response->AnswerMessage(500, "查询数据失败");
      return;
    }
    nlohmann::json statistics = nlohmann::json::parse(text, nullptr, false);
    if (!statistics.is_array()) statistics = nlohmann::json::array();
    response->SetResponseParam("quillonTime", TodayText());
    bool allCompanies = SysConfigValue("individuation", "FptqAllQy", "0") != "0";
    ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
    Json details = Json::array();
    for (int32_t i = 0; i < companies->Count(); ++i) {
      ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
      if (!c) continue;
      std::string sh = c->GetQYSBH();
      if (!allCompanies) {
        try {
          LogDebug("获取核定前。");
          if (CompanyHdxxTool().GetCompanyType(appCode, sh, fpny) != TCompanyType::ctYb) {
            LogDebug("不是一般。");
            continue;
          }
        } catch (const std::exception& e) {
          LogError(std::string("获取核定异常:") + e.what());
          continue;
        }
      }
      Json row = {{"sh", sh},         {"qymc", c->GetQYMC()}, {"fpmx", "查看"}, {"enter", "进入"},
                  {"zzszyfpfs", "0"}, {"zzsptfpfs", "0"},     {"qtfpfs", "0"},  {"zje", "0"},
                  {"zse", "0"}};
      FillFpStatistics(row, statistics);
      details.push_back(std::move(row));
    }
    response->GetResponseJson()->SetO("details", SOServiceCallMethod(details.dump()).get());
    response->AnswerMessage(200, "成功");
  });
}

void TRestFpManager::DoGetFpData(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(
      Qualified("DoGetFpData"), response,
      [&] {
        std::string sh = request->GetParam("sh"), fpny = request->GetParam("fpny");
        if (!CheckSh(sh, response) || !CheckFpny(fpny, response)) return;
        CompanyPointGuard restore(GetPlatCompanyManager(), {.restore_threw = "[TRestFpManager.RestoreCompanyPoint]"});
        std::string switched;
        if (GetPlatCompanyManager()->SwitchCompanyContext(sh, switched) != 0) {
          LogErrorFmt("切换到企业[%s]失败:%s", sh, switched);
          response->AnswerText(500, "获取发票失败。");
          return;
        }
        std::string appCode = DeclareAppCode(), periodFunc = SysConfigValue("individuation", "SBSSQFuncCode");
        if (!appCode.empty() && !periodFunc.empty()) {
          std::string params = NewParamText("SBSSQ", fpny);
          GetPlatformManager()->ExecuteFunction(appCode, periodFunc, params);
        }
        std::string funcCode = appCode == "56" ? "56804-06" : "67045-01-01";
        FpDataFile file;
        int64_t fetched = 0;
        if (!FetchToFile(sh, fpny, appCode, file, kFetchLater, response, fetched)) return;
        std::string message;
        if (!SendFpToSb(sh, fpny, file.Name(), appCode, funcCode, message)) {
          if (message == "3") response->AnswerText(500, "获取发票失败，请进入申报设置期初信息。");
          else if (message.rfind("4|", 0) == 0) response->AnswerText(500, message.substr(2));
          else if (SysConfigValue("individuation", "Fphq_Fail_LYCXX", "0") == "56")
            response->AnswerText(500, "获取发票失败，请进入申报确认领用存信息。");
          else response->AnswerText(500, "获取发票失败，请尽快联系服务商。");
          return;
        }
        int32_t total = 0, voided = 0;
        ComPtr<IFpManager> fp = FpManager();
        if (fp->QueryFpCount(sh, fpny, total, voided) != 0) {
          LogError("查询发票数据失败：" + ManagerError(fp.get()));
          response->AnswerText(500, "查询发票数据失败。");
        } else if (voided > 0) {
          response->AnswerFormat(200, "共提取%d张发票，其中包括%d张作废发票。", MakeFormatArgs(total, voided));
        } else {
          response->AnswerFormat(200, "共提取%d张发票。", MakeFormatArgs(total));
        }
      },
      Qualified("DoGet"));
}

void TRestFpManager::DoGetFpDataEx(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(
      Qualified("DoGetFpData"), response,
      [&] {
        std::string sh = request->GetParam("sh"), fpny = request->GetParam("fpny");
        if (!CheckSh(sh, response) || !CheckFpny(fpny, response)) return;
        FpDataFile file;
        int64_t fetched = 0;
        if (!FetchToFile(sh, fpny, DeclareAppCode(), file, "获取发票失败，请稍后再试。。", response, fetched)) return;
        // The caller reads the file after the answer.
        file.Keep();
        response->GetResponseJson()->SetS("dataFilename", file.Name());
        response->AnswerMessage(200, std::to_string(fetched));
      },
      Qualified("DoGet"));
}

bool TRestFpManager::SendFpToSb(const std::string& nsrsbh, const std::string& fpny, const std::string& file,
                                const std::string& appCode, const std::string& funcCode, std::string& message) {
  try {
    std::string params;
    WriteParamText(params, "kpny", fpny);
    WriteParamText(params, "nsrsbh", nsrsbh);
    WriteParamText(params, "dataxml", file);
    int32_t rc = ExecuteFuncEx(appCode, funcCode, params);
    LogMsg("发送申报发票数据返回报文-" + params);
    if (rc != 0) {
      message = "调用申报功能点失败";
      return false;
    }
    std::string flag = ReadParamText(params, "fpflag");
    if (flag == "1" || flag == "2") return true;
    if (flag == "3") {
      message = "3";
    } else if (flag.empty()) {
      message = "调用申报功能点异常";
    } else {
      message = ReadParamText(params, "errormsg");
      if (EqualsIgnoreCase(message, "不存在增值税核定！"))
        message = "4|同步数据至申报失败，请先下载核定信息，再重新提取发票！";
      else if (EqualsIgnoreCase(message, "入参的所属期与当前所属期不一致！"))
        message = "4|请切换至当前所属期，再重新提取发票！";
    }
    return false;
  } catch (const std::exception& e) {
    message = e.what();
    LogErrorFmt("TRestFpManager.SendFpToSb 失败:%s", message);
    return false;
  }
}

}  // namespace ktrx
