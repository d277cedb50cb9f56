// taxCompanyInfo.svr POST (adding a company, downloading its basic information)
// and PUT (a company's records from the online company-information service).
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/app_context.h"
#include "app/company_online.h"
#include "frame/registry.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/db.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/sbzt.h"
#include "util/param_text.h"
#include "workers/fxyj_mgr.h"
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

// The texts of AddCompanyWithPassword's failures.
std::string AddResultText(int32_t code) {
  switch (code) {
    case -1: return "通行密码密码错误。";
    case -2: return "税号在服务端不存在。";
    case -3: return "传入参数非法。";
    case -4: return "更新企业扩展信息失败。";
    case -5: return "通行密码更新失败。";
    case -6: return "基本信息写入数据库失败。";
    default: return "未知错误(" + std::to_string(code) + ")。";
  }
}

std::string ExistsText(const std::string& addtype) {
  if (addtype == "Append") return "当前企业已存在，请检查税号是否正确。";
  if (addtype == "ImportFromExcel") return "添加企业失败，当前企业已存在，请检查税号是否正确。";
  return "迁移数据失败。当前企业已存在，请检查税号是否正确。";
}

std::string ManagerMessage(IDataManagerBase* m) {
  std::string msg;
  if (m) m->GetErrorInfo()->GetMessage(msg);
  return msg;
}

// A company database of the current sub-system: its connection, template and file.
struct CompanyDatabase {
  std::string appCode, connName, templ, file;
};

// The databases of the current sub-system's configuration for nsrsbh; false with
// the missing file in missing (a template or the configuration itself).
bool CompanyDatabasesOf(const std::string& nsrsbh, std::vector<CompanyDatabase>& out, std::string& missing) {
  std::string code = GetCurSubAppCode();
  if (code.empty()) code = SysConfigValue("individuation", "SBSubappCode", "56");
  std::string configFile, folder;
  std::error_code ec;
  if (!GetPlatformManager()->GetDBConfigFile(code, configFile, folder) ||
      !std::filesystem::is_regular_file(configFile, ec)) {
    missing = configFile;
    return false;
  }
  std::vector<DBConfigEntry> entries;
  std::string error;
  ComPtr<IDBService> service = GetService<IDBService>(HostServiceUrl("DBService.svr"));
  if (!service->GetConfigReader()->Parse(configFile, entries, error)) throw std::runtime_error(error);
  std::string userFolder = GetSubAppUserPath(code);
  for (const DBConfigEntry& e : entries) {
    if (!EqualsIgnoreCase(e.connectionType, "SQLITE3") && !EqualsIgnoreCase(e.connectionType, "SQLITE")) continue;
    CompanyDatabase db{code, e.name, CompanyDataSourcePath(e.dataSource, userFolder, "template"),
                       CompanyDataSourcePath(e.dataSource, userFolder, nsrsbh)};
    if (!std::filesystem::is_regular_file(db.templ, ec)) {
      missing = db.templ;
      return false;
    }
    out.push_back(std::move(db));
  }
  if (out.empty()) {
    missing = configFile;
    return false;
  }
  return true;
}

// Copies the template to the company's file unless it exists: the copy is made
// beside it and linked into place, so the file appears whole or not at all and an
// existing file is never replaced. True when this call made the file.
bool CopyTemplate(const CompanyDatabase& db, const std::function<void()>& beforeCreating) {
  std::error_code ec;
  if (std::filesystem::exists(db.file, ec)) {
    LogMsg("企业数据库文件已存在，保留原文件：" + db.file);
    return false;
  }
  beforeCreating();
  std::string part = db.file + ".adding";
  std::filesystem::remove(part, ec);
  if (!std::filesystem::copy_file(db.templ, part, ec))
    throw std::runtime_error("复制模板文件失败：" + db.templ + "，" + ec.message());
  bool made = ::link(part.c_str(), db.file.c_str()) == 0;
  int err = errno;
  std::filesystem::remove(part, ec);
  if (!made && err != EEXIST) throw std::runtime_error("创建企业数据库文件失败：" + db.file);
  return made;
}

// The journal of an add in progress: the database files it created, one a line,
// under the agency's data folder. It is gone once the add completes or was taken
// back; one left behind names what a cut-off add made.
std::filesystem::path JournalFolder() { return std::filesystem::path(GetAppPath()) / "Data" / "CompanyAdds"; }

void RemoveDatabaseFiles(const std::vector<std::string>& files) {
  std::error_code ec;
  for (const std::string& f : files)
    for (const char* suffix : {"", "-wal", "-shm", "-journal", ".adding"}) std::filesystem::remove(f + suffix, ec);
}

