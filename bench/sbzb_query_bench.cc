// TSbzbManager.Query of all declarations of one period over 5,000 companies (about
// 300,000 rows in qy_sbzb) beside reading the same rows with the sqlite3 C API.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "app/declare_info.h"
#include "datamgr/db_update.h"
#include "datamgr/sbzb_manager.h"
#include "datamgr/test_fixture.h"

namespace {

using namespace ktrx;

// These sizes give 5,000 × 12 × 5 = 300,000 declarations. One period holds 5,000 × 5 = 25,000 of
// them, which is what a query for kPeriod has to bring back.
constexpr int kCompanies = 5000;
constexpr int kPeriods = 12;
constexpr int kKinds = 5;
const char* kPeriod = "201906";

// Builds the database file the three benchmarks read. The schema comes from the product's update
// script through the host's connection. The rows then go in through a second, plain sqlite3
// connection, and db sees them once that one has committed.
struct Fixture {
  std::string file;
  ComPtr<IDBConnection> db;
  ktrx::testing::TestEnv env;

  Fixture() {
    namespace fs = std::filesystem;
    file = (fs::temp_directory_path() / ("bench_sbzb_" + std::to_string(::getpid()) + ".db")).string();
    // A file left under the same process id would bring its old rows along, so the fixture starts
    // from none.
    fs::remove(file);
    std::string error;
    db = host::OpenSqliteConnection(file, error);
    std::string message;
    TDbUpdate(db, ktrx::testing::SourceDir() + "/appfiles/Configs/Scripts_update.app").Execute("1.1", message);
    // Without the finished schema the inserts below would have no tables to go to, so any message
    // but OK ends the set-up.
    if (message != "OK") throw std::runtime_error(message);
    sqlite3* raw = nullptr;
    sqlite3_open(file.c_str(), &raw);
    // One transaction spans all the inserts. Otherwise SQLite would commit each of the 300,000
    // rows on its own, and the set-up would take far longer.
    sqlite3_exec(raw, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "insert into qy_sbzb (nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc, sbsj, se, sfysc, scsj, gxsj, "
                       "rptzt, rptztmc, sfysclmbk, sbpc, sblx, sblxmc) values (?, ?, '56', ?, '3', '申报成功', "
                       "'2019-07-10 10:00:00', '1234.56', '1', datetime('now'), datetime('now'), '1', '已填写', '0', "
                       "'', '', '')",
                       -1, &st, nullptr);
    for (int c = 0; c < kCompanies; ++c) {
      // The 13 fixed digits and a five-digit counter make an 18-character number: c = 0 gives
      // 911100001000010000. Starting at 10000 keeps the width the same up to c = 4999.
      std::string n = "9111000010000" + std::to_string(10000 + c);
      for (int p = 1; p <= kPeriods; ++p) {
        char period[8];
        std::snprintf(period, sizeof period, "2019%02d", p);
        for (int k = 0; k < kKinds; ++k) {
          std::string kind = std::to_string(10101 + k);
          // SQLITE_TRANSIENT makes SQLite copy the text during the bind, so the statement does not
          // depend on these loop-local buffers.
          sqlite3_bind_text(st, 1, n.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(st, 2, period, -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(st, 3, kind.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_step(st);
          sqlite3_reset(st);
        }
      }
      sqlite3_exec(raw, ("insert into qy_xxb (nsrsbh, yxbz) values ('" + n + "', '1')").c_str(), nullptr, nullptr,
                   nullptr);
    }
    sqlite3_finalize(st);
    sqlite3_exec(raw, "commit", nullptr, nullptr, nullptr);
    // Collects the table statistics SQLite's planner uses to choose indexes. It has to follow the
    // inserts to describe the full tables.
    sqlite3_exec(raw, "analyze", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    env.db = db;
  }
  ~Fixture() {
    // Both references to the connection are dropped before the file is removed, so that the
    // fixture does not hold it open at that point.
    env.db = nullptr;
    db = nullptr;
    std::filesystem::remove(file);
  }
};

// Built on the first call and shared afterwards. Each benchmark calls this ahead of its loop, so
// the seeding stays out of the measured time.
Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_SbzbManagerQuery(benchmark::State& state) {
  Data();
  auto m = MakeCom<TSbzbManager>(&Data().env);
  size_t rows = 0;
  for (auto _ : state) {
    auto list = MakeComAs<ITaxDeclareInfoList, TTaxDeclareInfoList>();
    if (m->Query(list.get(), "", kPeriod, false, false, "") != 0) state.SkipWithError("query failed");
    rows = static_cast<size_t>(list->Count());
    benchmark::DoNotOptimize(list);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SbzbManagerQuery)->Unit(benchmark::kMillisecond);

// The same statement and rows through the C API, each value copied out.
void BM_RawSqliteRead(benchmark::State& state) {
  Data();
  sqlite3* raw = nullptr;
  sqlite3_open_v2(Data().file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const char* sql =
      "select   a.nsrsbh  ,a.sbssq  ,a.appcode  ,a.sbzldm  ,a.sbzt  ,a.sbztmc  ,a.sbsj  ,a.se  ,a.fkjg  ,a.fksj  "
      ",a.sbglwj  ,a.sfysc  ,a.rptzt  ,a.rptztmc  ,a.sfysclmbk  ,a.sbpc  ,a.sblx  ,a.sblxmc  ,b.yxbz from qy_sbzb a "
      "left join qy_xxb b  on a.nsrsbh=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1'))  and a.sbssq=? order by "
      "a.nsrsbh";
  size_t rows = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, sql, -1, &st, nullptr);
    // The statement is prepared and finalized in each iteration, so that cost is part of the
    // figure. SQLITE_STATIC avoids a copy and is valid because kPeriod points to a literal that
    // outlives the statement.
    sqlite3_bind_text(st, 1, kPeriod, -1, SQLITE_STATIC);
    std::vector<std::vector<std::string>> out;
    int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto& row = out.emplace_back();
      row.reserve(static_cast<size_t>(n));
      // Copies the 19 selected columns by pointer and byte length, so a value is not cut at an
      // embedded zero byte.
      for (int i = 0; i < n; ++i)
        row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_blob(st, i)),
                         static_cast<size_t>(sqlite3_column_bytes(st, i)));
    }
    sqlite3_finalize(st);
    rows = out.size();
    benchmark::DoNotOptimize(out);
  }
  sqlite3_close(raw);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RawSqliteRead)->Unit(benchmark::kMillisecond);

// The host's data set alone: the rows the manager reads, without filling items.
void BM_HostDataSet(benchmark::State& state) {
  Data();
  const char* sql =
      "select   a.nsrsbh  ,a.sbssq  ,a.appcode  ,a.sbzldm  ,a.sbzt  ,a.sbztmc  ,a.sbsj  ,a.se  ,a.fkjg  ,a.fksj  "
      ",a.sbglwj  ,a.sfysc  ,a.rptzt  ,a.rptztmc  ,a.sfysclmbk  ,a.sbpc  ,a.sblx  ,a.sblxmc  ,b.yxbz from qy_sbzb a "
      "left join qy_xxb b  on a.nsrsbh=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1'))  and a.sbssq=? order by "
      "a.nsrsbh";
  for (auto _ : state) {
    ComPtr<IDBDataSet> ds;
    // The data set is released at the end of each iteration, so its release is timed together with
    // the query.
    Data().db->OpenQueryParams(sql, {DBParam{"", std::string(kPeriod)}}, ds);
    benchmark::DoNotOptimize(ds);
  }
}
BENCHMARK(BM_HostDataSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
