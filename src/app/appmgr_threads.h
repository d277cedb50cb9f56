// The application manager's workers: the locked list of the threads it owns, the
// kinds of worker that can be created by name, and the thread window through which
// workers hand their results to the host's main loop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

// The window messages of the download workers (the user message base 1024 + 777
// and + 778): 1801 hands a result to be saved on the main loop, 1802 reports that
// a run ended with at least one success.
inline constexpr uint32_t kWmDownloadHD = 1801;
inline constexpr uint32_t kWmDownloadCBQK = 1802;

// A window message record: WParam carries the object that handles the message.
struct TThreadMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

// The procedure of the thread window: for 1801 and 1802 the result is -1 and the
// object in WParam (when there is one) handles the whole record; any other message
// gets the default answer 0.
void DoThreadWndMethod(TThreadMessage& message);

// Hands a worker's message to the host's main loop, where DoThreadWndMethod runs
// it. The object is kept alive until it has handled the message. False when the
// main loop no longer takes work.
class TThreadWindow {
 public:
  bool Post(uint32_t msg, ComObject* handler, intptr_t lParam = 0);
  // The same, waiting until the object has handled the message; result gets the
  // message's result. False (result -1) when the main loop no longer takes work.
  bool Send(uint32_t msg, ComObject* handler, intptr_t& result, intptr_t lParam = 0);
};

// Sleeps for duration or until a stop is requested; false when it was.
bool SleepUnlessStopped(std::stop_token st, std::chrono::milliseconds duration);

// One worker thread. Its body runs with the thread's stop token; Terminate asks it
// to stop; Join waits for it.
class TManagedThread {
 public:
  explicit TManagedThread(std::string kind) : kind_(std::move(kind)) {}
  virtual ~TManagedThread();
  TManagedThread(const TManagedThread&) = delete;
  TManagedThread& operator=(const TManagedThread&) = delete;

  void Start(std::function<void(std::stop_token)> body);
  void Terminate();
  bool StopRequested() const { return thread_.get_stop_token().stop_requested(); }
  bool Finished() const { return finished_.load(); }
  void Join();
  // Lets the thread run on unjoined.
  void Detach();
  const std::string& Kind() const { return kind_; }

 private:
  std::string kind_;
  std::atomic<bool> finished_{true};
  std::jthread thread_;
};

// The list of the manager's threads; every operation takes the list's lock.
class TThreadList {
 public:
  void Add(std::shared_ptr<TManagedThread> thread);
  // Takes a thread out; false when it is not in the list (the list was cleared,
  // and whoever cleared it joins it).
  bool Remove(const std::shared_ptr<TManagedThread>& thread);
  int Count();
  std::vector<std::string> Kinds();
  // Asks every thread to terminate and clears the list without waiting; answers
  // the threads taken out (the caller joins them).
  std::vector<std::shared_ptr<TManagedThread>> TerminateAndClear();

 private:
  std::mutex mu_;
  std::vector<std::shared_ptr<TManagedThread>> threads_;
};

// What a worker is started with.
struct WorkerArgs {
  TThreadWindow* window = nullptr;
  TThreadList* threads = nullptr;
  // The work given to the worker (queued requests), as JSON text.
  std::string json;
  // For the downloads: the sub-system, the period and the companies whose items
  // are downloaded. The worker makes its items of them on its own thread.
  std::string appCode, sbssq;
  std::vector<std::string> companies;
};

// Creates and starts a worker of a kind; nil when it could not start.
using WorkerFactory = std::function<std::shared_ptr<TManagedThread>(const WorkerArgs& args)>;

// Kinds of worker ("TFxyjMgr", "TDownloadHDThread", "TDownloadCBQKThread",
// "TUploadSBDataThread", "TSyncToLmbkThread") register here; a kind nobody
// registered is not started.
void RegisterWorkerKind(const std::string& kind, WorkerFactory factory);
void UnregisterWorkerKind(const std::string& kind);
bool HasWorkerKind(const std::string& kind);
// Starts a worker of the kind and adds it to args.threads; nil when the kind does
// not exist or its factory gave nothing.
std::shared_ptr<TManagedThread> CreateWorker(const std::string& kind, const WorkerArgs& args);

// Joins the threads, running the host's main loop on the calling thread meanwhile,
// so that a worker waiting for the loop (a Send) can finish. A thread still running
// after limit is reported in the log and left running, never joined (it is kept
// alive to the end of the process). Answers the kinds of the threads left so.
inline constexpr std::chrono::milliseconds kWorkerJoinLimit{10000};
std::vector<std::string> JoinDrainingMainLoop(const std::vector<std::shared_ptr<TManagedThread>>& threads,
                                              std::chrono::milliseconds limit = kWorkerJoinLimit);

}  // namespace ktrx
