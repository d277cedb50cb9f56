#include "app/app_context.h"

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <filesystem>

#include "app/app_dates.h"
#include "app/company_info.h"
#include "app/declare_info.h"
#include "app/info_lists.h"
#include "app/sbzt_lists.h"
#include "frame/env.h"
#include "frame/in_flight.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/registry.h"
#include "frame/services.h"
#include "ktrx/config.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/platform_manager.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/paths.h"
#include "util/strings.h"

namespace ktrx {

namespace fs = std::filesystem;

// The declaration context.

void TKTEContext::Init(const std::string& sbssq, const std::string& sbzldm, const std::string& text4,
                       IKTRXCompanyInfo* company, IDBMechanismList* connections, const std::string& text5) {
  d_.With([&](D& d) {
    d.sbssq = sbssq;
    d.sbzldm = sbzldm;
    d.text4 = text4;
    d.company = company;
    d.connections = connections;
    d.text5 = text5;
  });
}

// Helpers.


namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string CompanyDataSourcePath(const std::string& dataSource, const std::string& userFolder,
                                  const std::string& nsrsbh) {
  std::string path = LocalPath(dataSource);
  path = StrReplace(path, "%SYSTEMDRIVE%", EnvOrEmpty("SYSTEMDRIVE"));
  path = StrReplace(path, "%WINDIR%", EnvOrEmpty("WINDIR"));
  path = StrReplace(path, "%TEMP%", CurrentEnv().TempFolder());
  if (path.empty()) return path;
  if (!IsAbsolutePath(path)) path = userFolder + "/" + path;
  std::string single;
  for (char c : path)
    if (!(c == '/' && !single.empty() && single.back() == '/')) single += c;
  // The suffix goes before the extension of the file name, not of a folder.
  size_t slash = single.rfind('/');
  size_t dot = single.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
    return single + "_" + nsrsbh;
  return single.substr(0, dot) + "_" + nsrsbh + single.substr(dot);
}

JetConnection JetConnectionOf(const DBConfigEntry& entry, const std::string& userFolder, const std::string& nsrsbh) {
  auto param = [&](const char* key) {
    auto it = entry.params.find(key);
    return it == entry.params.end() ? std::string() : it->second;
  };
  JetConnection c;
  c.dataSource = StrReplace(param("DATASOURCE"), "%LOCALDB%", userFolder + "Data/");
  c.text = Format("Provider=%s;Data Source=%s;Persist Security Info=False;Jet OLEDB:Database Password=%s;",
                  param("PROVIDER"), CompanyDataSourcePath(c.dataSource, userFolder, nsrsbh), param("JET_OLEDB_PASSWORD"));
  return c;
}

std::string NormalizeSbssq(const std::string& sbssq) {
  if (sbssq.empty()) return sbssq;
  try {
    if (sbssq == GetAppContext()->GetDefaultSbssq() &&
        CurrentEnv().SysConfig("individuation", "SBSSQNull", "") == "1")
      return {};
  } catch (const std::exception& e) {
    LogError(std::string("[NormalizeSbssq]") + e.what());
  }
  return sbssq;
}

// The context.

TTaxAgencyAppContext::TTaxAgencyAppContext() = default;
TTaxAgencyAppContext::TTaxAgencyAppContext(const std::string& params) : Implements(params) {}
TTaxAgencyAppContext::~TTaxAgencyAppContext() = default;

ComPtr<IKTRXAppInfo> TTaxAgencyAppContext::GetAppInfo() {
  return values_.With([](Values& v) {
    if (!v.appInfo) {
      v.appInfo = MakeComAs<IKTRXAppInfo, TKTRXAppInfo>();
      v.appInfo->SetAppCode("B1");
    }
    return v.appInfo;
  });
}

std::string TTaxAgencyAppContext::GetAppCode() { return GetAppInfo()->GetAppCode(); }
void TTaxAgencyAppContext::SetAppCode(const std::string& code) { GetAppInfo()->SetAppCode(code); }

void TTaxAgencyAppContext::SetAppInfo(IKTRXAppInfo* info) { values_.Set(&Values::appInfo, info); }

std::string TTaxAgencyAppContext::GetSbssq() { return values_.Get(&Values::sbssq); }

std::string TTaxAgencyAppContext::GetNsrsbh() { return values_.Get(&Values::nsrsbh); }

void TTaxAgencyAppContext::SetNsrsbh(const std::string& nsrsbh) { values_.Set(&Values::nsrsbh, nsrsbh); }

std::string TTaxAgencyAppContext::GetDefaultSbssq() { return PreviousMonthPeriod(); }

std::string TTaxAgencyAppContext::GetSelectedSbssq() { return values_.Get(&Values::selectedSbssq); }

void TTaxAgencyAppContext::SetSelectedSbssq(const std::string& sbssq) { values_.Set(&Values::selectedSbssq, sbssq); }

ComPtr<ITaxAgencyInfo> TTaxAgencyAppContext::GetAgencyInfo() {
  return values_.With([](Values& v) {
    if (!v.agency) v.agency = MakeComAs<ITaxAgencyInfo, TTaxAgencyInfo>();
    return v.agency;
  });
}

ComPtr<IKTRXCompanyInfo> TTaxAgencyAppContext::GetCurrentCompany() { return values_.Get(&Values::company); }

void TTaxAgencyAppContext::SetCurrentCompany(IKTRXCompanyInfo* company) { values_.Set(&Values::company, company); }

ComPtr<IDBMechanisms> TTaxAgencyAppContext::GetDBMechanisms() { return values_.Get(&Values::mechanisms); }

void TTaxAgencyAppContext::SetDBMechanisms(IDBMechanisms* mechanisms) { values_.Set(&Values::mechanisms, mechanisms); }

ComPtr<IDBMechanism> TTaxAgencyAppContext::GetDatabase() { return values_.Get(&Values::database); }

void TTaxAgencyAppContext::SetDatabase(IDBMechanism* database) { values_.Set(&Values::database, database); }

template <class Impl, class L, class Event>
ComPtr<L> TTaxAgencyAppContext::Lazy(ComPtr<L> Lists::*slot, Event Lists::*event, const char* method) {
  const void* key = &(lists_.*slot);
  std::optional<InFlight<const void*>::Guard> loading;
  {
    std::unique_lock lock(lists_mu_);
    // The loader asking for its own list gets it as far as it is built.
    if (!loading_.WaitFor(lock, key) || lists_.*slot) return lists_.*slot;
    loading.emplace(loading_, lists_mu_, key);
  }
  // The list is made and loaded outside the lock: both call into other components
  // (the host's list service, the loader's managers). Others asking for it wait.
  ComPtr<L> list;
  try {
    list = MakeComAs<L, Impl>();
    Event load;
    {
      std::lock_guard lock(lists_mu_);
      lists_.*slot = list;
      if constexpr (std::is_invocable_v<Event, L*>)
        if (event) load = lists_.*event;
    }
    if constexpr (std::is_invocable_v<Event, L*>)
      if (load) load(list.get());
  } catch (const std::exception& e) {
    LogError(std::string("[TTaxAgencyAppContext.") + method + "]" + e.what());
  }
  return list;
}

ComPtr<IKTRXCompanyInfoList> TTaxAgencyAppContext::GetCompanyInfoList() {
  return Lazy<TKTRXCompanyInfoList>(&Lists::companies, &Lists::onCompanies, "GetCompanyInfoList");
}
ComPtr<IKTRXTaxGroupList> TTaxAgencyAppContext::GetTaxGroupList() {
  return Lazy<TKTRXTaxGroupList>(&Lists::taxGroups, &Lists::onTaxGroups, "GetTaxGroupList");
}
ComPtr<ITaxBurdenInfoList> TTaxAgencyAppContext::GetTaxBurdenInfoList() {
  return Lazy<TTaxBurdenInfoList>(&Lists::taxBurden, &Lists::onTaxBurden, "GetTaxBurdenInfoList");
}
ComPtr<ITaxDeclareInfoList> TTaxAgencyAppContext::GetDeclareInfoList() {
  return Lazy<TTaxDeclareInfoList>(&Lists::declares, &Lists::onDeclares, "GetDeclareInfoList");
}
ComPtr<ITaxClientInfoList> TTaxAgencyAppContext::GetClientInfoList() {
  return Lazy<TTaxClientInfoList>(&Lists::clients, &Lists::onClients, "GetClientInfoList");
}
ComPtr<ITaxBackupInfoList> TTaxAgencyAppContext::GetBackupInfoList() {
  return Lazy<TTaxBackupInfoList>(&Lists::backups, &Lists::onBackups, "GetBackupInfoList");
}
ComPtr<IKTRXSBZTMapInfoList> TTaxAgencyAppContext::GetSBZTMapInfoList() {
  return Lazy<TKTRXSBZTMapInfoList>(&Lists::sbztMap, &Lists::onSbztMap, "GetSBZTMapInfoList");
}
ComPtr<ITaxApprovedInfoList> TTaxAgencyAppContext::GetApprovedInfoList() {
  return Lazy<TTaxApprovedInfoList>(&Lists::approved, static_cast<TaxBurdenLoadEvent Lists::*>(nullptr),
                                    "GetApprovedInfoList");
}
ComPtr<ITaxCBSQKInfoList> TTaxAgencyAppContext::GetCBSQKInfoList() {
  return Lazy<TTaxCBSQKInfoList>(&Lists::cbsqk, static_cast<TaxBurdenLoadEvent Lists::*>(nullptr),
                                 "GetCBSQKInfoList");
}

void TTaxAgencyAppContext::SetDeclareInfoList(ITaxDeclareInfoList* list) {
  std::lock_guard lock(lists_mu_);
  lists_.declares = list;
}

ComPtr<ISBZTStateInfoList> TTaxAgencyAppContext::GetSbztwtInfoList() { return ::ktrx::GetSbztwtInfoList(); }

template <class E>
E TTaxAgencyAppContext::GetEvent(E Lists::*event) {
  std::lock_guard lock(lists_mu_);
  return lists_.*event;
}

template <class E>
void TTaxAgencyAppContext::SetEvent(E Lists::*event, E value) {
  std::lock_guard lock(lists_mu_);
  lists_.*event = std::move(value);
}

TaxBurdenLoadEvent TTaxAgencyAppContext::GetOnLoadTaxBurdenInfos() { return GetEvent(&Lists::onTaxBurden); }
BackupLoadEvent TTaxAgencyAppContext::GetOnLoadBackupInfos() { return GetEvent(&Lists::onBackups); }
ClientLoadEvent TTaxAgencyAppContext::GetOnLoadClientInfos() { return GetEvent(&Lists::onClients); }
CompanyLoadEvent TTaxAgencyAppContext::GetOnLoadCompanyInfos() { return GetEvent(&Lists::onCompanies); }
DeclareLoadEvent TTaxAgencyAppContext::GetOnLoadDeclareInfos() { return GetEvent(&Lists::onDeclares); }
TaxGroupLoadEvent TTaxAgencyAppContext::GetOnLoadTaxGroups() { return GetEvent(&Lists::onTaxGroups); }
SBZTMapLoadEvent TTaxAgencyAppContext::GetOnLoadSBZTMapInfos() { return GetEvent(&Lists::onSbztMap); }
void TTaxAgencyAppContext::SetOnLoadTaxBurdenInfos(TaxBurdenLoadEvent e) { SetEvent(&Lists::onTaxBurden, std::move(e)); }
void TTaxAgencyAppContext::SetOnLoadBackupInfos(BackupLoadEvent e) { SetEvent(&Lists::onBackups, std::move(e)); }
void TTaxAgencyAppContext::SetOnLoadClientInfos(ClientLoadEvent e) { SetEvent(&Lists::onClients, std::move(e)); }
void TTaxAgencyAppContext::SetOnLoadCompanyInfos(CompanyLoadEvent e) { SetEvent(&Lists::onCompanies, std::move(e)); }
void TTaxAgencyAppContext::SetOnLoadDeclareInfos(DeclareLoadEvent e) { SetEvent(&Lists::onDeclares, std::move(e)); }
void TTaxAgencyAppContext::SetOnLoadTaxGroups(TaxGroupLoadEvent e) { SetEvent(&Lists::onTaxGroups, std::move(e)); }
void TTaxAgencyAppContext::SetOnLoadSBZTMapInfos(SBZTMapLoadEvent e) { SetEvent(&Lists::onSbztMap, std::move(e)); }

ComPtr<IKeyedInterfaceList> TTaxAgencyAppContext::KeyedTable(ComPtr<IKeyedInterfaceList> Lists::*slot,
                                                              const char* method) {
  {
    std::lock_guard lock(lists_mu_);
    if (lists_.*slot) return lists_.*slot;
  }
  // Made outside the lock (the host's list service); a table another thread made
  // meanwhile wins.
  ComPtr<IKeyedInterfaceList> made;
  try {
    made = NewHostInterfaceList();
  } catch (const std::exception& e) {
    LogError(std::string("[TTaxAgencyAppContext.") + method + "]" + e.what());
  }
  std::lock_guard lock(lists_mu_);
  if (!(lists_.*slot)) lists_.*slot = made;
  return lists_.*slot;
}

ComPtr<IKeyedInterfaceList> TTaxAgencyAppContext::GetDBConnectionTable() {
  return KeyedTable(&Lists::connectionTable, "GetDBConnectionTable");
}

void TTaxAgencyAppContext::PrepareSecondTable() { KeyedTable(&Lists::secondTable, "PrepareSecondTable"); }

void TTaxAgencyAppContext::SetSbssq(const std::string& sbssq) {
  bool changed = values_.With([&](Values& v) {
    if (v.sbssq == sbssq) return false;
    v.sbssq = sbssq;
    return true;
  });
  if (!changed) return;
  // The lists of a period load again for the new one.
  std::lock_guard lock(lists_mu_);
  lists_.taxBurden = nullptr;
  lists_.declares = nullptr;
  lists_.clients = nullptr;
  lists_.backups = nullptr;
  lists_.cbsqk = nullptr;
}

void TTaxAgencyAppContext::Clear() {
  // Released outside the locks: a list's last release may call back.
  Values oldValues;
  Lists oldLists;
  values_.With([&](Values& v) {
    std::swap(oldValues.appInfo, v.appInfo);
    std::swap(oldValues.agency, v.agency);
    std::swap(oldValues.company, v.company);
    std::swap(oldValues.mechanisms, v.mechanisms);
    std::swap(oldValues.database, v.database);
  });
  {
    std::lock_guard lock(lists_mu_);
    std::swap(oldLists, lists_);
  }
}

ComPtr<IKTEContext> TTaxAgencyAppContext::NewKTEContext(const std::string& sbzldm, const std::string& sbssq,
                                                        IKTRXCompanyInfo* company, IDBMechanismList* connections,
                                                        const std::string& text4, const std::string& text5) {
  std::lock_guard lock(lock_);
  ComPtr<IKTEContext> context = MakeComAs<IKTEContext, TKTEContext>();
  std::string current = GetSbssq();
  // An empty period keeps the current one the context was preset with.
  context->Init(sbssq.empty() ? current : sbssq, sbzldm, text4, company, connections, text5);
  return context;
}

ComPtr<ITaxDeclareReportInfoList> TTaxAgencyAppContext::NewDeclareReportInfoList() {
  return RunFrame({.method = "TTaxAgencyAppContext.NewDeclareReportInfoList", .trace = false},
                  [] { return MakeComAs<ITaxDeclareReportInfoList, TTaxDeclareReportInfoList>(); },
                  [](const std::string&) { return ComPtr<ITaxDeclareReportInfoList>(); });
}

ComPtr<IDBMechanisms2> TTaxAgencyAppContext::Registry2() { return QueryAs<IDBMechanisms2>(GetDBMechanisms().get()); }

void TTaxAgencyAppContext::GetCompanyMechanisms(const std::string& appCode, const std::string& nsrsbh,
                                                ComPtr<IDBMechanismList>& list) {
  // No lock: the host's registry keeps itself consistent, and a lock held across
  // its calls would order itself against the host's own.
  list = nullptr;
  try {
    ComPtr<IDBMechanisms2> registry = Registry2();
    if (!registry) {
      LogError("[TTaxAgencyAppContext.GetCompanyMechanisms]数据库访问组件版本过低，请进行升级。");
      return;
    }
    list = registry->NewMechanismList();
    if (list && !nsrsbh.empty()) registry->GetGroupMechanisms(appCode + "_" + nsrsbh, list.get());
  } catch (const std::exception& e) {
    LogError(std::string("[TTaxAgencyAppContext.GetCompanyMechanisms]") + e.what());
  }
}

bool ReadSubSystemDBConfig(const std::string& appCode, SubSystemDBConfig& config, std::string& error) {
  config = SubSystemDBConfig{};
  error.clear();
  std::error_code ec;
  if (!GetPlatformManager()->GetDBConfigFile(appCode, config.file, config.folder) ||
      !fs::is_regular_file(config.file, ec)) {
    error = Format("[%s]系统数据库配置信息文件未找到：%s", appCode, config.file);
    return false;
  }
  ComPtr<IDBConfigReader> reader = GetService<IDBService>(HostServiceUrl("DBService.svr"))->GetConfigReader();
  std::string parseError;
  if (!reader || !reader->Parse(config.file, config.entries, parseError)) {
    error = Format("[%s]系统数据库配置信息文件[%s]解析失败。", appCode, config.file);
    return false;
  }
  if (config.entries.empty()) {
    error = Format("[%s]系统数据库配置信息文件[%s]中没有数据库DATABASE信息。", appCode, config.file);
    return false;
  }
  return true;
}

namespace {

// The method frame of adding a company connection: traced, and an exception
// logged as a failure.
template <class F>
int32_t AddToDBServiceFrame(F&& body) {
  MethodTrace trace("TTaxAgencyAppContext.AddToDBService");
  // No lock held across the host's registry, platform manager and configuration
  // reader: the registry adds or replaces a name in one step.
  try {
    return body();
  } catch (const std::exception& e) {
    LogError(std::string("[TTaxAgencyAppContext.AddToDBService]") + e.what());
    return -1;
  }
}

// The host's registry when it can take a company connection of nsrsbh; null
// after logging why not.
ComPtr<IDBMechanisms2> RegistryForCompany(ITaxAgencyAppContext& ctx, const std::string& appCode,
                                          const std::string& nsrsbh) {
  ComPtr<IDBMechanisms2> registry = QueryAs<IDBMechanisms2>(ctx.GetDBMechanisms().get());
  if (!registry) {
    LogError("数据库访问组件版本过低，请进行升级。");
    return nullptr;
  }
  if (!IsValidTaxNumber(nsrsbh)) {
    LogErrorFmt("[%s]系统的纳税人识别号不合法，不能用于数据库文件名：%s", appCode, nsrsbh);
    return nullptr;
  }
  return registry;
}

int32_t RegisterEntry(IDBMechanisms2& registry, const std::string& appCode, const std::string& nsrsbh,
                      const std::string& dbFile, const SubSystemDBConfig& config, const DBConfigEntry& entry) {
  std::error_code ec;
  if (dbFile.empty() || !fs::exists(dbFile, ec)) {
    LogErrorFmt("[%s]系统的[%s]连接的[%s]企业数据库文件不存在：%s", appCode, entry.name, nsrsbh, dbFile);
    return -1;
  }
  ComPtr<IDBMechanism> mechanism = registry.NewMechanism(entry.connectionType);
  if (!mechanism) {
    LogErrorFmt("[%s]系统的[%s]连接的连接类型[%s]不支持。", appCode, entry.name, entry.connectionType);
    return -1;
  }
  std::string userFolder = GetSubAppUserPath(appCode);
  mechanism->SetGroup(appCode + "_" + nsrsbh);
  mechanism->SetSubSystemPath(config.folder);
  mechanism->SetFlag(EqualsIgnoreCase(entry.flag, "true"));
  mechanism->SetConnectionType(entry.connectionType);
  for (const auto& [key, value] : entry.params) mechanism->SetSetting(key, value);
  std::string dataSource = entry.dataSource;
  std::string connectionText = entry.connectionText;
  if (appCode == "23") {
    JetConnection jet = JetConnectionOf(entry, userFolder, nsrsbh);
    dataSource = jet.dataSource;
    connectionText = jet.text;
  }
  mechanism->SetDatabaseFile(CompanyDataSourcePath(dataSource, userFolder, nsrsbh));
  mechanism->SetConnectionText(connectionText);
  mechanism->SetUserName(GetParamValue(connectionText, "Username"));
  mechanism->SetPassword(GetParamValue(connectionText, "Password"));
  registry.Add(entry.name + "_" + nsrsbh, mechanism.get());
  return 0;
}

}  // namespace

int32_t AddEntryToDBService(ITaxAgencyAppContext& ctx, const std::string& appCode, const std::string& nsrsbh,
                            const std::string& dbFile, const SubSystemDBConfig& config, const DBConfigEntry& entry) {
  return AddToDBServiceFrame([&] {
    ComPtr<IDBMechanisms2> registry = RegistryForCompany(ctx, appCode, nsrsbh);
    return registry ? RegisterEntry(*registry, appCode, nsrsbh, dbFile, config, entry) : -1;
  });
}

int32_t TTaxAgencyAppContext::AddToDBService(const std::string& appCode, const std::string& nsrsbh,
                                             const std::string& dbFile, const std::string& connName) {
  return AddToDBServiceFrame([&] {
    ComPtr<IDBMechanisms2> registry = RegistryForCompany(*this, appCode, nsrsbh);
    if (!registry) return -1;
    SubSystemDBConfig config;
    std::string error;
    if (!ReadSubSystemDBConfig(appCode, config, error)) {
      LogError(error);
      return -1;
    }
    for (const DBConfigEntry& entry : config.entries)
      if (EqualsIgnoreCase(entry.name, connName)) return RegisterEntry(*registry, appCode, nsrsbh, dbFile, config, entry);
    LogErrorFmt("[%s]系统的[%s]连接名未找到：%s", appCode, connName, config.file);
    return -1;
  });
}

void TTaxAgencyAppContext::CloseAdoMechanisms(IDBMechanismList* list) {
  if (!list) return;
  try {
    for (int32_t i = 0, n = list->Count(); i < n; ++i) {
      ComPtr<IDBMechanism> m = list->Item(i);
      if (m && EqualsIgnoreCase(m->GetConnectionType(), "ADO")) m->Disconnect();
    }
  } catch (const std::exception& e) {
    LogError(std::string("[TTaxAgencyAppContext.CloseAdoMechanisms]") + e.what());
  }
}

namespace {

// A company's own mechanism: its group "<code>_<nsrsbh>", or a database file
// whose name ends in "_<nsrsbh>" before the extension. A number that merely
// contains the digits of another is no match.
bool BelongsToCompany(IDBMechanism* m, const std::string& upperNsrsbh) {
  std::string suffix = "_" + upperNsrsbh;
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (endsWith(AsciiUpper(m->GetGroup()), suffix)) return true;
  std::string file = LocalPath(m->GetDatabaseFile());
  std::string name = AsciiUpper(fs::path(file).stem().string());
  return endsWith(name, suffix);
}

}  // namespace

void TTaxAgencyAppContext::CloseMechanismsByNsrsbh(const std::string& nsrsbh, bool adoOnly) {
  if (nsrsbh.empty()) return;
  ComPtr<IDBMechanisms> registry = GetDBMechanisms();
  if (!registry) return;
  std::string upper = AsciiUpper(nsrsbh);
  int32_t n = 0;
  try {
    n = registry->Count();
  } catch (const std::exception& e) {
    LogError(std::string("[TTaxAgencyAppContext.CloseMechanismsByNsrsbh]") + e.what());
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    ComPtr<IDBMechanism> m;
    try {
      m = registry->Item(i);
      if (!m || !m->IsConnected()) continue;
      if (adoOnly && !EqualsIgnoreCase(m->GetConnectionType(), "ADO")) continue;
      if (BelongsToCompany(m.get(), upper)) m->Disconnect();
    } catch (const std::exception& e) {
      std::string file;
      try {
        if (m) file = m->GetDatabaseFile();
      } catch (...) {
      }
      LogErrorFmt("TTaxAgencyAppContext.CloseMechanismsByNsrsbh 异常 %s. 税号：%s. DB: %s", std::string(e.what()),
                  nsrsbh, file);
    }
  }
}

KTRX_REGISTER_SERVICE("TaxAgencyAppContext.svr", TTaxAgencyAppContext, true)

}  // namespace ktrx
