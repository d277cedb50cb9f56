/*
 * Drives the main loop through its public functions: posting, sending, pumping, waiting with a
 * timeout, and quitting. The loop is a single object for the whole process, so state passes from
 * one test to the next. Tests that serve the loop themselves start with MainLoopPump, which makes
 * the test thread the loop thread and runs anything left over. Tests that end a run finish by
 * pumping, because a stopped loop refuses tasks until a thread attaches to it again.
 */
#include "ktrx/host/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ktrx {
namespace {

using namespace std::chrono_literals;

TEST(MainLoop, PostsFromSeveralThreadsRunOnTheLoopThreadInEachSendersOrder) {
  MainLoopPump();  // the test thread is the loop thread
  constexpr int kThreads = 6;
  constexpr int kPerThread = 200;
  std::mutex mu;
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> off_loop{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      EXPECT_FALSE(MainLoopIsLoopThread());
      for (int i = 0; i < kPerThread; ++i)
        ASSERT_TRUE(MainLoopPost([&, t, i] {
          // Counted rather than asserted here; the total is checked once the posters have been
          // joined.
          if (!MainLoopIsLoopThread()) ++off_loop;
          std::lock_guard lock(mu);
          seen[t].push_back(i);
        }));
    });
  }
  // Called between tasks on the loop thread, when no task there holds mu. It turns true at 6 x 200
  // = 1200 entries.
  auto all_ran = [&] {
    std::lock_guard lock(mu);
    size_t n = 0;
    for (auto& v : seen) n += v.size();
    return n == kThreads * kPerThread;
  };
  EXPECT_TRUE(MainLoopRunUntil(all_ran, 10000));
  for (auto& th : threads) th.join();
  EXPECT_EQ(off_loop, 0);
  // Only the order within one poster is promised; tasks of different posters may interleave
  // freely.
  for (auto& v : seen)
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(v[i], i);
}

TEST(MainLoop, SendWaitsForTheResultAndRunsInlineOnTheLoopThread) {
  MainLoopPump();
  const std::thread::id loop_id = std::this_thread::get_id();
  constexpr int kThreads = 8;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        int result = -1;
        std::thread::id ran_on;
        // The task writes to this thread's locals by reference, which works only because Send
        // blocks until the task is done. Thread 3 in round 7 expects 3007, a value no other send
        // produces.
        ASSERT_TRUE(MainLoopSend([&] {
          ran_on = std::this_thread::get_id();
          result = t * 1000 + i;
        }));
        // Send returned, so the task has run and its result is there.
        ASSERT_EQ(result, t * 1000 + i);
        ASSERT_EQ(ran_on, loop_id);
      }
      ++finished;
    });
  }
  // The loop must be served before the joins: each sender waits for its task, so joining first
  // would hang.
  EXPECT_TRUE(MainLoopRunUntil([&] { return finished == kThreads; }, 10000));
  for (auto& th : threads) th.join();

  // On the loop thread, inside a task and outside one, Send runs at once.
  std::vector<std::string> order;
  // Only queued here; it runs in the MainLoopPump below, which is why "direct" comes first in the
  // order.
  ASSERT_TRUE(MainLoopPost([&] {
    order.push_back("task");
    // Were this send queued, the loop thread would wait for a task that only it can run.
    EXPECT_TRUE(MainLoopSend([&] { order.push_back("inline"); }));
    order.push_back("after");
  }));
  EXPECT_TRUE(MainLoopSend([&] { order.push_back("direct"); }));
  // The inline send is not counted, so one queued task gives 1.
  EXPECT_EQ(MainLoopPump(), 1);
  EXPECT_EQ(order, (std::vector<std::string>{"direct", "task", "inline", "after"}));
}

TEST(MainLoop, ARaisingTaskFailsItsSenderAndTheLoopGoesOn) {
  MainLoopPump();
  std::string error;
  EXPECT_FALSE(MainLoopSend([] { throw std::runtime_error("坏任务"); }, &error));
  EXPECT_EQ(error, "坏任务");
  bool ok = false;
  std::atomic<bool> sender_done{false};
  std::thread sender([&] {
    // ok and error are plain variables, so the test reads them only after joining the sender.
    ok = MainLoopSend([] { throw std::runtime_error("x"); }, &error);
    sender_done = true;
  });
  bool posted_ran = false;
  // An int is not a std::exception, so this takes the loop's catch-all path. The next task running
  // proves the loop survived.
  MainLoopPost([] { throw 42; });  // logged, not fatal
  MainLoopPost([&] { posted_ran = true; });
  EXPECT_TRUE(MainLoopRunUntil([&] { return posted_ran && sender_done; }, 10000));
  sender.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "x");
}