std::vector<std::string> JournalFiles(const std::filesystem::path& journal) {
  std::vector<std::string> files;
  std::ifstream in(journal);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) files.push_back(line);
  return files;
}

// At start-up: the files of an add that never completed are removed, unless the
// host kept the company (the add was complete but for its journal).
void RecoverUnfinishedAdds() {
  try {
    if (GetAppPath().empty()) return;
    std::error_code ec;
    std::filesystem::path folder = JournalFolder();
    if (!std::filesystem::is_directory(folder, ec)) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      std::string sh = entry.path().filename().string();
      if (!IsValidTaxNumber(sh)) continue;
      TPlatCompanyBaseInfo record;
      if (GetPlatCompanyManager()->GetCompanyBaseInfo(sh, record) != 0) {
        RemoveDatabaseFiles(JournalFiles(entry.path()));
        LogMsg("未完成添加的企业[" + sh + "]的数据库文件已删除。");
      }
      std::filesystem::remove(entry.path(), ec);
    }
  } catch (const std::exception& e) {
    LogError(std::string("[RecoverUnfinishedAdds]") + e.what());
  }
}

struct Recovery {
  Recovery() { AddServiceInitProc(RecoverUnfinishedAdds); }
} g_recovery;

// What an add made, taken back unless the add completes: the host's registration
// (when the add created it), the database files it created, its connections and
// its list entry. When the host is cut off first, the host drops the unconfirmed
// registration and the journal names the files.
class AddUndo {
 public:
  explicit AddUndo(std::string sh) : sh_(std::move(sh)), journal_(JournalFolder() / sh_) {}
  ~AddUndo() {
    if (done_) return;
    try {
      ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
      if (listed_) {
        ComPtr<IKTRXCompanyInfoList> list = ctx->GetCompanyInfoList();
        int32_t at = list->IndexOfQYSBH(sh_);
        if (at >= 0) list->Delete(at);
        ComPtr<ICompanyInfoManager> manager;
        GetDataManager()->GetCompanyInfoManager(manager);
        if (manager) manager->Delete(sh_);
      }
      if (!files_.empty()) ctx->CloseMechanismsByNsrsbh(sh_, false);
      RemoveDatabaseFiles(files_);
      if (hostCreated_) GetPlatCompanyManager()->UnregisterCompany(sh_);
      LogMsg("添加企业[" + sh_ + "]未完成，已撤销。");
    } catch (const std::exception& e) {
      LogError("[TRestTaxCompanyInfo.DoPost]撤销添加企业失败：" + std::string(e.what()));
    }
    std::error_code ec;
    std::filesystem::remove(journal_, ec);
  }
  void HostCreated() { hostCreated_ = true; }
  // Called before the file is made, so that the journal always covers it.
  void CreatingFile(const std::string& f) {
    files_.push_back(f);
    std::error_code ec;
    std::filesystem::create_directories(journal_.parent_path(), ec);
    std::ofstream out(journal_, std::ios::trunc);
    for (const std::string& name : files_) out << name << "\n";
    if (!out.flush()) throw std::runtime_error("无法记录添加企业的进度：" + journal_.string());
  }
  // The file turned out to be there already: it is not the add's to remove.
  void NotCreated(const std::string& f) { std::erase(files_, f); }
  void Listed() { listed_ = true; }
  void Done() {
    done_ = true;
    std::error_code ec;
    std::filesystem::remove(journal_, ec);
  }

 private:
  std::string sh_;
  std::filesystem::path journal_;
  bool hostCreated_ = false, listed_ = false, done_ = false;
  std::vector<std::string> files_;
};

}  // namespace

