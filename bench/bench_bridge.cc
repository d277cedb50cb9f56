// Round trips through the ktrx-host bridge (its HTTP front end, token check, request
// objects, the hand-over to the main loop where verbs run one at a time, service
// creation, handler, the module's verb, JSON reply) beside a bare cpp-httplib
// handler answering the same bytes, in one run.
//   items_per_second: round trips per second over all clients
//   median_us: the median round trip of a client
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "host/program/demo.h"
#include "host/host.h"
#include "host/rest/bridge.h"
#include "ktrx/host/main_loop.h"
#include "round_trips.h"

namespace {

using namespace ktrx::host;
constexpr const char* kPath = "/velmora.ktrx/currentCompany.svr?AppCode=56";
constexpr int kServerThreads = 32;

struct Servers {
  std::unique_ptr<LoadedModule> module;
  std::unique_ptr<RestBridge> bridge;
  std::thread bridgeThread;
  std::thread loopThread;  // the host's main loop: the bridge's verbs run there
  std::string reply;
  std::unique_ptr<BareReplyServer> bare;

  std::string root;

  Servers() {
    root = (std::filesystem::temp_directory_path() / ("bench_bridge_" + std::to_string(getpid()))).string();
    WriteAgencyRoot(root, DemoOptions{});
    HostEnv::Open(root);
    module = std::make_unique<LoadedModule>(KTRX_MODULE_PATH);
    module->Start();
    BridgeOptions options = BridgeOptions::FromSettings(HostEnv::Get().root());
    options.port = 0;
    options.threads = kServerThreads;
    bridge = std::make_unique<RestBridge>(options);
    bridge->Bind();
    loopThread = std::thread([] { MainLoopRun(); });
    bridgeThread = std::thread([this] { bridge->Serve(); });

    // The bare server answers exactly what the bridge answers.
    httplib::Client c("127.0.0.1", bridge->port());
    auto r = c.Get(kPath, {{kTokenHeader, bridge->token()}});
    reply = r ? r->body : std::string();
    bare = std::make_unique<BareReplyServer>(r ? r->status : 0, reply, kServerThreads, true);
  }
  ~Servers() {
    bridge->Stop();
    bare.reset();
    bridgeThread.join();
    MainLoopQuit(0);
    loopThread.join();
    module->Finish();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Servers& TheServers() {
  static Servers* servers = new Servers;  // lives for the run
  return *servers;
}

void BM_Bridge(benchmark::State& state) {
  Servers& s = TheServers();
  RoundTrips(state, s.bridge->port(), kPath, {{kTokenHeader, s.bridge->token()}}, s.reply);
}

void BM_Bare(benchmark::State& state) {
  Servers& s = TheServers();
  RoundTrips(state, s.bare->port(), kPath, {{kTokenHeader, s.bridge->token()}}, s.reply);
}

BENCHMARK(BM_Bridge)->Threads(1)->Threads(8)->Threads(32)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Bare)->Threads(1)->Threads(8)->Threads(32)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
