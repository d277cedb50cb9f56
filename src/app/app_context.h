// TTaxAgencyAppContext, its application information and declaration contexts.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/locked_data.h"
#include "frame/in_flight.h"
#include "frame/server_object.h"
#include "ktrx/app_context.h"
#include "ktrx/host/db.h"

namespace ktrx {

class TKTRXAppInfo : public Implements<TServerObject, IKTRXAppInfo> {
 public:
  TKTRXAppInfo() = default;
  explicit TKTRXAppInfo(const std::string& params) : Implements(params) {}
  std::string GetAppCode() override { return d_.Get(&D::appCode); }
  std::string GetAppName() override { return d_.Get(&D::appName); }
  std::string GetAppVersion() override { return d_.Get(&D::version); }
  std::string GetAppPath() override { return d_.Get(&D::path); }
  std::string GetProductCode() override { return d_.Get(&D::productCode); }
  std::string GetUserPath() override { return d_.Get(&D::userPath); }
  std::string GetConfigPath() override { return d_.Get(&D::configPath); }
  std::string GetReportPath() override { return d_.Get(&D::reportPath); }
  std::string GetImagePath() override { return d_.Get(&D::imagePath); }
  void SetAppCode(const std::string& v) override { d_.Set(&D::appCode, v); }
  void SetAppName(const std::string& v) override { d_.Set(&D::appName, v); }
  void SetAppVersion(const std::string& v) override { d_.Set(&D::version, v); }
  void SetAppPath(const std::string& v) override { d_.Set(&D::path, v); }
  void SetProductCode(const std::string& v) override { d_.Set(&D::productCode, v); }
  void SetUserPath(const std::string& v) override { d_.Set(&D::userPath, v); }
  void SetConfigPath(const std::string& v) override { d_.Set(&D::configPath, v); }
  void SetReportPath(const std::string& v) override { d_.Set(&D::reportPath, v); }
  void SetImagePath(const std::string& v) override { d_.Set(&D::imagePath, v); }

 private:
  struct D {
    std::string appCode, appName, version, path, productCode, userPath, configPath, reportPath, imagePath;
  };
  LockedData<D> d_;
};

class TKTEContext : public Implements<ComObject, IKTEContext> {
 public:
  std::string GetSbssq() override { return d_.Get(&D::sbssq); }
  std::string GetSbzldm() override { return d_.Get(&D::sbzldm); }
  std::string GetHdxxFileName() override { return d_.Get(&D::hdxxFile); }
  std::string GetText4() override { return d_.Get(&D::text4); }
  std::string GetText5() override { return d_.Get(&D::text5); }
  ComPtr<IKTRXCompanyInfo> GetCompany() override { return d_.Get(&D::company); }
  ComPtr<IDBMechanismList> GetConnections() override { return d_.Get(&D::connections); }
  void SetSbssq(const std::string& v) override { d_.Set(&D::sbssq, v); }
  void SetSbzldm(const std::string& v) override { d_.Set(&D::sbzldm, v); }
  void SetHdxxFileName(const std::string& v) override { d_.Set(&D::hdxxFile, v); }
  void SetText4(const std::string& v) override { d_.Set(&D::text4, v); }
  void SetText5(const std::string& v) override { d_.Set(&D::text5, v); }
  void SetCompany(IKTRXCompanyInfo* c) override { d_.Set(&D::company, ComPtr<IKTRXCompanyInfo>(c)); }
  void SetConnections(IDBMechanismList* l) override { d_.Set(&D::connections, ComPtr<IDBMechanismList>(l)); }
  void Init(const std::string& sbssq, const std::string& sbzldm, const std::string& text4, IKTRXCompanyInfo* company,
            IDBMechanismList* connections, const std::string& text5) override;
  ComPtr<IInterface> GetResult() override { return d_.Get(&D::result); }
  void SetResult(IInterface* r) override { d_.Set(&D::result, ComPtr<IInterface>(r)); }

 private:
  struct D {
    std::string sbssq, sbzldm, hdxxFile, text4, text5;
    ComPtr<IKTRXCompanyInfo> company;
    ComPtr<IDBMechanismList> connections;
    ComPtr<IInterface> result;
  };
  LockedData<D> d_;
};

class TTaxAgencyAppContext : public Implements<TServerObject, ITaxAgencyAppContext2> {
 public:
  TTaxAgencyAppContext();
  explicit TTaxAgencyAppContext(const std::string& params);
  ~TTaxAgencyAppContext() override;

