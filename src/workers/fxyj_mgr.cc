#include "workers/fxyj_mgr.h"

#include "frame/log.h"
#include "frame/registry.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"
#include "net/http_clients.h"
#include "util/json_io.h"

namespace ktrx {
namespace {

constexpr int kFetchTries = 3;

std::string SysValue(const std::string& section, const std::string& key) {
  ComPtr<IKTRXSysConfig> sys = GetSysConfig();
  return sys ? sys->ReadValue(section, key, "") : std::string();
}

// The application manager starts the manager by its kind; the module's shut-down
// stops a worker that no manager's list owns.
void StopAtUnload() { TFxyjMgr::Instance().Stop(); }
struct Registration {
  Registration() {
    RegisterWorkerKind("TFxyjMgr", [](const WorkerArgs&) { return TFxyjMgr::Instance().Start(nullptr); });
    AddServiceFinalProc(&StopAtUnload);
  }
} registration;

}  // namespace

TFxyjMgr& TFxyjMgr::Instance() {
  // Static storage: the module's unload destroys it (the final procedure has
  // stopped its worker by then), so a host that loads the module again starts anew.
  static TFxyjMgr mgr;
  return mgr;
}

std::string TFxyjMgr::GetCommonUrl() { return SysValue("WEBHOST", "FxyjUrl"); }

std::string TFxyjMgr::GetValue(const std::string& nsrsbh) {
  std::lock_guard lock(mu_);
  auto it = values_.find(nsrsbh);
  return it == values_.end() ? std::string() : it->second;
}

void TFxyjMgr::Refresh(const std::string& nsrsbh) {
  if (nsrsbh.empty()) return;
  std::shared_ptr<TManagedThread> old;
  std::lock_guard lock(mu_);
  ++requested_[nsrsbh];
  if (queued_.insert(nsrsbh).second) queue_.push_back(nsrsbh);
  EnsureWorkerLocked(old);
  work_cv_.notify_all();
}

bool TFxyjMgr::IsDone(const std::string& nsrsbh) {
  std::lock_guard lock(mu_);
  return completed_[nsrsbh] >= requested_[nsrsbh];
}

bool TFxyjMgr::WaitDone(const std::string& nsrsbh, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  done_cv_.wait_for(lock, timeout, [&] { return completed_[nsrsbh] >= requested_[nsrsbh] || !worker_; });
  return completed_[nsrsbh] >= requested_[nsrsbh];
}

void TFxyjMgr::RefreshAll() {
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  ComPtr<IKTRXCompanyInfoList> list = ctx ? ctx->GetCompanyInfoList() : nullptr;
  int32_t n = list ? list->Count() : 0;
  LogMsgFmt("刷新风险预警，企业数量:%d", static_cast<int>(n));
  for (int32_t i = 0; i < n; ++i)
    if (ComPtr<IKTRXCompanyInfo> c = list->Items(i)) Refresh(c->GetQYSBH());
}

std::shared_ptr<TManagedThread> TFxyjMgr::Start(TThreadList* threads) {
  std::shared_ptr<TManagedThread> worker, old;
  {
    std::lock_guard lock(mu_);
    worker = EnsureWorkerLocked(old);
  }
  if (threads) threads->Add(worker);
  ComPtr<IKTRXSysConfig> sys = GetSysConfig();
  if (sys && sys->GetFxyjVisible()) RefreshAll();
  return worker;
}

void TFxyjMgr::Stop() {
  std::shared_ptr<TManagedThread> worker;
  {
    std::lock_guard lock(mu_);
    worker.swap(worker_);
    done_cv_.notify_all();
  }
  if (!worker) return;
  worker->Terminate();
  worker->Join();
}

int TFxyjMgr::FetchCount() {
  std::lock_guard lock(mu_);
  return fetches_;
}

void TFxyjMgr::SetRetryPause(std::chrono::milliseconds pause) {
  std::lock_guard lock(mu_);
  retryPause_ = pause;
}

std::shared_ptr<TManagedThread> TFxyjMgr::EnsureWorkerLocked(std::shared_ptr<TManagedThread>& old) {
  // A worker whose stop was asked (by the manager's shut-down) takes no new work;
  // a fresh one replaces it. The old one ends by itself and is joined when its
  // last owner lets it go.
  if (worker_ && !worker_->Finished() && !worker_->StopRequested()) return worker_;
  old = std::move(worker_);
  worker_ = std::make_shared<TManagedThread>("TFxyjMgr");
  TManagedThread* self = worker_.get();
  worker_->Start([this, self](std::stop_token st) { Run(st, self); });
  return worker_;
}

void TFxyjMgr::Run(std::stop_token st, const TManagedThread* self) {
  LogMsg("风险预警线程启动。");
  std::unique_lock lock(mu_);
  while (!st.stop_requested()) {
    if (!work_cv_.wait(lock, st, [&] { return !queue_.empty(); })) break;
    std::string sh = queue_.front();
    queue_.pop_front();
    queued_.erase(sh);
    uint64_t asked = requested_[sh];
    lock.unlock();
    std::string value;
    bool ok = Fetch(sh, st, value);
    lock.lock();
    if (ok) values_[sh] = value;
    if (completed_[sh] < asked) completed_[sh] = asked;
    done_cv_.notify_all();
  }
  // Without a successor, refreshes left waiting count as done: their waiters must
  // not wait for a worker that is gone. A successor takes them over.
  if (!worker_ || worker_.get() == self) {
    for (const std::string& sh : queue_) completed_[sh] = requested_[sh];
    queue_.clear();
    queued_.clear();
  }
  done_cv_.notify_all();
  lock.unlock();
  LogMsg("风险预警线程结束。");
}

bool TFxyjMgr::Fetch(const std::string& nsrsbh, std::stop_token st, std::string& value) {
  std::string base = GetCommonUrl();
  if (base.empty()) {
    LogError("未配置风险预警地址[WEBHOST.FxyjUrl]。");
    return false;
  }
  std::string url = base + "/fxyjsl?nsrsbh=" + UrlEncode(nsrsbh);
  std::chrono::milliseconds pause;
  {
    std::lock_guard lock(mu_);
    pause = retryPause_;
  }
  std::string last;
  for (int attempt = 1; attempt <= kFetchTries && !st.stop_requested(); ++attempt) {
    {
      std::lock_guard lock(mu_);
      ++fetches_;
    }
    std::string reply;
    if (THttpClientFacade::GetJson(url, reply)) {
      try {
        auto j = ParseJsonText(reply);
        std::string success = JsonMemberText(j, "success");
        if (success == "true") {
          value = JsonMemberText(j, "value");
          return true;
        }
        last = JsonMemberText(j, "message");
        // The service answered: asking again would answer the same.
        break;
      } catch (const std::exception& e) {
        last = e.what();
      }
    } else {
      last = reply;
    }
    if (attempt < kFetchTries) SleepUnlessStopped(st, pause * attempt);
  }
  LogErrorFmt("获取企业[%s]的风险预警失败：%s", nsrsbh, last);
  return false;
}

}  // namespace ktrx
