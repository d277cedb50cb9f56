// The host messages about declarations: a declaration's state changed, its report
// forms changed or a change was confirmed, and approved information was
// downloaded. Each brings the records and the context's declaration list in line
// with the message and never lets an exception out.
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
#include "workers/company_hdxx_tool.h"
#include "workers/lmbk_queue.h"
#include "workers/sync_sb_data_thread.h"

namespace ktrx {
namespace {

using Json = nlohmann::json;

std::string Text(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Parses a message; an object or nothing.
bool ParseMessage(const std::string& text, Json& out) {
  out = Json::parse(text, nullptr, false);
  if (out.is_object()) return true;
  LogError("消息处理失败，消息报文解析失败：" + text);
  return false;
}

std::string ManagerError(IDataManagerBase* m) {
  std::string s;
  if (m) m->GetErrorInfo()->GetMessage(s);
  return s;
}

// The period a message of a sub-system is compared and looked up under: the
// annual-settlement sub-system "99" keeps the year before (December: the year).
std::string LookupPeriod(const std::string& appCode, const std::string& sbssq) {
  if (appCode != "99" || sbssq.size() < 6) return sbssq;
  return sbssq.substr(4, 2) == "12" ? sbssq.substr(0, 4) : PrevYearText(sbssq);
}

// The company and the sub-system's server a message names; a missing one is logged.
bool FindCompanyAndServer(const std::string& nsrsbh, const std::string& appCode, ComPtr<IKTRXCompanyInfo>& company,
                          ComPtr<ITaxAgencyServer>& server) {
  company = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
  if (!company) {
    LogErrorFmt("消息处理失败：未找到[%s]企业信息。", nsrsbh);
    return false;
  }
  server = GetTaxAgencyServerList()->GetItemByKey(appCode);
  if (!server) {
    LogErrorFmt("消息处理失败：未找到请求报文中的子系统[%s]对应的代理申报支持服务。", appCode);
    return false;
  }
  return true;
}

// A copy the handler changes; it replaces the list's entry only once saved.
ComPtr<ITaxDeclareInfoV2> Copy(ITaxDeclareInfoList* list, ITaxDeclareInfoV2* d) {
  ComPtr<ITaxDeclareInfoV2> c = list->NewDeclareInfo();
  c->Assign(d);
  return c;
}

void Replace(ITaxDeclareInfoList* list, ITaxDeclareInfoV2* old, ITaxDeclareInfoV2* fresh) {
  list->BeginUpdate();
  int32_t i = list->IndexOf(old);
  if (i >= 0) {
    list->Delete(i);
    list->Insert(i, fresh);
  } else {
    list->Add(fresh);
  }
  list->EndUpdate();
}

}  // namespace

void TKTRXAppManager::FireDataChanged() {
  if (AppDataChangedEvent e = GetOnDataChanged()) e();
}

ComPtr<ITaxDeclareInfoV2> TKTRXAppManager::FindMessageDeclaration(const std::string& nsrsbh, const std::string& sbzldm,
                                                                  const std::string& sbssq) {
  ComPtr<ITaxDeclareInfoV2> d = GetAppContext()->GetDeclareInfoList()->Find(nsrsbh, sbzldm, sbssq);
  if (d && !KeepsFinancialStatement(d.get())) return nullptr;
  return d;
}

void TKTRXAppManager::DoSBZTChangedEventHandler(const std::string& json) {
  RunFrame({.method = "TKTRXAppManager.DoSBZTChangedEventHandler"}, [&] {
    Json m;
    if (!ParseMessage(json, m)) return;
    LogMsg(json);
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    const std::string current = ctx->GetSbssq();
    std::string nsrsbh = Text(m, "NSRSBH"), appCode = Text(m, "AppCode"), kind = Text(m, "SBZLDM");
    std::string sbssq = Text(m, "SBSSQ");
    if (sbssq.empty()) sbssq = current;
    LogMsgFmt("准备请求同步[%s]系统[%s]企业的[%s]所属期的[%s]申报信息...", appCode, nsrsbh, sbssq, kind);
    ComPtr<ITaxDeclareInfoList> list = ctx->GetDeclareInfoList();
    if (sbssq != current) {
      ComPtr<ITaxDeclareInfoList> have = list->NewList();
      if (list->GetDeclareInfos(nsrsbh, sbssq, have.get()) == 0) {
        ComPtr<ITaxDeclareInfoList> loaded = list->NewList();
        if (LoadHistoryDeclareInfos(loaded.get(), nsrsbh, appCode, kind, sbssq) != 0) return;
        list->BeginUpdate();
        try {
          for (int32_t i = 0; i < loaded->Count(); ++i) {
            ComPtr<ITaxDeclareInfoV2> d = loaded->Items(i);
            if (list->IndexOf(d.get()) >= 0 || !KeepsFinancialStatement(d.get())) continue;
            list->Add(d.get());
          }
        } catch (...) {
          list->EndUpdate();
          throw;
        }
        list->EndUpdate();
      }
    }
    ComPtr<ITaxDeclareInfoV2> d = FindMessageDeclaration(nsrsbh, kind, sbssq);
    if (!d && appCode != "99") {
      ComPtr<IKTRXTaxGroup> group = ctx->GetTaxGroupList()->FindGroupOfTax(kind);
      if (group && group->GetAnnual()) {
        d = FindMessageDeclaration(nsrsbh, kind, PrevYearText(sbssq));
        if (d && d->GetAPPCODE() != "99") {
          LogErrorFmt("消息处理失败：请求报文中的子系统[%s]申报代码[%s]与当前申报信息中子系统[%s]不符合规则。", appCode, kind,
                      d->GetAPPCODE());
          return;
        }
      }
      if (!d) {
        LogError("消息处理失败：未找到相关申报信息：" + json);
        return;
      }
    } else if (!d) {
      LogError("消息处理失败：未找到相关申报信息：" + json);
      return;
    } else if (d->GetAPPCODE() != appCode) {
      LogErrorFmt("消息处理失败：请求报文中的子系统[%s]与当前申报信息中子系统[%s]不一致。", appCode, d->GetAPPCODE());
      return;
    }
    ComPtr<IKTRXCompanyInfo> company;
    ComPtr<ITaxAgencyServer> server;
    if (!FindCompanyAndServer(nsrsbh, appCode, company, server)) return;
    if (DoSyncSBDatas(sbssq, company.get(), server.get(), kind, false) != 0) return;
    if (Text(m, "RELOADRPT") == "1") SyncSBBData(appCode, nsrsbh, sbssq);
    if (sbssq == current) FireDataChanged();
    LogMsg("成功处理申报状态改变消息，数据同步成功！");
  });
}

int32_t TKTRXAppManager::ApplyReportEntries(const std::string& sbbText, ITaxDeclareInfoV2* target,
                                            const ReportReader& read) {
  Json entries = Json::parse(sbbText, nullptr, false);
  if (!entries.is_array()) return -1;
  ComPtr<ISbzbManager> sbzb;
  ComPtr<ISbfbManager> sbfb;
  GetDataManager()->GetSbzbManager(sbzb);
  GetDataManager()->GetSbfbManager(sbfb);
  const std::string code = target->GetAPPCODE(), nsrsbh = target->GetNSRSBH();
  const std::string sbssq = target->GetSBSSQ(), kind = target->GetSBZLDM();
  for (const Json& e : entries) {
    std::string type = Text(e, "TYPE"), bbdm = Text(e, "BBDM");
    ComPtr<ITaxDeclareReportInfoList> reports = target->GetReportList();
    if (type == "delete") {
      ComPtr<ITaxDeclareReportInfoV3> r = reports->FindByCode(bbdm);
      if (!r) {
        LogErrorFmt("未找到[%s]系统[%s]企业的[%s]所属期的[%s]税种的[%s]报表信息。", code, nsrsbh, sbssq, kind, bbdm);
        continue;
      }
      if (sbfb->Delete(nsrsbh, sbssq, false, bbdm, code, kind) != 0) {
        FailStep(Format("删除[%s]系统[%s]企业的[%s]所属期的[%s]税种的[%s]报表信息失败：%s。", code, nsrsbh, sbssq, kind,
                        bbdm, ManagerError(sbfb.get())));
        return -1;
      }
      reports->Remove(r.get());
      LogMsgFmt("删除报表后，当前[%s:%s]还存在的报表数量：%d", kind, target->GetSBZLMC(), reports->Count());
      if (reports->Count() > 0) {
        LogMsgFmt("当前该申报信息[%s:%s]的报表数量不为0，不能修改申报状态。", kind, target->GetSBZLMC());
        continue;
      }
      std::string state = target->GetSBZT();
      if (state == "1" || state == "7" || state == "8") {
        LogMsgFmt("申报状态被重写原SBZTMC=%s,SBZT=%s,%s,%s", target->GetSBZTMC(), state, "0", "未填写");
        target->SetSBZT("0");
        target->SetSBZT_KTRX("0");
        target->SetSBZTMC("未填写");
        if (sbzb->Update(target) != 0) {
          FailStep("消息处理失败：" + ManagerError(sbzb.get()));
          return -1;
        }
      }
    } else if (type == "add" || type == "modify") {
      ComPtr<ITaxDeclareReportInfoList> fresh = reports->NewList();
      std::string error;
      if (read(fresh.get(), error) != 0) {
        FailStep("消息处理失败：同步报表数据失败：" + error);
        return -1;
      }
      if (fresh->Count() == 0) {
        FailStep("消息处理失败：LReportList.Count = 0");
        return -1;
      }
      if (sbfb->Update(fresh.get(), nullptr, false) != 0) {
        FailStep("消息处理失败：" + ManagerError(sbfb.get()));
        return -1;
      }
      target->SetReportList(fresh.get());
      if (target->GetSBZT() == "0") {
        target->SetSBZT("1");
        target->SetSBZT_KTRX("1");
        target->SetSBZTMC("已填写");
        if (sbzb->Update(target) != 0) {
          FailStep("消息处理失败：" + ManagerError(sbzb.get()));
          return -1;
        }
      }
    } else {
      LogErrorFmt("不支持的申报表类型：%s", type);
    }
  }
  return 0;
}

// Runs body inside a transaction of the business database: committed when it
// answers 0, rolled back otherwise or on an exception (which goes on).
int32_t TKTRXAppManager::InTransaction(const std::function<int32_t()>& body) {
  ComPtr<IDBMechanism> mech = GetAppContext()->GetDatabase();
  ComPtr<IDBConnection> db = mech ? mech->GetConnection() : nullptr;
  if (!db) {
    FailStep("业务数据库未打开。");
    return -1;
  }
  std::string error;
  if (!BeginTransWithin(db.get(), SyncTransWaitMs(), error)) {
    FailStep(error);
    return -1;
  }
  int32_t rc;
  try {
    rc = body();
  } catch (...) {
    db->RollbackTrans();
    throw;
  }
  if (rc != 0) {
    db->RollbackTrans();
    return rc;
  }
  if (!db->CommitTrans()) {
    std::string e;
    db->GetLastError(e);
    FailStep("提交事务失败：" + e);
    return -1;
  }
  return 0;
}

void TKTRXAppManager::DoSBBChangedEventHandler(const std::string& json) {
  RunFrame({.method = "TKTRXAppManager.DoSBBChangedEventHandler"}, [&] {
    Json m;
    if (!ParseMessage(json, m)) return;
    std::string nsrsbh = Text(m, "NSRSBH"), appCode = Text(m, "AppCode"), kind = Text(m, "SBZLDM");
    std::string sbssq = Text(m, "SBSSQ"), type = Text(m, "Type"), sdbz = Text(m, "SDBZ");
    auto sbb = m.find("SBB");
    if (sbb == m.end() || !sbb->is_array()) {
      LogError("消息处理失败，消息报文没有SBB节点：" + json);
      return;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    const std::string current = ctx->GetSbssq();
    const std::string period = LookupPeriod(appCode, sbssq.empty() ? current : sbssq);
    ComPtr<ISbfbManager> sbfb;
    GetDataManager()->GetSbfbManager(sbfb);
    if (Text(m, "Model") == "1") {
      std::string used = Text(m, "RptUsedText");
      LogMsg("简化选表的时候传过来的报表编号：" + used);
      ComPtr<ITaxDeclareReportInfoList> stored = ctx->NewDeclareReportInfoList();
      if (sbfb->Query(stored.get(), nsrsbh, period, false, kind, "") == 0)
        for (int32_t i = 0; i < stored->Count(); ++i) {
          ComPtr<ITaxDeclareReportInfoV3> r = stored->Items(i);
          if (r->GetSBSSQ() != period || ListHas(used, r->GetCODE())) continue;
          if (sbfb->Delete(nsrsbh, period, false, r->GetCODE(), appCode, kind) != 0)
            LogErrorFmt("删除[%s]系统[%s]企业的[%s]所属期的[%s]税种的[%s]报表信息失败：%s。", appCode, nsrsbh, period, kind,
                        r->GetCODE(), ManagerError(sbfb.get()));
        }
    }
    LogMsg("是否同步标志：" + sdbz);
    LogMsgFmt("准备修改[%s]系统[%s]企业的[%s]所属期的[%s]税种的报表信息...", appCode, nsrsbh, period, kind);
    if (period != LookupPeriod(appCode, current)) {
      LogMsgFmt("消息中的申报所属期[%s]与本系统中[%s]的不一致，需要加载[%s]所属期的申报数据。", period, current, period);
      LoadHistoryDeclareInfos(nullptr, nsrsbh, appCode, kind, period);
    }
    ComPtr<ITaxDeclareInfoV2> d = FindMessageDeclaration(nsrsbh, kind, period);
    if (!d) {
      LogError("消息处理失败：未找到相关申报信息：" + json);
      return;
    }
    if (d->GetAPPCODE() != appCode)
      LogMsgFmt("注意：请求报文中的子系统[%s]与当前申报信息中子系统[%s]不一致。", appCode, d->GetAPPCODE());
    ComPtr<IKTRXCompanyInfo> company;
    ComPtr<ITaxAgencyServer> server;
    if (!FindCompanyAndServer(nsrsbh, appCode, company, server)) return;
    ComPtr<IKTRXTaxGetDeclareInfosSupport> support =
        OpenDeclareSupport(server.get(), appCode, company.get(), kind, period).support;
    if (!support) return;
    ComPtr<ITaxDeclareInfoList> list = ctx->GetDeclareInfoList();
    ReportReader reader = [&](ITaxDeclareReportInfoList* out, std::string& error) {
      if (support->GetDeclareReportInfos(period, kind, out) == 0) return 0;
      error = support->GetErrorMessage();
      return -1;
    };

    if (type == "ReSync") {
      LogMsg("开始事务...");
      ComPtr<ITaxDeclareInfoV2> fresh = Copy(list.get(), d.get());
      int32_t rc = InTransaction([&] {
        // The forms are read first: a failed read leaves the stored ones.
        ComPtr<ITaxDeclareReportInfoList> reports = ctx->NewDeclareReportInfoList();
        std::string error;
        if (reader(reports.get(), error) != 0) {
          FailStep("消息处理失败：同步报表数据失败：" + error);
          return -1;
        }
        for (const std::string& p : {period, period.size() == 4 ? period + "01" : std::string()}) {
          if (p.empty()) continue;
          if (sbfb->Delete(nsrsbh, p, false, "", appCode, kind) != 0) {
            FailStep("消息处理失败：" + ManagerError(sbfb.get()));
            return -1;
          }
        }
        LogMsgFmt("同步sbfb时，传的ssq=[%s]", period);
        if (reports->Count() == 0) {
          LogMsgFmt("企业 %s 所属期 %s 税种 %s：LReportList.Count = 0", nsrsbh, period, kind);
        } else if (sbfb->Update(reports.get(), nullptr, false) != 0) {
          FailStep("消息处理失败：同步报表数据失败：" + ManagerError(sbfb.get()));
          return -1;
        }
        fresh->SetReportList(reports.get());
        return 0;
      });
      if (rc != 0) return;
      Replace(list.get(), d.get(), fresh.get());
      FireDataChanged();
      return;
    }

    const std::string entries = sbb->dump();
    if (sdbz == "1" && sbb->size() <= 1) {
      LogMsgFmt("SDBZ是1,然后报表数量是%d", static_cast<int>(sbb->size()));
      LogMsg("进行异步！");
      LogMsg("启动线程，异步执行同步数据...");
      ComPtr<ITaxDeclareInfoV2> target = d;
      TSyncSBDataThread::Start(&thread_window_, &threads_, support, ctx->NewDeclareReportInfoList(), period, kind,
                               [this, entries, target](ITaxDeclareReportInfoList* read, const std::string& error) {
                                 ApplyReportEntriesFrom(entries, target.get(), read, error);
                               });
      return;
    }
    LogMsg("SDBZ不是1，非异步操作！");
    ComPtr<ITaxDeclareInfoV2> fresh = Copy(list.get(), d.get());
    if (InTransaction([&] { return ApplyReportEntries(entries, fresh.get(), reader); }) != 0) return;
    Replace(list.get(), d.get(), fresh.get());
    FireDataChanged();
  });
}

void TKTRXAppManager::ApplyReportEntriesFrom(const std::string& entries, ITaxDeclareInfoV2* target,
                                             ITaxDeclareReportInfoList* read, const std::string& error) {
  RunFrame({.method = "TKTRXAppManager.DoSBBChangedEventHandler", .trace = false}, [&] {
    ComPtr<ITaxDeclareInfoList> list = GetAppContext()->GetDeclareInfoList();
    ComPtr<ITaxDeclareInfoV2> fresh = Copy(list.get(), target);
    ReportReader pre = [&](ITaxDeclareReportInfoList* out, std::string& e) {
      if (!read) {
        e = error;
        return -1;
      }
      for (int32_t i = 0; i < read->Count(); ++i) out->Add(read->Items(i).get());
      return 0;
    };
    if (InTransaction([&] { return ApplyReportEntries(entries, fresh.get(), pre); }) != 0) return;
    Replace(list.get(), target, fresh.get());
    FireDataChanged();
  });
}

void TKTRXAppManager::DoSbChangeConfirmEventHandler(const std::string& json) {
  RunFrame({.method = "TKTRXAppManager.DoSbChangeConfirmEventHandler"}, [&] {
    LogMsgFmt("收到消息：%s", json);
    Json m;
    if (!ParseMessage(json, m)) return;
    std::string nsrsbh = Text(m, "NSRSBH"), appCode = Text(m, "AppCode"), kind = Text(m, "SBZLDM");
    std::string sbssq = Text(m, "SBSSQ");
    if (nsrsbh.empty() || appCode.empty() || kind.empty() || sbssq.empty()) {
      LogError("消息处理失败，消息报文数据项缺失。");
      return;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    const std::string period = LookupPeriod(appCode, sbssq);
    if (period != LookupPeriod(appCode, ctx->GetSbssq()))
      LoadHistoryDeclareInfos(nullptr, nsrsbh, appCode, kind, period);
    ComPtr<ITaxDeclareInfoV2> d = FindMessageDeclaration(nsrsbh, kind, period);
    if (!d) {
      LogError("消息处理失败：未找到相关申报信息：" + json);
      return;
    }
    ComPtr<ITaxDeclareInfoList> list = ctx->GetDeclareInfoList();
    ComPtr<ITaxDeclareInfoV2> fresh = Copy(list.get(), d.get());
    fresh->SetSBZT("0");
    fresh->SetSBZT_KTRX("0");
    fresh->SetSBZTMC("未申报");
    ComPtr<ISbzbManager> sbzb;
    GetDataManager()->GetSbzbManager(sbzb);
    if (sbzb->Update(fresh.get()) != 0) {
      LogError("消息处理失败，保存申报信息失败：" + ManagerError(sbzb.get()));
      return;
    }
    Replace(list.get(), d.get(), fresh.get());
    FireDataChanged();
  });
}

void TKTRXAppManager::DoApprovedInfoDownloadEventHandler(const std::string& json) {
  RunFrame({.method = "TKTRXAppManager.DoApprovedInfoDownloadEventHandler"}, [&] {
    Json m;
    if (!ParseMessage(json, m)) return;
    LogMsg("收到核定信息:" + json);
    auto sbzl = m.find("SBZL");
    if (sbzl == m.end() || !sbzl->is_array()) {
      LogError("消息处理失败，消息报文没有SBZL节点：" + json);
      return;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    const std::string current = ctx->GetSbssq();
    std::string appCode = Text(m, "AppCode"), nsrsbh = Text(m, "NSRSBH"), sbssq = Text(m, "SBSSQ");
    std::string xml = Trim(Text(m, "HdxxInfo"));
    if (!TCompanyHdxxTool::IsValidHdxxXml(xml)) {
      LogError("消息处理失败，核定信息xml格式不正确：" + xml);
      xml.clear();
    }
    if (sbssq.empty()) sbssq = current;
    TCompanyHdxxTool::SaveHdxx(appCode, nsrsbh, sbzl->dump(), xml, sbssq);
    if (GetUserConfig()->ReadValue("UserConfig", "SyncLMBK", "1") == "1") {
      std::vector<std::string> kinds = threads_.Kinds();
      if (std::find(kinds.begin(), kinds.end(), "TSyncToLmbkThread") != kinds.end())
        QueueLmbkRequest(nlohmann::ordered_json{{"type", "upload_hdxx"}, {"appcode", appCode}, {"nsrsbh", nsrsbh},
                                                {"sbssq", sbssq}, {"HdxxInfo", xml}}
                             .dump());
    }
    ComPtr<ITaxDeclareInfoList> list = ctx->GetDeclareInfoList();
    std::vector<std::string> codes;
    for (const Json& k : *sbzl)
      if (k.is_object()) codes.push_back(Text(k, "SBZLDM"));
    if (Text(m, "SzCwbb") == "1") {
      std::string joined;
      for (const std::string& c : codes) joined += "|" + c;
      if (!joined.empty()) {
        ComPtr<IKTRXUserConfig> user = GetUserConfig();
        user->WriteValue("Sz_Cwbb_Code", nsrsbh + "_" + sbssq, joined);
        user->WriteValue("Sz_Cwbb_Code", nsrsbh, joined);
      }
      ComPtr<ITaxDeclareInfoList> have = list->NewList();
      list->GetDeclareInfos(nsrsbh, sbssq, have.get());
      for (int32_t i = 0; i < have->Count(); ++i) {
        ComPtr<ITaxDeclareInfoV2> d = have->Items(i);
        if (ListHas(kFinancialStatementKinds, d->GetSBZLDM()) &&
            std::find(codes.begin(), codes.end(), d->GetSBZLDM()) == codes.end())
          list->Remove(d.get());
      }
      return;
    }
    if (sbssq != current) {
      ComPtr<ITaxDeclareInfoList> have = list->NewList();
      if (list->GetDeclareInfos(nsrsbh, sbssq, have.get()) == 0 && !codes.empty() &&
          LoadHistoryDeclareInfos(nullptr, nsrsbh, appCode, codes.front(), sbssq) != 0)
        return;
    } else {
      GetSBZTCookie()->SetSBZTChanged(nsrsbh, true);
    }
    ComPtr<IKTRXCompanyInfo> company = ctx->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
    if (!company) {
      LogErrorFmt("消息处理失败：未找到[%s]企业信息。", nsrsbh);
      return;
    }
    if (codes.empty()) {
      LogError("消息中未解析到申报信息。");
      return;
    }
    // The approval lists the kinds the company must declare for the period: new kinds
    // are added, and declarations of this sub-system whose kind it no longer lists
    // are replaced (their report forms and rows deleted) unless they were declared
    // already. Financial-statement kinds follow their own messages (above) and are
    // never replaced here; with individuation/CWBB_SZ "1" one is added only when no
    // kinds are chosen for the company and period or it is one of them.
    const bool cwbbChosen = GetSysConfig()->ReadValue("individuation", "CWBB_SZ", "0") == "1";
    const std::string chosen = cwbbChosen ? FinancialStatementCodes(nsrsbh, sbssq) : std::string();
    std::vector<ComPtr<ITaxDeclareInfoV2>> added, replaced;
    for (const Json& k : *sbzl) {
      if (!k.is_object()) continue;
      std::string kind = Text(k, "SBZLDM"), code = appCode, period = sbssq;
      if (!chosen.empty() && ListHas(kFinancialStatementKinds, kind) && !ListHas(chosen, kind)) continue;
      ComPtr<IKTRXTaxGroup> group = ctx->GetTaxGroupList()->FindGroupOfTax(kind);
      if (group && group->GetAnnual()) {
        code = "99";
        period = PrevYearText(sbssq);
      }
      if (list->Find(nsrsbh, kind, period)) {
        LogMsgFmt("[%s]系统[%s]企业[%s]所属期[%s]申报信息已存在。", code, nsrsbh, period, kind);
        continue;
      }
      ComPtr<ITaxDeclareInfoV2> d = list->NewDeclareInfo();
      d->SetAPPCODE(code);
      d->SetNSRSBH(nsrsbh);
      d->SetSBZLDM(kind);
      d->SetSBZLMC(Text(k, "SBZLMC"));
      d->SetSBSSQ(period);
      d->SetSBZT("0");
      d->SetSBZTMC("未填写");
      added.push_back(d);
    }
    ComPtr<ITaxDeclareInfoList> held = list->NewList();
    list->GetDeclareInfos(nsrsbh, sbssq, held.get());
    for (int32_t i = 0; i < held->Count(); ++i) {
      ComPtr<ITaxDeclareInfoV2> d = held->Items(i);
      const std::string kind = d->GetSBZLDM(), state = d->GetSBZT();
      if (d->GetAPPCODE() != appCode || std::find(codes.begin(), codes.end(), kind) != codes.end()) continue;
      if (ListHas(kFinancialStatementKinds, kind)) continue;
      if (!state.empty() && state != "0" && state != "1") continue;  // declared: its record stays
      replaced.push_back(d);
    }
    ComPtr<ISbzbManager> sbzb;
    ComPtr<ISbfbManager> sbfb;
    GetDataManager()->GetSbzbManager(sbzb);
    GetDataManager()->GetSbfbManager(sbfb);
    int32_t rc = InTransaction([&] {
      for (const ComPtr<ITaxDeclareInfoV2>& d : replaced) {
        ComPtr<ITaxDeclareReportInfoList> forms = ctx->NewDeclareReportInfoList();
        ComPtr<ITaxDeclareReportInfoList> mine = ctx->NewDeclareReportInfoList();
        bool ok = sbfb->Query(forms.get(), nsrsbh, sbssq, false, d->GetSBZLDM(), "") == 0;
        for (int32_t i = 0; ok && i < forms->Count(); ++i)
          if (forms->Items(i)->GetAPPCODE() == appCode) mine->Add(forms->Items(i).get());
        if (!ok || (mine->Count() > 0 && sbfb->Delete(mine.get(), nullptr, false) != 0)) {
          LogErrorFmt("删除[%s]系统[%s]企业[%s]所属期[%s]申报种类的报表数据失败。", appCode, nsrsbh, sbssq,
                      d->GetSBZLDM());
          return -1;
        }
        if (sbzb->Delete(nsrsbh, sbssq, appCode, d->GetSBZLDM()) != 0) {
          LogErrorFmt("删除[%s]系统[%s]企业[%s]所属期[%s]申报数据失败。", appCode, nsrsbh, sbssq, d->GetSBZLDM());
          return -1;
        }
      }
      for (const ComPtr<ITaxDeclareInfoV2>& d : added)
        if (sbzb->Update(d.get()) != 0) {
          LogErrorFmt("消息处理失败，保存申报信息失败：%s", ManagerError(sbzb.get()));
          return -1;
        }
      return 0;
    });
    if (rc != 0) return;
    for (const ComPtr<ITaxDeclareInfoV2>& d : replaced) list->Remove(d.get());
    for (const ComPtr<ITaxDeclareInfoV2>& d : added) list->Add(d.get());
    LogMsg("成功处理核定信息下载消息！");
    if (AppApprovedInfoEvent event = GetOnApprovedInfo())
      event(Json{{"AppCode", appCode}, {"NSRSBH", nsrsbh}, {"SBSSQ", sbssq}}.dump());
  });
}

}  // namespace ktrx
