// The application manager's start-up steps: period, application information,
// settings, the product database, agency, search path, client list, companies,
// tax agency modules, host messages and workers.
#include <chrono>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "app/app_manager.h"
#include "app/appmgr_housekeeping.h"
#include "app/config_services.h"
#include "datamgr/db_update.h"
#include "frame/cipher_keys.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/business_globals.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/sbzt.h"
#include "ktrx/tax_agency_server.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/paths.h"
#include "util/json_io.h"
#include "util/json_text.h"
#include "util/strings.h"

namespace ktrx {
namespace {

ComPtr<IBusinessGlobals> BusinessGlobals() { return GetService<IBusinessGlobals>(HostServiceUrl("BusinessGlobals.svr")); }

ComPtr<IDBService> DBService() { return GetService<IDBService>(HostServiceUrl("DBService.svr")); }

}  // namespace

int32_t TKTRXAppManager::DoInitSBSSQ() {
  return Frame("DoInitSBSSQ", [&] {
    GetAppContext()->SetSbssq(PreviousMonthPeriod());
    return 0;
  });
}

int32_t TKTRXAppManager::DoInitAppInfo() {
  return Frame("DoInitAppInfo", [&] {
    HostAppInfo host;
    if (!BusinessGlobals()->GetAppInfo(host)) {
      FailStep("获取应用信息失败。");
      return -1;
    }
    ComPtr<IKTRXAppInfo> info = GetAppContext()->GetAppInfo();
    info->SetAppCode(host.code);
    info->SetAppName(host.name);
    info->SetAppVersion(host.version);
    info->SetAppPath(WithSlash(host.path));
    info->SetProductCode(host.productCode);
    info->SetUserPath(GetSubAppUserPath(host.code));
    info->SetConfigPath(WithSlash(host.path) + "Configs/");
    info->SetReportPath(WithSlash(host.path) + "Reports/");
    info->SetImagePath(WithSlash(host.path) + "Images/");
    return 0;
  });
}

int32_t TKTRXAppManager::DoInitSysUserConfigs() {
  return Frame("DoInitSysUserConfigs", [&] {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    std::string code = ctx->GetAppCode();
    ComPtr<IPlatformManager> pm = GetPlatformManager();
    GetSysConfig()->SetFileName(pm->GetSysConfigFile(code));
    GetUserConfig()->SetFileName(pm->GetUserConfigFile(code));
    GetSBZTCookie()->SetFileName(ctx->GetAppInfo()->GetUserPath() + "SBZTCookie.ini");
    TextKey();  // an installation's first start makes its at-rest key
    return 0;
  });
}

int32_t TKTRXAppManager::DoInitKTRXDB() {
  return Frame("DoInitKTRXDB", [&] {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    std::string appPath = ctx->GetAppInfo()->GetAppPath();
    std::string configFile = ctx->GetAppInfo()->GetConfigPath() + "KTRXDB.xml";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(configFile, ec)) {
      FailStep("本系统数据库配置文件不存在，请检查环境是否完整。");
      return -1;
    }
    ComPtr<IDBService> service = DBService();
    std::vector<DBConfigEntry> entries;
    std::string error;
    if (!service->GetConfigReader()->Parse(configFile, entries, error)) {
      LogError(error);
      FailStep("解析本系统数据库配置失败，请检查环境是否完整。");
      return -1;
    }
    const DBConfigEntry* main = nullptr;
    for (const DBConfigEntry& e : entries) {
      if (EqualsIgnoreCase(e.name, "KTRXMainCon") && !main) main = &e;
      if (EqualsIgnoreCase(e.name, "PTXLocalMirror")) LogMsg("本系统数据库配置中含本地镜像连接PTXLocalMirror。");
    }
    if (!main) {
      FailStep("本系统数据库连接未找到，请检查环境是否完整。");
      return -1;
    }
    ComPtr<IDBMechanisms2> registry = service->GetMechanisms();
    ComPtr<IDBMechanism> mech = registry->NewMechanism(main->connectionType);
    std::string file = appPath + LocalPath(main->dataSource.empty() ? "Data\\Data.db" : main->dataSource);
    std::string version;
    ComPtr<IDBConnection> con;
    if (mech && std::filesystem::is_regular_file(file, ec)) {
      mech->SetName("KTRXMainCon");
      mech->SetConnectionType(main->connectionType);
      mech->SetDatabaseFile(file);
      mech->SetFlag(EqualsIgnoreCase(main->flag, "true"));
      con = mech->GetConnection();
    }
    if (!con || !con->ReadSetting("VERSION", version)) {
      if (mech) {
        mech->GetLastError(error);
        if (!error.empty()) LogError(error);
      }
      FailStep("本系统数据库查询失败，请检查环境是否完整。");
      return -1;
    }
    if (CompareVersions(version, kModuleVersion) != 0) {
      std::string message;
      if (UpgradeToModuleVersion(*con, ctx->GetAppInfo()->GetConfigPath() + "Scripts_update.app", message,
                                 ModuleUpgradeLog())) {
        con->ReadSetting("VERSION", version);
      } else {
        LogError(message);
      }
    }
    registry->Add("KTRXMainCon", mech.get());
    ctx->SetDBMechanisms(registry.get());
    ctx->SetDatabase(mech.get());
    LogMsgFmt("本系统数据库版本：%s", version);
    return 0;
  });
}

