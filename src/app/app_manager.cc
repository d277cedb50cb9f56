// The application manager's life cycle: registration, the method frame, Init,
// InitBusinessSystem, WaitForThreadOver and Final.
#include "app/app_manager.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "app/appmgr_housekeeping.h"
#include "app/fptq_invoker.h"
#include "frame/error_info.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/registry.h"
#include "frame/services.h"
#include "ktrx/config.h"
#include "ktrx/host/business_globals.h"
#include "ktrx/tax_agency_server.h"
#include "util/ini_file.h"
#include "util/json_io.h"

namespace ktrx {

namespace {

class TSwitchHandler : public Implements<ComObject, ICompanySwitchHandler> {
 public:
  explicit TSwitchHandler(std::shared_ptr<TAppManagerHostHandlers> h) : h_(std::move(h)) {}
  int32_t BeforeSwitchCompany(const std::string& nsrsbh, std::string& params, bool allowEmpty,
                              intptr_t extra) override {
    return h_->With([&](TKTRXAppManager* m) { return m->DoBeforeSwitchCompanyContext(nsrsbh, params, allowEmpty, extra); },
                    -1);
  }
  int32_t AfterSwitchCompany(const std::string& nsrsbh, std::string& params, bool allowEmpty, intptr_t extra) override {
    return h_->With([&](TKTRXAppManager* m) { return m->DoAfterSwitchCompanyContext(nsrsbh, params, allowEmpty, extra); },
                    -1);
  }

 private:
  std::shared_ptr<TAppManagerHostHandlers> h_;
};

class TConnectionHandler : public Implements<ComObject, IDBConnectionRequestHandler> {
 public:
  explicit TConnectionHandler(std::shared_ptr<TAppManagerHostHandlers> h) : h_(std::move(h)) {}
  void RequestConnection(const std::string& owner, const std::string& dbName, ComPtr<IDBConnection>& connection,
                         bool& handled) override {
    h_->With(
        [&](TKTRXAppManager* m) {
          m->DoRequestConnection(owner, dbName, connection, handled);
          return 0;
        },
        0);
  }

 private:
  std::shared_ptr<TAppManagerHostHandlers> h_;
};

void RegisterAppManager() { RegisterServiceClass("KTRXAppManager.svr", ServerClassOf<TKTRXAppManager>(), true); }
void UnregisterAppManager() { UnregisterServiceClass("KTRXAppManager.svr"); }

[[maybe_unused]] const bool kRegistered = (AddServiceInitProc(RegisterAppManager),
                                           AddServiceFinalProc(UnregisterAppManager), true);

}  // namespace

TKTRXAppManager::TKTRXAppManager() : TKTRXAppManager(std::string()) {}

TKTRXAppManager::TKTRXAppManager(const std::string& params)
    : Implements(params), error_info_(CreateErrorInfo()), handlers_(std::make_shared<TAppManagerHostHandlers>(this)) {}

TKTRXAppManager::~TKTRXAppManager() {
  // The workers end first: besides the host's calling thread (this one) they are
  // the only threads that call the manager back.
  for (auto& t : threads_.TerminateAndClear()) stopping_.push_back(t);
  for (auto& t : stopping_) t->Join();
  handlers_->Detach();
  // Nothing of the manager's code may stay with the host once the module goes.
  DropHostHandlers();
  try {
    ComPtr<IPlatformManager> pm = GetPlatformManager();
    for (const std::string& name : EventNames()) pm->Unsubscribe(name, reinterpret_cast<intptr_t>(this));
  } catch (const std::exception& e) {
    LogError(std::string("[TKTRXAppManager.Destroy]") + e.what());
  }
}

void TKTRXAppManager::InstallSwitchHandler() {
  ComPtr<ICompanySwitchHandler> h;
  {
    std::lock_guard lock(lock_);
    if (!switch_handler_) switch_handler_ = MakeComAs<ICompanySwitchHandler, TSwitchHandler>(handlers_);
    h = switch_handler_;
  }
  GetPlatCompanyManager()->SetSwitchHandler(h.get());
}

void TKTRXAppManager::InstallConnectionHandler() {
  ComPtr<IDBConnectionRequestHandler> h;
  {
    std::lock_guard lock(lock_);
    if (!connection_handler_) connection_handler_ = MakeComAs<IDBConnectionRequestHandler, TConnectionHandler>(handlers_);
    h = connection_handler_;
  }
  GetPlatformManager()->SetConnectionRequestHandler(h.get());
}

const std::vector<std::string>& TKTRXAppManager::EventNames() {
  static const std::vector<std::string> names = {"GB_MSGID_SBZTChanged", "GB_MSGID_SBBChanged",
                                                 "GB_MSGID_HDDownloaded", "GB_MSGID_SmrzxxWriteBack",
                                                 "GB_MSGID_SBChangeConfirm"};
  return names;
}

#define KTRX_EVENT_PROPERTY(Type, Name, field)                   \
  Type TKTRXAppManager::GetOn##Name() {                          \
    std::lock_guard lock(lock_);                                 \
    return field;                                                \
  }                                                              \
  void TKTRXAppManager::SetOn##Name(Type event) {                \
    std::lock_guard lock(lock_);                                 \
    field = std::move(event);                                    \
  }
