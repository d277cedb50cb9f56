// The company list page's request, taxCompanyInfo.svr type=all, through a running
// ktrx-host serve on a 5,000-company agency, beside a bare cpp-httplib handler of
// the same server library answering the same bytes, in one run. The module keeps
// the list it wrote until anything it shows changes: BM_CompanyListBridge asks
// again and again with nothing changed, BM_CompanyListBridgeCold saves the first
// company's remarks unchanged (outside the timing) before each request, so that
// each one writes the whole list again.
//   median_us: the median round trip of the client
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "host/program/demo.h"
#include "host/rest/bridge.h"
#include "host/testing/host_process.h"
#include "round_trips.h"

namespace {

using namespace ktrx::host;
constexpr const char* kPath = "/velmora.ktrx/taxCompanyInfo.svr?type=all";
constexpr int kCompanies = 5000;

struct Servers {
  std::string root;
  std::unique_ptr<ktrx::testing::HostProcess> host;
  std::string reply;
  std::unique_ptr<BareReplyServer> bare;

  Servers() {
    root = (std::filesystem::temp_directory_path() / ("bench_company_list_" + std::to_string(getpid()))).string() + "/";
    DemoOptions options;
    options.companies = kCompanies;
    WriteAgencyRoot(root, options);
    host = std::make_unique<ktrx::testing::HostProcess>(root, KTRX_MODULE_PATH);
    httplib::Client c("127.0.0.1", host->port());
    c.set_read_timeout(120, 0);
    auto r = c.Get(kPath, host->Auth());
    reply = r ? r->body : std::string();
    bare = std::make_unique<BareReplyServer>(r ? r->status : 0, reply);
  }
  ~Servers() {
    bare.reset();
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

// Made on first use, removed after the run (it stops the host it started).
std::unique_ptr<Servers> g_servers;
Servers& TheServers() {
  if (!g_servers) g_servers = std::make_unique<Servers>();
  return *g_servers;
}

// The first reply must be the list, or the run measures an error.
void CompanyListRoundTrips(benchmark::State& state, int port, const httplib::Headers& headers,
                           const std::string& expected, const std::function<void()>& beforeEach = {}) {
  if (expected.find("\"details\":[{") == std::string::npos) {
    state.SkipWithError("the host did not answer the list");
    return;
  }
  RoundTrips(state, port, kPath, headers, expected, beforeEach);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(expected.size()));
}

void BM_CompanyListBridge(benchmark::State& state) {
  Servers& s = TheServers();
  CompanyListRoundTrips(state, s.host->port(), s.host->Auth(), s.reply);
}

void BM_CompanyListBridgeCold(benchmark::State& state) {
  Servers& s = TheServers();
  const std::string marker = "\"sh\":\"";
  size_t at = s.reply.find(marker);
  std::string sh = at == std::string::npos ? std::string() : s.reply.substr(at + marker.size(), 40);
  sh = sh.substr(0, sh.find('"'));
  httplib::Client changer("127.0.0.1", s.host->port());
  changer.set_keep_alive(true);
  changer.set_read_timeout(120, 0);
  bool failed = false;
  CompanyListRoundTrips(state, s.host->port(), s.host->Auth(), s.reply, [&] {
    auto r = changer.Patch("/velmora.ktrx/taxCompanyInfo.svr?type=memoEdit&sh=" + sh, s.host->Auth(), "", "");
    failed = failed || !r || r->status != 200;
  });
  if (failed) state.SkipWithError("saving the remarks failed");
}

void BM_CompanyListBare(benchmark::State& state) {
  Servers& s = TheServers();
  CompanyListRoundTrips(state, s.bare->port(), s.host->Auth(), s.reply);
}

BENCHMARK(BM_CompanyListBridge)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompanyListBridgeCold)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompanyListBare)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksThen(argc, argv, [] { g_servers.reset(); });
}
