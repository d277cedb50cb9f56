// TKTRXAppManager: the application manager. Its start-up steps, loaders, company
// switching, real-name logins and shut-down live in the app_manager*.cc and
// appmgr_*.cc files, one area each.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "app/app_dates.h"
#include "app/appmgr_threads.h"
#include "frame/server_object.h"
#include "ktrx/app_context.h"
#include "ktrx/app_manager.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"

namespace ktrx {

class TKTRXAppManager;

// The objects the host holds to call the manager back. They forward while the
// manager is attached; the manager detaches them before it goes away, so a late
// call from the host finds nothing instead of a freed manager. The host calls on
// its one calling thread, which is also the one that frees the manager, and the
// workers (the only other callers) have ended by then: detaching needs no wait.
// No lock is held while a call runs.
class TAppManagerHostHandlers {
 public:
  explicit TAppManagerHostHandlers(TKTRXAppManager* m) : manager_(m) {}
  void Detach() { manager_ = nullptr; }
  template <class F>
  auto With(F f, decltype(f(nullptr)) otherwise) {
    TKTRXAppManager* manager = manager_.load();
    return manager ? f(manager) : otherwise;
  }

 private:
  std::atomic<TKTRXAppManager*> manager_;
};

class TKTRXAppManager : public Implements<TServerObject, IKTRXAppManager> {
 public:
  TKTRXAppManager();
  explicit TKTRXAppManager(const std::string& params);
  ~TKTRXAppManager() override;

  ComPtr<IErrorInfo> GetErrorInfo() override { return error_info_; }
  AppDataChangedEvent GetOnDataChanged() override;
  void SetOnDataChanged(AppDataChangedEvent event) override;
  AppRefreshCompanyEvent GetOnRefreshCompany() override;
  void SetOnRefreshCompany(AppRefreshCompanyEvent event) override;
  AppProgressEvent GetOnProgress() override;
  void SetOnProgress(AppProgressEvent event) override;
  AppReloadMainViewEvent GetOnReloadMainView() override;
  void SetOnReloadMainView(AppReloadMainViewEvent event) override;
  AppApprovedInfoEvent GetOnApprovedInfo() override;
  void SetOnApprovedInfo(AppApprovedInfoEvent event) override;
  CompanyDetailLoadEvent GetCompanyGSInfoLoader() override;
  CompanyDetailLoadEvent GetCompanyDSInfoLoader() override;
  bool IsInited() override { return inited_; }
  bool IsBusinessInited() override { return business_inited_; }
  int32_t Init() override;
  int32_t InitBusinessSystem() override;
  int32_t Final() override;
  int32_t SyncSBDatas(const std::string& sbssq, IKTRXCompanyInfo* company, ITaxAgencyServer* server,
                      const std::string& sbzldm, bool flag) override;
  int32_t LoadHistoryDeclareInfos(ITaxDeclareInfoList* out, const std::string& nsrsbh, const std::string& appCode,
                                  const std::string& sbzldm, const std::string& sbssq) override;
  int32_t RefreshCurrentCompanyInfo() override;
  void SyncSBBData(const std::string& appCode, const std::string& nsrsbh, const std::string& sbssq) override;
  void WaitForThreadOver() override;

  // Start-up steps (0 success, -1 failure with the message in the error info).
  int32_t DoInitSBSSQ();
  int32_t DoInitAppInfo();
  int32_t DoInitSysUserConfigs();
  int32_t DoInitKTRXDB();
  int32_t DoInitAgencyInfo();
  int32_t DoInitEnvironment();
  int32_t DoInitCompanyInfo();
  int32_t DoInitTaxAgencyModules();
  int32_t DoInitAppContext();
  int32_t DoInitEventHandler();
  void DoFinalEventHandler();
  int32_t DoInitBusinessDB();
  void DoInitHistoryDatas();
  int32_t DoInitThreads();
  // The inter-process channel: started after the workers (its failure is logged
  // and does not stop the start-up), stopped at shut-down.
  void DoInitIPC();
  void DoFinalIPC();
  void DoInitSbztwtInfo();
  int32_t DoInitRealNameLogin();
  int32_t DoFetchClientCompanyList();

  // Loaders handed to the application context.
  int32_t DoLoadCompanyInfos(IKTRXCompanyInfoList* list);
  int32_t DoLoadTaxGroups(IKTRXTaxGroupList* list);
  int32_t DoLoadTaxBurdenInfos(ITaxBurdenInfoList* list);
  int32_t DoLoadDeclareInfos(ITaxDeclareInfoList* list);
  int32_t DoLoadClientInfos(ITaxClientInfoList* list);
  int32_t DoLoadBackupInfos(ITaxBackupInfoList* list);
  int32_t DoLoadSBZTMapInfos(IKTRXSBZTMapInfoList* list);

