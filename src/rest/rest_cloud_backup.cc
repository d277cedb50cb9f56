// The backup and restore requests of "CloudService.svr" and what they share: the
// loop over the sub-systems, progress and conflict questions for the page, the
// backup time and the usage record.
#include <algorithm>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/ktrx_cloud.h"
#include "frame/registry.h"
#include "frame/company_point.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/config.h"
#include "ktrx/format.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "rest/cloud_events.h"
#include "rest/rest_cloud_service.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;
using namespace cloud;
constexpr const char* kOk = "处理成功！";

std::string P(IRestfulRequest* r, const char* name) { return r->GetParam(name); }

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
// Tests the prefix only: "6501" matches, "1650" does not. The region decides whether the batch
// flag selects and is cleared per company, and whether a first automatic backup sends all local
// months.
bool Region65() { return GetPlatformManager()->GetRegionCode().rfind("65", 0) == 0; }

// A missing answer becomes empty text, so it can be logged without a test at the caller.
std::string AnswerText(ISuperObject* answer) { return answer ? answer->AsJson() : std::string(); }

// Raises latest to each month that is not "full".
void RaiseLatest(std::string& latest, const std::vector<std::string>& months) {
  // Plain text comparison orders months correctly because they are written as year and two-digit
  // month. "full" has to be left out, as a letter sorts after the digits and would win for good.
  // With latest "202604" and months {"202603", "full", "202605"} the result is "202605".
  for (const std::string& m : months)
    if (m != "full" && m > latest) latest = m;
}

bool HasMonth(const std::vector<std::string>& list, const std::string& m) {
  return std::find(list.begin(), list.end(), m) != list.end();
}

void ClearBatchFlag(const std::string& nsrsbh) {
  // Writes the setting only when the flag is set, so a company that was never chosen causes no
  // write.
  ComPtr<IKTRXUserConfig> user = GetUserConfig();
  if (user->GetBatchOperation(nsrsbh)) user->SetBatchOperation(nsrsbh, false);
}

// Runs one upload or download task: Begin, the work, End; Abort when the work
// throws, then the error goes on.
template <class F>
void CloudTask(IQuillonCloudInf* intf, F work) {
  // Begin stands outside the try, so a Begin that throws is not followed by Abort. End stands
  // inside it, so a failing End is aborted like failing work.
  intf->BeginCloudTask();
  try {
    work();
    intf->EndCloudTask();
  } catch (...) {
    intf->AbortCloudTask();
    throw;
  }
}

void CheckUpload(IQuillonCloudInf* intf, int32_t rc, const std::string& code) {
  LogMsgFmt("uploadData 子系统[%s]执行 ret=%d", code, rc);
  // Turns a return code into an exception, which is what makes CloudTask abort. The interface's
  // last error is read here, before that Abort runs. Callers search this text for the user's
  // cancellation, so the interface's own words must stay in it.
  if (rc != 0) throw std::runtime_error("子系统[" + code + "]上传数据失败：" + intf->GetLastError());
}
void CheckDownload(IQuillonCloudInf* intf, int32_t rc, const std::string& code) {
  if (rc != 0) throw std::runtime_error("子系统[" + code + "]下载数据失败：" + intf->GetLastError());
}

// The conflict months of a sub-system: the cloud's months whose version differs
// from the local one, and those the cloud holds but that never agreed here while
// there is local data of them.
std::vector<std::string> ConflictMonths(IQuillonCloudInf* intf, const std::string& nsrsbh, const std::string& code,
                                        const std::vector<std::string>& monthList,
                                        const std::vector<std::string>& localMonths) {
  std::vector<std::string> a, b, conflicts;
  intf->GetServerVersions(monthList, a, b);
  LogMsgFmt("税号 %s 检查子系统[%s]服务端版本信息-%s", nsrsbh, code, JoinList(a));
  // Without cloud versions nothing can conflict, and the local versions are not read.
  if (a.empty()) return conflicts;
  std::vector<QuillonVersion> server, local;
  intf->ParseVersionInfo(a, server);
  std::vector<std::string> localLines;
  intf->GetLocalVersions(monthList, localLines);
  LogMsgFmt("税号 %s 检查子系统[%s]本地版本信息-%s", nsrsbh, code, JoinList(localLines));
  intf->ParseVersionInfo(localLines, local);
  for (const QuillonVersion& s : server) {
    auto it = std::find_if(local.begin(), local.end(), [&](const QuillonVersion& l) { return l.month == s.month; });
    // Example: the cloud has 202605 at version 3 and the local line says 2, so it conflicts. The
    // cloud has 202606 and there is no local line for it: it conflicts only if 202606 is in
    // localMonths. DoRestore passes its whole month list there, so that each listed month held
    // only by the cloud is reported too.
    bool conflict = it == local.end() ? HasMonth(localMonths, s.month) : it->version != s.version;
    if (conflict && !HasMonth(conflicts, s.month)) conflicts.push_back(s.month);
  }
  return conflicts;
}

