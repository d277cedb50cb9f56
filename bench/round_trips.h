// The benchmarks' HTTP round trips: one keep-alive client sending GET path until
// the benchmark has enough, each reply checked against the expected bytes.
// Counters: items (round trips) and median_us, the median round trip (averaged
// over the benchmark's threads).
#pragma once

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

inline void RoundTrips(benchmark::State& state, int port, const std::string& path, const httplib::Headers& headers,
                       const std::string& expected) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(120, 0);
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto r = client.Get(path, headers);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!r || r->body != expected) {
      state.SkipWithError("unexpected reply");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (!micros.empty()) {
    std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
    state.counters["median_us"] = benchmark::Counter(micros[micros.size() / 2], benchmark::Counter::kAvgThreads);
  }
}
