// TFxyjMgr: the process-wide risk-warning manager. It keeps the warning value of
// each company (the number of open risk warnings, as text) fetched from the
// warning service, and refreshes values on its own worker thread, so that no
// caller waits for the network unless it asks to.
//
// The warning service: the system configuration's WEBHOST/FxyjUrl is the common
// address of the warning pages; a company's value is asked with
//   GET <FxyjUrl>/fxyjsl?nsrsbh=<taxpayer number>
// answering {"success":"true","value":"<count>"} (success may also be the JSON
// true), or {"success":"false","message":"<reason>"}. A failed query is tried
// again twice with a growing pause; the value of a company then stays as it was.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>

#include "app/appmgr_threads.h"

namespace ktrx {

class TFxyjMgr {
 public:
  // The one manager of the process (created on first use).
  static TFxyjMgr& Instance();

  // The common address of the warning pages (WEBHOST/FxyjUrl, default empty).
  std::string GetCommonUrl();
  // The last fetched value of a company; empty when none was fetched yet.
  std::string GetValue(const std::string& nsrsbh);
  // Queues a refresh of one company and returns at once; a company already
  // waiting in the queue is not queued twice.
  void Refresh(const std::string& nsrsbh);
  // True when no refresh of the company asked for so far is still waiting or
  // running (a company never asked about is done).
  bool IsDone(const std::string& nsrsbh);
  // Waits until IsDone or the time-out has passed (or the manager stops); answers
  // IsDone. Safe on any thread: the worker never needs the caller's thread.
  bool WaitDone(const std::string& nsrsbh, std::chrono::milliseconds timeout);
  // Queues a refresh of every company of the application context's list.
  void RefreshAll();

  // Starts the worker when it is not running and adds it to threads (the
  // application manager's list, which stops and joins it at shut-down); then,
  // when risk warnings are switched on (SysConfig/FxyjVisible), refreshes all.
  std::shared_ptr<TManagedThread> Start(TThreadList* threads);
  // Stops the worker and joins it; waiting callers return. Refresh starts a new
  // worker afterwards.
  void Stop();

  // How many fetches the worker made (tests).
  int FetchCount();

  // The pause before the n-th retry of a failed query (tests shorten it).
  void SetRetryPause(std::chrono::milliseconds pause);

 private:
  TFxyjMgr() = default;
  // Under mu_: a running worker, started when needed. A worker it replaces is
  // handed to old, which the caller lets go after unlocking (its end takes mu_).
  std::shared_ptr<TManagedThread> EnsureWorkerLocked(std::shared_ptr<TManagedThread>& old);
  void Run(std::stop_token st, const TManagedThread* self);
  // One company's query with its retries; false when every try failed.
  bool Fetch(const std::string& nsrsbh, std::stop_token st, std::string& value);

  std::mutex mu_;
  std::condition_variable_any work_cv_;
  std::condition_variable_any done_cv_;
  std::deque<std::string> queue_;
  std::set<std::string> queued_;
  // Refreshes asked for and refreshes finished, per company: a company is done
  // when the second has caught up with the first.
  std::map<std::string, uint64_t> requested_, completed_;
  std::map<std::string, std::string> values_;
  std::shared_ptr<TManagedThread> worker_;
  std::chrono::milliseconds retryPause_{300};
  int fetches_ = 0;
};

// The manager (the name its callers use).
inline TFxyjMgr& FxyjMgr() { return TFxyjMgr::Instance(); }

}  // namespace ktrx