// The sub-system's local months from start on, and its modified months of the
// year and the year before.
void LocalAndModifiedMonths(IQuillonCloudInf* intf, const std::string& start, int year,
                            std::vector<std::string>& local, std::vector<std::string>& modified) {
  // The failure is thrown rather than returned, so it ends the request of either caller through
  // its Handle frame.
  if (!TRestCloudService::GetLocalBusinessMonths(intf, start, local))
    throw std::runtime_error("获取本地业务数据月份失败");
  std::vector<std::string> prev;
  intf->GetModifiedMonths(year, modified);
  intf->GetModifiedMonths(year - 1, prev);
  // The list holds this year's months first and then last year's, so it is not in date order; for
  // the period 202606 the years are 2026 and 2025.
  modified.insert(modified.end(), prev.begin(), prev.end());
}

// The months the cloud already holds, whatever their version. DoFirstBackup builds and sends only
// local months missing from this list, so a differing version is left to the conflict question.
std::vector<std::string> ServerMonths(IQuillonCloudInf* intf, const std::vector<std::string>& monthList) {
  std::vector<std::string> a, b, out;
  intf->GetServerVersions(monthList, a, b);
  std::vector<QuillonVersion> server;
  intf->ParseVersionInfo(a, server);
  for (const QuillonVersion& v : server) out.push_back(v.month);
  return out;
}

}  // namespace

// ---- the per-request run ----

QuillonProgressCallback CloudRun::Progress() {
  // The callback carries a bare pointer to this run, so the run must outlive each call made
  // through it; the handlers keep it as a local around the whole loop. The hint is read when
  // progress arrives, not when the callback is made, so setting ProgressHint for the next
  // sub-system takes effect at once.
  QuillonProgressCallback cb;
  cb.self = this;
  cb.proc = [](void* self, const std::string& hint, int32_t maxStep, int32_t curPos) {
    CloudRun* run = static_cast<CloudRun*>(self);
    LogMsgFmt("%s, sOptHint=%s,iMaxStep=%d,iCurPos=%d ", run->ProgressHint, hint, maxStep, curPos);
    run->SendProgress(curPos);
  };
  return cb;
}

void CloudRun::SendProgress(int32_t position) {
  // A backup on leaving a company runs without a page; progress is then dropped silently.
  if (!ActiveRequest) return;
  Json q = {{"type", "processbar"}, {"hint", ProgressHint}, {"position", position}};
  if (ComPtr<ISuperObject> o = SOServiceCallMethod(q.dump())) ActiveRequest->AskPage(o.get());
}

// Asks the page before the transfer starts, with an empty "opt" for each month that the page is to
// fill in. The result is null when there is no page, when the question cannot be built or when no
// answer comes; DoFirstBackup and DoRestore both treat null as an error. A refusal is a normal
// answer that the caller must look for.
ComPtr<ISuperObject> CloudRun::AskConflict(const std::string& type, const std::vector<std::string>& months,
                                           const std::string& appCode) {
  Json q = {{"type", type}, {"qymc", ActiveCompanyName}};
  if (type == "restoreconflict") q["restore"] = "1";
  Json list = Json::array();
  for (const std::string& m : months) list.push_back({{"month", m}, {"opt", ""}});
  q["months"] = list;
  LogMsgFmt("首次备份%s子系统存在冲突请求 %s", appCode, q.dump());
  if (!ActiveRequest) return nullptr;
  ComPtr<ISuperObject> o = SOServiceCallMethod(q.dump());
  ComPtr<ISuperObject> answer = o ? ActiveRequest->AskPage(o.get()) : nullptr;
  LogMsgFmt("首次备份%s子系统存在冲突响应 %s", appCode, AnswerText(answer.get()));
  return answer;
}

// The question put while UploadDatas is running. The choice does not travel back through the
// parameters: the two month lists go to ActiveCloudIntf by SetConflictOptions, so that field must
// name the uploading interface before the upload begins. Only the refusal is returned, in refused.
QuillonConflictCallback CloudRun::BackupConflict() {
  QuillonConflictCallback cb;
  cb.self = this;
  cb.proc = [](void* self, const std::string& appCode, const std::vector<std::string>& months, bool& refused) {
    CloudRun* run = static_cast<CloudRun*>(self);
    Json q = {{"type", "backupconflict"}, {"qymc", run->ActiveCompanyName}};
    Json list = Json::array();
    std::string text;
    for (const std::string& m : months) {
      list.push_back({{"month", m}, {"opt", ""}});
      text += m + ",";
    }
    q["months"] = list;
    LogMsgFmt("系统[%s]备份时出现冲突月份%s", appCode, text);
    // With no page, or no answer below, refused stays as the interface passed it and no options
    // are set.
    if (!run->ActiveRequest) return;
    ComPtr<ISuperObject> o = SOServiceCallMethod(q.dump());
    ComPtr<ISuperObject> answer = o ? run->ActiveRequest->AskPage(o.get()) : nullptr;
    if (!answer) return;
    LogMsgFmt("系统[%s]备份时出现冲突月份选择结果%s", appCode, answer->AsJson());
    // Parsing with exceptions switched off gives a non-object for malformed text. Such an answer
    // ends as two empty lists and refused = false.
    Json a = Json::parse(answer->AsJson(), nullptr, false);
    if (a.is_object() && a.contains("refused") && a["refused"] == "1") {
      refused = true;
      // A company whose user refuses is taken off the batch choice; region 65 does not select by
      // that flag and leaves it alone.
      if (!Region65()) GetUserConfig()->SetBatchOperation(run->ActiveTaxNumber, false);
      return;
    }
    std::vector<std::string> overwrite, keep;
    if (a.is_object() && a.contains("months") && a["months"].is_array())
      for (const Json& item : a["months"]) {
        // Entries without a text month are skipped. For {"month": "202605", "opt": "1"} and
        // {"month": "202606", "opt": ""} the lists become overwrite {202605} and keep {202606}.
        if (!item.is_object() || !item.contains("month") || !item["month"].is_string()) continue;
        (item.value("opt", "") == "1" ? overwrite : keep).push_back(item["month"]);
      }
    if (run->ActiveCloudIntf) run->ActiveCloudIntf->SetConflictOptions(overwrite, keep);
    refused = false;
  };
  return cb;
}

