/*
 * Runs a registered workload in child processes started from the running test binary, kills them
 * at seeded random times and tallies the states the parent then finds. RunTrials first times three
 * uncut runs, then takes each trial through a fresh root, the workload's prepare, the kill, its
 * check, an uncut rerun and its done. In the child, RunChildFromEnvironment opens the host on the
 * given root and calls the workload's run, which reports through Ready on a pipe. Workload name,
 * root and pipe descriptor reach the child through environment variables. The functions themselves
 * are found again there because the same binary fills the same registry.
 */
#include "crash/crash_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "host/program/demo.h"
#include "host/host.h"
#include "host/testing/test_root.h"

extern char** environ;

namespace ktrx::crash {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The map is a function-local static, so it exists when the first static initialiser registers a
// workload, whatever order the files are initialised in.
std::map<std::string, Workload>& Registry() {
  static std::map<std::string, Workload> all;
  return all;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Spawns the child on root; answers its pid and the read end of its pipe, on
// which it writes one byte when its work begins.
pid_t Spawn(const std::string& workload, const std::string& root, int& readyFd) {
  int fds[2];
  // O_CLOEXEC keeps the original descriptors out of the child, which gets just the copy made as
  // descriptor 3. Once the child closes that copy or dies, the pipe reports its end.
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env = {"KTRX_CRASH_WORKLOAD=" + workload, "KTRX_CRASH_ROOT=" + root,
                                  "KTRX_CRASH_READY_FD=3"};
  // Inherited KTRX_CRASH_ entries are dropped, so the values set above occur once and cannot be
  // shadowed by the parent's own.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("KTRX_CRASH_", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  // envp points into the strings of env, so env must not change from here until the spawn.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=CrashChild.Run";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go. While it stayed open, a child that died early
  // would leave AwaitReady waiting out its full minute.
  close(fds[1]);
  readyFd = fds[0];
  return pid;
}

// Waits for the child's byte (false when it ended without one).
bool AwaitReady(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Waits at most 60 seconds. A closed pipe also wakes poll, and the read then returns 0, which
  // counts as not ready.
  if (poll(&p, 1, 60000) <= 0) return false;
  char b;
  return read(fd, &b, 1) == 1;
}

// A root made once per workload and copied for each trial.
class Roots {
 public:
  explicit Roots(const Workload& w) {
    base_ = fs::temp_directory_path() / ("ktrx-crash-" + w.name + "-" + std::to_string(getpid()));
    fs::remove_all(base_);
    host::DemoOptions options;
    options.companies = w.companies;
    host::WriteAgencyRoot((base_ / "template").string(), options);
  }
  ~Roots() {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  std::string Fresh(int trial) {
    fs::path p = base_ / ("t" + std::to_string(trial));
    fs::remove_all(p);
    fs::copy(base_ / "template", p, fs::copy_options::recursive);
    // The trailing slash is needed, as workloads build paths by appending, such as root +
    // "Data/Data.db".
    return p.string() + "/";
  }
  void Drop(int trial) {
    std::error_code ec;
    fs::remove_all(base_ / ("t" + std::to_string(trial)), ec);
  }

 private:
  fs::path base_;
};

// The child runs uncut: how long its work takes (ready to exit).
std::chrono::microseconds Measure(const Workload& w, const std::string& root) {
  int fd = -1;
  pid_t pid = Spawn(w.name, root, fd);
  bool ready = AwaitReady(fd);
  // The clock starts at the child's byte, so process start and set-up are left out, while shutdown
  // after the work is included.
  auto start = Clock::now();
  int status = 0;
  waitpid(pid, &status, 0);
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  close(fd);
  EXPECT_TRUE(ready) << w.name << ": the child never began its work";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w.name << ": the uncut work failed";
  return took;
}

}  // namespace

bool RegisterWorkload(Workload w) {
  // The name is copied first because w is moved from in the assignment. Registering a name twice
  // keeps the later workload.
  std::string name = w.name;
  Registry()[name] = std::move(w);
  return true;
}

const Workload* FindWorkload(const std::string& name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : &it->second;
}

Outcome RunTrials(const std::string& name) {
  Outcome out;
  const Workload* w = FindWorkload(name);
  if (!w) {
    ADD_FAILURE() << "no workload " << name;
    return out;
  }
  int trials = Env("KTRX_CRASH_TRIALS").empty() ? 50 : std::atoi(Env("KTRX_CRASH_TRIALS").c_str());
  uint32_t seed = Env("KTRX_CRASH_SEED").empty() ? 20261231u : static_cast<uint32_t>(std::stoul(Env("KTRX_CRASH_SEED")));
  Roots roots(*w);
  // The median of three uncut runs (the first one alone may be slow or fast).
  std::vector<std::chrono::microseconds> runs;
  for (int i = 0; i < 3; ++i) {
    // Numbers -1 to -3 keep the folders of the timing runs apart from those of the trials, which
    // count from 0.
    std::string r = roots.Fresh(-1 - i);
    w->prepare(r);
    runs.push_back(Measure(*w, r));
    roots.Drop(-1 - i);
  }
  std::sort(runs.begin(), runs.end());
  std::chrono::microseconds span = runs[1];
  // Points from the start to a little past the end, so some trials find the work done.
  std::mt19937 rng(seed ^ static_cast<uint32_t>(std::hash<std::string>()(name)));
  // With a span of 20,000 us the delay runs from 0 to 22,001 us, so roughly one draw in eleven
  // lies past the measured end.
  std::uniform_int_distribution<int64_t> delay(0, span.count() + span.count() / 10 + 1);
  std::map<std::string, int> states;
  for (int t = 0; t < trials; ++t) {
    SCOPED_TRACE(name + " trial " + std::to_string(t) + " seed " + std::to_string(seed));
    std::string root = roots.Fresh(t);
    w->prepare(root);
    int fd = -1;
    pid_t pid = Spawn(w->name, root, fd);
    EXPECT_TRUE(AwaitReady(fd)) << "the child never began its work";
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    ++out.trials;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      ++out.killed;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the work failed on its own";
      ++out.finished;
    }
    // The state has to be read before the rerun below, which overwrites what the kill left.
    ++states[w->check(root)];
    // The same work again on what the kill left, to its end.
    int again = -1;
    pid_t rerun = Spawn(w->name, root, again);
    AwaitReady(again);
    waitpid(rerun, &status, 0);
    // The read end stays open until the rerun has ended, since a write to a pipe without a reader
    // would raise SIGPIPE in the child.
    close(again);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the work fails after the kill";
    w->done(root);
    roots.Drop(t);
    if (::testing::Test::HasFailure()) break;  // one broken trial tells enough
  }
  // The map is ordered by state name, so the tally comes out in the same order however the trials
  // fell.
  for (auto& [s, n] : states) out.states.emplace_back(s, n);
  std::string tally;
  for (auto& [s, n] : out.states) tally += " " + s + "=" + std::to_string(n);
  std::printf("crash workload %s: %d trials (seed %u, work %lld us): %d killed, %d finished;%s\n", name.c_str(),
              out.trials, seed, static_cast<long long>(span.count()), out.killed, out.finished, tally.c_str());
  return out;
}

void Ready() {
  int fd = std::atoi(Env("KTRX_CRASH_READY_FD").c_str());
  char b = 1;
  EXPECT_EQ(write(fd, &b, 1), 1);
  close(fd);
}

bool RunChildFromEnvironment() {
  std::string name = Env("KTRX_CRASH_WORKLOAD"), root = Env("KTRX_CRASH_ROOT");
  if (name.empty()) return false;
  const Workload* w = FindWorkload(name);
  if (!w) {
    ADD_FAILURE() << "no workload " << name;
    // An unknown name still answers true, so that CrashChild.Run fails instead of being skipped.
    return true;
  }
  host::HostEnv::Open(root);
  host::PublishLogHelper();
  w->run(root);
  // The cached services are let go while the host environment is still open, and the environment
  // is closed last.
  host::ClearServiceCache();
  host::HostEnv::Close();
  return true;
}

}  // namespace ktrx::crash
