// CloudService.svr's backup on leaving a company (NORMALBACKUP) and restore
// (RESTORE) of a company with 24 months of declarations, through a running
// ktrx-host serve with a cloud store in a temporary folder, beside packing and
// unpacking the same rows with libzip and the sqlite3 C API in the same run.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_main.h"
#include "host/program/demo.h"
#include "host/rest/bridge.h"
#include "host/testing/host_process.h"
#include "util/ini_file.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
constexpr const char* kPath = "/velmora.ktrx/CloudService.svr";
// Per benchmark run this gives 24 x 30 = 720 rows in sb_sbxx and 720 x 3 = 2,160 in sb_bbxx.
constexpr int kMonths = 24, kDeclarations = 30, kForms = 3;

// sqlite3_exec takes several statements in one string, which the "begin" with its two deletes in
// Setup relies on.
void Exec(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

// Shared by all four benchmarks through S(). The constructor's order matters: the agency root
// comes first, then the store path in host.ini and the rows in the company's database, and only
// then the host process that works on them.
struct Setup {
  std::string root, store, nsrsbh, db;
  std::vector<std::string> months;
  std::unique_ptr<ktrx::testing::HostProcess> host;

  Setup() {
    std::string tag = std::to_string(getpid());
    root = (fs::temp_directory_path() / ("bench_cloud_" + tag)).string() + "/";
    store = (fs::temp_directory_path() / ("bench_cloud_store_" + tag)).string();
    ktrx::host::DemoOptions options;
    options.companies = 1;
    options.subApps = {"56"};
    ktrx::host::WriteAgencyRoot(root, options);
    ktrx::IniFile ini = ktrx::IniFile::Load(root + "host.ini");
    ini.Write("Cloud", "Store", store);
    ini.Save(root + "host.ini");
    for (const auto& e : fs::directory_iterator(root + "Users/admin/56/Data")) {
      std::string name = e.path().filename().string();
      // Takes the company's number out of its database name: 5 characters of "data_" in front and
      // 3 of ".db" behind are dropped, so "data_123.db" (11 characters) gives substr(5, 3) =
      // "123". The template database has the same prefix and is passed over.
      if (name.rfind("data_", 0) == 0 && name.find("template") == std::string::npos) {
        db = e.path().string();
        nsrsbh = name.substr(5, name.size() - 8);
      }
    }
    // 24 months ending this month, each with its declarations and report forms.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    int y = tm.tm_year + 1900, m = tm.tm_mon + 1;
    // Walks back from the current month and inserts at the front, so months ends up oldest first.
    // From March 2024 it goes 202403, 202402, 202401, then m reaches 0 and the year turns to
    // 202312; the last one inserted is 202204.
    for (int i = 0; i < kMonths; ++i) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%04d%02d", y, m);
      months.insert(months.begin(), buf);
      if (--m == 0) {
        m = 12;
        --y;
      }
    }
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    // The demo's own rows go first, so that the row counts are exactly those of the constants. One
    // transaction spans the deletes and all inserts, which spares a commit to disk for each of the
    // 2,880 rows.
    Exec(h, "begin; delete from sb_sbxx; delete from sb_bbxx");
    for (const std::string& p : months)
      for (int d = 0; d < kDeclarations; ++d) {
        // Kinds run from 10100 to 10129, and a form's code is its kind with the form's index
        // appended: kind 10105, form 2 becomes 101052.
        std::string k = std::to_string(10100 + d);
        Exec(h, "insert into sb_sbxx (sbzldm, sbzlmc, sbssq, sbzt, sbztmc, se) values ('" + k + "', '申报种类" + k +
                    "', '" + p + "', '1', '已申报', " + std::to_string(d * 101.5) + ")");
        for (int f = 0; f < kForms; ++f)
          Exec(h, "insert into sb_bbxx (sbzldm, sbssq, bbdm, bbmc, rptzt, rptztmc) values ('" + k + "', '" + p +
                      "', '" + k + std::to_string(f) + "', '报表名称', '1', '已填写')");
      }
    Exec(h, "commit");
    sqlite3_close(h);
    // Started only after the rows are committed and this connection is closed, so the host finds
    // the finished data.
    host = std::make_unique<ktrx::testing::HostProcess>(root, KTRX_MODULE_PATH);
    // Opens the cloud account whose name and password the timed requests repeat. The field names
    // differ by request type: OPENCLOUD and RESTORE send nsrsbh and password, NORMALBACKUP sends
    // sh and mm.
    Post({{"type", "OPENCLOUD"}, {"nsrsbh", nsrsbh}, {"account", "001"}, {"password", "bench"},
          {"mobile", "13800000000"}, {"rememberpwd", "1"}});
  }
  ~Setup() {
    // The host goes before its folders, since it works on files in both of them.
    host.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(store, ec);
  }
  // Answers the HTTP status, or 0 when no reply came at all, so callers need only compare with
  // 200. Each call makes its own client, so connecting is part of the measured time; the long read
  // timeout leaves room for a slow backup or restore.
  int Post(const Json& body) {
    httplib::Client c("127.0.0.1", host->port());
    c.set_read_timeout(120, 0);
    auto r = c.Post(kPath, host->Auth(), body.dump(), "application/json");
    return r ? r->status : 0;
  }
  // Every month changed, so that the backup has all of them to upload.
  void Touch() {
    // Writes through a connection of its own while the host is running. Raising se in each sb_sbxx
    // row touches every month; sb_bbxx stays as it was.
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    Exec(h, "update sb_sbxx set se=se+1");
    sqlite3_close(h);
  }
};