namespace {
// Lets the transfer go on without asking anybody; which side wins was already settled by the
// SetConflictOptions call made before it. The flag is a template argument because the callback is
// a plain function pointer with no room for further state, and self is null here.
template <bool kRestore>
void QuietConflict(void*, const std::string& appCode, const std::vector<std::string>& months, bool& refused) {
  LogMsgFmt(kRestore ? "系统[%s]恢复时出现冲突月份%s" : "系统[%s]备份时出现冲突月份%s", appCode,
            JoinList(months) + (months.empty() ? "" : ","));
  refused = false;
}
}  // namespace

QuillonConflictCallback CloudRun::QuietBackupConflict() { return {&QuietConflict<false>, nullptr}; }
QuillonConflictCallback CloudRun::QuietRestoreConflict() { return {&QuietConflict<true>, nullptr}; }

// ---- backup on leaving a company ----

int32_t TRestCloudService::BackupOnLeaving(const std::string& sh, const std::string& account, const std::string& mm,
                                           IRestfulResponse* page, std::string& message) {
  // Serves both DoBackup, with a page, and the company switch, without one. There are two ways to
  // fail: -1 when an interface cannot be linked or obtained, and an exception when an upload
  // fails. A caller has to expect both. Sub-systems finished before the failure stay backed up.
  long long start = TickMs();
  std::string password = ConvertCloudPassword(mm);
  if (!LinkSubSystemCloudIntfs(sh, account, password, message)) {
    message = "关联子系统云接口失败";
    return -1;
  }
  CloudRun run;
  run.ActiveCompanyName = CompanyName(sh);
  run.ActiveTaxNumber = sh;
  std::string latest, period = CurrentPeriod();
  // The period starts with the four-digit year: "202606" gives 2026, and the months of 2026 and
  // 2025 are looked at.
  int year = std::stoi(period.substr(0, 4));
  for (const std::string& code : CloudSubSystems()) {
    ComPtr<IQuillonCloudInf> intf;
    GetSysCloudIntf(code, sh, account, password, true, message, intf);
    if (!intf) return -1;
    std::vector<std::string> months, modified;
    intf->GetModifiedMonths(year, modified);
    LogMsgFmt("%s属期年度被修改数据 %s", period, JoinList(modified));
    RaiseLatest(latest, modified);
    months.insert(months.end(), modified.begin(), modified.end());
    intf->GetModifiedMonths(year - 1, modified);
    LogMsgFmt("%s属期上一年度被修改数据 %s", period, JoinList(modified));
    RaiseLatest(latest, modified);
    months.insert(months.end(), modified.begin(), modified.end());
    // A sub-system without changes opens no cloud task and shows no progress.
    if (months.empty()) continue;
    std::vector<std::string> a, b;
    intf->GetServerVersions(months, a, b);
    LogMsgFmt("DoBackup备份：企业税号%s，月份%s", sh, JoinList(a));
    run.ProgressHint = "正在备份[" + run.ActiveCompanyName + "]" + SubAppName(code) + "数据，请稍候...";
    run.ActiveRequest = page;
    try {
      // The progress callback and ActiveCloudIntf are set before UploadDatas, since both may be
      // needed while it runs.
      CloudTask(intf.get(), [&] {
        intf->SetProgressCallback(run.Progress());
        run.ActiveCloudIntf = intf;
        CheckUpload(intf.get(), intf->UploadDatas(months, run.BackupConflict()), code);
      });
      // Recorded after each sub-system, so a later one that fails does not lose the time of those
      // already uploaded.
      if (!latest.empty()) UpdateBackupTime(sh, latest);
    } catch (const std::exception& e) {
      // The cancellation is recognised only by this text in the interface's error. It skips the
      // one sub-system and the loop goes on, whereas any other error leaves the method before the
      // batch flag is cleared.
      if (Contains(e.what(), "用户取消操作")) continue;
      throw;
    }
  }
  ClearBatchFlag(sh);
  RecordCloudUsage("切换企业备份", Format("税号: %s 耗时: %d", sh, TickMs() - start), TickMs() - start);
  return 0;
}

void TRestCloudService::DoBackup(IRestfulRequest* request, IRestfulResponse* response) {
  // The text function ignores the exception's words, so the page gets a fixed sentence for a
  // thrown error; a -1 is answered with the message filled in by BackupOnLeaving.
  Handle("TRestCloudService.DoBackup", response, [&] {
    std::string message;
    if (BackupOnLeaving(P(request, "sh"), P(request, "account"), P(request, "mm"), response, message) != 0)
      response->AnswerMessage(500, message);
    else
      response->AnswerMessage(200, kOk);
  }, [](const std::string&) { return std::string("发生异常"); });
}