  ComPtr<IKTRXAppInfo> GetAppInfo() override;
  std::string GetAppCode() override;
  std::string GetSbssq() override;
  std::string GetNsrsbh() override;
  std::string GetDefaultSbssq() override;
  ComPtr<ITaxAgencyInfo> GetAgencyInfo() override;
  ComPtr<IKTRXCompanyInfo> GetCurrentCompany() override;
  ComPtr<IKTRXCompanyInfoList> GetCompanyInfoList() override;
  ComPtr<IDBMechanisms> GetDBMechanisms() override;
  ComPtr<IDBMechanism> GetDatabase() override;
  ComPtr<IKTRXTaxGroupList> GetTaxGroupList() override;
  ComPtr<ITaxBurdenInfoList> GetTaxBurdenInfoList() override;
  ComPtr<ITaxDeclareInfoList> GetDeclareInfoList() override;
  ComPtr<ITaxClientInfoList> GetClientInfoList() override;
  ComPtr<ITaxBackupInfoList> GetBackupInfoList() override;
  ComPtr<ITaxApprovedInfoList> GetApprovedInfoList() override;
  ComPtr<ITaxCBSQKInfoList> GetCBSQKInfoList() override;
  ComPtr<IKTRXSBZTMapInfoList> GetSBZTMapInfoList() override;
  TaxBurdenLoadEvent GetOnLoadTaxBurdenInfos() override;
  BackupLoadEvent GetOnLoadBackupInfos() override;
  ClientLoadEvent GetOnLoadClientInfos() override;
  CompanyLoadEvent GetOnLoadCompanyInfos() override;
  DeclareLoadEvent GetOnLoadDeclareInfos() override;
  TaxGroupLoadEvent GetOnLoadTaxGroups() override;
  SBZTMapLoadEvent GetOnLoadSBZTMapInfos() override;
  ComPtr<IKeyedInterfaceList> GetDBConnectionTable() override;
  void PrepareSecondTable() override;
  void SetAppInfo(IKTRXAppInfo* info) override;
  void SetAppCode(const std::string& code) override;
  void SetSbssq(const std::string& sbssq) override;
  void SetCurrentCompany(IKTRXCompanyInfo* company) override;
  void SetDBMechanisms(IDBMechanisms* mechanisms) override;
  void SetDatabase(IDBMechanism* database) override;
  void SetDeclareInfoList(ITaxDeclareInfoList* list) override;
  void SetOnLoadTaxBurdenInfos(TaxBurdenLoadEvent event) override;
  void SetOnLoadBackupInfos(BackupLoadEvent event) override;
  void SetOnLoadClientInfos(ClientLoadEvent event) override;
  void SetOnLoadCompanyInfos(CompanyLoadEvent event) override;
  void SetOnLoadDeclareInfos(DeclareLoadEvent event) override;
  void SetOnLoadTaxGroups(TaxGroupLoadEvent event) override;
  void SetOnLoadSBZTMapInfos(SBZTMapLoadEvent event) override;
  void SetNsrsbh(const std::string& nsrsbh) override;
  ComPtr<IKTEContext> NewKTEContext(const std::string& sbzldm, const std::string& sbssq, IKTRXCompanyInfo* company,
                                    IDBMechanismList* connections, const std::string& text4,
                                    const std::string& text5) override;
  ComPtr<ITaxDeclareReportInfoList> NewDeclareReportInfoList() override;
  void GetCompanyMechanisms(const std::string& appCode, const std::string& nsrsbh,
                            ComPtr<IDBMechanismList>& list) override;
  int32_t AddToDBService(const std::string& appCode, const std::string& nsrsbh, const std::string& dbFile,
                         const std::string& connName) override;
  void Clear() override;
  void CloseAdoMechanisms(IDBMechanismList* list) override;
  void CloseMechanismsByNsrsbh(const std::string& nsrsbh, bool adoOnly) override;
  std::string GetSelectedSbssq() override;
  void SetSelectedSbssq(const std::string& sbssq) override;
  ComPtr<ISBZTStateInfoList> GetSbztwtInfoList() override;

