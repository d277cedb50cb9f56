// The benchmarks' main: runs the registered benchmarks, then done() (which lets go
// of what the run set up: a started host, a written agency root).
#pragma once

#include <benchmark/benchmark.h>

template <class Done>
int RunBenchmarksThen(int argc, char** argv, Done done) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  done();
  return 0;
}