// ---- first and manual backup ----

void TRestCloudService::DoFirstBackup(IRestfulRequest* request, IRestfulResponse* response) {
  // For each sub-system the upload is put together from three sources: local months the cloud
  // lacks, which are built first; months changed this year or last; and conflict months the page
  // returns. With local {202603, 202604, 202605}, cloud {202604} and changed {202604}, build is
  // {202603, 202605} and upload is {202603, 202605, 202604}.
  Handle("TRestCloudService.DoFirstBackup", response, [&] {
    long long start = TickMs();
    std::string sh = P(request, "sh"), account = P(request, "account"), startMonth = P(request, "startmonth");
    std::string password = ConvertCloudPassword(P(request, "mm")), msg;
    if (startMonth.empty()) {
      response->AnswerMessage(500, "起始月份不能为空");
      return;
    }
    if (!LinkSubSystemCloudIntfs(sh, account, password, msg)) {
      response->AnswerMessage(500, "关联子系统云接口失败");
      return;
    }
    CloudRun run;
    run.ActiveCompanyName = CompanyName(sh);
    run.ActiveTaxNumber = sh;
    std::vector<std::string> monthList = BuildMonthList(startMonth);
    std::string latest;
    int year = std::stoi(CurrentPeriod().substr(0, 4));
    for (const std::string& code : CloudSubSystems()) {
      ComPtr<IQuillonCloudInf> intf = SubSystemIntfOr500(code, sh, account, password, response);
      // The helper is given the response, so no second answer is written here.
      if (!intf) return;
      std::vector<std::string> localMonths, modified;
      LocalAndModifiedMonths(intf.get(), startMonth, year, localMonths, modified);
      std::vector<std::string> conflicts = ConflictMonths(intf.get(), sh, code, monthList, localMonths);
      std::vector<std::string> held = ServerMonths(intf.get(), monthList);
      std::vector<std::string> build;
      for (const std::string& m : localMonths)
        if (!HasMonth(held, m)) build.push_back(m);
      RaiseLatest(latest, build);
      // The local records have to exist before UploadDatas can send them. A failure ends the whole
      // request, not just this sub-system.
      if (!build.empty() && !intf->MakeDataByBusinessMonth(build))
        throw std::runtime_error("子系统[" + code + "]生成本地数据失败");
      // Starts as a copy of build, so a changed month that was just built is not listed twice.
      std::vector<std::string> upload = build, overwrite;
      for (const std::string& m : modified)
        if (std::none_of(upload.begin(), upload.end(), [&](const std::string& u) { return EqualsIgnoreCase(u, m); }))
          upload.push_back(m);
      // The question comes before the task opens, because the upload below gets an empty conflict
      // callback. A refusal leaves overwrite empty and the built and changed months are still
      // sent; a missing answer is an error.
      if (!conflicts.empty()) {
        run.ActiveRequest = response;
        ComPtr<ISuperObject> answer = run.AskConflict("backupconflict", conflicts, code);
        if (!answer) throw std::runtime_error("冲突月份设置失败");
        Json a = Json::parse(answer->AsJson(), nullptr, false);
        if (!(a.is_object() && a.contains("refused") && a["refused"] == "1") && a.is_object() && a.contains("months") &&
            a["months"].is_array())
          for (const Json& item : a["months"]) {
            if (!item.is_object() || !item.contains("month") || !item["month"].is_string()) continue;
            std::string m = item["month"];
            if (!HasMonth(upload, m)) upload.push_back(m);
            overwrite.push_back(m);
            // A conflict month was not in build, so it has to raise the backup time here.
            RaiseLatest(latest, {m});
          }
      }
      if (upload.empty()) continue;
      run.ActiveCloudIntf = intf;
      run.ProgressHint = "正在备份[" + run.ActiveCompanyName + "]" + SubAppName(code) + "数据，请稍候...";
      CloudTask(intf.get(), [&] {
        run.ActiveRequest = response;
        intf->SetProgressCallback(run.Progress());
        intf->SetConflictOptions(overwrite, {});
        CheckUpload(intf.get(), intf->UploadDatas(upload, {}), code);
      });
    }
    // Unlike the backup on leaving, the time is written only after the last sub-system succeeded.
    // The mark for the first backup follows it, so a run that failed midway is not taken for a
    // finished one.
    if (!latest.empty()) UpdateBackupTime(sh, latest);
    GetUserConfig()->SetFirstCloud(sh, true);
    ClearBatchFlag(sh);
    RecordCloudUsage("首次备份", Format("税号: %s 起始月份:%s 耗时: %d", sh, startMonth, TickMs() - start),
                     TickMs() - start);
    response->AnswerMessage(200, kOk);
  }, GeneralFailText);
}