 private:
  // The lazily created state. Lists and their loaders sit behind lists_mu_, which
  // is never held while a list is made or loaded; plain values behind their own
  // lock.
  struct Values {
    std::string tag = "B1";
    std::string sbssq, nsrsbh, selectedSbssq;
    ComPtr<IKTRXAppInfo> appInfo;
    ComPtr<ITaxAgencyInfo> agency;
    ComPtr<IKTRXCompanyInfo> company;
    ComPtr<IDBMechanisms> mechanisms;
    ComPtr<IDBMechanism> database;
  };
  struct Lists {
    ComPtr<IKTRXCompanyInfoList> companies;
    ComPtr<IKTRXTaxGroupList> taxGroups;
    ComPtr<ITaxBurdenInfoList> taxBurden;
    ComPtr<ITaxDeclareInfoList> declares;
    ComPtr<ITaxClientInfoList> clients;
    ComPtr<ITaxBackupInfoList> backups;
    ComPtr<ITaxApprovedInfoList> approved;
    ComPtr<ITaxCBSQKInfoList> cbsqk;
    ComPtr<IKTRXSBZTMapInfoList> sbztMap;
    ComPtr<IKeyedInterfaceList> connectionTable;
    ComPtr<IKeyedInterfaceList> secondTable;
    TaxBurdenLoadEvent onTaxBurden;
    BackupLoadEvent onBackups;
    ClientLoadEvent onClients;
    CompanyLoadEvent onCompanies;
    DeclareLoadEvent onDeclares;
    TaxGroupLoadEvent onTaxGroups;
    SBZTMapLoadEvent onSbztMap;
  };

  // The list in slot, created (as Impl) and loaded by event on first request.
  template <class Impl, class L, class Event>
  ComPtr<L> Lazy(ComPtr<L> Lists::*slot, Event Lists::*event, const char* method);
  ComPtr<IKeyedInterfaceList> KeyedTable(ComPtr<IKeyedInterfaceList> Lists::*slot, const char* method);
  template <class E>
  E GetEvent(E Lists::*event);
  template <class E>
  void SetEvent(E Lists::*event, E value);
  ComPtr<IDBMechanisms2> Registry2();

  std::recursive_mutex lock_;  // the context's critical section
  LockedData<Values> values_;
  std::mutex lists_mu_;
  Lists lists_;
  InFlight<const void*> loading_;  // the lists being made and loaded
};

// The period itself, or empty when it is the default period (the month before
// today) and the system setting individuation/SBSSQNull is "1".
std::string NormalizeSbssq(const std::string& sbssq);


// The data-source path of a database entry made concrete for one company:
// "\" becomes "/", %SYSTEMDRIVE%, %WINDIR% and %TEMP% are replaced (%TEMP% by
// TMPDIR or the system temporary folder), a relative path goes below userFolder,
// doubled separators become one, and "_<nsrsbh>" goes before the extension of
// the file name. Empty for an empty path.
std::string CompanyDataSourcePath(const std::string& dataSource, const std::string& userFolder,
                                  const std::string& nsrsbh);

// A Jet database entry (connection type "23") of a sub-system's configuration:
// its data source with "%LOCALDB%" (the sub-system's "Data/" folder below
// userFolder) replaced, and the OLE DB connection text naming the company's file.
struct JetConnection {
  std::string dataSource;
  std::string text;
};
JetConnection JetConnectionOf(const DBConfigEntry& entry, const std::string& userFolder, const std::string& nsrsbh);

// A sub-system's database configuration as read once: the configuration file,
// the sub-system's folder and the file's DATABASE entries.
struct SubSystemDBConfig {
  std::string file;
  std::string folder;
  std::vector<DBConfigEntry> entries;
};

// Reads the database configuration of the sub-system appCode. False with the
// message when the file is missing, cannot be parsed or holds no DATABASE entry.
bool ReadSubSystemDBConfig(const std::string& appCode, SubSystemDBConfig& config, std::string& error);

// Registers the company connection of one entry of a configuration already read
// with the host's database service, as ITaxAgencyAppContext::AddToDBService does
// for a connection name: 0, or -1 after logging why not.
int32_t AddEntryToDBService(ITaxAgencyAppContext& ctx, const std::string& appCode, const std::string& nsrsbh,
                            const std::string& dbFile, const SubSystemDBConfig& config, const DBConfigEntry& entry);

}  // namespace ktrx
