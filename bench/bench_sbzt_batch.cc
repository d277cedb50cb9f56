// The declaration-state batch over 1,000 companies against a local bureau whose
// state query answers after 20 ms: the batch's wall time beside the ideal of four
// workers, 1,000 x 20 ms / 4.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "host/testing/declaration_bureau.h"
#include "ktrx/data_managers.h"
#include "workers/sbzt_batch.h"
#include "workers/workers_test_support.h"

namespace {

using namespace ktrx;
constexpr int kCompanies = 1000;
constexpr int kDelayMs = 20;

void BM_SbztBatch(benchmark::State& state) {
  ktrx::testing::InProcessAgency agency(kCompanies);
  ktrx::testing::DeclarationBureau bureau;
  // Bureau, address and accounts are all set up before the loop, so none of it counts as batch
  // time. The address must be in the settings before StartBatch, so that the queries go to the
  // local bureau.
  bureau.delayMs = kDelayMs;
  bureau.checkPasswords = false;
  GetSysConfig()->WriteValue("WEBHOST", "WSBSDT_Url", bureau.server.BaseUrl());
  ComPtr<ISmrzxxManager> accounts;
  GetDataManager()->GetSmrzxxManager(accounts);
  std::vector<std::string> companies = agency.Companies();
  for (const std::string& sh : companies) {
    accounts->Update(sh, "zh-" + sh, ktrx::testing::DeclarationBureau::PasswordOf(sh));
    // Two states a company: each company's rows are written.
    bureau.SetStates(sh, nlohmann::json{{"success", "true"},
                                        {"value", nlohmann::json::array({{{"sbzlDm", "10101"}, {"sbztDm", "0"},
                                                                          {"sbztms", "申报成功"}, {"sbrq", "2024-01-10"}},
                                                                         {{"sbzlDm", "10440"}, {"sbztDm", "1"},
                                                                          {"sbztms", "申报失败"}, {"sbrq", "2024-01-11"}}})}}
                                 .dump());
  }
  std::string period = "202401", results, error;
  int failed = 0;
  for (auto _ : state) {
    // Only StartBatch lies between the two clock readings; reading through the results afterwards
    // is left out. SetIterationTime takes seconds, hence the division by 1000.
    auto t0 = std::chrono::steady_clock::now();
    bool ok = TGetSbztInfo::StartBatch(period, nullptr, results, error);
    auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000.0);
    if (!ok) state.SkipWithError(error.c_str());
    // One entry counts as failed when its sfcg is anything but the success text.
    for (const auto& r : nlohmann::json::parse(results))
      if (r["sfcg"] != "成功") ++failed;
  }
  // 1,000 x 20 / 4 = 5,000 ms, the waiting time alone; whatever the batch takes beyond that is its
  // own work.
  double ideal = kCompanies * kDelayMs / 4.0;
  state.counters["companies"] = static_cast<double>(companies.size());
  state.counters["failed"] = failed;
  state.counters["ideal_ms"] = ideal;
  state.counters["most_at_once"] = bureau.mostAtOnce.load();
}
// One iteration is enough for a run of several seconds, and UseManualTime makes the report use the
// time set in the loop.
BENCHMARK(BM_SbztBatch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor on this machine: four bare clients asking the same delayed query
// 1,000 times in all (no sign-on, no database).
void BM_FourBareClients(benchmark::State& state) {
  ktrx::testing::DeclarationBureau bureau;
  bureau.delayMs = kDelayMs;
  for (auto _ : state) {
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t)
      clients.emplace_back([&] {
        httplib::Client c("127.0.0.1", bureau.server.port());
        // Post waits for the reply, so each client has one query open at a time: 250 queries of 20
        // ms, about 5 s per client, with the four side by side.
        for (int i = 0; i < kCompanies / 4; ++i) c.Post("/sbzx-web/api/sb/jgcx/sbqkcx?DZSWJ_TGC=TGC-1", "{}", "application/json");
      });
    // Joined inside the loop, so the iteration lasts until the slowest client is done.
    for (auto& c : clients) c.join();
  }
  state.counters["ideal_ms"] = kCompanies * kDelayMs / 4.0;
}
// Real time, because the main thread spends the run waiting in join and its CPU time would say
// nothing.
BENCHMARK(BM_FourBareClients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
