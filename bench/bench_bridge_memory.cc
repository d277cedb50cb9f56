// The host's memory over 100,000 requests: ktrx-host serve on a demo agency, 16
// clients on kept-alive connections asking currentCompany.svr (the module's
// verb on the main loop) one after another. Prints the host's resident memory
// after a warm-up of 5,000 requests and after every further 10,000, and the
// growth from the first reading to the last.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/program/demo.h"
#include "host/rest/bridge.h"
#include "host/testing/host_process.h"

namespace {

size_t ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

// n requests over `clients` kept-alive connections; answers how many got 200.
int Requests(const ktrx::testing::HostProcess& host, int n, int clients) {
  std::atomic<int> next{0}, ok{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      httplib::Client client = host.Client();
      client.set_keep_alive(true);
      while (next++ < n) {
        auto r = client.Get("/velmora.ktrx/currentCompany.svr?AppCode=56", host.Auth());
        if (r && r->status == 200) ++ok;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return ok;
}

}  // namespace

int main() {
  constexpr int kTotal = 100000, kStep = 10000, kClients = 16;
  std::string root = (std::filesystem::temp_directory_path() / ("bench_memory_" + std::to_string(getpid()))).string() + "/";
  ktrx::host::DemoOptions options;
  options.companies = 20;
  ktrx::host::WriteAgencyRoot(root, options);
  int failed = 0;
  {
    ktrx::testing::HostProcess host(root, KTRX_MODULE_PATH);
    if (host.port() <= 0) {
      std::fprintf(stderr, "bench_bridge_memory: the host did not start\n");
      return 1;
    }
    failed += 5000 - Requests(host, 5000, kClients);
    size_t first = ResidentKiB(host.pid()), last = first;
    std::printf("bench_bridge_memory: requests resident_kib\n%d %zu\n", 0, first);
    for (int done = kStep; done <= kTotal; done += kStep) {
      failed += kStep - Requests(host, kStep, kClients);
      last = ResidentKiB(host.pid());
      std::printf("%d %zu\n", done, last);
    }
    std::printf("bench_bridge_memory: %d requests, %d failed, growth %lld KiB (%zu -> %zu)\n", kTotal, failed,
                static_cast<long long>(last) - static_cast<long long>(first), first, last);
  }
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return failed == 0 ? 0 : 1;
}