TEST(MainLoop, PumpRunsOnlyWhatIsQueuedNow) {
  MainLoopPump();
  int runs = 0;
  // Pump takes the whole queue before running it, so a task posted by a running task waits for the
  // next Pump. Otherwise a task that reposts itself would keep Pump from returning.
  MainLoopPost([&] {
    ++runs;
    MainLoopPost([&] { ++runs; });
  });
  EXPECT_EQ(MainLoopPump(), 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(MainLoopPump(), 1);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(MainLoopPump(), 0);
  // The condition never holds, so the wait gives up after about 30 ms and reports false.
  EXPECT_FALSE(MainLoopRunUntil([] { return false; }, 30));
}

TEST(MainLoop, RunEndsAtQuitAndThenRefusesWork) {
  std::atomic<bool> sender_started{false};
  std::atomic<int> send_result{-1};
  std::thread sender;
  int code = -1;
  std::thread loop([&] {
    MainLoopPost([&] {
      EXPECT_TRUE(MainLoopIsLoopThread());
      // Quit only sets a flag: the current task finishes, then Run leaves without taking another
      // from the queue.
      MainLoopQuit(7);
      // A send made while the loop is ending is dropped (or refused): it never runs.
      sender = std::thread([&] {
        sender_started = true;
        send_result = MainLoopSend([] { ADD_FAILURE() << "ran after quit"; }) ? 1 : 0;
      });
      while (!sender_started) std::this_thread::yield();
      // Gives the send time to be queued, so that stopping drops it. If it comes later still, it
      // is refused; both answers are false, so send_result is 0.
      std::this_thread::sleep_for(50ms);
    });
    code = MainLoopRun();
  });
  // The loop thread assigns sender, so it must be joined before sender is touched.
  loop.join();
  sender.join();
  EXPECT_EQ(code, 7);
  EXPECT_EQ(send_result, 0);
  EXPECT_FALSE(MainLoopIsLoopThread());
  EXPECT_FALSE(MainLoopPost([] {}));
  std::string error;
  EXPECT_FALSE(MainLoopSend([] {}, &error));
  EXPECT_EQ(error, "主循环已停止，任务未执行");
  // Pumping makes this thread the loop again.
  MainLoopPump();
  EXPECT_TRUE(MainLoopPost([] {}));
  EXPECT_EQ(MainLoopPump(), 1);
}

// ktrx-host runs the loop on its main thread while requests run on the bridge's
// threads; a request that waits for workers (which may wait for the loop) must
// leave the loop where it is, and no task may run on the request's thread.
TEST(MainLoop, WaitingOnAnotherThreadWhileTheLoopRunsLeavesTheLoopThreadAlone) {
  std::atomic<bool> running{false};
  std::thread::id loop_id;
  int code = -1;
  std::thread loop([&] {
    loop_id = std::this_thread::get_id();
    // Runs inside Run, so once running is true the loop thread is serving and loop_id has been
    // written.
    MainLoopPost([&] { running = true; });
    code = MainLoopRun();
  });
  while (!running) std::this_thread::yield();

  std::atomic<int> off_loop{0};
  std::atomic<bool> done{false};
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      MainLoopPost([&] {
        if (std::this_thread::get_id() != loop_id) ++off_loop;
      });
      std::this_thread::sleep_for(1ms);
    }
    MainLoopPost([&] { done = true; });
  });
  // This thread cannot take over the loop, so it only checks done every 10 ms while the loop
  // thread runs the tasks.
  EXPECT_TRUE(MainLoopRunUntil([&] { return done.load(); }, 10000));
  poster.join();
  // While Run serves another thread, Pump runs nothing and leaves the queue to it.
  EXPECT_EQ(MainLoopPump(), 0);
  EXPECT_EQ(off_loop, 0);
  EXPECT_FALSE(MainLoopIsLoopThread());
  std::thread::id ran_on;
  EXPECT_TRUE(MainLoopSend([&] { ran_on = std::this_thread::get_id(); }));
  EXPECT_EQ(ran_on, loop_id);

  MainLoopQuit(0);
  loop.join();
  EXPECT_EQ(code, 0);
  // Run left the loop stopped; pumping opens it for later tests.
  MainLoopPump();
}

// Run does not clear the quit flag when it starts and checks it before taking a task, so it
// returns 3 at once. Stopping clears the flag for the next run.
TEST(MainLoop, QuitBeforeRunIsNotLost) {
  MainLoopQuit(3);
  EXPECT_EQ(MainLoopRun(), 3);
  MainLoopPump();
}

}  // namespace
}  // namespace ktrx
