// Following the host's switches of the current company: the before and after
// handlers, the company's detail records, the connection lookup of the host's
// database provider and the refresh of the current company.
#include "app/app_manager.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/tax_agency_server.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx {
namespace {

// Used by both switch handlers when the number is empty and allowEmpty is false.
constexpr const char* kEmptyNumber = "初始化企业识别: 纳税人识别号为空！";

// Fills a detail record from the host's fixed record of the company; a record the
// host cannot give is logged and leaves the values as they were.
template <class Record, size_t M>
void LoadDetails(IKTRXCompanyInfo* company, INamedValues* values, const std::array<FixedField, M>& fields,
                 int32_t (IPlatCompanyManager::*get)(const std::string&, Record&), const char* failure) {
  // The getter is passed as a member pointer, so one body serves both record types. Record, the
  // field table and the getter must belong together, because each FixedField is cut out of that
  // record's raw bytes. The host's text is GBK and is stored as UTF-8.
  RunFrame({.method = "TKTRXAppManager.LoadDetails", .trace = false}, [&] {
    if (!company || !values) return;
    std::string sh = company->GetQYSBH();
    Record r;
    if ((GetPlatCompanyManager().get()->*get)(sh, r) != 0) {
      LogErrorFmt(failure, sh);
      return;
    }
    // Clearing waits until the host has answered; moved above the fetch, it would lose the old
    // values on a failure.
    values->Clear();
    for (const FixedField& f : fields) values->SetValue(f.name, GbkToUtf8(ReadFixedField(r.bytes, f)));
  });
}

}  // namespace

