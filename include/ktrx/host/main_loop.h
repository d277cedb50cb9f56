// The host's main loop: the one thread on which the host runs its windows' work.
// Any thread hands work to it with MainLoopPost (queue and go on) or MainLoopSend
// (queue and wait). The loop thread is the thread that runs MainLoopRun, or, in
// tests, the thread that pumps with MainLoopPump / MainLoopRunUntil. Exported by
// libModuleLib.so.
#pragma once

#include <functional>
#include <string>

#include "ktrx/host/module_lib.h"

namespace ktrx {
using MainLoopTask = std::function<void()>;
}  // namespace ktrx

// Queues task to run on the loop thread after the tasks already queued. False
// (task dropped) when the loop has stopped. A task's exception is written to the
// host's log.
KTRX_HOST_API bool MainLoopPost(ktrx::MainLoopTask task);

// Runs task on the loop thread and waits until it has run. On the loop thread
// itself the task runs at once. False when the task did not run to its end: the
// loop stopped before running it, or it raised (error gets the reason).
KTRX_HOST_API bool MainLoopSend(ktrx::MainLoopTask task, std::string* error = nullptr);

// True on the loop thread.
KTRX_HOST_API bool MainLoopIsLoopThread();
// True while MainLoopRun serves the loop (asked from any thread).
KTRX_HOST_API bool MainLoopIsRunning();
// How many tasks wait in the loop's queue now: a hint for a task that could leave
// part of its work to another thread while the loop is in demand.
KTRX_HOST_API int MainLoopQueued();

// Makes the calling thread the loop thread and runs tasks until MainLoopQuit;
// answers the code given to it. When it ends the loop has stopped: tasks still
// queued are dropped (waiting senders get false) and later posts are refused
// until the loop runs or is pumped again.
KTRX_HOST_API int MainLoopRun();
// Makes MainLoopRun return code after the task now running (any thread).
KTRX_HOST_API void MainLoopQuit(int code);

// Makes the calling thread the loop thread and runs the tasks queued now (not
// those they queue); answers how many ran. While MainLoopRun serves the loop on
// another thread it runs nothing and answers 0.
KTRX_HOST_API int MainLoopPump();
// Makes the calling thread the loop thread and runs tasks as they come until done()
// is true or timeoutMs has passed; answers done(). While MainLoopRun serves the
// loop on another thread it only waits for done().
KTRX_HOST_API bool MainLoopRunUntil(const std::function<bool()>& done, int timeoutMs);
