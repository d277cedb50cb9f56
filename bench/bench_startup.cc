// Start-up of a demo agency: the module's Init + InitBusinessSystem and the first
// load of the company and declaration lists, beside reading the same rows with the
// sqlite3 C API, and the host's peak memory.
//   bench_startup [companies]   (default 5000)
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/subapp/sub_app_servers.h"
#include "ktrx/app_manager.h"
#include "host/program/demo.h"
#include "host/host.h"
#include "ktrx/app_context.h"
#include "ktrx/host/servicelib.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// Every row and column of a query, touched as text.
size_t ReadAll(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return 0;
  size_t rows = 0, bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      // Asking for the text first makes sqlite3 convert numbers too, and column_bytes then gives
      // the length of that text.
      sqlite3_column_text(st, c);
      bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
    }
  }
  sqlite3_finalize(st);
  // The added term is 0 either way, so the answer is the number of rows; a statement that can't be
  // prepared also answers 0.
  return rows + (bytes == 0 ? 0 : 0);
}

// Sums the rows of three queries over two databases. The period is the one the module reported, so
// both sides read the same declarations.
size_t RawReads(const fs::path& root, const std::string& sbssq) {
  size_t rows = 0;
  sqlite3* store = nullptr;
  sqlite3_open_v2((root / "PlatData" / "PlatCompany.db").c_str(), &store, SQLITE_OPEN_READONLY, nullptr);
  rows += ReadAll(store, "select * from company order by QYSBH");
  sqlite3_close(store);
  sqlite3* data = nullptr;
  sqlite3_open_v2((root / "Data" / "Data.db").c_str(), &data, SQLITE_OPEN_READONLY, nullptr);
  rows += ReadAll(data, "select * from qy_xxb order by nsrsbh");
  std::string decl = "select * from qy_sbzb where sbssq = '" + sbssq + "'";
  rows += ReadAll(data, decl.c_str());
  sqlite3_close(data);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  int companies = argc > 1 ? std::atoi(argv[1]) : 5000;
  // Line buffering brings each result out at once, also when the output goes to a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A second argument names a demo root written before (for profiling start-up alone).
  bool ownRoot = argc <= 2;
  // A root named by the caller is neither written nor removed, and the company count in the first
  // argument then has no effect.
  fs::path root = ownRoot ? fs::temp_directory_path() / ("ktrx-bench-startup-" + std::to_string(::getpid()))
                          : fs::path(argv[2]);
  if (ownRoot) {
    fs::remove_all(root);
    ktrx::host::DemoOptions options;
    options.companies = companies;
    auto t0 = Clock::now();
    ktrx::host::WriteAgencyRoot(root.string(), options);
    std::printf("demo agency of %d companies written in %.0f ms\n", companies, Ms(t0));
  }

  ktrx::host::HostEnv::Open(root.string());
  ktrx::host::PublishLogHelper();
  double moduleMs = 0;
  int32_t companyCount = 0, declareCount = 0;
  std::string sbssq;
  {
    ktrx::host::LoadedModule module(ktrx::host::DefaultModulePath());
    module.Start();
    ktrx::host::RegisterSubAppLibraries();
    // The clock starts after the module is loaded and the sub-application libraries are
    // registered, so neither is in the figures.
    auto t1 = Clock::now();
    ktrx::ComPtr<ktrx::IKTRXAppManager> manager;
    std::u16string mgrUrl = u"svrlib://velmora.ktrx/KTRXAppManager.svr";
    SvrLibCreateService(mgrUrl.c_str(), &ktrx::IKTRXAppManager::kIID, manager.PutVoid());
    if (!manager) return 1;
    SvrLibAddService(mgrUrl.c_str(), manager.get());
    int32_t rc = manager->Init();
    double initMs = Ms(t1);
    // Runs only if Init answered 0. Both times count from t1, so the second is a difference: 150
    // ms in all with 40 ms for Init leaves 110 ms.
    if (rc == 0) rc = manager->InitBusinessSystem();
    double businessMs = Ms(t1) - initMs;
    if (rc != 0) {
      std::string error;
      manager->GetErrorInfo()->GetMessage(error);
      std::fprintf(stderr, "start-up failed: %s\n", error.c_str());
      return 1;
    }
    std::printf("Init %.1f ms, InitBusinessSystem %.1f ms\n", initMs, businessMs);
    ktrx::ComPtr<ktrx::ITaxAgencyAppContext> ctx;
    std::u16string url = u"svrlib://velmora.ktrx/TaxAgencyAppContext.svr";
    // Takes the context that start-up may have published and creates one only if none is found.
    SvrLibFindService(url.c_str(), &ktrx::ITaxAgencyAppContext::kIID, ctx.PutVoid());
    if (!ctx) SvrLibCreateService(url.c_str(), &ktrx::ITaxAgencyAppContext::kIID, ctx.PutVoid());
    // Asking for the counts makes the module bring up both lists, which is the first load the
    // benchmark is after.
    companyCount = ctx->GetCompanyInfoList()->Count();
    declareCount = ctx->GetDeclareInfoList()->Count();
    sbssq = ctx->GetSbssq();
    moduleMs = Ms(t1);
    // The way down is the reverse of the way up: the context is released, the threads are waited
    // for before Final, and the manager is let go before the module finishes.
    ctx = nullptr;
    manager->WaitForThreadOver();
    manager->Final();
    manager = nullptr;
    ktrx::host::UnregisterSubAppLibraries();
    module.Finish();
  }
  auto t2 = Clock::now();
  size_t rawRows = RawReads(root, sbssq);
  double rawMs = Ms(t2);

  // The peak covers the whole process so far, including writing the demo agency and the raw reads;
  // with a ready-made root the writing is left out. Linux gives ru_maxrss in KiB, so 204,800
  // prints as 200.0 MiB.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("module start-up + first company and declaration lists: %.1f ms (%d companies, %d declarations)\n",
              moduleMs, companyCount, declareCount);
  std::printf("sqlite3 reads of the same rows: %.1f ms (%zu rows)\n", rawMs, rawRows);
  // 300 ms against 100 ms prints 3.00x; a raw time of 0 prints 0.00x instead of dividing by it.
  std::printf("ratio: %.2fx (target within 3x)\n", rawMs > 0 ? moduleMs / rawMs : 0.0);
  std::printf("host peak memory: %.1f MiB (target under 300 MiB)\n", usage.ru_maxrss / 1024.0);
  ktrx::host::HostEnv::Close();
  if (ownRoot) fs::remove_all(root);
  return 0;
}