int32_t TKTRXAppManager::DoInitAgencyInfo() {
  return Frame("DoInitAgencyInfo", [&] {
    std::map<std::string, std::string> fields;
    std::string error;
    if (!BusinessGlobals()->GetAgencyInfo(fields, error) || fields.empty()) {
      // A store that cannot be read (locked, damaged) is not a store without an agency.
      FailStep(error.empty() ? "当前系统没有代理机构信息！" : "读取代理机构信息失败：" + error);
      return -1;
    }
    ComPtr<ITaxAgencyInfo> agency = GetAppContext()->GetAgencyInfo();
    for (const auto& [name, value] : fields) {
      if (EqualsIgnoreCase(name, "QYID")) agency->SetQYID(value);
      else if (EqualsIgnoreCase(name, "DLJGID") || EqualsIgnoreCase(name, "JGID")) agency->SetJGID(value);
      else if (EqualsIgnoreCase(name, "DLJGDM")) agency->SetDLJGDM(value);
      else if (EqualsIgnoreCase(name, "DLJGMC")) agency->SetDLJGMC(value);
      else if (EqualsIgnoreCase(name, "DLLX")) agency->SetDLLX(value == "1" ? 1 : 0);
      else agency->SetValue(AsciiLower(name), value);
    }
    return 0;
  });
}

int32_t TKTRXAppManager::DoInitEnvironment() {
  return Frame("DoInitEnvironment", [&] {
    std::string entries = GetSysConfig()->ReadValue("individuation", "AddPath", "");
    if (!entries.empty()) AddSearchPaths(GetAppContext()->GetAppInfo()->GetAppPath(), entries);
    return 0;
  });
}

int32_t TKTRXAppManager::DoFetchClientCompanyList() {
  return Frame("DoFetchClientCompanyList", [&] {
    std::string urls = GetSysConfig()->ReadValue("WEBHOST", "PortalUrl", "");
    std::string params = "CheckUpDate=0";
    WriteParamText(params, "urls", urls);
    std::string json, error;
    if (!BusinessGlobals()->GetClientCompanyList(params, json, error)) {
      if (!error.empty()) LogError(error);
      return -1;
    }
    std::lock_guard lock(lock_);
    client_companies_ = json;
    return 0;
  });
}

int32_t TKTRXAppManager::DoInitCompanyInfo() {
  return Frame("DoInitCompanyInfo", [&] {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTRXCompanyInfoList> list = ctx->GetCompanyInfoList();
    std::weak_ptr<TAppManagerHostHandlers> w = handlers_;
    list->SetOnAdd([w](IKTRXCompanyInfoList* sender, IKTRXCompanyInfo* item, bool& handled) -> int32_t {
      if (auto h = w.lock()) return h->With([&](TKTRXAppManager* m) { return m->DoAddCompanyInfo(sender, item, handled); }, 0);
      return 0;
    });
    list->Clear();
    ComPtr<ICompanyInfoManager> companies;
    GetDataManager()->GetCompanyInfoManager(companies);
    if (companies->Query(list.get(), "", "") != 0) {
      std::string msg;
      companies->GetErrorInfo()->GetMessage(msg);
      FailStep(msg.empty() ? "加载企业信息失败。" : msg);
      return -1;
    }
    // The host calls back before and after each switch of the current company.
    ComPtr<IPlatCompanyManager> host = GetPlatCompanyManager();
    InstallSwitchHandler();
    std::string current = host->GetCurrentCompany();
    ComPtr<IKTRXCompanyInfo> company = current.empty() ? nullptr : list->GetByQYSBH(current);
    ctx->SetCurrentCompany(company.get());
    ctx->SetNsrsbh(company ? company->GetQYSBH() : std::string());
    LogMsgFmt("已加载企业信息%d户。", list->Count());
    return 0;
  });
}

