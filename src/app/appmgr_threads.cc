/*
 * Runs the application's background workers and brings their messages to the main loop. A factory
 * registered under a kind builds the worker, and CreateWorker enters it in the caller's thread
 * list. Post and Send carry a message to the main loop, where DoThreadWndMethod passes it to its
 * object. At shut-down TerminateAndClear requests the stop and hands the workers over, and
 * JoinDrainingMainLoop waits for them for a limited time. The thread list and the table of kinds
 * are each guarded by their own mutex.
 */
#include "app/appmgr_threads.h"

#include <algorithm>
#include <condition_variable>
#include <map>

#include "frame/log.h"
#include "ktrx/host/main_loop.h"

namespace ktrx {

void DoThreadWndMethod(TThreadMessage& message) {
  if (message.Msg == kWmDownloadHD || message.Msg == kWmDownloadCBQK) {
    // Preset to -1, which remains the result when there is no object or its handler sets none.
    message.Result = -1;
    if (message.WParam != 0) reinterpret_cast<ComObject*>(message.WParam)->DispatchMessage(&message);
    return;
  }
  // The default window procedure answers the messages it does not know with 0.
  message.Result = 0;
}

bool TThreadWindow::Post(uint32_t msg, ComObject* object, intptr_t lParam) {
  // The message holds a reference to its object until the object has handled it.
  if (object) object->DoAddRef();
  // The closure owns the reference, so it is released when the last copy of the closure is
  // destroyed, even if the message never ran.
  std::shared_ptr<ComObject> handler(object, [](ComObject* o) {
    if (o) o->DoRelease();
  });
  return MainLoopPost([msg, handler, lParam] {
    TThreadMessage m;
    m.Msg = msg;
    m.WParam = reinterpret_cast<uintptr_t>(handler.get());
    m.LParam = lParam;
    DoThreadWndMethod(m);
  });
}

bool TThreadWindow::Send(uint32_t msg, ComObject* object, intptr_t& result, intptr_t lParam) {
  result = -1;
  // The sender holds its object for the whole call.
  TThreadMessage m;
  m.Msg = msg;
  m.WParam = reinterpret_cast<uintptr_t>(object);
  m.LParam = lParam;
  std::string error;
  // m lives on this stack and is captured by reference, which works because the call waits for the
  // handler. If the handler did not run, the result is -1 and the return value false.
  bool ran = MainLoopSend([&m] { DoThreadWndMethod(m); }, &error);
  if (!ran && !error.empty()) LogError("[TThreadWindow.Send]" + error);
  result = ran ? m.Result : -1;
  return ran;
}

// Nothing notifies the condition and its predicate stays false, so only the time limit or a stop
// request ends the wait. True means the full duration passed without a stop.
bool SleepUnlessStopped(std::stop_token st, std::chrono::milliseconds duration) {
  std::mutex mu;
  std::unique_lock lock(mu);
  std::condition_variable_any cv;
  cv.wait_for(lock, st, duration, [] { return false; });
  return !st.stop_requested();
}

// The thread's body uses this object, so it must have ended before the members go. After Detach
// there is nothing left to join.
TManagedThread::~TManagedThread() {
  Terminate();
  Join();
}

void TManagedThread::Start(std::function<void(std::stop_token)> body) {
  // Reset before the thread exists; done later, it could overwrite the true set by a body that
  // ends at once.
  finished_ = false;
  thread_ = std::jthread([this, body = std::move(body)](std::stop_token st) {
    try {
      body(st);
    } catch (const std::exception& e) {
      LogError("[" + kind_ + "]" + e.what());
    }
    finished_ = true;
  });
}

void TManagedThread::Terminate() { thread_.request_stop(); }

void TManagedThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void TManagedThread::Detach() {
  if (thread_.joinable()) thread_.detach();
}

void TThreadList::Add(std::shared_ptr<TManagedThread> thread) {
  std::lock_guard lock(mu_);
  threads_.push_back(std::move(thread));
}

bool TThreadList::Remove(const std::shared_ptr<TManagedThread>& thread) {
  std::lock_guard lock(mu_);
  auto it = std::find(threads_.begin(), threads_.end(), thread);
  if (it == threads_.end()) return false;
  threads_.erase(it);
  return true;
}

int TThreadList::Count() {
  std::lock_guard lock(mu_);
  return static_cast<int>(threads_.size());
}

std::vector<std::string> TThreadList::Kinds() {
  std::lock_guard lock(mu_);
  std::vector<std::string> kinds;
  for (auto& t : threads_) kinds.push_back(t->Kind());
  return kinds;
}

// Only requests the stop. Joining is left to the caller, outside the lock, because a worker
// calling Remove would otherwise wait for the mutex while being waited for.
std::vector<std::shared_ptr<TManagedThread>> TThreadList::TerminateAndClear() {
  std::lock_guard lock(mu_);
  for (auto& t : threads_) t->Terminate();
  std::vector<std::shared_ptr<TManagedThread>> out;
  out.swap(threads_);
  return out;
}

namespace {

std::mutex g_kinds_mu;
std::map<std::string, WorkerFactory>& Kinds() {
  // Created on first use, so kinds can be registered from static initialisers of other files.
  static std::map<std::string, WorkerFactory> kinds;
  return kinds;
}

// Returns a copy, so the factory runs without the lock and may itself use the table of kinds.
WorkerFactory FactoryOf(const std::string& kind) {
  std::lock_guard lock(g_kinds_mu);
  auto it = Kinds().find(kind);
  return it == Kinds().end() ? WorkerFactory() : it->second;
}

}  // namespace

void RegisterWorkerKind(const std::string& kind, WorkerFactory factory) {
  std::lock_guard lock(g_kinds_mu);
  Kinds()[kind] = std::move(factory);
}

void UnregisterWorkerKind(const std::string& kind) {
  std::lock_guard lock(g_kinds_mu);
  Kinds().erase(kind);
}

bool HasWorkerKind(const std::string& kind) { return static_cast<bool>(FactoryOf(kind)); }

// Null means an unknown kind or a factory that built nothing; in both cases the list stays
// unchanged.
std::shared_ptr<TManagedThread> CreateWorker(const std::string& kind, const WorkerArgs& args) {
  WorkerFactory factory = FactoryOf(kind);
  if (!factory) return nullptr;
  std::shared_ptr<TManagedThread> t = factory(args);
  if (t && args.threads) args.threads->Add(t);
  return t;
}

std::vector<std::string> JoinDrainingMainLoop(const std::vector<std::shared_ptr<TManagedThread>>& threads,
                                              std::chrono::milliseconds limit) {
  auto allDone = [&] {
    for (auto& t : threads)
      if (!t->Finished()) return false;
    return true;
  };
  // On the host's main thread the shut-down keeps the loop going, so that a worker
  // blocked in a Send to it can end; on another thread (a request's) it waits
  // while the running loop serves the workers.
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The limit is tested between rounds of the loop, so the wait can last up to one round longer.
  while (!MainLoopRunUntil(allDone, 50) && std::chrono::steady_clock::now() < deadline) {
  }
  // A worker that ignores its stop token keeps running; its object stays alive
  // for it, since its body still refers to it.
  static std::mutex abandonedMu;
  static std::vector<std::shared_ptr<TManagedThread>> abandoned;
  std::vector<std::string> left;
  for (auto& t : threads) {
    if (t->Finished()) {
      // Finished is set just before the thread ends, so this join waits only for its last
      // instructions.
      t->Join();
      continue;
    }
    LogErrorFmt("线程[%s]在%d毫秒内未结束，不再等待。", t->Kind(), static_cast<int>(limit.count()));
    left.push_back(t->Kind());
    // A detached worker is no longer joinable, so destroying its object at process exit does not
    // wait for it.
    t->Detach();
    std::lock_guard lock(abandonedMu);
    abandoned.push_back(t);
  }
  return left;
}

}  // namespace ktrx