void TRestCloudService::DoManualCloudBackUp(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoManualCloudBackUp", response, [&] {
    std::string nsrsbh = P(request, "nsrsbh"), account = P(request, "account");
    std::string password = ConvertCloudPassword(P(request, "password")), msg;
    std::vector<std::string> months = SplitMonths(P(request, "months"));
    if (months.empty()) {
      response->AnswerMessage(500, "未指定备份月份");
      return;
    }
    // Taken before "full" is appended, otherwise "full" would be handed to UpdateBackupTime as the
    // month.
    std::string lastGiven = months.back();
    months.push_back("full");
    // A four-character entry is a whole year; "full" has four characters too and needs its own
    // exception. From {"2025", "202605", "full"} this list keeps {"202605", "full"}. Only
    // sub-system 99 is given the years.
    std::vector<std::string> withoutYears;
    for (const std::string& m : months)
      if (!(m.size() == 4 && m != "full")) withoutYears.push_back(m);
    if (!LinkSubSystemCloudIntfs(nsrsbh, account, password, msg)) {
      response->AnswerMessage(500, msg);
      return;
    }
    CloudRun run;
    run.ActiveCompanyName = CompanyName(nsrsbh);
    run.ActiveTaxNumber = nsrsbh;
    for (const std::string& code : CloudSubSystems()) {
      ComPtr<IQuillonCloudInf> intf = SubSystemIntfOr500(code, nsrsbh, account, password, response);
      if (!intf) return;
      const std::vector<std::string>& list = code == "99" ? months : withoutYears;
      run.ProgressHint = "正在备份" + SubAppName(code) + "数据...";
      run.ActiveRequest = response;
      run.ActiveCloudIntf = intf;
      intf->SetProgressCallback(run.Progress());
      LogMsg("Cloud.MakeDataByBusinessMonth 前");
      // Building comes before the cloud task, so a failure here has nothing to abort. It returns
      // before UpdateBackupTime, although earlier sub-systems may already have been uploaded.
      if (!intf->MakeDataByBusinessMonth(list)) {
        response->AnswerMessage(500, "子系统[" + code + "]生成本地数据失败");
        return;
      }
      LogMsg("Cloud.MakeDataByBusinessMonth 后");
      CloudTask(intf.get(), [&] {
        // The user named these months, so all of them are set to overwrite and the quiet callback
        // asks nothing further.
        intf->SetConflictOptions(list, {});
        CheckUpload(intf.get(), intf->UploadDatas(list, CloudRun::QuietBackupConflict()), code);
      });
    }
    UpdateBackupTime(nsrsbh, lastGiven);
    response->Answer(200);
  }, GeneralFailText);
}

// ---- restore ----

void TRestCloudService::DoManualCloudRestore(IRestfulRequest* request, IRestfulResponse* response) {
  MethodTrace trace("TRestCloudService.DoManualCloudRestore");
  try {
    long long start = TickMs();
    std::string nsrsbh = P(request, "nsrsbh"), account = P(request, "account"), given = P(request, "months");
    std::string password = ConvertCloudPassword(P(request, "password")), msg;
    std::vector<std::string> months = SplitMonths(given);
    if (months.empty()) {
      response->AnswerMessage(500, "未指定备份月份");
      return;
    }
    // The given text stays unchanged for the usage record; only the working list gets "full".
    months.push_back("full");
    if (!LinkSubSystemCloudIntfs(nsrsbh, account, password, msg)) {
      response->AnswerMessage(500, msg);
      return;
    }
    std::vector<std::string> codes = CloudSubSystems();
    if (GetPlatformManager()->GetSubAppCodes().empty()) {
      response->AnswerMessage(500, "不存在业务子系统");
      return;
    }
    CloudRun run;
    run.ActiveCompanyName = CompanyName(nsrsbh);
    run.ActiveTaxNumber = nsrsbh;
    for (const std::string& code : codes) {
      ComPtr<IQuillonCloudInf> intf = SubSystemIntfOr500(code, nsrsbh, account, password, response);
      if (!intf) return;
      run.ProgressHint = "正在恢复" + SubAppName(code) + "数据...";
      run.ActiveRequest = response;
      run.ActiveCloudIntf = intf;
      intf->SetProgressCallback(run.Progress());
      CloudTask(intf.get(), [&] {
        // All requested months overwrite the local data without a question, changed ones included;
        // only DoRestore asks first.
        intf->SetConflictOptions(months, {});
        CheckDownload(intf.get(), intf->DownloadDatas(months, CloudRun::QuietRestoreConflict()), code);
      });
    }
    RecordCloudUsage("首次恢复", Format("税号: %s 月份: %s 耗时: %d", nsrsbh, given, TickMs() - start),
                     TickMs() - start);
    response->Answer(200);
  } catch (const std::exception& e) {
    LogErrorFmt("TRestCloudService.DoManualCloudRestore 异常：%s", std::string(e.what()));
    response->AnswerMessage(500, GeneralFailText(e.what()));
  }
}

