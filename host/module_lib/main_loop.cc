// The host's main loop.
#include "ktrx/host/main_loop.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "host/host.h"

namespace ktrx::host {
namespace {

// What a waiting sender learns when its task has been run or dropped. Each sender
// waits on its own condition, so a finished task wakes its sender alone.
struct SendWait {
  std::condition_variable cv;
  bool done = false;
  bool ok = false;
  std::string error;
};

struct Task {
  MainLoopTask fn;
  std::shared_ptr<SendWait> wait;  // set for Send
};

class Loop {
 public:
  bool Post(MainLoopTask fn, std::shared_ptr<SendWait> wait) {
    std::lock_guard lock(mu_);
    if (stopped_) return false;
    queue_.push_back({std::move(fn), std::move(wait)});
    cv_.notify_one();  // only the loop thread waits for tasks
    return true;
  }

  bool Send(MainLoopTask fn, std::string* error) {
    if (IsLoopThread()) return RunOne(fn, error);
    auto wait = std::make_shared<SendWait>();
    if (!Post(std::move(fn), wait)) {
      if (error) *error = "主循环已停止，任务未执行";
      return false;
    }
    std::unique_lock lock(mu_);
    wait->cv.wait(lock, [&] { return wait->done; });
    if (error) *error = wait->error;
    return wait->ok;
  }

  bool IsLoopThread() {
    std::lock_guard lock(mu_);
    return has_thread_ && thread_ == std::this_thread::get_id();
  }

  bool IsRunning() {
    std::lock_guard lock(mu_);
    return running_;
  }

  int Queued() {
    std::lock_guard lock(mu_);
    return static_cast<int>(queue_.size());
  }

  int Run() {
    Attach();
    {
      std::lock_guard lock(mu_);
      running_ = true;
    }
    for (;;) {
      Task t;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (quit_) break;
        t = TakeFront();
      }
      Execute(t);
    }
    return Stop();
  }

  void Quit(int code) {
    std::lock_guard lock(mu_);
    quit_ = true;
    quit_code_ = code;
    cv_.notify_all();
  }

  int Pump() {
    if (!Attach()) return 0;
    std::deque<Task> now;
    {
      std::lock_guard lock(mu_);
      now.swap(queue_);
    }
    int n = 0;
    for (Task& t : now) {
      Execute(t);
      ++n;
    }
    return n;
  }

  bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!Attach()) {
      // The running loop serves the tasks: this thread only waits.
      while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return done();
    }
    for (;;) {
      if (done()) return true;
      Task t;
      {
        std::unique_lock lock(mu_);
        // A short wait: done() may turn true without a task (another thread's work).
        auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        cv_.wait_until(lock, until, [&] { return !queue_.empty(); });
        if (queue_.empty()) {
          if (std::chrono::steady_clock::now() >= deadline) break;
          continue;
        }
        t = TakeFront();
      }
      Execute(t);
    }
    return done();
  }

 private:
  // Makes the calling thread the loop thread; false (and nothing changed) while
  // Run serves the loop on another thread.
  bool Attach() {
    std::lock_guard lock(mu_);
    if (running_ && thread_ != std::this_thread::get_id()) return false;
    thread_ = std::this_thread::get_id();
    has_thread_ = true;
    stopped_ = false;
    return true;
  }

  // Ends a run: drops what is queued and refuses later tasks.
  int Stop() {
    std::deque<Task> dropped;
    int code;
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
      running_ = false;
      has_thread_ = false;
      quit_ = false;
      code = quit_code_;
      dropped.swap(queue_);
      for (Task& t : dropped) {
        if (!t.wait) continue;
        t.wait->done = true;
        t.wait->error = "主循环已停止，任务未执行";
        t.wait->cv.notify_one();
      }
    }
    if (!dropped.empty())
      WriteHostLogLine("WARN", "MainLoop", "主循环停止时丢弃了" + std::to_string(dropped.size()) + "个任务");
    return code;
  }

  Task TakeFront() {
    Task t = std::move(queue_.front());
    queue_.pop_front();
    return t;
  }

  void Execute(Task& t) {
    std::string error;
    bool ok = RunOne(t.fn, &error);
    if (t.wait) {
      {
        std::lock_guard lock(mu_);
        t.wait->ok = ok;
        t.wait->error = std::move(error);
        t.wait->done = true;
      }
      t.wait->cv.notify_one();  // t still holds the wait: the sender may go at once
    } else if (!ok) {
      WriteHostLogLine("ERROR", "MainLoop", "[MainLoop.Post]" + error);
    }
  }

  static bool RunOne(const MainLoopTask& fn, std::string* error) {
    try {
      if (fn) fn();
      return true;
    } catch (const std::exception& e) {
      if (error) *error = e.what();
    } catch (...) {
      if (error) *error = "未知异常";
    }
    return false;
  }

  std::mutex mu_;
  std::condition_variable cv_;  // tasks queued or quit asked
  std::deque<Task> queue_;
  std::thread::id thread_;
  bool has_thread_ = false;
  bool stopped_ = false;
  bool running_ = false;  // Run serves the loop
  bool quit_ = false;
  int quit_code_ = 0;
};

Loop& TheLoop() {
  static Loop* loop = new Loop;  // lives as long as the process: threads may post at exit
  return *loop;
}

}  // namespace

namespace {
sigset_t ShutdownSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void BlockShutdownSignals() {
  sigset_t set = ShutdownSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int RunMainLoopUntilSignal(const std::function<void()>& onSignal) {
  BlockShutdownSignals();
  sigset_t set = ShutdownSignals();
  std::atomic<bool> loop_ended{false};
  std::thread watcher([&] {
    int sig = 0;
    sigwait(&set, &sig);
    if (loop_ended) return;
    if (onSignal) onSignal();
    MainLoopQuit(sig);
  });
  int code = MainLoopRun();
  // The loop may have been ended by MainLoopQuit: wake the watcher to end it too.
  loop_ended = true;
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  return code;
}

}  // namespace ktrx::host

using ktrx::host::TheLoop;

bool MainLoopPost(ktrx::MainLoopTask task) { return TheLoop().Post(std::move(task), nullptr); }
bool MainLoopSend(ktrx::MainLoopTask task, std::string* error) { return TheLoop().Send(std::move(task), error); }
bool MainLoopIsLoopThread() { return TheLoop().IsLoopThread(); }
bool MainLoopIsRunning() { return TheLoop().IsRunning(); }
int MainLoopQueued() { return TheLoop().Queued(); }
int MainLoopRun() { return TheLoop().Run(); }
void MainLoopQuit(int code) { TheLoop().Quit(code); }
int MainLoopPump() { return TheLoop().Pump(); }
bool MainLoopRunUntil(const std::function<bool()>& done, int timeoutMs) { return TheLoop().RunUntil(done, timeoutMs); }
