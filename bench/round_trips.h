// The benchmarks' HTTP round trips: one keep-alive client sending GET path until
// the benchmark has enough, each reply checked against the expected bytes;
// beforeEach, when given, runs before each round trip outside the timing.
// Counters: items (round trips) and median_us, the median round trip (averaged
// over the benchmark's threads).
#pragma once

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A bare cpp-httplib server on 127.0.0.1 answering every GET with one fixed reply:
// what a benchmark sets beside the bridge to see the server library's own cost.
// threads > 0 sizes its worker pool; keepAliveLikeBridge takes the bridge's
// connection settings (1 s idle, 10,000 requests a connection).
class BareReplyServer {
 public:
  BareReplyServer(int status, std::string body, int threads = 0, bool keepAliveLikeBridge = false)
      : status_(status), body_(std::move(body)) {
    if (threads > 0) server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_tcp_nodelay(true);
    if (keepAliveLikeBridge) {
      server_.set_keep_alive_timeout(1);
      server_.set_keep_alive_max_count(10000);
    }
    server_.Get(R"(/([^/]+)/([^/]+))", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status_;
      res.set_content(body_, "application/json; charset=utf-8");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~BareReplyServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  int status_;
  std::string body_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

inline void RoundTrips(benchmark::State& state, int port, const std::string& path, const httplib::Headers& headers,
                       const std::string& expected, const std::function<void()>& beforeEach = {}) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  client.set_read_timeout(120, 0);
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    if (beforeEach) {
      state.PauseTiming();
      beforeEach();
      state.ResumeTiming();
    }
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
