// The application manager "KTRXAppManager.svr": the module's start-up, company
// switching and shut-down, driven by the host in this order: Init,
// InitBusinessSystem, (switches and events), WaitForThreadOver, Final. Results are
// 0 for success and -1 for failure, the message in GetErrorInfo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ktrx/com.h"
#include "ktrx/company_info.h"
#include "ktrx/error_info.h"
#include "ktrx/server_object.h"

namespace ktrx {

struct ITaxAgencyServer;
struct ITaxDeclareInfoList;

// Notified after a declaration synchronisation changed the data.
using AppDataChangedEvent = std::function<void()>;
// Notified with a JSON text whose "refreshQY" names the company to refresh.
using AppRefreshCompanyEvent = std::function<void(const std::string& json)>;
// Progress of preparing the history data: current and total count.
using AppProgressEvent = std::function<void(int32_t current, int32_t total)>;
// Asks the host's page to reload the main view.
using AppReloadMainViewEvent = std::function<void()>;
// Notified with a JSON object text ("AppCode", "NSRSBH", "SBSSQ") after approved
// information was refreshed.
using AppApprovedInfoEvent = std::function<void(const std::string& json)>;

struct IKTRXAppManager : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{E2C45D49-916F-45BE-A4CA-14809363284F}");

  virtual ComPtr<IErrorInfo> GetErrorInfo() = 0;
  // The events of declaration synchronisation and of the start page.
  virtual AppDataChangedEvent GetOnDataChanged() = 0;
  virtual void SetOnDataChanged(AppDataChangedEvent event) = 0;
  virtual AppRefreshCompanyEvent GetOnRefreshCompany() = 0;
  virtual void SetOnRefreshCompany(AppRefreshCompanyEvent event) = 0;
  virtual AppProgressEvent GetOnProgress() = 0;
  virtual void SetOnProgress(AppProgressEvent event) = 0;
  virtual AppReloadMainViewEvent GetOnReloadMainView() = 0;
  virtual void SetOnReloadMainView(AppReloadMainViewEvent event) = 0;
  virtual AppApprovedInfoEvent GetOnApprovedInfo() = 0;
  virtual void SetOnApprovedInfo(AppApprovedInfoEvent event) = 0;
  // The loaders of a company's national-tax and local-tax detail records.
  virtual CompanyDetailLoadEvent GetCompanyGSInfoLoader() = 0;
  virtual CompanyDetailLoadEvent GetCompanyDSInfoLoader() = 0;
  virtual bool IsInited() = 0;
  virtual bool IsBusinessInited() = 0;
  virtual int32_t Init() = 0;
  virtual int32_t InitBusinessSystem() = 0;
  virtual int32_t Final() = 0;
  virtual int32_t SyncSBDatas(const std::string& sbssq, IKTRXCompanyInfo* company, ITaxAgencyServer* server,
                              const std::string& sbzldm, bool flag) = 0;
  // Synchronises one kind of another period of a company from the sub-system
  // appCode into the records and the context's declaration list, and appends the
  // context's declarations of that company and period to out (may be nil).
  virtual int32_t LoadHistoryDeclareInfos(ITaxDeclareInfoList* out, const std::string& nsrsbh,
                                          const std::string& appCode, const std::string& sbzldm,
                                          const std::string& sbssq) = 0;
  virtual int32_t RefreshCurrentCompanyInfo() = 0;
  virtual void SyncSBBData(const std::string& appCode, const std::string& nsrsbh, const std::string& sbssq) = 0;
  // Stops the workers and waits for them, and removes the host message subscriptions.
  virtual void WaitForThreadOver() = 0;

 protected:
  ~IKTRXAppManager() = default;
};

}  // namespace ktrx