// Makes the company current and then closes the connections of the one it replaces. An empty
// number with allowEmpty succeeds without touching anything; the context is emptied only in
// DoAfterSwitchCompanyContext.
int32_t TKTRXAppManager::DoBeforeSwitchCompanyContext(const std::string& nsrsbh, std::string& params,
                                                      bool allowEmpty, intptr_t) {
  return Frame("DoBeforeSwitchCompanyContext", [&] {
    if (nsrsbh.empty()) {
      if (allowEmpty) return 0;
      FailStep(kEmptyNumber);
      return -1;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    // Read before SetCurrentCompany, since afterwards the context would give the new company and
    // the old number would be lost.
    ComPtr<IKTRXCompanyInfo> previous = ctx->GetCurrentCompany();
    ComPtr<IKTRXCompanyInfo> company = ctx->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
    // An unknown company changes nothing: the previous one stays current with its
    // connections.
    if (!company) {
      FailStep(Format("企业[%s]未在企业信息列表中找到。", nsrsbh));
      return -1;
    }
    ctx->SetCurrentCompany(company.get());
    // Choosing the same company again keeps its connections. The mechanisms are closed under the
    // upper-cased number.
    if (previous && previous->GetQYSBH() != nsrsbh) ctx->CloseMechanismsByNsrsbh(AsciiUpper(previous->GetQYSBH()), true);
    std::string qyid = company->GetQYID();
    // Written only when there is a value, so an empty id does not overwrite a QYID already in
    // params.
    if (!qyid.empty()) WriteParamText(params, "QYID", qyid);
    return 0;
  });
}

// Settles the period first, then initialises the sub-systems with it, and only then records the
// number and prepares the databases. The first sub-system that fails ends the handler with -1, so
// the steps after the loop run only when all sub-systems the company belongs to have been
// initialised.
int32_t TKTRXAppManager::DoAfterSwitchCompanyContext(const std::string& nsrsbh, std::string& params, bool allowEmpty,
                                                     intptr_t) {
  return Frame("DoAfterSwitchCompanyContext", [&] {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    if (nsrsbh.empty()) {
      if (!allowEmpty) {
        FailStep(kEmptyNumber);
        return -1;
      }
      // An allowed empty number means no company: the company object and the number are cleared
      // together so that they agree.
      ctx->SetCurrentCompany(nullptr);
      ctx->SetNsrsbh("");
      return 0;
    }
    std::string sbssq = ReadParamText(params, "SBSSQ");
    // A period in params wins over the context's, and an empty one leaves the context as it is.
    // Reading it back on the next line gives the sub-systems the period the context really holds.
    if (!sbssq.empty() && sbssq != ctx->GetSbssq()) ctx->SetSbssq(sbssq);
    sbssq = ctx->GetSbssq();
    ComPtr<ITaxAgencyServerList> servers = GetTaxAgencyServerList();
    ComPtr<IPlatCompanyManager> host = GetPlatCompanyManager();
    for (int32_t i = 0; i < servers->GetCount(); ++i) {
      std::string code = servers->GetKey(i);
      if (!host->IsCompanyInSubApp(nsrsbh, code)) continue;
      // The same params text goes into each call and brings the host's ResultMsgStr back, so both
      // values are written again before every sub-system.
      WriteParamText(params, "HideSplash", "1");
      WriteParamText(params, "SBSSQ", sbssq);
      if (host->InitCompanyInSubApp(code, nsrsbh, params) != 0) {
        FailStep(Format("初始化[%s]企业的[%s]子系统失败:", nsrsbh, code) + ReadParamText(params, "ResultMsgStr"));
        return -1;
      }
    }
    ctx->SetNsrsbh(nsrsbh);
    ComPtr<IKTRXCompanyInfo> company = ctx->GetCurrentCompany();
    // With the setting absent the default 56 applies and nothing is handed over; it takes the
    // value 67 and a company with an account.
    if (company && GetSysConfig()->ReadValue("individuation", "SBSubappCode", "56") == "67" &&
        !company->GetAccount().empty())
      HandOverRealName(nsrsbh, company->GetAccount(), company->GetPassword());
    PrepareCompanyDatabases(nsrsbh);
    return 0;
  });
}

// Finds the connection under the database name joined to the current company's number: dbName
// "abc" and number "123" give the key "abc_123". The early returns leave connection and handled as
// the caller set them, and handled becomes true only with a connection that is not null.
void TKTRXAppManager::DoRequestConnection(const std::string& owner, const std::string& dbName,
                                          ComPtr<IDBConnection>& connection, bool& handled) {
  RunFrame({.method = "TKTRXAppManager.DoRequestConnection", .trace = false}, [&] {
    if (owner == GetPlatformManager()->GetOwnerText()) return;
    // A lookup only: no lock is held while it calls the context and the host.
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTRXCompanyInfo> company = ctx->GetCurrentCompany();
    ComPtr<IDBMechanisms> mechanisms = ctx->GetDBMechanisms();
    if (!company || !mechanisms) return;
    ComPtr<IDBMechanism> mech = mechanisms->Find(dbName + "_" + company->GetQYSBH());
    if (!mech) return;
    connection = mech->GetConnection();
    handled = static_cast<bool>(connection);
  });
}

// Attaches the two detail loaders to a company being added. A company object that is put into the
// list another way needs them too, as in RefreshCurrentCompanyInfo. A null company is accepted and
// gives 0.
int32_t TKTRXAppManager::DoAddCompanyInfo(IKTRXCompanyInfoList*, IKTRXCompanyInfo* company, bool& handled) {
  handled = false;
  if (!company) return 0;
  company->SetOnGetGSInfo(GetCompanyGSInfoLoader());
  company->SetOnGetDSInfo(GetCompanyDSInfoLoader());
  return 0;
}

void TKTRXAppManager::DoGetCompanyGSInfo(IKTRXCompanyInfo* company, INamedValues* record) {
  LoadDetails<TPlatCompanyGSInfo>(company, record, kCompanyGSFields, &IPlatCompanyManager::GetCompanyGSInfo,
                                  "获取[%s]企业的国税信息失败。");
}

void TKTRXAppManager::DoGetCompanyDSInfo(IKTRXCompanyInfo* company, INamedValues* record) {
  LoadDetails<TPlatCompanyDSInfo>(company, record, kCompanyDSFields, &IPlatCompanyManager::GetCompanyDSInfo,
                                  "获取[%s]企业的地税信息失败。");
}

// Reads the current company again and puts the new object in place of the old one. The old object
// stays in use until the new one has been read, so a failure changes neither the list nor the
// context.
int32_t TKTRXAppManager::RefreshCurrentCompanyInfo() {
  return Frame("RefreshCurrentCompanyInfo", [&] {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTRXCompanyInfo> current = ctx->GetCurrentCompany();
    std::string sh = current ? current->GetQYSBH() : std::string();
    if (current) LogMsgFmt("准备刷新企业信息，当前企业是[%s]。", sh);
    ComPtr<IKTRXCompanyInfoList> list = ctx->GetCompanyInfoList();
    // An empty number covers both having no current company and having one without a number.
    if (sh.empty() || list->IndexOfQYSBH(sh) < 0) {
      FailStep(Format("当前企业[%s]未在企业信息列表中找到，请检查。", sh));
      return -1;
    }
    ComPtr<ICompanyInfoManager> manager;
    GetDataManager()->GetCompanyInfoManager(manager);
    // The query fills a separate list, which keeps a failed or empty result away from the
    // context's list.
    ComPtr<IKTRXCompanyInfoList> fresh = list->NewList();
    ComPtr<IKTRXCompanyInfo> company;
    // A query that succeeds but does not bring this company counts as a failure as well.
    if (manager->Query(fresh.get(), sh, "") == 0) company = fresh->GetByQYSBH(sh);
    if (!company) {
      std::string msg;
      manager->GetErrorInfo()->GetMessage(msg);
      FailStep(Format("重新加载当前企业[%s]失败：%s", sh, msg));
      return -1;
    }
    company->SetOnGetGSInfo(GetCompanyGSInfoLoader());
    company->SetOnGetDSInfo(GetCompanyDSInfoLoader());
    // The list and the context must both take the new object, otherwise they would describe the
    // same company with two different ones.
    list->SetByQYSBH(sh, company.get());
    ctx->SetCurrentCompany(company.get());
    return 0;
  });
}

}  // namespace ktrx