KTRX_EVENT_PROPERTY(AppDataChangedEvent, DataChanged, on_data_changed_)
KTRX_EVENT_PROPERTY(AppRefreshCompanyEvent, RefreshCompany, on_refresh_company_)
KTRX_EVENT_PROPERTY(AppProgressEvent, Progress, on_progress_)
KTRX_EVENT_PROPERTY(AppReloadMainViewEvent, ReloadMainView, on_reload_main_view_)
KTRX_EVENT_PROPERTY(AppApprovedInfoEvent, ApprovedInfo, on_approved_info_)
#undef KTRX_EVENT_PROPERTY

CompanyDetailLoadEvent TKTRXAppManager::GetCompanyGSInfoLoader() {
  std::weak_ptr<TAppManagerHostHandlers> w = handlers_;
  return [w](IKTRXCompanyInfo* c, INamedValues* r) {
    if (auto h = w.lock()) h->With([&](TKTRXAppManager* m) { return m->DoGetCompanyGSInfo(c, r), 0; }, 0);
  };
}

CompanyDetailLoadEvent TKTRXAppManager::GetCompanyDSInfoLoader() {
  std::weak_ptr<TAppManagerHostHandlers> w = handlers_;
  return [w](IKTRXCompanyInfo* c, INamedValues* r) {
    if (auto h = w.lock()) h->With([&](TKTRXAppManager* m) { return m->DoGetCompanyDSInfo(c, r), 0; }, 0);
  };
}

std::string TKTRXAppManager::ClientCompanies() {
  std::lock_guard lock(lock_);
  return client_companies_;
}

void TKTRXAppManager::SetError(const std::string& message, int32_t code) { error_info_->SetError(code, message); }

void TKTRXAppManager::FailStep(const std::string& message) {
  LogError(message);
  SetError(message);
}

int32_t TKTRXAppManager::Frame(const char* name, const std::function<int32_t()>& body) {
  std::string qualified = std::string("TKTRXAppManager.") + name;
  return RunFrame({.method = qualified, .log = FrameLog::kTextFirst, .store = error_info_.get()}, body,
                  [](const std::string&) { return -1; });
}

int32_t TKTRXAppManager::RunInitSteps() {
  int32_t (TKTRXAppManager::*steps[])() = {&TKTRXAppManager::DoInitSBSSQ,      &TKTRXAppManager::DoInitAppInfo,
                                           &TKTRXAppManager::DoInitSysUserConfigs, &TKTRXAppManager::DoInitKTRXDB,
                                           &TKTRXAppManager::DoInitAgencyInfo, &TKTRXAppManager::DoInitEnvironment};
  for (auto step : steps)
    if ((this->*step)() != 0) return -1;
  return 0;
}

int32_t TKTRXAppManager::Init() {
  return Frame("Init", [&] {
    if (inited_) return 0;
    if (RunInitSteps() != 0) return -1;
    RunOptionalInitSteps();
    inited_ = true;
    return 0;
  });
}

int32_t TKTRXAppManager::InitBusinessSystem() {
  return Frame("InitBusinessSystem", [&] {
    if (!inited_) {
      int32_t rc = Init();
      if (rc != 0) return rc;
    }
    if (GetSysConfig()->ReadValue("individuation", "VMQTS_Enable", "false") == "true") {
      std::string file = GetAppContext()->GetAppInfo()->GetAppPath() + "LogHelperConfig.ini";
      UpdateIniFile(file, [](IniFile& ini) {
        ini.Write("debug", "DumpToFile", "false");
        ini.Write("debug", "LogEnable", "true");
      });
      StartSiblingPrograms("VMQTS.exe", {});
    }
    if (business_inited_) return 0;
    if (DoInitAgencyInfo() != 0) return -1;
    if (DoFetchClientCompanyList() != 0) LogError("获取门户被代理企业列表信息失败。");
    int32_t (TKTRXAppManager::*steps[])() = {&TKTRXAppManager::DoInitCompanyInfo, &TKTRXAppManager::DoInitTaxAgencyModules,
                                             &TKTRXAppManager::DoInitAppContext, &TKTRXAppManager::DoInitEventHandler,
                                             &TKTRXAppManager::DoInitBusinessDB};
    for (auto step : steps)
      if ((this->*step)() != 0) return -1;
    DoInitHistoryDatas();
    if (DoInitThreads() != 0) return -1;
    DoInitIPC();
    TFptqInvoker::Instance();
    business_inited_ = true;
    RunOptionalBusinessSteps();
    return 0;
  });
}