// Restore on entering a company: the months of the last twelve months' list (and
// "full") whose cloud version differs from the one they last agreed on here. A
// month changed here too is put to the page; only the months answered with opt
// "1" are overwritten, the others keep the local data (refused: all are kept).
void TRestCloudService::DoRestore(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoRestore", response, [&] {
    long long start = TickMs();
    std::string sh = P(request, "sh"), account = P(request, "account");
    std::string password = ConvertCloudPassword(P(request, "mm")), msg;
    std::string period = CurrentPeriod();
    // Goes back one year and keeps the month: the period "202606" gives the start "202506". The
    // zero padding below matters, since March must become "202503" for months to compare as text.
    int y = std::stoi(period.substr(0, 4)) - 1, m = std::stoi(period.substr(4, 2));
    char startMonth[32];
    std::snprintf(startMonth, sizeof startMonth, "%04d%02d", y, m);
    if (!LinkSubSystemCloudIntfs(sh, account, password, msg)) {
      response->AnswerMessage(500, "关联子系统云接口失败");
      return;
    }
    CloudRun run;
    run.ActiveCompanyName = CompanyName(sh);
    run.ActiveTaxNumber = sh;
    std::vector<std::string> monthList = BuildMonthList(startMonth);
    monthList.push_back("full");
    int year = std::stoi(period.substr(0, 4));
    for (const std::string& code : CloudSubSystems()) {
      ComPtr<IQuillonCloudInf> intf = SubSystemIntfOr500(code, sh, account, password, response);
      if (!intf) return;
      std::vector<std::string> localMonths, modified;
      LocalAndModifiedMonths(intf.get(), startMonth, year, localMonths, modified);
      if (!modified.empty()) intf->MakeDataByBusinessMonth(modified);
      // What the cloud holds newer than here; a month changed here too is a conflict.
      std::vector<std::string> newer = ConflictMonths(intf.get(), sh, code, monthList, monthList);
      std::vector<std::string> conflicts = newer;
      // Keeps only the months that also changed here. Newer {202604, 202605, 202606} and modified
      // {202605, 202606} leave the conflicts {202605, 202606}; 202604 is fetched without asking.
      std::erase_if(conflicts, [&](const std::string& c) { return !HasMonth(modified, c); });
      std::vector<std::string> overwrite;
      if (!conflicts.empty()) {
        run.ActiveRequest = response;
        ComPtr<ISuperObject> answer = run.AskConflict("restoreconflict", conflicts, code);
        if (!answer) throw std::runtime_error("冲突月份设置失败");
        Json a = Json::parse(answer->AsJson(), nullptr, false);
        if (!(a.is_object() && a.contains("refused") && a["refused"] == "1") && a.is_object() && a.contains("months") &&
            a["months"].is_array())
          for (const Json& item : a["months"])
            if (item.is_object() && item.value("opt", "") == "1" && item.contains("month") && item["month"].is_string())
              overwrite.push_back(item["month"]);
      }
      LogMsgFmt("DoRestore恢复：企业税号%s", sh);
      run.ProgressHint = "正在恢复[" + run.ActiveCompanyName + "]" + SubAppName(code) + "数据，请稍候...";
      run.ActiveRequest = response;
      run.ActiveCloudIntf = intf;
      CloudTask(intf.get(), [&] {
        intf->SetProgressCallback(run.Progress());
        intf->SetConflictOptions(overwrite, {});
        std::vector<std::string> download = newer;
        // Takes out the conflict months that were not chosen. Continuing the example, with only
        // 202605 chosen, 202604 and 202605 are downloaded and 202606 keeps its local data. After a
        // refusal overwrite is empty, so all conflict months drop out.
        std::erase_if(download, [&](const std::string& d) { return HasMonth(conflicts, d) && !HasMonth(overwrite, d); });
        CheckDownload(intf.get(), intf->DownloadDatas(download, {}), code);
      });
    }
    RecordCloudUsage("切换企业恢复", Format("税号: %s 耗时: %d", sh, TickMs() - start), TickMs() - start);
    response->AnswerMessage(200, kOk);
  }, GeneralFailText);
}

// ---- automatic backup ----

