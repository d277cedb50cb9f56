// The application context "TaxAgencyAppContext.svr": the state of the agency's
// current work (application information, agency, current period and company, the
// information lists) and the database objects of the host's database library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ktrx/com.h"
#include "ktrx/company_info.h"
#include "ktrx/declare_info.h"
#include "ktrx/host/db.h"
#include "ktrx/host/list_service.h"
#include "ktrx/info_lists.h"
#include "ktrx/sbzt.h"
#include "ktrx/server_object.h"

namespace ktrx {

// The application information: nine texts. Folders end in "/".
struct IKTRXAppInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{95297250-12AA-4B0B-BB10-90D202FC4F36}");

  virtual std::string GetAppCode() = 0;
  virtual std::string GetAppName() = 0;
  virtual std::string GetAppVersion() = 0;
  virtual std::string GetAppPath() = 0;
  virtual std::string GetProductCode() = 0;
  virtual std::string GetUserPath() = 0;
  // "Configs/", "Reports/" and "Images/" below the application folder.
  virtual std::string GetConfigPath() = 0;
  virtual std::string GetReportPath() = 0;
  virtual std::string GetImagePath() = 0;
  virtual void SetAppCode(const std::string& value) = 0;
  virtual void SetAppName(const std::string& value) = 0;
  virtual void SetAppVersion(const std::string& value) = 0;
  virtual void SetAppPath(const std::string& value) = 0;
  virtual void SetProductCode(const std::string& value) = 0;
  virtual void SetUserPath(const std::string& value) = 0;
  virtual void SetConfigPath(const std::string& value) = 0;
  virtual void SetReportPath(const std::string& value) = 0;
  virtual void SetImagePath(const std::string& value) = 0;

 protected:
  ~IKTRXAppInfo() = default;
};

// A declaration context handed to a sub-system's support objects.
struct IKTEContext : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{4FE0DE42-7FF9-46A0-AF07-9A571465EAD2}");

  virtual std::string GetSbssq() = 0;
  virtual std::string GetSbzldm() = 0;
  // The approved-information file name.
  virtual std::string GetHdxxFileName() = 0;
  virtual std::string GetText4() = 0;
  virtual std::string GetText5() = 0;
  virtual ComPtr<IKTRXCompanyInfo> GetCompany() = 0;
  virtual ComPtr<IDBMechanismList> GetConnections() = 0;
  virtual void SetSbssq(const std::string& value) = 0;
  virtual void SetSbzldm(const std::string& value) = 0;
  virtual void SetHdxxFileName(const std::string& value) = 0;
  virtual void SetText4(const std::string& value) = 0;
  virtual void SetText5(const std::string& value) = 0;
  virtual void SetCompany(IKTRXCompanyInfo* company) = 0;
  virtual void SetConnections(IDBMechanismList* connections) = 0;
  virtual void Init(const std::string& sbssq, const std::string& sbzldm, const std::string& text4,
                    IKTRXCompanyInfo* company, IDBMechanismList* connections, const std::string& text5) = 0;
  // An object a support object leaves for its caller.
  virtual ComPtr<IInterface> GetResult() = 0;
  virtual void SetResult(IInterface* result) = 0;

 protected:
  ~IKTEContext() = default;
};

// Loader events: called with a new, empty list right after the context created
// it; 0 on success, -1 on failure.
using TaxBurdenLoadEvent = std::function<int32_t(ITaxBurdenInfoList*)>;
using BackupLoadEvent = std::function<int32_t(ITaxBackupInfoList*)>;
using ClientLoadEvent = std::function<int32_t(ITaxClientInfoList*)>;
using CompanyLoadEvent = std::function<int32_t(IKTRXCompanyInfoList*)>;
using DeclareLoadEvent = std::function<int32_t(ITaxDeclareInfoList*)>;
using TaxGroupLoadEvent = std::function<int32_t(IKTRXTaxGroupList*)>;
using SBZTMapLoadEvent = std::function<int32_t(IKTRXSBZTMapInfoList*)>;

// The number of columns of the database-connection table.
inline constexpr int32_t kDBConnectionTableColumns = 8;