  // Company switching.
  int32_t DoBeforeSwitchCompanyContext(const std::string& nsrsbh, std::string& params, bool allowEmpty,
                                       intptr_t extra);
  int32_t DoAfterSwitchCompanyContext(const std::string& nsrsbh, std::string& params, bool allowEmpty,
                                      intptr_t extra);
  void DoRequestConnection(const std::string& owner, const std::string& dbName, ComPtr<IDBConnection>& connection,
                           bool& handled);
  int32_t DoAddCompanyInfo(IKTRXCompanyInfoList* sender, IKTRXCompanyInfo* company, bool& handled);
  void DoGetCompanyGSInfo(IKTRXCompanyInfo* company, INamedValues* record);
  void DoGetCompanyDSInfo(IKTRXCompanyInfo* company, INamedValues* record);
  // Prepares the database connections of one company's sub-systems.
  int32_t PrepareCompanyDatabases(const std::string& nsrsbh);

  // Declaration synchronisation (appmgr_sync.cc).
  int32_t DoSyncSBDatas(const std::string& sbssq, IKTRXCompanyInfo* company, ITaxAgencyServer* server,
                        const std::string& sbzldm, bool flag);
  // Reads the "56" annual-settlement state of a declaration into its state code.
  int32_t CheckAnnualSettlement(ITaxDeclareInfoV2* d, const std::string& currentSbssq);
  // Runs body in a transaction of the business database (begun within the
  // synchronisation's wait): committed on 0, rolled back otherwise.
  int32_t InTransaction(const std::function<int32_t()>& body);
  // Reads report forms into a list; 0, or -1 with the reason.
  using ReportReader = std::function<int32_t(ITaxDeclareReportInfoList* out, std::string& error)>;
  // Applies the report entries ("SBB" array text) of a report message to a
  // declaration: its qy_sbfb rows, its state and its master row.
  int32_t ApplyReportEntries(const std::string& sbbText, ITaxDeclareInfoV2* target, const ReportReader& read);
  // The same with forms a worker read (nil: its error), on the main loop.
  void ApplyReportEntriesFrom(const std::string& entries, ITaxDeclareInfoV2* target, ITaxDeclareReportInfoList* read,
                              const std::string& error);

  // Host message handlers (the message content is JSON text).
  void DoSBZTChangedEventHandler(const std::string& json);
  void DoSBBChangedEventHandler(const std::string& json);
  void DoApprovedInfoDownloadEventHandler(const std::string& json);
  void DoSmrzxxWriteBackEventHandler(const std::string& json);
  void DoSbChangeConfirmEventHandler(const std::string& json);

  // The thread window and the worker list.
  TThreadWindow& ThreadWindow() { return thread_window_; }
  TThreadList& Threads() { return threads_; }
  // The agency's client companies from the portal (JSON array text).
  std::string ClientCompanies();

  void EnterLock() { call_lock_.lock(); }
  void LeaveLock() { call_lock_.unlock(); }

  // The host message names the manager subscribes to, in order.
  static const std::vector<std::string>& EventNames();

 private:
  friend class TAppManagerHostHandlers;
  // Runs a step inside the method frame: entry/exit trace, -1 unless the body
  // answers, an exception logged as "<e>[TKTRXAppManager.<name>]" and stored.
  int32_t Frame(const char* name, const std::function<int32_t()>& body);
  void SetError(const std::string& message, int32_t code = -1);
  void FailStep(const std::string& message);
  // The Init steps in order, and the optional steps after them.
  int32_t RunInitSteps();
  void RunOptionalInitSteps();
  void RunOptionalBusinessSteps();
  void StartSiblingPrograms(const std::string& name, const std::vector<std::string>& args);
  void SendClientCompanyReport();
  void HandOverRealName(const std::string& nsrsbh, const std::string& account, const std::string& password);
  void JoinStoppedThreads();
  void InstallSwitchHandler();
  void InstallConnectionHandler();
  void DropHostHandlers();
  int32_t SyncInTransaction(const std::string& sbssq, IKTRXCompanyInfo* company, ITaxAgencyServer* server,
                            const std::string& sbzldm, bool flag, bool history, const std::string& current);
  void FireDataChanged();
  // The context's declaration of a message, under the financial-statement rule.
  ComPtr<ITaxDeclareInfoV2> FindMessageDeclaration(const std::string& nsrsbh, const std::string& sbzldm,
                                                   const std::string& sbssq);
  void MergeDeclarations(ITaxDeclareInfoList* read, IKTRXCompanyInfo* company, bool flag, const std::string& current);

  bool inited_ = false;
  bool business_inited_ = false;
  ComPtr<IErrorInfo> error_info_;
  std::recursive_mutex call_lock_;  // CallLock: for callers that serialise their calls
  std::mutex lock_;                 // Lock: the fields below
  TThreadList threads_;
  std::vector<std::shared_ptr<TManagedThread>> stopping_;  // terminated, to be joined
  TThreadWindow thread_window_;
  std::shared_ptr<TAppManagerHostHandlers> handlers_;
  ComPtr<ICompanySwitchHandler> switch_handler_;
  ComPtr<IDBConnectionRequestHandler> connection_handler_;
  std::string client_companies_;
  AppDataChangedEvent on_data_changed_;
  AppRefreshCompanyEvent on_refresh_company_;
  AppProgressEvent on_progress_;
  AppReloadMainViewEvent on_reload_main_view_;
  AppApprovedInfoEvent on_approved_info_;
};

// Reloads the process-wide declaration-state records (QY_SBZTWT) of a period:
// 0, or -1 with the list unchanged when the database cannot be read.
int32_t LoadSbztwtInfos(const std::string& sbssq);

}  // namespace ktrx