void TKTRXAppManager::StartSiblingPrograms(const std::string& name, const std::vector<std::string>& args) {
  std::string error;
  switch (GetPlatformManager()->StartProgram(name, args, error)) {
    case 0:
      LogMsgFmt("已启动程序[%s]。", name);
      break;
    case 1:
      LogMsgFmt("程序[%s]未配置，跳过启动。", name);
      break;
    default:
      LogError(error);
  }
}

void TKTRXAppManager::RunOptionalInitSteps() {
  // Collections of this installation's environment; their results do not count.
  ComPtr<IKTRXUserConfig> user = GetUserConfig();
  if (user->ReadValue("UserConfig", "CollectPrinterInfo", "").empty()) user->WriteValue("UserConfig", "CollectPrinterInfo", "1");
  if (user->ReadValue("UserConfig", "CollectPtwh", "").empty())
    user->WriteValue("UserConfig", "CollectPtwh", AssistantInstalled() ? "1" : "0");
}

void TKTRXAppManager::RunOptionalBusinessSteps() {
  auto guarded = [](const char* what, const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      LogError(std::string("[TKTRXAppManager.") + what + "]" + e.what());
    }
  };
  guarded("DoTransfer", [&] {
    std::string file = GetAppContext()->GetAppInfo()->GetAppPath() + "KTRXTransfer.ini";
    std::string old = ReadIniValue(file, "Transfer", "OldPath", "");
    if (!old.empty()) LogMsgFmt("旧版安装目录[%s]的数据迁移由迁移工具完成。", old);
  });
  guarded("DoInitRealNameLogin", [&] {
    if (GetSysConfig()->ReadValue("individuation", "SBSubappCode", "56") == "67") DoInitRealNameLogin();
  });
  // The backup tool of the installation ("under the installation" is the
  // launcher's rule for every program it starts).
  guarded("StartBackupTool", [&] { StartSiblingPrograms("Quillonbgup.exe", {}); });
  guarded("StartAppCenter", [&] { StartSiblingPrograms("AppCenter.exe", {}); });
  guarded("AppCenterPreDownload", [&] { AppCenterPreDownload(); });
  guarded("RestoreBZB", [&] {
    if (GetSysConfig()->ReadValue("individuation", "GsTransferRestoreBZB", "") == "1") StartSiblingPrograms("VMEvenue.exe", {});
  });
  guarded("DoInitSbztwtInfo", [&] { DoInitSbztwtInfo(); });
}

void TKTRXAppManager::JoinStoppedThreads() {
  std::vector<std::shared_ptr<TManagedThread>> all = threads_.TerminateAndClear();
  {
    std::lock_guard lock(lock_);
    all.insert(all.end(), stopping_.begin(), stopping_.end());
    stopping_.clear();
  }
  JoinDrainingMainLoop(all);
}

void TKTRXAppManager::WaitForThreadOver() {
  Frame("WaitForThreadOver", [&] {
    JoinStoppedThreads();
    DoFinalEventHandler();
    DoFinalIPC();
    return 0;
  });
}

void TKTRXAppManager::SendClientCompanyReport() {
  // Only the taxpayer numbers and names of the agency's clients leave the host:
  // one line per company, its fields joined by "|".
  std::string text;
  nlohmann::json portal = nlohmann::json::parse(ClientCompanies(), nullptr, false);
  if (portal.is_array()) {
    for (const auto& c : portal) {
      if (!c.is_object()) continue;
      text += (text.empty() ? "" : "\r\n") + c.value("nsrsbh", std::string()) + "|" + c.value("qymc", std::string());
    }
  }
  if (text.empty()) return;
  nlohmann::ordered_json report = {{"group", "企业信息"}, {"item", "代理企业列表"}, {"text", text}};
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  ComPtr<ITaxAgencyInfo> agency = ctx->GetAgencyInfo();
  GetPlatformManager()->SendData(DumpJson(report), "", ctx->GetAppCode(), agency ? agency->GetQYID() : std::string());
}

void TKTRXAppManager::DropHostHandlers() {
  ComPtr<ICompanySwitchHandler> sw;
  ComPtr<IDBConnectionRequestHandler> con;
  {
    std::lock_guard lock(lock_);
    sw = std::move(switch_handler_);
    con = std::move(connection_handler_);
  }
  try {
    if (sw) GetPlatCompanyManager()->SetSwitchHandler(nullptr);
    if (con) GetPlatformManager()->SetConnectionRequestHandler(nullptr);
  } catch (const std::exception& e) {
    LogError(std::string("[TKTRXAppManager.DropHostHandlers]") + e.what());
  }
}

int32_t TKTRXAppManager::Final() {
  return Frame("Final", [&] {
    try {
      SendClientCompanyReport();
    } catch (const std::exception& e) {
      LogError(std::string("[TKTRXAppManager.SendClientCompanyReport]") + e.what());
    }
    GetTaxAgencyServerList()->Clear();
    if (ComPtr<IRunningModule> running = GetPlatformManager()->GetRunningModule()) running->Close();
    DropHostHandlers();
    GetAppContext()->Clear();
    inited_ = false;
    business_inited_ = false;
    return 0;
  });
}

}  // namespace ktrx
