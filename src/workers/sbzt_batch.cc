#include "workers/sbzt_batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>

#include "app/app_manager.h"
#include "app/sbzt_lists.h"
#include "frame/env.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/data_managers.h"
#include "ktrx/error_info.h"
#include "ktrx/info_lists.h"
#include "net/http_clients.h"
#include "net/sso_login.h"
#include "util/json_io.h"
#include "workers/company_hdxx_tool.h"

namespace ktrx {
namespace {

using OJson = nlohmann::ordered_json;

constexpr int kMaxWorkers = 4;

std::string ManagerError(IDataManagerBase* m) {
  std::string msg;
  if (m) m->GetErrorInfo()->GetMessage(msg);
  return msg;
}

// "yyyy-mm-dd" of the first and the last day of a month.
std::string DayText(std::chrono::year_month_day d) {
  return Format("%04d-%02d-%02d", static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
                static_cast<int>(static_cast<unsigned>(d.day())));
}

// The query of a period "YYYYMM": its month and the month after, when returns
// are filed.
OJson StateQuery(const std::string& sbssq) {
  using namespace std::chrono;
  year_month ym{year{std::stoi(sbssq.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(sbssq.substr(4, 2)))}};
  year_month next = ym + months{1};
  return OJson{{"sssqq", DayText(ym / 1)},
               {"sssqz", DayText(year_month_day{ym / last})},
               {"sbrqQ", DayText(next / 1)},
               {"sbrqZ", DayText(year_month_day{next / last})},
               {"sbzlDm", ""},
               {"zsxmDm", ""}};
}

bool IsPeriod(const std::string& s) {
  if (s.size() != 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  int m = std::stoi(s.substr(4, 2));
  return m >= 1 && m <= 12;
}

// The batch's state shared by its workers and the caller waiting for them.
struct BatchRun {
  std::mutex mu;
  std::mutex sinkMu;  // one sink call at a time; held only around the call
  std::condition_variable cv;
  int running = 0;
  int done = 0;
  int total = 0;
  TThreadSafeData results;
  SbztProgressSink sink;
};

void RunWorker(const std::vector<SbztAccount>& accounts, const std::string& sbssq, const std::string& base,
               BatchRun& run, std::stop_token st) {
  // The rows are a copy of the bureau's, fetched again by the next batch: this
  // worker's own connection commits without waiting for the disk (WAL keeps the
  // database consistent), so the workers' commits do not queue on the disk.
  if (ComPtr<IDBConnection> db = BusinessDatabase(CurrentEnv())) db->ExecScript("PRAGMA synchronous=NORMAL");
  ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
  for (const SbztAccount& a : accounts) {
    if (st.stop_requested()) break;
    OJson result{{"sh", a.sh}, {"qymc", ""}, {"sfcg", "失败"}, {"error", ""}};
    try {
      if (ComPtr<IKTRXCompanyInfo> c = companies->GetByQYSBH(a.sh)) result["qymc"] = c->GetQYMC();
      std::string error;
      if (a.zh.empty() || a.mm.empty()) {
        error = "账户或密码为空。";
      } else if (TGetSbztInfo::SyncCompanySbzt(a.sh, a.zh, a.mm, sbssq, error, base)) {
        result["sfcg"] = "成功";
      }
      if (result["sfcg"] != "成功") result["error"] = a.sh + ":" + error;
    } catch (const std::exception& e) {
      LogError(std::string("[TThread_GetSbztBatch.Execute]") + e.what());
      result["sfcg"] = "失败";
      result["error"] = a.sh + ":获取申报状态异常。";
    }
    run.results.AddObject(result);
    if (!run.sink) continue;
    std::lock_guard sinkLock(run.sinkMu);
    int done;
    {
      std::lock_guard lock(run.mu);
      done = ++run.done;
    }
    try {
      run.sink(result, done, run.total);
    } catch (const std::exception& e) {
      LogError(std::string("[TThread_GetSbztBatch.Progress]") + e.what());
    }
  }
}

std::mutex& WriterTurn() {
  static std::mutex mu;
  return mu;
}

// One call of the declaration centre for a signed-on company: false with the
// bureau's message, or failText when it gave none or could not be reached. A
// reply that is no JSON raises.
bool PostToBureau(const std::string& base, const std::string& path, const std::string& tgc, const OJson& body,
                  const std::string& sh, const char* failText, OJson& reply, std::string& error) {
  std::string text;
  if (!THttpClientFacade::PostJson((base.empty() ? TGetSbztInfo::GetWsbsdtUrl() : base) + path +
                                       "?DZSWJ_TGC=" + UrlEncode(tgc),
                                   DumpJson(body), text)) {
    LogErrorFmt("企业[%s]访问[%s]失败：%s", sh, path, text);
    error = failText;
    return false;
  }
  reply = ParseJsonText(text);
  if (JsonMemberText(reply, "success") == "true") return true;
  error = JsonMemberText(reply, "message");
  if (error.empty()) error = failText;
  return false;
}

}  // namespace

bool TThreadSafeData::AddText(const std::string& json) {
  OJson j = OJson::parse(json, nullptr, false);
  if (!j.is_object()) return false;
  AddObject(j);
  return true;
}

void TThreadSafeData::AddObject(const OJson& object) {
  std::lock_guard lock(mu_);
  items_.push_back(object);
}

std::string TThreadSafeData::AsJson() {
  std::lock_guard lock(mu_);
  return DumpJson(items_);
}

int TThreadSafeData::Count() {
  std::lock_guard lock(mu_);
  return static_cast<int>(items_.size());
}

std::string TGetSbztInfo::GetWsbsdtUrl() {
  std::string base = CurrentEnv().SysConfig("WEBHOST", "WSBSDT_Url", "");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

bool TGetSbztInfo::LoadAccounts(std::vector<SbztAccount>& accounts, std::string& error) {
  accounts.clear();
  ComPtr<ISmrzxxManager> m;
  GetDataManager()->GetSmrzxxManager(m);
  std::string json;
  if (!m || m->Query("", json) != 0) {
    LogError("加载实名认证数据失败：" + ManagerError(m.get()));
    error = "加载实名认证数据失败。";
    return false;
  }
  std::map<std::string, SbztAccount> stored;
  for (const auto& j : ParseJsonText(json))
    stored[JsonMemberText(j, "sh")] = {JsonMemberText(j, "sh"), JsonMemberText(j, "zh"), JsonMemberText(j, "mm")};
  ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
  for (int32_t i = 0; companies && i < companies->Count(); ++i) {
    ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
    auto it = c ? stored.find(c->GetQYSBH()) : stored.end();
    if (it != stored.end()) accounts.push_back(it->second);
  }
  return true;
}

std::vector<int> TGetSbztInfo::SplitCounts(int n) {
  if (n <= 0) return {};
  if (n < kMaxWorkers) return std::vector<int>(n, 1);
  std::vector<int> counts(kMaxWorkers, n / kMaxWorkers);
  for (int t = 0; t < n % kMaxWorkers; ++t) ++counts[t];
  return counts;
}

bool TGetSbztInfo::StartBatch(const std::string& sbssq, const SbztProgressSink& sink, std::string& resultJson,
                              std::string& error) {
  MethodTrace trace("TGetSbztInfo.StartBatch");
  resultJson = "[]";
  if (!IsPeriod(sbssq)) {
    error = "所属期[" + sbssq + "]无效。";
    return false;
  }
  std::vector<SbztAccount> accounts;
  if (!LoadAccounts(accounts, error)) return false;
  if (accounts.empty()) {
    error = "所有企业都没有实名认证信息。";
    return false;
  }
  const std::string base = GetWsbsdtUrl();
  auto run = std::make_shared<BatchRun>();
  run->sink = sink;
  run->total = static_cast<int>(accounts.size());
  // The workers join the manager's thread list, so that its shut-down stops and
  // joins them; without a manager the batch keeps a list of its own.
  ComPtr<IKTRXAppManager> manager = GetAppManager();
  TThreadList own;
  TThreadList* list = manager ? &static_cast<TKTRXAppManager*>(manager.get())->Threads() : &own;
  std::vector<std::shared_ptr<TManagedThread>> workers;
  size_t next = 0;
  for (int count : SplitCounts(static_cast<int>(accounts.size()))) {
    std::vector<SbztAccount> part(accounts.begin() + next, accounts.begin() + next + count);
    next += count;
    auto t = std::make_shared<TManagedThread>("TThread_GetSbztBatch");
    {
      std::lock_guard lock(run->mu);
      ++run->running;
    }
    t->Start([run, part = std::move(part), sbssq, base](std::stop_token st) {
      RunWorker(part, sbssq, base, *run, st);
      std::lock_guard lock(run->mu);
      --run->running;
      run->cv.notify_all();
    });
    list->Add(t);
    workers.push_back(t);
  }
  {
    std::unique_lock lock(run->mu);
    run->cv.wait(lock, [&] { return run->running == 0; });
  }
  // A worker still listed is joined here; one the shut-down took out is joined
  // by the shut-down.
  for (auto& t : workers)
    if (list->Remove(t)) t->Join();
  resultJson = run->results.AsJson();
  if (run->results.Count() < run->total) {
    error = "申报状态下载已中止。";
    return false;
  }
  return true;
}

bool TGetSbztInfo::LoginTgc(const std::string& sh, const std::string& zh, const std::string& mm, std::string& tgc,
                            std::string& error, const std::string& baseUrl) {
  tgc.clear();
  std::string base = baseUrl.empty() ? GetWsbsdtUrl() : baseUrl;
  if (base.empty()) {
    error = "电子税务局地址未配置。";
    return false;
  }
  std::string message;
  TaxBureauSsoLogin(base, sh, zh, mm, message, tgc);
  // The ticket is a credential: only whether one came back is logged.
  LogDebugFmt("sSh= %s tgc=%s", sh, tgc.empty() ? "" : "******");
  if (tgc.empty()) {
    error = message.empty() ? "实名认证账户或密码错误。" : message;
    return false;
  }
  return true;
}

bool TGetSbztInfo::SyncCompanySbzt(const std::string& sh, const std::string& zh, const std::string& mm,
                                   const std::string& sbssq, std::string& error, const std::string& base) {
  std::string tgc;
  if (!LoginTgc(sh, zh, mm, tgc, error, base)) return false;
  if (!QuerySbqk(sh, sbssq, tgc, error, base)) return false;
  if (sbssq == GetAppContext()->GetSbssq() && !RefreshCbzt(sh, sbssq, tgc, error, base)) return false;
  return true;
}

std::string TGetSbztInfo::LocalKind(const std::string& k) {
  static const std::map<std::string, std::string> kinds = {{"10440", "10423"}, {"10448", "10423"},
                                                           {"10441", "10416"}, {"10442", "10418"},
                                                           {"10443", "10417"}, {"10444", "10419"},
                                                           {"10446", "10421"}, {"10447", "10422"}};
  auto it = kinds.find(k);
  return it == kinds.end() ? k : it->second;
}

bool TGetSbztInfo::LocalState(const std::string& sbztDm, std::string& code, std::string& text) {
  switch (sbztDm.empty() ? '\0' : sbztDm[0]) {
    case '0':
      code = "3", text = "申报成功";
      return true;
    case '3':
      code = "8", text = "申报作废";
      return true;
    case '2':
      code = "2", text = "已发送";
      return true;
    case '1':
      code = "7", text = "申报失败";
      return true;
    default:
      code.clear(), text.clear();
      return false;
  }
}

bool TGetSbztInfo::QuerySbqk(const std::string& sh, const std::string& sbssq, const std::string& tgc,
                             std::string& error, const std::string& base) {
  return RunFrame({.method = "TGetSbztInfo.QuerySbqk", .trace = false}, [&]() -> bool {
    OJson j;
    if (!PostToBureau(base, "/sbzx-web/api/sb/jgcx/sbqkcx", tgc, StateQuery(sbssq), sh, "获取申报状态信息失败。", j, error))
      return false;
    const OJson* value = j.contains("value") && j["value"].is_array() ? &j["value"] : nullptr;
    if (!value || value->empty()) return true;

    ComPtr<ISbztwtManager> m;
    GetDataManager()->GetSbztwtManager(m);
    OJson kinds = OJson::array();
    for (const auto& e : *value) kinds.push_back(LocalKind(JsonMemberText(e, "sbzlDm")));
    // The company's rows change together or not at all. The batch's workers take
    // turns here: a writer that found the database locked would sleep in SQLite's
    // busy handler far longer than the other's transaction lasts.
    std::lock_guard writing(WriterTurn());
    if (!m->BeginTrans()) {
      LogError("开始事务失败：" + ManagerError(m.get()));
      error = "更新数据库失败。";
      return false;
    }
    bool ok = m->Delete(sh, sbssq, DumpJson(kinds)) == 0;
    struct Change {
      std::string kind, code, text;
    };
    std::vector<Change> changes;
    std::map<std::string, std::string> written;  // kind -> declaration date kept
    for (size_t i = 0; ok && i < value->size(); ++i) {
      const OJson& e = (*value)[i];
      std::string kind = kinds[i], dm = JsonMemberText(e, "sbztDm"), ms = JsonMemberText(e, "sbztms"),
                  rq = JsonMemberText(e, "sbrq");
      auto w = written.find(kind);
      if (w != written.end() && w->second > rq) continue;  // a later return of the kind was written
      if (m->Update(sh, sbssq, kind, dm, ms) != 0) {
        LogError("更新申报状态失败：" + ManagerError(m.get()));
        ok = false;
        break;
      }
      written[kind] = rq;
      Change c{kind, "", ""};
      LocalState(dm, c.code, c.text);
      changes.push_back(c);
    }
    if (!ok || !m->CommitTrans()) {
      if (ok) LogError("提交事务失败：" + ManagerError(m.get()));
      m->RollbackTrans();
      error = "更新数据库失败。";
      return false;
    }
    ComPtr<ISBZTStateInfoList> list = GetSBZTChangeInfoList();
    for (const Change& c : changes) list->Add(list->NewItem(sh, sbssq, c.kind, c.code, c.text).get());
    return true;
  }, [&](const std::string&) {
    error = "获取申报状态信息失败。";
    return false;
  });
}

bool TGetSbztInfo::DownloadHdxxFile(const std::string& sh, const std::string& sbssq, const std::string& file,
                                    std::string& error) {
  return RunFrame({.method = "TGetSbztInfo.DownloadHdxxFile", .trace = false}, [&]() -> bool {
    std::vector<SbztAccount> accounts;
    if (!LoadAccounts(accounts, error)) return false;
    auto a = std::find_if(accounts.begin(), accounts.end(), [&](const SbztAccount& x) { return x.sh == sh; });
    if (a == accounts.end() || a->zh.empty() || a->mm.empty()) {
      error = "企业没有实名认证信息。";
      return false;
    }
    std::string tgc;
    if (!LoginTgc(sh, a->zh, a->mm, tgc, error)) return false;
    OJson j;
    if (!PostToBureau({}, "/sbzx-web/api/base/hdxxcx", tgc, OJson{{"nsrsbh", sh}, {"sssq", sbssq}}, sh,
                      "下载核定信息失败。", j, error))
      return false;
    std::string xml = JsonMemberText(j, "value");
    if (!TCompanyHdxxTool::IsValidHdxxXml(xml)) {
      error = "核定信息格式不正确。";
      return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << xml;
    if (!out) {
      error = "写入核定信息文件失败。";
      return false;
    }
    return true;
  }, [&](const std::string&) {
    error = "下载核定信息失败。";
    return false;
  });
}

std::string TGetSbztInfo::CompanyKind(const std::string& sh, const std::string& sbssq) {
  std::string kinds;
  int32_t type = CompanyHdxxTool().GetNsrType("56", sh, true, sbssq, kinds);
  if (type == kNsrTypeYb) return "YB";
  if (type == kNsrTypeXgm) return "XGM";
  ComPtr<IKTRXCompanyInfo> c = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(sh);
  std::string kind = c ? c->GetNSRTYPE() : std::string();
  return kind == "YB" || kind == "XGM" ? kind : std::string();
}

bool TGetSbztInfo::CheckCbzt(const std::string& tgc, const std::string& sh, const std::string& sbssq,
                             const std::string& kind, std::string& state, std::string& error,
                             const std::string& base) {
  state.clear();
  std::string path;
  if (kind == "YB") path = "/sbzx-web/api/base/ybnsrCbjy";
  if (kind == "XGM") path = "/sbzx-web/api/base/xgmCbjy";
  if (path.empty()) {
    error = "不支持此种类型的企业。";
    return false;
  }
  try {
    OJson j;
    if (!PostToBureau(base, path, tgc, OJson{{"nsrsbh", sh}, {"sssq", sbssq}}, sh, "获取抄税状态失败。", j, error))
      return false;
    state = JsonMemberText(j, "value");
    return true;
  } catch (const std::exception& e) {
    LogError(std::string("[TGetSbztInfo.CheckCbzt]") + e.what());
    error = "获取抄税状态失败。";
    return false;
  }
}

bool TGetSbztInfo::RefreshCbzt(const std::string& sh, const std::string& sbssq, const std::string& tgc,
                               std::string& error, const std::string& base) {
  ComPtr<ITaxCBSQKInfoList> list = GetAppContext()->GetCBSQKInfoList();
  ComPtr<ITaxCBSQKInfo> record = list->FindItem(sh, sbssq);
  bool added = !record;
  if (added) record = list->NewItem(sh, sbssq, "56");
  // A company already copied needs no new check.
  if (!record->GetCheck() && record->GetCszt() == "Y") return true;
  std::string state;
  if (!CheckCbzt(tgc, sh, sbssq, CompanyKind(sh, sbssq), state, error, base)) return false;
  record->SetCszt(state == "Y" ? "Y" : "N");
  record->SetCsztmc(state == "Y" ? "已抄报" : "未抄税");
  ComPtr<ICbqkManager> m;
  GetDataManager()->GetCbqkManager(m);
  if (m->Update(record.get()) != 0) {
    error = ManagerError(m.get());
    if (error.empty()) error = "保存抄税状态失败。";
    return false;
  }
  if (added) list->Add(record.get());
  return true;
}

}  // namespace ktrx
