// The background downloads the application manager starts at initialisation:
// the approved (assessed) items of the queued companies (TDownloadHDThread) and
// the tax-copy and clear-card states of the current period (TDownloadCBQKThread).
// Each runs once on a worker of the manager's thread list, stops between items
// when asked, and hands its results to the main loop through the thread window
// (message 1801 to save, 1802 when a run ended with a success), where saving and
// refreshing run.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "app/appmgr_threads.h"
#include "ktrx/app_context.h"
#include "ktrx/info_lists.h"
#include "ktrx/tax_downloads.h"

namespace ktrx {

// The pause before a download thread's first item (the host finishes its start
// first); tests shorten it.
std::chrono::milliseconds DownloadStartDelay();
void SetDownloadStartDelay(std::chrono::milliseconds delay);

// The companies of one sub-system and period a download is started for.
struct TDownloadCompanies {
  std::string appCode, sbssq;
  std::vector<std::string> numbers;
};

// Runs self's Execute on a new worker of kind (added to threads when given); the
// worker keeps self alive.
template <class T>
std::shared_ptr<TManagedThread> StartDownloadWorker(const char* kind, std::shared_ptr<T> self, TThreadList* threads) {
  auto thread = std::make_shared<TManagedThread>(kind);
  thread->Start([self](std::stop_token st) { self->Execute(st); });
  if (threads) threads->Add(thread);
  return thread;
}

class TDownloadHDThread : public ComObject {
 public:
  TDownloadHDThread() = default;
  using Callback = std::function<void(const std::string& json)>;

  // Starts the thread (added to threads when given) over the queue, downloading
  // through downloader; callback (may be empty) runs on the main loop after a run
  // with at least one success.
  static std::shared_ptr<TManagedThread> Create(TThreadList* threads, ComPtr<ITaxApprovedInfoList> items,
                                                ComPtr<IKTRXApprovedInfoDownload> downloader, TThreadWindow* window,
                                                Callback callback);
  // The same over the companies of a sub-system and period: the thread makes the
  // queue's items itself (unsaved), so that the caller does not wait for them.
  static std::shared_ptr<TManagedThread> Create(TThreadList* threads, const std::string& appCode,
                                                const std::string& sbssq, std::vector<std::string> companies,
                                                ComPtr<IKTRXApprovedInfoDownload> downloader, TThreadWindow* window,
                                                Callback callback);

  // Main loop: 1801 saves the item in work, 1802 runs the callback.
  void DispatchMessage(void* message) override;

  int SuccessCount() const { return success_.load(); }
  int FailureCount() const { return failure_.load(); }

 private:
  template <class T>
  friend std::shared_ptr<TManagedThread> StartDownloadWorker(const char*, std::shared_ptr<T>, TThreadList*);
  static std::shared_ptr<TManagedThread> Start(std::shared_ptr<TDownloadHDThread> self, TThreadList* threads,
                                               ComPtr<IKTRXApprovedInfoDownload> downloader, TThreadWindow* window,
                                               Callback callback);
  void Execute(std::stop_token st);
  void DoSaveApprovedInfo();
  void DoRefreshApprovedInfoCallback();

  // The companies the queue is made of when no queue was given.
  TDownloadCompanies queue_;
  ComPtr<ITaxApprovedInfoList> items_;
  ComPtr<IKTRXApprovedInfoDownload> downloader_;
  TThreadWindow* window_ = nullptr;
  Callback callback_;
  ComPtr<IErrorInfo> error_;
  int index_ = -1;
  std::atomic<int> success_{0}, failure_{0};
  // Set only while the main loop handles 1801.
  ComPtr<ITaxApprovedInfo> item_;
  std::string xml_;
};

class TDownloadCBQKThread : public ComObject {
 public:
  TDownloadCBQKThread() = default;
  // Starts the thread (added to threads when given) over the list of tax-copy
  // items of the current period; downloader may be nil where the sub-system's
  // own download is not used (sub-system "67", region "62").
  static std::shared_ptr<TManagedThread> Create(TThreadList* threads, TThreadWindow* window,
                                                ComPtr<IKTRXCBSQKDownload> downloader,
                                                ComPtr<ITaxCBSQKInfoList> list);
  // The same over the companies of a sub-system and period: the thread makes their
  // items itself, so that the caller does not wait for them.
  static std::shared_ptr<TManagedThread> Create(TThreadList* threads, TThreadWindow* window,
                                                ComPtr<IKTRXCBSQKDownload> downloader, const std::string& appCode,
                                                const std::string& sbssq, std::vector<std::string> companies);

  // Main loop: 1801 saves the downloaded states (not in region "62", where the
  // regional query stored them itself).
  void DispatchMessage(void* message) override;

  // The Guangdong query: one JSON request for every item of the list; true when
  // the answer was read and applied.
  static bool DownloadCBSQKZTForGD(const std::string& url, const std::string& sbssq, ITaxCBSQKInfoList* list);
  // The regional query of region "62": each company's tax-copy check at the bureau
  // (signed on with its stored real-name account), saved at once; true when it
  // ran (a company it could not check is logged and left out).
  static bool DownloadCBSQKZTForRegion62(const std::string& sbssq, ITaxCBSQKInfoList* list, std::stop_token st);

  // The pause between two tries of the Guangdong or regional query (tests
  // shorten it); the n-th retry waits n times as long, at most five tries.
  static void SetRetryPause(std::chrono::milliseconds pause);

 private:
  template <class T>
  friend std::shared_ptr<TManagedThread> StartDownloadWorker(const char*, std::shared_ptr<T>, TThreadList*);
  void Execute(std::stop_token st);
  // The states of the list, company by company when the whole list fails: a
  // company that fails alone is dropped, the others keep their states.
  bool DownloadByServer(IKTEContext* context, const std::string& sbssq);
  int32_t DoSaveCBSQKInfo();

  TThreadWindow* window_ = nullptr;
  ComPtr<IKTRXCBSQKDownload> downloader_;
  // The companies the list is made of when no list was given.
  TDownloadCompanies companies_;
  ComPtr<ITaxCBSQKInfoList> list_;
  std::string sbssq_;
};

}  // namespace ktrx
