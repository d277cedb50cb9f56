#include <algorithm>
#include <map>
#include <atomic>
#include <sstream>

#include "app/info_lists.h"
#include "frame/env.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/error_info.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/tax_agency_server.h"
#include "net/http_clients.h"
#include "net/proxy_config.h"
#include "util/json_io.h"
#include "workers/download_threads.h"
#include "workers/sbzt_batch.h"

namespace ktrx {
namespace {

using OJson = nlohmann::ordered_json;

constexpr int kQueryTries = 5;
std::atomic<int64_t> g_retryPauseMs{5000};

std::string RegionCode() {
  ComPtr<IPlatformManager> pm = GetPlatformManager();
  return pm ? pm->GetRegionCode() : std::string();
}
bool InRegion62() { return RegionCode().rfind("62", 0) == 0; }

std::string SysValue(const std::string& section, const std::string& key, const std::string& def) {
  return CurrentEnv().SysConfig(section, key, def);
}

// The application manager starts the download of one sub-system's companies that
// have no record of the period yet.
std::shared_ptr<TManagedThread> StartFromManager(const WorkerArgs& args) {
  if (args.companies.empty()) return nullptr;
  const std::string& appCode = args.appCode;
  ComPtr<IKTRXCBSQKDownload> downloader;
  if (ComPtr<ITaxAgencyServer> server = GetTaxAgencyServerList()->GetItemByKey(appCode)) {
    ComPtr<IInterface> support;
    server->Support(IKTRXCBSQKDownload::kIIDText, nullptr, support);
    downloader = support.As<IKTRXCBSQKDownload>();
  }
  if (!downloader && SysValue("individuation", "SBSubappCode", "56") != "67" && !InRegion62()) {
    LogMsgFmt("[%s]系统不支持后台下载抄税清卡信息。", appCode);
    return nullptr;
  }
  return TDownloadCBQKThread::Create(nullptr, args.window, downloader, appCode, args.sbssq, args.companies);
}

struct Registration {
  Registration() { RegisterWorkerKind("TDownloadCBQKThread", &StartFromManager); }
} registration;

// The state texts of the Guangdong answer.
bool GdStateText(const std::string& code, std::string& text) {
  static const std::map<std::string, std::string> texts = {
      {"Y", "抄税成功"}, {"N", "抄税失败"}, {"W", "未抄税"}, {"A", "未开通抄报税"}};
  auto it = texts.find(code);
  if (it == texts.end()) return false;
  text = it->second;
  return true;
}

// Tries a query up to kQueryTries times, pausing longer after each failure;
// false when every try failed or a stop was asked.
template <class Query>
bool TryQuery(std::stop_token st, Query query) {
  for (int attempt = 1; attempt <= kQueryTries; ++attempt) {
    if (st.stop_requested()) return false;
    if (query()) return true;
    if (attempt < kQueryTries && !SleepUnlessStopped(st, std::chrono::milliseconds(g_retryPauseMs.load() * attempt)))
      return false;
  }
  return false;
}

}  // namespace

void TDownloadCBQKThread::SetRetryPause(std::chrono::milliseconds pause) { g_retryPauseMs = pause.count(); }

std::shared_ptr<TManagedThread> TDownloadCBQKThread::Create(TThreadList* threads, TThreadWindow* window,
                                                            ComPtr<IKTRXCBSQKDownload> downloader,
                                                            ComPtr<ITaxCBSQKInfoList> list) {
  auto self = std::make_shared<TDownloadCBQKThread>();
  self->window_ = window;
  self->downloader_ = std::move(downloader);
  self->list_ = std::move(list);
  return StartDownloadWorker("TDownloadCBQKThread", self, threads);
}

std::shared_ptr<TManagedThread> TDownloadCBQKThread::Create(TThreadList* threads, TThreadWindow* window,
                                                            ComPtr<IKTRXCBSQKDownload> downloader,
                                                            const std::string& appCode, const std::string& sbssq,
                                                            std::vector<std::string> companies) {
  auto self = std::make_shared<TDownloadCBQKThread>();
  self->window_ = window;
  self->downloader_ = std::move(downloader);
  self->companies_ = {appCode, sbssq, std::move(companies)};
  return StartDownloadWorker("TDownloadCBQKThread", self, threads);
}

void TDownloadCBQKThread::Execute(std::stop_token st) {
  if (!SleepUnlessStopped(st, DownloadStartDelay())) return;
  MethodTrace trace("TDownloadCBQKThread.Execute");
  try {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    if (!list_) {
      // The companies handed over: their new items are made here, off the main loop.
      ComPtr<ITaxCBSQKInfoList> list = ctx->GetCBSQKInfoList()->NewList();
      for (const std::string& nsrsbh : companies_.numbers)
        list->Add(list->NewItem(nsrsbh, companies_.sbssq, companies_.appCode).get());
      list_ = list;
    }
    sbssq_ = ctx->GetSbssq();
    ComPtr<IKTEContext> context = ctx->NewKTEContext("", sbssq_, nullptr, nullptr, "", "");
    context->SetSbssq(sbssq_);
    bool gd = SysValue("individuation", "SBSubappCode", "56") == "67";
    std::string gdUrl = gd ? SysValue("individuation", "GDCbsUrl", "") : std::string();
    LogMsgFmt("正在下载[%s]所属期的抄税清卡信息", sbssq_);
    bool ok = false;
    if (gd) {
      ok = TryQuery(st, [&] { return DownloadCBSQKZTForGD(gdUrl, sbssq_, list_.get()); });
    } else if (InRegion62()) {
      ok = TryQuery(st, [&] { return DownloadCBSQKZTForRegion62(sbssq_, list_.get(), st); });
    } else {
      ok = DownloadByServer(context.get(), sbssq_);
    }
    if (!ok || st.stop_requested()) return;
    LogMsgFmt("下载[%s]所属期的抄税清卡信息成功。", sbssq_);
    intptr_t result = -1;
    if (window_) window_->Send(kWmDownloadHD, this, result);
    if (result != 0) LogErrorFmt("保存[%s]所属期的抄税清卡信息失败。", sbssq_);
  } catch (const std::exception& e) {
    LogError(std::string("[TDownloadCBQKThread.Execute]") + e.what());
  }
}

bool TDownloadCBQKThread::DownloadByServer(IKTEContext* context, const std::string& sbssq) {
  if (!downloader_) {
    LogErrorFmt("下载[%s]所属期的抄税清卡信息失败：%s", sbssq, "子系统不支持下载抄税清卡信息。");
    return false;
  }
  ComPtr<IErrorInfo> error = CreateErrorInfo();
  if (downloader_->Download(context, list_.get(), error.get()) == 0) return true;
  std::string msg;
  error->GetMessage(msg);
  LogErrorFmt("下载[%s]所属期的抄税清卡信息失败：%s", sbssq, msg);
  if (list_->Count() <= 1) return false;
  // One company's failure must not cost the others their states: each is asked
  // alone, and only those that fail alone are dropped.
  ComPtr<ITaxCBSQKInfoList> kept = list_->NewList();
  for (int32_t i = 0; i < list_->Count(); ++i) {
    ComPtr<ITaxCBSQKInfo> item = list_->Items(i);
    ComPtr<ITaxCBSQKInfoList> one = list_->NewList();
    one->Add(item.get());
    error->Clear();
    if (downloader_->Download(context, one.get(), error.get()) == 0) {
      kept->Add(item.get());
      continue;
    }
    error->GetMessage(msg);
    LogErrorFmt("下载[%s]所属期企业[%s]的抄税清卡信息失败：%s", sbssq, item->GetNsrsbh(), msg);
  }
  list_ = kept;
  return kept->Count() > 0;
}

bool TDownloadCBQKThread::DownloadCBSQKZTForGD(const std::string& url, const std::string& sbssq,
                                               ITaxCBSQKInfoList* list) {
  try {
    OJson request{{"sssq", sbssq}, {"nsrsbhs", OJson::array()}};
    for (int32_t i = 0; i < list->Count(); ++i) request["nsrsbhs"].push_back({{"nsrsbh", list->Items(i)->GetNsrsbh()}});
    ComPtr<IHttpStreamClient> client = THttpClientWin::CreateHttpClient();
    if (!client) throw std::runtime_error("无法创建HTTP客户端。");
    TProxyConfig proxy;
    ReadProxyConfig("PortalNetWork", "", proxy);
    if (proxy.Enable) {
      client->SetAccessType(3);
      client->SetProxy(Format("HTTP=%s:%d", proxy.Server, static_cast<int>(proxy.Port)));
      client->SetProxyUser(proxy.User);
      client->SetProxyPassword(proxy.Password);
    }
    ComPtr<IHttpHeader> headers = NewHttpHeader();
    headers->SetContentType("application/plain");
    headers->SetValue("MessageType", "JSON-HTTP");
    headers->SetValue("ChannelId", "QuillonClient");
    headers->SetValue("TradeId", "CBSZT");
    headers->SetValue("Controls", "");
    std::ostringstream out;
    if (!client->PostUtf8(url, headers.get(), nullptr, DumpJson(request), &out)) {
      LogMsgFmt("广东抄报税查询失败- %s", client->GetLastError());
      return false;
    }
    std::string answer = out.str();
    OJson j = OJson::parse(answer, nullptr, false);
    if (!j.is_object()) {
      LogMsgFmt("DownloadCBSQKZTForGD 无效报文- %s", answer);
      return false;
    }
    if (JsonMemberText(j, "code") != "0000") {
      LogMsgFmt("广东抄报税查询失败- %s", JsonMemberText(j, "message"));
      return false;
    }
    OJson context = ParseJsonText(JsonMemberText(j, "context"));
    if (context.contains("fkxx") && context["fkxx"].is_array()) {
      for (const auto& f : context["fkxx"]) {
        ComPtr<ITaxCBSQKInfo> item = list->FindItem(JsonMemberText(f, "nsrsbh"), sbssq);
        if (!item) continue;
        std::string code = JsonMemberText(f, "cszt"), text;
        item->SetCszt(code);
        if (GdStateText(code, text)) item->SetCsztmc(text);
      }
    }
    return true;
  } catch (const std::exception& e) {
    LogMsgFmt("DownloadCBSQKZTForGD 异常- %s", e.what());
    return false;
  }
}

bool TDownloadCBQKThread::DownloadCBSQKZTForRegion62(const std::string& sbssq, ITaxCBSQKInfoList* list,
                                                     std::stop_token st) {
  std::vector<SbztAccount> accounts;
  std::string error;
  if (!TGetSbztInfo::LoadAccounts(accounts, error)) return false;
  for (int32_t i = 0; i < list->Count() && !st.stop_requested(); ++i) {
    std::string sh = list->Items(i)->GetNsrsbh();
    auto a = std::find_if(accounts.begin(), accounts.end(), [&](const SbztAccount& x) { return x.sh == sh; });
    std::string tgc;
    if (a == accounts.end() || a->zh.empty() || a->mm.empty()) {
      LogErrorFmt("企业[%s]没有实名认证信息，未查询抄税状态。", sh);
    } else if (!TGetSbztInfo::LoginTgc(sh, a->zh, a->mm, tgc, error) ||
               !TGetSbztInfo::RefreshCbzt(sh, sbssq, tgc, error)) {
      LogErrorFmt("企业[%s]抄税状态查询失败：%s", sh, error);
    }
  }
  return true;
}

void TDownloadCBQKThread::DispatchMessage(void* message) {
  auto* m = static_cast<TThreadMessage*>(message);
  if (m->Msg != kWmDownloadHD) return;
  // In region "62" the regional query has stored the states already.
  if (!InRegion62()) DoSaveCBSQKInfo();
  m->Result = 0;
}

int32_t TDownloadCBQKThread::DoSaveCBSQKInfo() {
  MethodTrace trace("TDownloadCBQKThread.DoSaveCBSQKInfo");
  try {
    if (!list_) {
      LogError("FCBSQKInfoList = nil");
      return -1;
    }
    ComPtr<ITaxCBSQKInfoList> changed = list_->NewList();
    for (int32_t i = 0; i < list_->Count(); ++i) {
      ComPtr<ITaxCBSQKInfo> item = list_->Items(i);
      if (item->GetModified() && !(item->GetCszt().empty() && item->GetQkzt().empty())) changed->Add(item.get());
    }
    if (changed->Count() == 0) {
      LogMsg("没有需要保存的抄税清卡信息。");
      return 0;
    }
    LogMsgFmt("正在保存[%s]所属期的抄税清卡信息。", sbssq_);
    ComPtr<ICbqkManager> m;
    GetDataManager()->GetCbqkManager(m);
    if (m->Update(changed.get(), nullptr, true) == 0) {
      LogMsgFmt("保存[%s]所属期的抄税清卡信息成功！", sbssq_);
      // The context's list shows the saved states.
      ComPtr<ITaxCBSQKInfoList> shown = GetAppContext()->GetCBSQKInfoList();
      for (int32_t i = 0; i < changed->Count(); ++i) {
        ComPtr<ITaxCBSQKInfo> item = changed->Items(i);
        int32_t at = shown->Find(item->GetNsrsbh(), item->GetSbssq());
        if (at >= 0) shown->Delete(at);
        shown->Add(item.get());
      }
      return 0;
    }
    std::string msg;
    m->GetErrorInfo()->GetMessage(msg);
    LogErrorFmt("[%s]所属期的抄税清卡信息保存失败：%s。", sbssq_, msg);
    return -1;
  } catch (const std::exception& e) {
    LogError(std::string("[TDownloadCBQKThread.DoSaveCBSQKInfo]") + e.what());
    return -1;
  }
}

}  // namespace ktrx
