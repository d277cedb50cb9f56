// Declaration data synchronisation: pulling a company's declarations and report
// forms out of a sub-system (through its declaration-sync support object) into
// qy_sbzb, qy_sbfb and the application context's declaration list, in one
// transaction of the business database.
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app_manager.h"
#include "app/appmgr_sync.h"
#include "util/strings.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/tax_agency_server.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/json_io.h"

namespace ktrx {

// ListHas compares whole codes, so 2980 is not found although 29802 is listed.
const char* const kFinancialStatementKinds =
    "29802|29823|29808|29803|29824|29809|29804|29825|29810|29807|29827|29812|29835|29836|29837|29838|29839|29840|"
    "29841|29842|29843|29826|29811|29874|29875|29876|";

std::string PrevYearText(const std::string& period) {
  if (period.size() < 4) return "";
  // atoi gives 0 when the text does not start with digits, so "abcd01" yields an empty text, while
  // "202401" yields "2023".
  int year = std::atoi(period.substr(0, 4).c_str());
  return year > 0 ? std::to_string(year - 1) : "";
}

std::string FinancialStatementCodes(const std::string& nsrsbh, const std::string& sbssq) {
  ComPtr<IKTRXUserConfig> user = GetUserConfig();
  std::string codes = user->ReadValue("Sz_Cwbb_Code", nsrsbh + "_" + sbssq, "");
  if (codes.empty()) {
    codes = user->ReadValue("Sz_Cwbb_Code", nsrsbh, "");
    // Once copied, the period's own key is found first, so a later change of the company-wide
    // choice no longer reaches this period.
    if (!codes.empty()) user->WriteValue("Sz_Cwbb_Code", nsrsbh + "_" + sbssq, codes);
  }
  return codes;
}

bool KeepsFinancialStatement(ITaxDeclareInfoV2* d) {
  if (GetSysConfig()->ReadValue("individuation", "CWBB_SZ", "0") != "1") return true;
  if (!ListHas(kFinancialStatementKinds, d->GetSBZLDM())) return true;
  std::string codes = FinancialStatementCodes(d->GetNSRSBH(), d->GetSBSSQ());
  // A choice of blanks only counts as no choice. Declarations of other kinds return earlier and
  // never reach FinancialStatementCodes, which may write a user setting.
  return Trim(codes).empty() || ListHas(codes, d->GetSBZLDM());
}

// The deadline uses the steady clock, so a change of the system time does not stretch or cut the
// wait. last keeps the text of the latest failed attempt, which is appended to the final message.
bool BeginTransWithin(IDBConnection* db, int32_t waitMs, std::string& error) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::string last;
  for (;;) {
    try {
      if (db->BeginTrans()) return true;
      db->GetLastError(last);
    } catch (const std::exception& e) {
      last = e.what();
    }
    // Tested after the attempt, so a wait of 0 still makes one try.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  error = Format("开始事务失败：等待%d毫秒后业务数据库仍被占用。", waitMs) + last;
  return false;
}

int32_t SyncTransWaitMs() {
  std::string text = GetSysConfig()->ReadValue("individuation", "SyncTransWaitMs", "30000");
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number from 0 to 3600000. "5000" gives 5000; "5s" stops at the s and
  // "3600001" is above the limit, so both give 30000.
  return end && *end == '\0' && v >= 0 && v <= 3600000 ? static_cast<int32_t>(v) : 30000;
}

// server and company must not be null. Callers have to test support and not context, because the
// context is already set when the service lookup fails. noConnections separates a company without
// connections from the other failures.
SupportResult OpenDeclareSupport(ITaxAgencyServer* server, const std::string& appCode, IKTRXCompanyInfo* company,
                          const std::string& sbzldm, const std::string& sbssq) {
  SupportResult r;
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  ComPtr<IDBMechanismList> connections;
  ctx->GetCompanyMechanisms(appCode, company->GetQYSBH(), connections);
  if (!connections || connections->Count() == 0) {
    LogErrorFmt("未找到[%s]系统[%s]企业的数据库连接，请检查环境是否正确！", appCode, company->GetQYSBH());
    r.noConnections = true;
    return r;
  }
  r.context = ctx->NewKTEContext(sbzldm, sbssq, company, connections.get(), "", "");
  ComPtr<IInterface> out;
  if (server->Support(IKTRXTaxGetDeclareInfosSupport::kIIDText, r.context.get(), out) != 0) {
    LogErrorFmt("消息处理失败：未找到请求报文中的子系统[%s]对应的代理申报支持服务。", appCode);
    return r;
  }
  // A result of 0 is not enough: the object may be absent or lack this interface, so support is
  // tested once more.
  if (out) r.support = out.As<IKTRXTaxGetDeclareInfosSupport>();
  if (!r.support) LogError("消息处理失败：LAgencyServer.Support为反馈正确的IKTRXTaxGetDeclareInfosSupport实例。");
  return r;
}

namespace {

// Passing this as the kind asks for a history run: stored rows of the period are deleted first and
// report forms are read as well.
constexpr const char* kHistoryKind = "999999";

// A null manager gives an empty text, so it can be used directly in a message.
std::string ManagerError(IDataManagerBase* m) {
  std::string s;
  if (m) m->GetErrorInfo()->GetMessage(s);
  return s;
}

// The kind of the first report decides, and the declaration's own kind stands in when the report
// has none. Without a first report, or with a kind missing from the tax groups, the answer is
// false.
bool IsAnnualReport(ITaxDeclareInfoV2* d) {
  ComPtr<ITaxDeclareReportInfoList> reports = d->GetReportList();
  ComPtr<ITaxDeclareReportInfoV3> first = reports ? reports->Items(0) : nullptr;
  if (!first) return false;
  std::string kind = first->GetSBZLDM().empty() ? d->GetSBZLDM() : first->GetSBZLDM();
  ComPtr<IKTRXTaxInfo> info = GetAppContext()->GetTaxGroupList()->FindTaxInfo(kind);
  return info && EqualsIgnoreCase(info->GetNianBao(), "nb");
}

}  // namespace

// The entry for callers that need the failure text: it ends up in error_info_, where
// LoadHistoryDeclareInfos reads it. This outer frame also covers what is thrown outside the
// transaction's body, such as while the transaction is being started.
int32_t TKTRXAppManager::SyncSBDatas(const std::string& sbssq, IKTRXCompanyInfo* company, ITaxAgencyServer* server,
                                     const std::string& sbzldm, bool flag) {
  return RunFrame({.method = "TKTRXAppManager.SyncSBDatas", .store = error_info_.get()}, [&]() -> int32_t {
    return DoSyncSBDatas(sbssq, company, server, sbzldm, flag);
  }, [](const std::string&) { return -1; });
}

// Replaces an annual declaration's status with the one recorded in the database of sub-system 56.
// The search runs from January of the current year to the current period: 202405 looks at 202401
// to 202405. Finding no row is a success and leaves the status unchanged.
int32_t TKTRXAppManager::CheckAnnualSettlement(ITaxDeclareInfoV2* d, const std::string& currentSbssq) {
  ComPtr<IDBMechanismList> connections;
  GetAppContext()->GetCompanyMechanisms("56", d->GetNSRSBH(), connections);
  ComPtr<IDBConnection> db;
  // Stops at the first mechanism that has a connection; a null list skips the loop and ends in the
  // message below.
  for (int32_t i = 0; connections && !db && i < connections->Count(); ++i)
    if (ComPtr<IDBMechanism> m = connections->Item(i)) db = m->GetConnection();
  if (!db) {
    LogErrorFmt("未找到[%s]系统[%s]企业的数据库连接，请检查环境是否正确！", "56", d->GetNSRSBH());
    return -1;
  }
  std::string year = currentSbssq.substr(0, 4);
  ComPtr<IDBDataSet> ds;
  // Only the first row is read, so the order decides: the earliest kjny, and within it the highest
  // sbpc.
  if (!db->OpenQueryParams("select sbbz from sb56_sbzlb where sbzlbh=? and kjny>=? and kjny<=? "
                           "order by kjny, sbpc desc",
                           {{"", d->GetSBZLDM()}, {"", year + "01"}, {"", currentSbssq}}, ds)) {
    FailStep(Format("查询%s申报库中汇算清缴报表%s失败！", "56", d->GetSBZLDM()));
    return -1;
  }
  if (ds->Eof()) return 0;
  std::string flag = Trim(ds->AsString("sbbz"));
  // The status must be digits only; an empty or other text fails instead of being stored.
  if (flag.empty() || flag.find_first_not_of("0123456789") != std::string::npos) {
    FailStep(Format("转换%s申报库中汇算清缴报表%s失败！", "56", d->GetSBZLDM()));
    return -1;
  }
  d->SetSBZT(flag);
  return 0;
}

// Checks its arguments before a transaction is opened. sbssq is the period asked for, while
// current is the context's period, which later limits the merge and gives the years. Callers may
// come here directly, as DoInitHistoryDatas does.
int32_t TKTRXAppManager::DoSyncSBDatas(const std::string& sbssq, IKTRXCompanyInfo* company, ITaxAgencyServer* server,
                                       const std::string& sbzldm, bool flag) {
  MethodTrace trace("TKTRXAppManager.DoSyncSBDatas");
  if (!company || !server) {
    FailStep("同步申报数据缺少企业或子系统。");
    return -1;
  }
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  const std::string code = server->GetAppCode();
  const std::string nsrsbh = company->GetQYSBH();
  const std::string current = ctx->GetSbssq();
  const bool history = sbzldm == kHistoryKind;
  LogMsgFmt("准备同步[%s]系统[%s]企业[%s]所属期[%s]申报种类的申报数据...", code, nsrsbh, sbssq, sbzldm);

  return InTransaction([&] {
    // The frame sits inside the transaction and turns an exception into -1, so InTransaction sees
    // both kinds of failure as a return value.
    return RunFrame({.method = "TKTRXAppManager.DoSyncSBDatas", .trace = false, .store = error_info_.get()},
                    [&] { return SyncInTransaction(sbssq, company, server, sbzldm, flag, history, current); },
                    [](const std::string&) { return -1; });
  });
}

// Reads into a list of its own, corrects the periods of annual declarations, saves the
// declarations, for a history run saves their report forms, and merges into the context's list
// last. With that order a failed read or save adds nothing to the list the application shows. A
// non-zero result means failure.
int32_t TKTRXAppManager::SyncInTransaction(const std::string& sbssq, IKTRXCompanyInfo* company,
                                           ITaxAgencyServer* server, const std::string& sbzldm, bool flag,
                                           bool history, const std::string& current) {
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  const std::string code = server->GetAppCode();
  const std::string nsrsbh = company->GetQYSBH();

  SupportResult main = OpenDeclareSupport(server, code, company, sbzldm, sbssq);
  if (!main.support) return -1;
  // Optional: sub-system 99 may not be registered or may offer no support. It serves only to read
  // further report forms of declarations that belong to 99, so its absence does not stop the run.
  SupportResult annual;
  if (ComPtr<ITaxAgencyServer> s99 = GetTaxAgencyServerList()->GetItemByKey("99"))
    annual = OpenDeclareSupport(s99.get(), "99", company, sbzldm, sbssq);

  ComPtr<ISbzbManager> sbzb;
  ComPtr<ISbfbManager> sbfb;
  GetDataManager()->GetSbzbManager(sbzb);
  GetDataManager()->GetSbfbManager(sbfb);
  ComPtr<ITaxDeclareInfoList> contextList = ctx->GetDeclareInfoList();

  if (history) {
    // The rows of this sub-system only: the other sub-systems' records stay.
    LogMsgFmt("准备删除[%s]系统[%s]企业当前所属期[%s]的申报信息..", code, nsrsbh, sbssq);
    // Annual declarations are stored under a year alone, so besides the period the year before is
    // cleared: for 202405 these are "202405" and "2023".
    std::string prev = PrevYearText(sbssq);
    // A failed delete is logged and the run goes on; only reading and saving decide the result.
    if (sbfb->Delete(nsrsbh, sbssq, false, "", code, "") != 0)
      LogErrorFmt("删除[%s]企业[%s]所属期的申报附表信息失败:%s", nsrsbh, sbssq, ManagerError(sbfb.get()));
    if (sbzb->Delete(code, nsrsbh, sbssq, prev, "", false) != 0)
      LogErrorFmt("删除[%s]企业[%s]所属期的申报总表信息失败：%s", nsrsbh, sbssq, ManagerError(sbzb.get()));
    contextList->BeginUpdate();
    try {
      // Runs backwards because Delete moves the later entries down; forwards, the entry after a
      // deleted one would be skipped.
      for (int32_t i = contextList->Count() - 1; i >= 0; --i) {
        ComPtr<ITaxDeclareInfoV2> d = contextList->Items(i);
        if (d && EqualsIgnoreCase(d->GetNSRSBH(), nsrsbh) && EqualsIgnoreCase(d->GetAPPCODE(), code) &&
            (d->GetSBSSQ() == sbssq || d->GetSBSSQ() == prev))
          contextList->Delete(i);
      }
    } catch (...) {
      // BeginUpdate and EndUpdate must stay paired, so the exception path closes the update too
      // before passing the exception on.
      contextList->EndUpdate();
      throw;
    }
    contextList->EndUpdate();
    // The mark is kept per sub-system and period, for example under "56_202405", and is reset
    // because the rows it refers to were just deleted.
    GetUserConfig()->SetApprovedInfoSaved(code + "_" + sbssq, nsrsbh, false);
  }

  // Read the declarations.
  ComPtr<ITaxDeclareInfoList> read = contextList->NewList();
  // The number in the message tells which read failed: 1 the current period of a 99 history run, 2
  // the same month a year earlier, 3 the single read of the other cases.
  auto readFailed = [&](int n) {
    FailStep(Format("消息处理失败：LGetDeclareInfos.GetDeclareInfos返回的错误消息%d[SSQ:%s,AppCode:%s]：%s。", n,
                    main.context->GetSbssq(), code, main.support->GetErrorMessage()));
    return -1;
  };
  // A 99 history run reads two periods, for example 202405 and then 202305. The support object
  // takes the period from the context it is bound to, so SetSbssq must come before each call. The
  // context stays on the earlier period afterwards, which is why the report calls further down
  // pass their period themselves.
  if (history && code == "99") {
    main.context->SetSbssq(current);
    if (main.support->GetDeclareInfos(read.get()) != 0) return readFailed(1);
    main.context->SetSbssq(PrevYearText(current) + current.substr(4, 2));
    ComPtr<ITaxDeclareInfoList> second = contextList->NewList();
    if (main.support->GetDeclareInfos(second.get()) != 0) return readFailed(2);
    for (int32_t i = 0; i < second->Count(); ++i) read->Add(second->Items(i).get());
  } else if (main.support->GetDeclareInfos(read.get()) != 0) {
    return readFailed(3);
  }

  LogMsgFmt("从申报数据同步接口同步到[%d]条数据。", read->Count());
  for (int32_t i = 0; i < read->Count(); ++i) {
    ComPtr<ITaxDeclareInfoV2> d = read->Items(i);
    LogMsgFmt("从申报数据同步接口同步到 申报状态:%s, 税额:%f,扩展信息:%s", d->GetSBZTMC(), d->GetSE(),
              d->GetExtParams());
  }
  // Reading nothing is a success. The change mark is cleared here as well, because this return
  // skips the end of the method.
  if (read->Count() == 0) {
    LogMsgFmt("提示：未同步到[%s]系统[%s]企业的[%s]申报种类信息。", code, nsrsbh, sbzldm);
    GetSBZTCookie()->SetSBZTChanged(nsrsbh, false);
    return 0;
  }

  // The settlement check needs both: 56 as the configured declaration sub-system and 56 as the one
  // being synchronised.
  const bool check56 = GetSysConfig()->ReadValue("individuation", "SBSubappCode", "56") == "56" && code == "56";
  for (int32_t i = 0; i < read->Count(); ++i) {
    ComPtr<ITaxDeclareInfoV2> d = read->Items(i);
    // An annual declaration asked for by its own kind keeps its period. When it comes along with
    // another request, "202405" becomes "2024" in both fields. This must happen before the save,
    // so that the row carries the year, and before the merge, which recognises annual entries by a
    // filled NDSBSSQ.
    if (d->GetSBZLDM() != sbzldm && IsAnnualReport(d.get())) {
      std::string year = d->GetSBSSQ().substr(0, 4);
      d->SetSBSSQ(year);
      d->SetNDSBSSQ(year);
      // One failed check gives up the whole synchronisation, before anything read has been saved.
      if (check56 && CheckAnnualSettlement(d.get(), current) != 0) return -1;
    }
    LogMsgFmt("提示：同步到sbzb[%s]系统[%s]企业的[%s]申报种类信息。", d->GetNSRSBH(), d->GetAPPCODE(), d->GetSBSSQ());
  }
  if (sbzb->Update(read.get(), nullptr, false) != 0) {
    FailStep("消息处理失败，保存同步的申报信息失败：" + ManagerError(sbzb.get()));
    return -1;
  }

  if (history) {
    LogMsg("因为是同步历史申报数据，所以还需要同步申报表数据...");
    for (int32_t i = 0; i < read->Count(); ++i) {
      ComPtr<ITaxDeclareInfoV2> d = read->Items(i);
      ComPtr<ITaxDeclareReportInfoList> reports = d->GetReportList();
      // Forms that came with the declaration are used as they are; only an empty list is filled
      // from the support objects.
      if (reports->Count() == 0) {
        LogMsgFmt("当前申报状态为[%s:%s]，准备同步申报表数据...", d->GetSBZT(), d->GetSBZTMC());
        if (d->GetSBZLDM() != kHistoryKind &&
            main.support->GetDeclareReportInfos(d->GetSBSSQ(), d->GetSBZLDM(), reports.get()) != 0) {
          FailStep(Format("消息处理失败：LGetDeclareInfos.GetDeclareReportInfos反馈失败：%s。",
                          main.support->GetErrorMessage()));
          return -1;
        }
        // For 99 the annual support is given the same list, with January of the year before as the
        // period: 202405 asks for 202301.
        if (annual.support && d->GetAPPCODE() == "99" &&
            annual.support->GetDeclareReportInfos(PrevYearText(current) + "01", d->GetSBZLDM(), reports.get()) != 0) {
          FailStep(Format("消息处理失败：qsLGetDeclareInfos.GetDeclareReportInfos反馈失败：%s。",
                          annual.support->GetErrorMessage()));
          return -1;
        }
      }
      // Applies to forms that came along and to forms just read; an empty list is only logged.
      if (reports->Count() > 0) {
        if (sbfb->Update(reports.get(), nullptr, false) != 0) {
          FailStep(Format("消息处理失败：DM.Sbfb.Update保存失败：%s。", ManagerError(sbfb.get())));
          return -1;
        }
      } else {
        LogMsgFmt("[%s]企业的[%s]所属期的[%s]申报种类报表数据为0，无需同步报表数据。", d->GetNSRSBH(), d->GetSBSSQ(),
                  d->GetSBZLDM());
      }
    }
  }

  MergeDeclarations(read.get(), company, flag, current);
  LogMsgFmt("当前申报信息数量：%d", contextList->Count());
  // Reached only when everything was saved and merged, so a failed run leaves the change mark as
  // it was.
  GetSBZTCookie()->SetSBZTChanged(nsrsbh, false);
  return 0;
}

// Puts the declarations read into the context's list, replacing entries they supersede. With flag
// true every period is accepted; with false only the current period and its year, so 202405 lets
// "202405" and "2024" through. Whatever is skipped here is missing from the list only, since
// SyncInTransaction has already saved it.
void TKTRXAppManager::MergeDeclarations(ITaxDeclareInfoList* read, IKTRXCompanyInfo* company, bool flag,
                                        const std::string& current) {
  ComPtr<ITaxDeclareInfoList> list = GetAppContext()->GetDeclareInfoList();
  std::vector<std::string> subApps = GetPlatCompanyManager()->GetCompanySubApps(company->GetQYSBH());
  // The choice of financial statements is applied only to declarations of the company's first
  // sub-system; with no sub-systems the code is empty.
  const std::string firstCode = subApps.empty() ? std::string() : subApps.front();
  const bool cwbbRule = GetSysConfig()->ReadValue("individuation", "CWBB_SZ", "0") == "1";
  const std::string year = current.substr(0, 4);
  list->BeginUpdate();
  // Ends the update on every way out, including an exception in the loop.
  struct End {
    ITaxDeclareInfoList* l;
    ~End() { l->EndUpdate(); }
  } end{list.get()};
  for (int32_t i = 0; i < read->Count(); ++i) {
    ComPtr<ITaxDeclareInfoV2> d = read->Items(i);
    ComPtr<ITaxDeclareReportInfoV3> firstReport = d->GetReportList()->Items(0);
    if (cwbbRule && d->GetAPPCODE() == firstCode && firstReport &&
        ListHas(kFinancialStatementKinds, firstReport->GetCODE()) && !KeepsFinancialStatement(d.get()))
      continue;
    if (!flag) {
      bool december = current.size() >= 6 && current.substr(4, 2) == "12";
      LogMsgFmt(december ? "提示：月份=12时比较LDeclareInfo1.SBSSQ=[%s]和KTRXAppContext.SBSSQ=[%s]"
                         : "提示：月份<>12时比较LDeclareInfo1.SBSSQ=[%s]和KTRXAppContext.SBSSQ=[%s]",
                d->GetSBSSQ(), current);
      if (d->GetSBSSQ() != current && d->GetSBSSQ() != year) continue;
    }
    LogDebugFmt("申报状态[%s]：%s", d->GetSBZT(), d->GetSBZTMC());
    if (d->GetSBGL().empty())
      LogDebugFmt("[%s]系统[%s]企业的[%s]申报种类的申报概览信息为空！", d->GetAPPCODE(), d->GetNSRSBH(), d->GetSBZLDM());
    else
      LogDebug("申报概览：" + d->GetSBGL());
    // The same company, sub-system, kind and period is a plain replacement, so repeated runs do
    // not pile up duplicates.
    if (ComPtr<ITaxDeclareInfoV2> old = list->FindByApp(d->GetNSRSBH(), d->GetAPPCODE(), d->GetSBZLDM(), d->GetSBSSQ())) {
      list->Remove(old.get());
    } else if (!d->GetNDSBSSQ().empty()) {
      // An annual declaration takes the place of its kind's entry of a month of that
      // year only when it brings report forms.
      ComPtr<ITaxDeclareInfoList> same = list->NewList();
      list->Select(d->GetNSRSBH(), "", d->GetSBZLDM(), d->GetAPPCODE(), same.get());
      ComPtr<ITaxDeclareInfoV2> monthly;
      for (int32_t k = 0; k < same->Count() && !monthly; ++k)
        if (same->Items(k)->GetSBSSQ().substr(0, 4) == d->GetNDSBSSQ()) monthly = same->Items(k);
      // For example, an annual entry with NDSBSSQ "2024" meets an entry of the same kind for
      // 202403. With report forms it replaces that entry; without them it is dropped and the
      // monthly one stays. Without a monthly entry it is simply added.
      if (monthly) {
        if (d->GetReportList()->Count() == 0) continue;
        list->Remove(monthly.get());
      }
    }
    list->Add(d.get());
  }
}

// Runs the synchronisation with flag true, so periods other than the current one also enter the
// context's list, and then picks the company's entries for sbssq from there. out may be null when
// only the synchronisation is wanted.
int32_t TKTRXAppManager::LoadHistoryDeclareInfos(ITaxDeclareInfoList* out, const std::string& nsrsbh,
                                                 const std::string& appCode, const std::string& sbzldm,
                                                 const std::string& sbssq) {
  return RunFrame({.method = "TKTRXAppManager.LoadHistoryDeclareInfos", .store = error_info_.get()}, [&]() -> int32_t {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTRXCompanyInfo> company = ctx->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
    if (!company) {
      FailStep(Format("消息处理失败：未找到[%s]企业信息。", nsrsbh));
      return -1;
    }
    ComPtr<ITaxAgencyServer> server = GetTaxAgencyServerList()->GetItemByKey(appCode);
    if (!server) {
      FailStep(Format("消息处理失败：未找到请求报文中的子系统[%s]对应的代理申报支持服务。", appCode));
      return -1;
    }
    if (SyncSBDatas(sbssq, company.get(), server.get(), sbzldm, true) != 0) {
      std::string msg;
      // SyncSBDatas keeps its failure text in the same error_info_, so it must be read before
      // another step replaces it.
      error_info_->GetMessage(msg);
      LogError("消息处理失败，查询历史申报信息失败：" + msg);
      return -1;
    }
    if (out) ctx->GetDeclareInfoList()->GetDeclareInfos(nsrsbh, sbssq, out);
    return 0;
  }, [](const std::string&) { return -1; });
}

// Goes through the sub-systems one after the other, each in a transaction of its own. A sub-system
// that fails is logged and the next one still gets its turn.
void TKTRXAppManager::DoInitHistoryDatas() {
  RunFrame({.method = "TKTRXAppManager.DoInitHistoryDatas"}, [&] {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    // Without a current company there is nothing to read; the page still sees
    // every step.
    ComPtr<IKTRXCompanyInfo> company = ctx->GetCurrentCompany();
    if (!company) LogMsg("没有当前企业，无需准备历史申报数据。");
    ComPtr<ITaxAgencyServerList> servers = GetTaxAgencyServerList();
    const int32_t total = servers->GetCount();
    AppProgressEvent progress = GetOnProgress();
    for (int32_t i = 0; i < total; ++i) {
      // Reported before the work and ahead of the checks, so three sub-systems always give 1, 2
      // and 3 of 3, even when one is skipped.
      if (progress) progress(i + 1, total);
      ComPtr<ITaxAgencyServer> server = servers->GetItem(i);
      if (!server || !company) continue;
      std::string result;
      // The sub-system has to be on this company before its data is read; if the switch fails, its
      // synchronisation is skipped.
      if (server->SwitchCompany(company->GetQYSBH(), result) != 0) {
        LogErrorFmt("切换到企业[%s]失败:%s", company->GetQYSBH(), ReadParamText(result, "ResultMsgStr"));
        continue;
      }
      if (DoSyncSBDatas(ctx->GetSbssq(), company.get(), server.get(), kHistoryKind, false) != 0)
        LogErrorFmt("同步[%s]系统的历史申报数据失败！", server->GetAppCode());
    }
  });
}

// Collects the kinds the context's list holds for the company and sub-system, then sends one
// ReSync message per kind to DoSBBChangedEventHandler. The messages carry the period as it was
// passed in, not the one derived for the search.
void TKTRXAppManager::SyncSBBData(const std::string& appCode, const std::string& nsrsbh, const std::string& sbssq) {
  RunFrame({.method = "TKTRXAppManager.SyncSBBData", .log = FrameLog::kNone}, [&] {
    std::string period = sbssq;
    const std::string year = sbssq.substr(0, 4);
    // For 99 a December period stands for its own year and another month for the year before:
    // 202412 searches "2024", 202405 searches "2023". Entries under the period's own year are
    // accepted in either case.
    if (appCode == "99" && sbssq.size() >= 6) period = sbssq.substr(4, 2) == "12" ? year : PrevYearText(sbssq);
    std::vector<std::string> kinds;
    ComPtr<ITaxDeclareInfoList> list = GetAppContext()->GetDeclareInfoList();
    for (int32_t i = 0; i < list->Count(); ++i) {
      ComPtr<ITaxDeclareInfoV2> d = list->Items(i);
      if (!d || !EqualsIgnoreCase(d->GetNSRSBH(), nsrsbh) || !EqualsIgnoreCase(d->GetAPPCODE(), appCode)) continue;
      if (d->GetSBSSQ() != period && d->GetSBSSQ() != year) continue;
      // A kind with several matching entries is sent once, in the order of first appearance.
      if (std::find(kinds.begin(), kinds.end(), d->GetSBZLDM()) == kinds.end()) kinds.push_back(d->GetSBZLDM());
    }
    // The handler runs after the walk through the list has ended, so changes it makes to the list
    // cannot disturb the indices above.
    for (const std::string& kind : kinds) {
      nlohmann::ordered_json m = {{"AppCode", appCode}, {"NSRSBH", nsrsbh}, {"SBSSQ", sbssq},
                                  {"SBZLDM", kind},     {"Type", "ReSync"}, {"SBB", nlohmann::json::array()}};
      DoSBBChangedEventHandler(DumpJson(m));
    }
  }, [](const std::string& text) { LogError("[TKTRXAppManager.SyncSBBData] 异常. " + text); });
}

}  // namespace ktrx