bool TRestCloudService::SingleCompanyCloudBackup(const std::vector<std::string>& months, const std::string& nsrsbh,
                                                 const std::string& account, const std::string& mm,
                                                 const std::string& qymc, IRestfulResponse* page, std::string& msg) {
  // Exceptions end here as false and a message, so that DoAutoBackup can go on with the next
  // company.
  try {
    if (mm.empty()) {
      msg = "密码为空";
      return false;
    }
    std::string acct = account.empty() ? "001" : account;
    std::string password = ConvertCloudPassword(mm);
    if (!LinkSubSystemCloudIntfs(nsrsbh, acct, password, msg)) return false;
    std::string latest, period = CurrentPeriod();
    int year = std::stoi(period.substr(0, 4));
    // Year and month are joined as text, by default to "201312"; the month setting therefore needs
    // two digits.
    std::string start = GetSysConfig()->ReadValue("YBF_AUTO_Date", "Year", "2013") +
                        GetSysConfig()->ReadValue("YBF_AUTO_Date", "Month", "12");
    CloudRun run;
    for (const std::string& code : CloudSubSystems()) {
      ComPtr<IQuillonCloudInf> intf;
      GetSysCloudIntf(code, nsrsbh, acct, password, true, msg, intf);
      if (!intf) return false;
      // A backup closed on the cloud's side is noted in the company's record as state "2" and in
      // the user settings, and the company counts as failed. A record that cannot be saved is only
      // logged.
      if (!intf->IsCloudOpened()) {
        msg = "已经关闭云备份";
        ComPtr<IQyCloud> m;
        GetDataManager()->GetQyCloud(m);
        if (!m || m->UpdateState(nsrsbh, "", "2") != 0) LogMsg("保存信息失败");
        GetUserConfig()->WriteValue("RefusedCloud", nsrsbh, "1");
        return false;
      }
      run.ActiveCloudIntf = intf;
      run.ActiveCompanyName = qymc;
      run.ActiveTaxNumber = nsrsbh;
      run.ProgressHint = "正在检测[" + qymc + "]" + SubAppName(code) + "数据，请稍候...";
      run.ActiveRequest = page;
      // The 0, 50 and 100 sent by hand cover the checking phase. They need the run's page and
      // hint, which is why those are set first.
      run.SendProgress(0);
      std::vector<std::string> a, b;
      intf->GetServerVersions(months, a, b);
      run.SendProgress(50);
      std::vector<std::string> local;
      if (!GetLocalBusinessMonths(intf.get(), start, local)) {
        msg = "获取本地业务数据月份失败";
        return false;
      }
      run.SendProgress(100);
      run.ProgressHint = "正在备份[" + qymc + "]" + SubAppName(code) + "数据，请稍候...";
      // In region 65 an empty second version list together with local data leads to sending all
      // local months, with the local side overwriting and no question asked. The continue skips
      // the path for changed months.
      if (Region65() && b.empty() && !local.empty()) {
        if (!intf->MakeDataByBusinessMonth(local)) {
          msg = "生成云备份本地记录失败";
          return false;
        }
        intf->SetConflictOptions(local, {});
        int32_t rc = intf->UploadDatas(local, CloudRun::QuietBackupConflict());
        // Raised before the return code is tested, yet a failure throws and the time is then never
        // written.
        RaiseLatest(latest, local);
        LogMsgFmt("UploadDatas 子系统[%s]执行 ret=%d", code, rc);
        if (rc != 0) throw std::runtime_error(intf->GetLastError());
        continue;
      }
      intf->SetProgressCallback(run.Progress());
      std::vector<std::string> list, prev;
      intf->GetModifiedMonths(year, list);
      RaiseLatest(latest, list);
      intf->GetModifiedMonths(year - 1, prev);
      if (latest.empty()) RaiseLatest(latest, prev);
      list.insert(list.end(), prev.begin(), prev.end());
      if (!list.empty()) {
        LogMsgFmt("DoAutoBackup[SingleCompanyCloudBackup]退出备份：税号%s，月份%s", nsrsbh, JoinList(prev));
        CloudTask(intf.get(), [&] { CheckUpload(intf.get(), intf->UploadDatas(list, run.BackupConflict()), code); });
      }
    }
    if (!latest.empty()) UpdateBackupTime(nsrsbh, latest);
    return true;
  } catch (const std::exception& e) {
    // DoAutoBackup compares msg with exactly this text to tell a cancellation from a failure, so
    // both places must change together. Here a cancellation ends the company's backup, while
    // BackupOnLeaving goes on with the next sub-system.
    if (Contains(e.what(), "用户取消操作")) {
      msg = "用户取消备份";
    } else {
      msg = "发生异常";
      LogErrorFmt("SingleCompanyCloudBackup 异常-%s", std::string(e.what()));
    }
    return false;
  }
}

void TRestCloudService::DoAutoBackup(IRestfulRequest* request, IRestfulResponse* response) {
  MethodTrace trace("TRestCloudService.DoAutoBackup");
  ComPtr<IPlatCompanyManager> companies = GetPlatCompanyManager();
  // Made before the loop switches companies and outside the try, so it still stands while the
  // catch block answers. Its current() is also what lets the company in use take part without the
  // batch flag.
  CompanyPointGuard restore(companies, {.restore_threw = "[TRestCloudService.RestoreCompanyPoint]"});
  try {
    long long start = TickMs();
    // The page's passwords: a JSON array body of {sh, mm}, or such an array under
    // "list" (the bridge takes only object bodies).
    Json passwords = Json::array();
    if (ComPtr<ISuperObject> body = request->GetRequestJson()) {
      Json b = Json::parse(body->AsJson(), nullptr, false);
      if (b.is_array()) passwords = b;
      else if (b.is_object() && b.contains("list") && b["list"].is_array()) passwords = b["list"];
    }
    std::string startMonth = GetSysConfig()->ReadValue("YBF_AUTO_Date", "Year", "2013") +
                             GetSysConfig()->ReadValue("YBF_AUTO_Date", "Month", "12");
    std::vector<std::string> months = BuildMonthList(startMonth);
    ComPtr<IQyCloud> m;
    GetDataManager()->GetQyCloud(m);
    std::string text;
    // A missing manager, a failed query and unreadable text all end as something other than an
    // array and are answered 500. An empty array is a success with three zeros.
    Json list = m && m->QueryList("", text) == 0 ? Json::parse(text, nullptr, false) : Json();
    if (!list.is_array()) {
      response->AnswerMessage(500, "获取开通云备份企业");
      return;
    }
    ComPtr<IKTRXCompanyInfoList> infos = GetAppContext()->GetCompanyInfoList();
    ComPtr<IKTRXUserConfig> user = GetUserConfig();
    // A cancelled company is counted in total but in neither of the others: one success, one
    // failure and one cancellation give 3, 1 and 1.
    int total = 0, fail = 0, success = 0;
    std::string summary;
    for (Json& c : list) {
      std::string sh = c.value("sh", "");
      ComPtr<IKTRXCompanyInfo> info = infos->GetByQYSBH(sh);
      if (!info || c.value("yxbz", "") != "1") continue;
      // Outside region 65 only the company in use and those chosen for batch work are backed up;
      // the rest do not enter total.
      if (!Region65() && sh != restore.current() && !user->GetBatchOperation(sh)) continue;
      ++total;
      std::string qymc = info->GetQYMC().empty() ? sh : info->GetQYMC();
      std::string params;
      // A failed switch ends the whole request, because the following work would run under the
      // wrong company. Companies already backed up stay so, but no counts are sent.
      if (companies->SwitchCompany(sh, params) != 0) {
        response->AnswerMessage(500, "切换企业" + sh + "失败");
        return;
      }
      std::string mm;
      // The remembered password comes first; the page's list is searched only when that gives
      // nothing.
      if (c.value("jzmm", "") == "1") m->GetPassword(sh, mm);
      if (mm.empty()) {
        for (auto it = passwords.begin(); it != passwords.end(); ++it)
          if (it->is_object() && EqualsIgnoreCase(it->value("sh", ""), sh)) {
            mm = it->value("mm", "");
            // The erase invalidates the iterator, so the break must follow at once. A used
            // password cannot be matched a second time.
            passwords.erase(it);
            break;
          }
      }
      std::string msg;
      if (!SingleCompanyCloudBackup(months, sh, c.value("account", ""), mm, qymc, response, msg)) {
        if (msg == "用户取消备份") continue;
        ++fail;
        // The line break goes in front of each entry but the first, so the text neither starts nor
        // ends with one.
        summary += (summary.empty() ? "" : "\r\n") + Format("【%s】备份失败，%s。", qymc, msg);
        continue;
      }
      // Cleared only after success, so a company that failed is still chosen for the next run.
      if (!Region65()) user->SetBatchOperation(sh, false);
      ++success;
    }
    RecordCloudUsage("退出备份", Format("备份成功: %d 失败 : %d 耗时: %d", success, fail, TickMs() - start),
                     TickMs() - start);
    // The counts are sent as text. The answer is 200 even when companies failed, so the page has
    // to look at fail and backupmsg.
    SetField(response, "total", std::to_string(total));
    SetField(response, "fail", std::to_string(fail));
    SetField(response, "success", std::to_string(success));
    SetField(response, "backupmsg", summary);
    response->Answer(200);
  } catch (const std::exception& e) {
    LogError(std::string("[TRestCloudService.DoAutoBackup]") + e.what());
    response->AnswerMessage(500, GeneralFailText(e.what()));
  }
}