struct ITaxAgencyAppContext : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{04A2F31E-E2D4-4A93-90F5-369D08350625}");

  // Created on first call with the code "B1".
  virtual ComPtr<IKTRXAppInfo> GetAppInfo() = 0;
  virtual std::string GetAppCode() = 0;
  virtual std::string GetSbssq() = 0;
  virtual std::string GetNsrsbh() = 0;
  // The month before today as "YYYYMM".
  virtual std::string GetDefaultSbssq() = 0;
  virtual ComPtr<ITaxAgencyInfo> GetAgencyInfo() = 0;
  // May be nil.
  virtual ComPtr<IKTRXCompanyInfo> GetCurrentCompany() = 0;
  // The lists with a loader are created and loaded on first call and kept until
  // dropped; a loader's failure is logged and the list kept as far as it was built.
  virtual ComPtr<IKTRXCompanyInfoList> GetCompanyInfoList() = 0;
  virtual ComPtr<IDBMechanisms> GetDBMechanisms() = 0;
  // The main database: the database object of every data manager.
  virtual ComPtr<IDBMechanism> GetDatabase() = 0;
  virtual ComPtr<IKTRXTaxGroupList> GetTaxGroupList() = 0;
  virtual ComPtr<ITaxBurdenInfoList> GetTaxBurdenInfoList() = 0;
  virtual ComPtr<ITaxDeclareInfoList> GetDeclareInfoList() = 0;
  virtual ComPtr<ITaxClientInfoList> GetClientInfoList() = 0;
  virtual ComPtr<ITaxBackupInfoList> GetBackupInfoList() = 0;
  // Created empty on first call.
  virtual ComPtr<ITaxApprovedInfoList> GetApprovedInfoList() = 0;
  virtual ComPtr<ITaxCBSQKInfoList> GetCBSQKInfoList() = 0;
  virtual ComPtr<IKTRXSBZTMapInfoList> GetSBZTMapInfoList() = 0;
  virtual TaxBurdenLoadEvent GetOnLoadTaxBurdenInfos() = 0;
  virtual BackupLoadEvent GetOnLoadBackupInfos() = 0;
  virtual ClientLoadEvent GetOnLoadClientInfos() = 0;
  virtual CompanyLoadEvent GetOnLoadCompanyInfos() = 0;
  virtual DeclareLoadEvent GetOnLoadDeclareInfos() = 0;
  virtual TaxGroupLoadEvent GetOnLoadTaxGroups() = 0;
  virtual SBZTMapLoadEvent GetOnLoadSBZTMapInfos() = 0;
  // Rows keyed by connection, each a record of kDBConnectionTableColumns named
  // values; created on first call.
  virtual ComPtr<IKeyedInterfaceList> GetDBConnectionTable() = 0;
  virtual void PrepareSecondTable() = 0;
  virtual void SetAppInfo(IKTRXAppInfo* info) = 0;
  virtual void SetAppCode(const std::string& code) = 0;
  // A different period drops the tax burden, declaration, client, backup and
  // tax-copy lists, so that they load again for it.
  virtual void SetSbssq(const std::string& sbssq) = 0;
  virtual void SetCurrentCompany(IKTRXCompanyInfo* company) = 0;
  virtual void SetDBMechanisms(IDBMechanisms* mechanisms) = 0;
  virtual void SetDatabase(IDBMechanism* database) = 0;
  virtual void SetDeclareInfoList(ITaxDeclareInfoList* list) = 0;
  virtual void SetOnLoadTaxBurdenInfos(TaxBurdenLoadEvent event) = 0;
  virtual void SetOnLoadBackupInfos(BackupLoadEvent event) = 0;
  virtual void SetOnLoadClientInfos(ClientLoadEvent event) = 0;
  virtual void SetOnLoadCompanyInfos(CompanyLoadEvent event) = 0;
  virtual void SetOnLoadDeclareInfos(DeclareLoadEvent event) = 0;
  virtual void SetOnLoadTaxGroups(TaxGroupLoadEvent event) = 0;
  virtual void SetOnLoadSBZTMapInfos(SBZTMapLoadEvent event) = 0;
  virtual void SetNsrsbh(const std::string& nsrsbh) = 0;
  // A declaration context preset with the current period, then initialised from
  // the arguments.
  virtual ComPtr<IKTEContext> NewKTEContext(const std::string& sbzldm, const std::string& sbssq,
                                            IKTRXCompanyInfo* company, IDBMechanismList* connections,
                                            const std::string& text4, const std::string& text5) = 0;
  virtual ComPtr<ITaxDeclareReportInfoList> NewDeclareReportInfoList() = 0;
  // A new list with the registry's mechanisms of group "<appCode>_<nsrsbh>";
  // empty for an empty taxpayer number or an unknown group.
  virtual void GetCompanyMechanisms(const std::string& appCode, const std::string& nsrsbh,
                                    ComPtr<IDBMechanismList>& list) = 0;
  // Registers the connection ConnName of a sub-system's database configuration
  // for one company database file; 0 on success, -1 with the reason logged.
  virtual int32_t AddToDBService(const std::string& appCode, const std::string& nsrsbh, const std::string& dbFile,
                                 const std::string& connName) = 0;
  virtual void Clear() = 0;
  // Disconnects every mechanism of the list of connection type "ADO".
  virtual void CloseAdoMechanisms(IDBMechanismList* list) = 0;
  // Disconnects the open mechanisms of one company: its group "<code>_<nsrsbh>" or
  // a database file named "..._<nsrsbh>.<ext>"; with adoOnly only type "ADO".
  virtual void CloseMechanismsByNsrsbh(const std::string& nsrsbh, bool adoOnly) = 0;

  // The period a page chose (may differ from the current one).
  virtual std::string GetSelectedSbssq() = 0;
  virtual void SetSelectedSbssq(const std::string& sbssq) = 0;
  // The declaration-state problem records (QY_SBZTWT), process-wide.
  virtual ComPtr<ISBZTStateInfoList> GetSbztwtInfoList() = 0;

 protected:
  ~ITaxAgencyAppContext() = default;
};

// The context answers this identifier with the same operations.
struct ITaxAgencyAppContext2 : ITaxAgencyAppContext {
  using Parent = ITaxAgencyAppContext;
  static constexpr Guid kIID = Guid::Parse("{D2226F1E-C15A-4A71-AFDE-A3DBCF734464}");

 protected:
  ~ITaxAgencyAppContext2() = default;
};

}  // namespace ktrx