int32_t TKTRXAppManager::DoInitTaxAgencyModules() {
  return Frame("DoInitTaxAgencyModules", [&] {
    std::string sbSubapp = GetSysConfig()->ReadValue("individuation", "SBSubappCode", "56");
    std::string sendType = GetUserConfig()->ReadValue("sbfs", "SbbSendType", "0");
    LogDebugFmt("申报子系统[%s]，申报表发送方式[%s]。", sbSubapp, sendType);
    ComPtr<ITaxAgencyServerList> servers = GetTaxAgencyServerList();
    servers->Clear();
    for (const std::string& code : GetPlatformManager()->GetSubAppCodes()) {
      auto started = std::chrono::steady_clock::now();
      std::string url = "svrlib://velmora." + code + "/TaxAgencyServer.svr";
      std::u16string wide = Utf8ToUtf16(url);
      ComPtr<ITaxAgencyServer> server;
      HResult hr = SvrLibCreateService(wide.c_str(), &ITaxAgencyServer::kIID, server.PutVoid());
      if (hr == kE_NoInterface || (hr == kS_OK && !server)) {
        LogErrorFmt("[%s]的代理申报支持服务未加载成功：LAgencyServer=nil。", code);
        continue;
      }
      if (hr != kS_OK) {
        LogErrorFmt("[%s]的代理申报支持服务未加载成功：%s", code, std::string(SvrLibLastError()));
        continue;
      }
      std::string appCode = server->GetAppCode();
      if (appCode.empty()) {
        LogErrorFmt("[%s]的代理申报支持服务未加载成功：LAgencyServer.AppCode为空。", code);
        continue;
      }
      std::string result;
      if (server->Init(result) != 0) {
        std::string msg = ReadParamText(result, "ResultMsgStr");
        LogErrorFmt("[%s]的代理申报支持服务初始化失败：%s。", code, msg);
        LogErrorFmt("初始化[%s]子系统失败：%s。", code, msg);
        continue;
      }
      servers->Add(appCode, server.get());
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      LogMsgFmt("初始化[%s]系统耗时 %d ms.", code, static_cast<int>(ms.count()));
    }
    return 0;
  });
}

int32_t TKTRXAppManager::DoInitEventHandler() {
  return Frame("DoInitEventHandler", [&] {
    using Handler = void (TKTRXAppManager::*)(const std::string&);
    const Handler handlers[] = {&TKTRXAppManager::DoSBZTChangedEventHandler, &TKTRXAppManager::DoSBBChangedEventHandler,
                                &TKTRXAppManager::DoApprovedInfoDownloadEventHandler,
                                &TKTRXAppManager::DoSmrzxxWriteBackEventHandler,
                                &TKTRXAppManager::DoSbChangeConfirmEventHandler};
    ComPtr<IPlatformManager> pm = GetPlatformManager();
    std::weak_ptr<TAppManagerHostHandlers> w = handlers_;
    for (size_t i = 0; i < EventNames().size(); ++i) {
      Handler h = handlers[i];
      pm->Subscribe(EventNames()[i], reinterpret_cast<intptr_t>(this), [w, h](const std::string& json) {
        if (auto hh = w.lock()) hh->With([&](TKTRXAppManager* m) { return (m->*h)(json), 0; }, 0);
      });
    }
    return 0;
  });
}

void TKTRXAppManager::DoFinalEventHandler() {
  Frame("DoFinalEventHandler", [&] {
    ComPtr<IPlatformManager> pm = GetPlatformManager();
    for (const std::string& name : EventNames()) pm->Unsubscribe(name, reinterpret_cast<intptr_t>(this));
    return 0;
  });
}