// Held in a global rather than a function static so that main can destroy it at a chosen moment,
// after the last benchmark.
std::unique_ptr<Setup> g_setup;
Setup& S() {
  if (!g_setup) g_setup = std::make_unique<Setup>();
  return *g_setup;
}

void BM_NormalBackupBridge(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    // The change to the rows is needed before each backup but is not part of it, so the clock
    // stands still meanwhile.
    state.PauseTiming();
    s.Touch();
    state.ResumeTiming();
    if (s.Post({{"type", "NORMALBACKUP"}, {"sh", s.nsrsbh}, {"account", "001"}, {"mm", "bench"}}) != 200) {
      state.SkipWithError("NORMALBACKUP failed");
      return;
    }
  }
}

void BM_RestoreBridge(benchmark::State& state) {
  Setup& s = S();
  std::string months;
  // Joined with a comma after each month, the last one included: "202204,202205,...,".
  for (const std::string& m : s.months) months += m + ",";
  for (auto _ : state)
    if (s.Post({{"type", "RESTORE"}, {"nsrsbh", s.nsrsbh}, {"account", "001"}, {"password", "bench"},
                {"months", months}}) != 200) {
      state.SkipWithError("RESTORE failed");
      return;
    }
}

// The same rows by hand: per month its rows of both tables as text, one ZIP file.
std::string PackRows(sqlite3* h, const char* table, const std::string& month) {
  // Writes each value followed by 0x1f and each row by 0x1e, the layout BM_RawUnpack splits again.
  // A NULL is written as an empty value, so it comes back as empty text.
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, (std::string("select * from ") + table + " where sbssq=?").c_str(), -1, &st, nullptr);
  sqlite3_bind_text(st, 1, month.c_str(), -1, SQLITE_TRANSIENT);
  std::string out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* v = sqlite3_column_text(st, i);
      out += v ? reinterpret_cast<const char*>(v) : "";
      out += '\x1f';
    }
    out += '\x1e';
  }
  sqlite3_finalize(st);
  return out;
}

void BM_RawPack(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    sqlite3* h = nullptr;
    sqlite3_open(s.db.c_str(), &h);
    for (const std::string& m : s.months) {
      std::string a = PackRows(h, "sb_sbxx", m), b = PackRows(h, "sb_bbxx", m);
      std::string file = s.store + "/raw_" + m + ".zip";
      int err = 0;
      // ZIP_TRUNCATE drops the archive left by the previous iteration, so each pass writes a full
      // file instead of replacing entries in an old one.
      zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
      // With the last argument of zip_source_buffer 0, libzip neither copies nor frees the data.
      // It reads the buffers in zip_close, so a and b must live until then.
      zip_file_add(z, "sb_sbxx", zip_source_buffer(z, a.data(), a.size(), 0), ZIP_FL_OVERWRITE);
      zip_file_add(z, "sb_bbxx", zip_source_buffer(z, b.data(), b.size(), 0), ZIP_FL_OVERWRITE);
      zip_close(z);
    }
    sqlite3_close(h);
  }
}

void BM_RawUnpack(benchmark::State& state) {
  Setup& s = S();
  for (auto _ : state) {
    sqlite3* h = nullptr;
    sqlite3_open(s.db.c_str(), &h);
    // One write transaction covers all months, so a missing archive rolls back those already
    // replaced.
    Exec(h, "begin immediate");
    for (const std::string& m : s.months) {
      std::string file = s.store + "/raw_" + m + ".zip";
      int err = 0;
      zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
      if (!z) {
        state.SkipWithError("run BM_RawPack first");
        Exec(h, "rollback");
        sqlite3_close(h);
        return;
      }
      for (const char* table : {"sb_sbxx", "sb_bbxx"}) {
        zip_stat_t st;
        zip_stat(z, table, 0, &st);
        std::string data(st.size, '\0');
        zip_file_t* f = zip_fopen(z, table, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // The month's old rows are deleted before the insert, which keeps the row count steady
        // however often the loop runs.
        sqlite3_stmt* del = nullptr;
        sqlite3_prepare_v2(h, (std::string("delete from ") + table + " where sbssq=?").c_str(), -1, &del, nullptr);
        sqlite3_bind_text(del, 1, m.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(del);
        sqlite3_finalize(del);
        // The insert names no columns, so the number of marks must equal the table's column count,
        // and the values must keep the order "select *" gave them.
        std::string marks = std::string(table) == "sb_sbxx" ? "?,?,?,?,?,?,?,?,?" : "?,?,?,?,?,?";
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(h, (std::string("insert into ") + table + " values (" + marks + ")").c_str(), -1, &ins,
                           nullptr);
        for (size_t at = 0, end; (end = data.find('\x1e', at)) != std::string::npos; at = end + 1) {
          sqlite3_reset(ins);
          int col = 1;
          // Binds each piece that ends in 0x1f before the row's end. For "a", 0x1f, "b", 0x1f,
          // 0x1e the end is 4: p=0 binds "a", p=2 binds "b", and p=4 stops the loop.
          for (size_t p = at, q; p < end && (q = data.find('\x1f', p)) != std::string::npos && q <= end; p = q + 1)
            sqlite3_bind_text(ins, col++, data.data() + p, static_cast<int>(q - p), SQLITE_TRANSIENT);
          sqlite3_step(ins);
        }
        sqlite3_finalize(ins);
      }
      zip_close(z);
    }
    Exec(h, "commit");
    sqlite3_close(h);
  }
}

// Registration order is running order: the backup comes before the restore, and BM_RawPack leaves
// the archives that BM_RawUnpack reads.
BENCHMARK(BM_NormalBackupBridge)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreBridge)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPack)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUnpack)->UseRealTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksThen(argc, argv, [] { g_setup.reset(); });
}