void AddCompany(const std::string& mode, const CompanyParam& param, IRestfulRequest* request,
                IRestfulResponse* response) {
  const std::string& sh = param.sh;
  std::string addtype = request->GetParam("addtype");
  LogMsg("添加企业[" + sh + "]，方式：" + mode + "，类型：" + addtype);
  Json baseinfo, gsinfo;
  if (addtype == "ImportFromDB") {
    baseinfo = JsonObjectOf(Json(request->GetParam("baseinfo")));
    gsinfo = JsonObjectOf(Json(request->GetParam("gsinfo")));
  }
  // Every check before the first write.
  if (!IsValidTaxNumber(sh)) return response->AnswerMessage(500, "税号[" + sh + "]格式不正确。");
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  if (ctx->GetCompanyInfoList()->IndexOfQYSBH(sh) >= 0) return response->AnswerMessage(500, ExistsText(addtype));
  std::vector<CompanyDatabase> databases;
  std::string missing;
  if (!CompanyDatabasesOf(sh, databases, missing)) return response->AnswerMessage(500, "缺少数据模板文件：" + missing);

  ComPtr<ITaxAgencyInfo> agency = ctx->GetAgencyInfo();
  int32_t kind = agency ? agency->GetDLLX() : -1;
  std::string agencyId = agency ? agency->GetJGID() : std::string();
  std::string agencyCode = agency ? agency->GetDLJGDM() : std::string();
  LogMsg("机构代码:" + agencyCode);
  ComPtr<IPlatformManager> platform = GetPlatformManager();
  std::string region = platform->GetRegionCode(), swjgdm;
  platform->GetCodeValue("swjgdm", region, swjgdm);
  Json params = {{"XZQHDM", region}};
  if (kind == 1) params["dljgdm"] = agencyCode;
  params["LoadAllCompany"] = "1";
  params["hydm"] = "";
  params["zbsrsbh"] = "";
  params["QYMC_SR"] = param.qymc;
  ComPtr<IPlatCompanyManager> host = GetPlatCompanyManager();
  std::string result;
  if (host->RegisterCompany(sh, params.dump(), result) != 0)
    return response->AnswerMessage(500, "注册企业失败： " + ReadParamText(result, "ResultMsgStr"));

  LogMsg("代理类型：" + std::to_string(kind));
  LogMsg("企业ID:" + agencyId);
  params["qymc"] = param.qymc;
  params["SWJGDM"] = swjgdm;
  bool created = false;
  int32_t rc = host->AddCompanyWithPassword(sh, param.txmm, param.qymc, kind == 1 ? agencyId : std::string(),
                                            kind == 0 ? agencyId : std::string(), params.dump(), created);
  if (rc != 0) return response->AnswerMessage(500, "添加企业失败:" + AddResultText(rc));
  AddUndo undo(sh);
  if (created) undo.HostCreated();

  WriteCompanyRecordsToHost(sh, baseinfo, gsinfo);
  for (const CompanyDatabase& db : databases) {
    LogMsg("模板文件：" + db.templ);
    LogMsg("目标文件：" + db.file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(db.templ, ec))
      return response->AnswerMessage(500, "添加企业失败,子系统数据库模板文件不存在。");
    LogMsg("模板源文件：" + db.templ);
    if (!CopyTemplate(db, [&] { undo.CreatingFile(db.file); })) undo.NotCreated(db.file);
    if (ctx->AddToDBService(db.appCode, sh, db.file, db.connName) != 0)
      return response->AnswerMessage(500, "添加企业失败,创建数据库链接失败。");
  }
  RefreshCompanyFromPlatform(sh);
  undo.Listed();

  ComPtr<ITaxClientInfo> client = ctx->GetClientInfoList()->FindOrCreate(sh);
  ComPtr<ITaxClientManager> clients;
  GetDataManager()->GetTaxClientManager(clients);
  if (!client || !clients || clients->Update(client.get()) != 0) LogError("写入TaxClient失败" + ManagerMessage(clients.get()));
  ComPtr<ITaxBurdenInfoList> burdens = ctx->GetTaxBurdenInfoList();
  ComPtr<ITaxBurdenManager> burdenManager;
  GetDataManager()->GetTaxBurdenManager(burdenManager);
  for (const char* szdm : {"001", "002"}) {
    ComPtr<ITaxBurdenInfo> item = burdens ? burdens->NewItem() : nullptr;
    if (!item || !burdenManager) {
      LogError("写入税负信息失败");
      continue;
    }
    item->SetNSRSBH(sh);
    item->SetSZDM(szdm);
    if (burdens->IndexOf(sh, szdm) < 0) burdens->Add(item.get());
    if (burdenManager->Update(item.get()) != 0) LogError("写入税负信息失败：" + ManagerMessage(burdenManager.get()));
  }
  if (ComPtr<IKTRXSBZTCookie> cookie = GetSBZTCookie()) cookie->SetSBZTChanged(sh, true);
  if (host->ConfirmCompany(sh) != 0) return response->AnswerMessage(500, "添加企业失败:" + AddResultText(-6));
  undo.Done();

  if (addtype == "ImportFromExcel" && region.substr(0, 2) != "62" && request->GetParam("islast") == "1") {
    std::string msg;
    if (!DownloadAndRefresh(sh, msg)) {
      LogError(msg);
      return response->AnswerMessage(500, msg);
    }
  }
  response->AnswerMessage(200, kDone);
  TFxyjMgr::Instance().RefreshAll();
}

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
    if (EqualsIgnoreCase(type, "add")) {
      CompanyParam param;
      if (!ParseCompanyParam(request, param)) {
        response->AnswerMessage(500, "税号为空。");
        return;
      }
      AddCompany(EqualsIgnoreCase(request->GetParam("addone"), "addone") ? "addone" : "add", param, request,
                 response);
    } else if (EqualsIgnoreCase(type, "downloadcompanyinfo")) {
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