int32_t TKTRXAppManager::DoInitThreads() {
  return Frame("DoInitThreads", [&] {
    {
      auto stopped = threads_.TerminateAndClear();
      std::lock_guard lock(lock_);
      stopping_.insert(stopping_.end(), stopped.begin(), stopped.end());
    }
    WorkerArgs args{&thread_window_, &threads_, ""};
    CreateWorker("TFxyjMgr", args);
    ComPtr<ITaxAgencyServerList> servers = GetTaxAgencyServerList();
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    std::string sbssq = ctx->GetSbssq();
    // The taxpayer numbers of the context's list, read once.
    std::unordered_set<std::string> listed;
    if (ComPtr<IKTRXCompanyInfoList> list = ctx->GetCompanyInfoList())
      for (int32_t k = 0; k < list->Count(); ++k)
        if (ComPtr<IKTRXCompanyInfo> c = list->Items(k)) listed.insert(c->GetQYSBH());
    for (int32_t i = 0; i < servers->GetCount(); ++i) {
      ComPtr<ITaxAgencyServer> server = servers->GetItem(i);
      if (!server) continue;
      std::string code = server->GetAppCode();
      LogMsg("准备启动后台下载核定...");
      // The sub-system's companies in the context's list.
      std::vector<std::string> members;
      for (const std::string& sh : GetPlatCompanyManager()->GetSubAppCompanies(code))
        if (listed.count(sh)) members.push_back(sh);
      // Those whose approved information of the period was not saved recently; only
      // a download worker can use the queue.
      WorkerArgs todo{&thread_window_, &threads_, "", code, sbssq, {}};
      if (HasWorkerKind("TDownloadHDThread")) {
        // The module's own user settings service: one look at its file for all.
        ComPtr<IKTRXUserConfig> user = GetUserConfig();
        std::vector<bool> saved =
            static_cast<TKTRXUserConfig*>(user.get())->ApprovedInfosSavedRecently(code + "_" + sbssq, members);
        for (size_t k = 0; k < members.size(); ++k)
          if (!saved[k]) todo.companies.push_back(members[k]);
      }
      if (!todo.companies.empty()) {
        LogMsgFmt("启动后台下载核定，下载数量:%d", static_cast<int>(todo.companies.size()));
        CreateWorker("TDownloadHDThread", todo);
      } else {
        LogMsg("无需启动后台下载核定。");
      }
      LogMsg("准备启动后台下载抄税清卡信息...");
      ComPtr<ICbqkManager> cbqk;
      GetDataManager()->GetCbqkManager(cbqk);
      ComPtr<ITaxCBSQKInfoList> cbqkList = ctx->GetCBSQKInfoList();
      if (!cbqk || cbqk->Query(cbqkList.get(), "", sbssq) != 0) {
        std::string msg;
        if (cbqk) cbqk->GetErrorInfo()->GetMessage(msg);
        LogErrorFmt("查询[%s]所属期的抄税清卡信息失败：%s", sbssq, msg);
        continue;
      }
      WorkerArgs cards{&thread_window_, &threads_, "", code, sbssq, {}};
      if (GetSysConfig()->GetCSZTVisible() && HasWorkerKind("TDownloadCBQKThread"))
        for (const std::string& sh : members)
          if (cbqkList->Find(sh, sbssq) < 0) cards.companies.push_back(sh);
      if (!cards.companies.empty()) {
        LogMsgFmt("启动后台下载抄税清卡信息，下载数量:%d", static_cast<int>(cards.companies.size()));
        CreateWorker("TDownloadCBQKThread", cards);
      } else {
        LogMsg("无需启动后台下载抄税清卡信息。");
      }
    }
    if (GetSysConfig()->GetUploadSBData() && CreateWorker("TUploadSBDataThread", args)) {
      LogMsg("上传申报数据线程已启动。");
    } else {
      LogMsg("上传申报数据线程未启动。");
    }
    ComPtr<IKTRXUserConfig> user = GetUserConfig();
    if (user->ReadValue("UserConfig", "SyncLMBK", "1") == "1") {
      WorkerArgs lmbk = args;
      if (user->ReadValue("UserConfig", "SyncLMBK_First", "1") == "1") {
        nlohmann::json queue = nlohmann::json::array();
        ComPtr<ITaxApprovedInfoList> approved = ctx->GetApprovedInfoList();
        for (int32_t k = 0; approved && k < approved->Count(); ++k) {
          ComPtr<ITaxApprovedInfo> a = approved->Items(k);
          if (a)
            queue.push_back({{"type", "upload_hdxx"}, {"appcode", a->GetAppCode()}, {"nsrsbh", a->GetNsrsbh()},
                             {"sbssq", a->GetSbssq()}});
        }
        lmbk.json = DumpJson(queue);
      }
      if (CreateWorker("TSyncToLmbkThread", lmbk)) {
        if (user->ReadValue("UserConfig", "SyncLMBK_First", "1") == "1") user->WriteValue("UserConfig", "SyncLMBK_First", "0");
        LogMsg("记账平台同步线程启动。");
      } else {
        LogMsg("记账平台同步线程未启动。");
      }
    } else {
      LogMsg("记账平台同步线程未启动。");
    }
    return 0;
  });
}

}  // namespace ktrx