// ---- the company switch's cloud events ----

namespace {

// Leaving a company whose cloud backup is open with a remembered password backs
// up its changed months (no page: conflicting months keep the cloud's data);
// entering one checks that its cloud backup is still open and marks it closed
// when the cloud says so. Settings: SysCofig/CheckCloud ("1" default),
// UserConfig/StopCloud ("1" stops both).
void CompanyCloudEvent(const std::string& left, const std::string& entered) {
  if (GetSysConfig()->ReadValue("SysCofig", "CheckCloud", "1") != "1") return;
  if (GetUserConfig()->ReadValue("UserConfig", "StopCloud", "0") == "1") return;
  // When both are given the company left behind wins, and the method returns before the status
  // check of the one entered.
  const std::string& sh = left.empty() ? entered : left;
  if (sh.empty()) return;
  ComPtr<IQyCloud> m;
  GetDataManager()->GetQyCloud(m);
  std::string text;
  if (!m || m->QueryBySh(sh, text) != 0) return;
  Json rec = Json::parse(text, nullptr, false);
  if (!rec.is_object() || rec.value("yxbz", "") != "1") return;
  std::string mm;
  // There is nobody to ask for a password here, so it must be marked as remembered, be readable
  // and not be empty.
  if (rec.value("jzmm", "") != "1" || m->GetPassword(sh, mm) != 0 || mm.empty()) {
    LogMsgFmt("企业[%s]云备份未记住密码，不自动处理。", sh);
    return;
  }
  if (!left.empty()) {
    std::string message;
    // The password is passed as stored because BackupOnLeaving converts it itself; the status
    // check below has to convert it on its own. The null page suppresses progress and questions.
    if (TRestCloudService::BackupOnLeaving(sh, "", mm, nullptr, message) != 0)
      LogErrorFmt("企业[%s]离开时云备份失败：%s", sh, message);
    return;
  }
  std::string msg;
  ComPtr<IQuillonCloudInf> intf;
  TRestCloudService::GetSysCloudIntf("", sh, "", ConvertCloudPassword(mm), true, msg, intf);
  // No interface means that the check failed, not that the backup is closed, so the record keeps
  // its state.
  if (!intf) {
    LogErrorFmt("企业[%s]云备份状态检查失败：%s", sh, msg);
  } else if (!intf->IsCloudOpened()) {
    m->UpdateState(sh, "", "2");
    LogMsgFmt("企业[%s]的云备份已在云端关闭。", sh);
  }
}

// The constructor of the static object runs at program load and only registers two procedures; the
// handler is installed when the services start. On shutdown the handler is taken out before the
// linked interfaces are forgotten, so a late company switch cannot reach for them through it.
struct Setup {
  Setup() {
    AddServiceInitProc([] { SetEnterCompanyCloudHandler(CompanyCloudEvent); });
    AddServiceFinalProc([] {
      SetEnterCompanyCloudHandler({});
      KtrxCloudInstance().ForgetLinked();
    });
  }
} g_setup;

}  // namespace

}  // namespace ktrx
