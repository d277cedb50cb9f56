// A write workload killed with SIGKILL at random, seeded points: the workload
// runs in a child (this test binary again, in the mode CrashChild.Run), which
// says when its work begins; the parent waits a random time within the work's
// measured length, kills it, and then checks what the child left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ktrx::crash {

struct Workload {
  std::string name;
  // Parent: the demo companies of the agency root the trials start from.
  int companies = 0;
  // Parent: makes the agency root's state before a trial (the root is fresh).
  std::function<void(const std::string& root)> prepare;
  // Child: the write work, on the prepared root (the host environment is open);
  // it calls Ready() once what comes before the writes is done.
  std::function<void(const std::string& root)> run;
  // Parent, after the kill: checks the state (integrity, all or nothing, old or
  // new) and answers a short name of it for the tally ("old", "new", "gen 12").
  std::function<std::string(const std::string& root)> check;
  // Parent, after the same work has run again uncut on what the kill left (it
  // must succeed): checks its result.
  std::function<void(const std::string& root)> done;
};

// Registers a workload (from a static initialiser of the file that defines it).
bool RegisterWorkload(Workload w);
const Workload* FindWorkload(const std::string& name);

struct Outcome {
  int trials = 0;
  int killed = 0;        // ended by the kill (not finished before it)
  int finished = 0;      // finished before the kill came
  std::vector<std::pair<std::string, int>> states;  // what check answered, counted
};

// Runs trials of the workload (KTRX_CRASH_TRIALS, default 50; seed
// KTRX_CRASH_SEED, default fixed), each on a fresh agency root. Failures are
// reported as test failures.
Outcome RunTrials(const std::string& workload);

// Child: the writes begin now (the parent's clock starts).
void Ready();

// The child's side: runs the workload named in the environment, if any.
bool RunChildFromEnvironment();

}  // namespace ktrx::crash
