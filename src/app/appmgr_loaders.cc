// The loaders the application manager hands to the application context: each
// fills its list from the business database (through "DataManager.svr") or, for
// the state map, from "SBZTMaps.xml", when the context first needs the list.
#include <filesystem>

#include "app/app_manager.h"
#include "app/sbzt_lists.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/tax_agency_server.h"

namespace ktrx {
namespace {

// Runs a record manager's load; on failure the manager's error becomes the
// application manager's. Answers 0 or -1.
template <class M, class F>
int32_t LoadThrough(void (IDataManagerMgr::*get)(ComPtr<M>&), IErrorInfo* target, F load) {
  ComPtr<M> manager;
  (GetDataManager().get()->*get)(manager);
  if (!manager) throw std::runtime_error("数据管理器未提供。");
  if (load(manager.get()) == 0) return 0;
  ComPtr<M> again;
  (GetDataManager().get()->*get)(again);
  target->Assign((again ? again : manager)->GetErrorInfo().get());
  return -1;
}

}  // namespace

int32_t TKTRXAppManager::DoInitAppContext() {
  return Frame("DoInitAppContext", [&] {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    std::weak_ptr<TAppManagerHostHandlers> w = handlers_;
    // Each loader reaches the manager only while it is alive.
    auto loader = [w](auto method) {
      return [w, method](auto* list) -> int32_t {
        if (auto h = w.lock()) return h->With([&](TKTRXAppManager* m) { return (m->*method)(list); }, -1);
        return -1;
      };
    };
    ctx->SetOnLoadCompanyInfos(loader(&TKTRXAppManager::DoLoadCompanyInfos));
    ctx->SetOnLoadTaxGroups(loader(&TKTRXAppManager::DoLoadTaxGroups));
    ctx->SetOnLoadTaxBurdenInfos(loader(&TKTRXAppManager::DoLoadTaxBurdenInfos));
    ctx->SetOnLoadDeclareInfos(loader(&TKTRXAppManager::DoLoadDeclareInfos));
    ctx->SetOnLoadClientInfos(loader(&TKTRXAppManager::DoLoadClientInfos));
    ctx->SetOnLoadBackupInfos(loader(&TKTRXAppManager::DoLoadBackupInfos));
    ctx->SetOnLoadSBZTMapInfos(loader(&TKTRXAppManager::DoLoadSBZTMapInfos));
    return 0;
  });
}

int32_t TKTRXAppManager::DoLoadCompanyInfos(IKTRXCompanyInfoList*) {
  // The company list is filled at start-up and kept current by the switches.
  return Frame("DoLoadCompanyInfos", [] { return 0; });
}

int32_t TKTRXAppManager::DoLoadBackupInfos(ITaxBackupInfoList* list) {
  return Frame("DoLoadBackupInfos", [&] {
    return LoadThrough(&IDataManagerMgr::GetTaxBackupManager, error_info_.get(),
                       [&](ITaxBackupManager* m) { return m->Query("", list, "", ""); });
  });
}

int32_t TKTRXAppManager::DoLoadClientInfos(ITaxClientInfoList* list) {
  return Frame("DoLoadClientInfos", [&] {
    return LoadThrough(&IDataManagerMgr::GetTaxClientManager, error_info_.get(),
                       [&](ITaxClientManager* m) { return m->Query(list, "", ""); });
  });
}

int32_t TKTRXAppManager::DoLoadTaxBurdenInfos(ITaxBurdenInfoList* list) {
  return Frame("DoLoadTaxBurdenInfos", [&] {
    return LoadThrough(&IDataManagerMgr::GetTaxBurdenManager, error_info_.get(),
                       [&](ITaxBurdenManager* m) { return m->Query(list, "", ""); });
  });
}

int32_t TKTRXAppManager::DoLoadDeclareInfos(ITaxDeclareInfoList* list) {
  return Frame("DoLoadDeclareInfos", [&] {
    list->Clear();
    // The period a page chose selects the records; without one, the current period.
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    std::string sbssq = ctx->GetSelectedSbssq();
    if (sbssq.empty()) sbssq = ctx->GetSbssq();
    // The list says which period it holds, so that readers of that period use it.
    list->SetSbssq(sbssq);
    return LoadThrough(&IDataManagerMgr::GetSbzbManager, error_info_.get(),
                       [&](ISbzbManager* m) { return m->Query(list, "", sbssq, false, false, ""); });
  });
}

int32_t TKTRXAppManager::DoLoadTaxGroups(IKTRXTaxGroupList* list) {
  return Frame("DoLoadTaxGroups", [&] {
    list->Clear();
    // The tax-group configuration holds the groups of every sub-system: one load
    // serves the servers of the list.
    if (GetTaxAgencyServerList()->GetCount() > 0 &&
        LoadThrough(&IDataManagerMgr::GetTaxInfoManager, error_info_.get(),
                    [&](ITaxInfoManager* m) { return m->Query(list); }) != 0)
      return -1;
    // The user's choice of groups; "B1999" is no group a user chooses.
    ComPtr<IKTRXUserConfig> user = GetUserConfig();
    for (int32_t i = 0; i < list->Count(); ++i) {
      ComPtr<IKTRXTaxGroup> group = list->Items(i);
      if (!group || group->GetCode() == "B1999") continue;
      group->SetSelected(user->GetTaxInfoMap(group->GetCode()));
    }
    return 0;
  });
}

int32_t TKTRXAppManager::DoLoadSBZTMapInfos(IKTRXSBZTMapInfoList* list) {
  return Frame("DoLoadSBZTMapInfos", [&] {
    std::string file = GetAppContext()->GetAppInfo()->GetConfigPath() + "SBZTMaps.xml";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      FailStep(Format("申报状态映射表文件[%s]不存在。", file));
      return -1;
    }
    std::string error;
    if (!LoadSBZTMaps(file, list, error)) {
      FailStep(Format("申报状态映射表文件[%s]解析失败：%s", file, error));
      return -1;
    }
    return 0;
  });
}

}  // namespace ktrx
