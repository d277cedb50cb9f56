// The declaration overview page's request, declareOverview.svr sbzl.query of the
// current period with qylx=all, through a running ktrx-host serve on a
// 5,000-company agency (about 12,000 declarations in the period), beside building
// the same reply in process from the same rows read with the sqlite3 C API, in one
// run.
//   BM_DeclareOverviewBridge  the page's round trip (median_us of the client)
//   BM_DeclareOverviewSqlite  rows read with sqlite3 and the reply JSON written
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

#include "bench_main.h"
#include "host/program/demo.h"
#include "host/testing/host_process.h"
#include "rest/rest_e2e_fixture.h"
#include "round_trips.h"

namespace {

using Json = nlohmann::ordered_json;
using ktrx::testing::LastMonth;
constexpr int kCompanies = 5000;
// Stands in a cell that has no declaration or no state name to show.
constexpr const char* kEmpty = "— —";

// The kinds the demo agency's records hold, in tax groups.
const char* const kTaxInfoMap =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TaxInfoMap>\n"
    " <channel channelCode=\"B1001\" channelName=\"增值税\">\n"
    "  <item code=\"001\" display=\"增值税一般纳税人申报\"/><item code=\"002\" display=\"增值税小规模纳税人申报\" NianBao=\"jb\"/>\n"
    " </channel>\n"
    " <channel channelCode=\"B1003\" channelName=\"财务报表\"><item code=\"034\" display=\"财务报表\" NianBao=\"yb\"/></channel>\n"
    " <channel channelCode=\"B1004\" channelName=\"企业所得税\"><item code=\"003\" display=\"企业所得税月季报\" NianBao=\"jb\"/></channel>\n"
    "</TaxInfoMap>\n";

// The period comes from the clock through LastMonth(), which BM_DeclareOverviewSqlite also uses,
// so both sides ask for the same month.
std::string Path() { return "/velmora.ktrx/declareOverview.svr?type=sbzl.query&qylx=all&sbssq=" + LastMonth(); }

// The written agency, the host serving it and the reply taken once as the expected one. Both
// configuration files are completed before the host starts, because the channels and colours of
// the page belong to them.
struct Agency {
  std::string root;
  std::unique_ptr<ktrx::testing::HostProcess> host;
  std::string reply;
  size_t rows = 0, declarations = 0;

  Agency() {
    root = (std::filesystem::temp_directory_path() / ("bench_declare_overview_" + std::to_string(getpid()))).string() + "/";
    ktrx::host::DemoOptions options;
    options.companies = kCompanies;
    ktrx::host::WriteAgencyRoot(root, options);
    std::ofstream(root + "Configs/TaxInfoMap.xml") << kTaxInfoMap;
    // Opened for appending, so the settings WriteAgencyRoot put there stay. State 0 is red and
    // state 1 green, the same pairing BuildFromSqlite uses for its colours.
    std::ofstream(root + "Configs/SysConfig.ini", std::ios::app) << "\n[SBZT]\nCOLOR_RED=0\nCOLOR_GREEN=1\n";
    host = std::make_unique<ktrx::testing::HostProcess>(root, KTRX_MODULE_PATH);
    httplib::Client c("127.0.0.1", host->port());
    c.set_read_timeout(120, 0);
    auto r = c.Get(Path(), host->Auth());
    // Any answer but 200 leaves reply empty and rows at 0; the bridge benchmark then reports an
    // error instead of timing a failure.
    reply = r && r->status == 200 ? r->body : std::string();
    if (!reply.empty()) rows = Json::parse(reply)["data"]["details"].size();
  }
  ~Agency() {
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

std::unique_ptr<Agency> g_agency;
Agency& TheAgency() {
  if (!g_agency) g_agency = std::make_unique<Agency>();
  return *g_agency;
}

// The reply of the same rows, built without the module: companies from the host's
// store, the period's declarations, their tax-copy records, cells as the page
// shows them.
std::string BuildFromSqlite(const std::string& root, const std::string& sbssq, size_t& declarations) {
  struct Company {
    std::string sh, qymc, djxh;
  };
  std::vector<Company> companies;
  sqlite3* db = nullptr;
  sqlite3_open_v2((root + "PlatData/PlatCompany.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT QYSBH, QYMC, QYDJXH FROM company ORDER BY QYSBH", -1, &st, nullptr);
  // Captures st by reference, so the one helper reads whichever statement is current. It copies
  // the text, since sqlite3's pointer is good only until the next step, and turns NULL into an
  // empty string.
  auto text = [&](int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  while (sqlite3_step(st) == SQLITE_ROW) companies.push_back({text(0), text(1), text(2)});
  sqlite3_finalize(st);
  sqlite3_close(db);

  // The same kinds and channels as in kTaxInfoMap; a change there has to be repeated here.
  const std::map<std::string, std::string> groups = {{"001", "B1001"}, {"002", "B1001"}, {"034", "B1003"}, {"003", "B1004"}};
  std::map<std::string, size_t> index;
  for (size_t i = 0; i < companies.size(); ++i) index[companies[i].sh] = i;
  std::map<std::string, std::string> cszt;
  sqlite3_open_v2((root + "Data/Data.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_prepare_v2(db, "select nsrsbh, cbsztmc from qy_cbqkb where sbssq=?", -1, &st, nullptr);
  // emplace keeps the first record of a company and ignores later ones. The connection to Data.db
  // stays open for the declarations query below.
  sqlite3_bind_text(st, 1, sbssq.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) cszt.emplace(text(0), text(1));
  sqlite3_finalize(st);

  Json reply = Json::object();
  reply["total"] = companies.size();
  reply["statistics"] = Json::array();
  for (const char* sz : {"ZZS", "CWBB", "QYSDS"}) reply["statistics"].push_back({{"sz", sz}, {"ysb", 0}, {"wsb", 0}, {"zj", 0}});
  reply["others"] = {{"wfk", 0}};
  reply["details"] = Json::array();
  // A reference into an ordered_json object, which keeps its members in a vector: adding a new key
  // to reply from here on could move them and leave it dangling. Setting wfk later is fine,
  // because "others" already exists.
  Json& details = reply["details"];
  // Holds positions in details, not pointers, because push_back may move the rows.
  std::map<std::string, size_t> rowOf;
  // Makes a row with all cells empty. Keys keep the order they are added in, so the place of qymc
  // differs on purpose of the flag: after qydjxh for a company without declarations, after jrgs
  // for one with some. qkzt is added only when the company has no tax-copy record.
  auto start = [&](const Company& c, bool zero) {
    Json row = Json::object();
    row["sh"] = c.sh;
    row["qydjxh"] = c.djxh;
    if (zero) row["qymc"] = c.qymc;
    row["cz"] = "进入 刷新";
    row["jrgs"] = "进入";
    if (!zero) row["qymc"] = c.qymc;
    for (const char* k : {"szb1000", "szb1001", "szb1002", "szb1003", "szb1004", "szb1005", "szb1006"}) row[k] = kEmpty;
    auto it = cszt.find(c.sh);
    row["cszt"] = it == cszt.end() || it->second.empty() ? kEmpty : it->second;
    if (it == cszt.end()) row["qkzt"] = kEmpty;
    return row;
  };
  int64_t wfk = 0;
  declarations = 0;
  // The left join keeps declarations whose company has no row in qy_xxb: yxbz is then NULL, which
  // the condition lets through just like '1'.
  sqlite3_prepare_v2(db,
                     "select a.nsrsbh, a.sbzldm, a.sbzt, a.sbztmc from qy_sbzb a left join qy_xxb b on "
                     "a.nsrsbh=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1')) and a.sbssq=? order by a.nsrsbh",
                     -1, &st, nullptr);
  sqlite3_bind_text(st, 1, sbssq.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) {
    // Counted before the filter below, so the "declarations" counter also includes rows of an
    // unknown kind or company.
    ++declarations;
    std::string sh = text(0), kind = text(1), state = text(2), name = text(3);
    auto g = groups.find(kind);
    auto c = index.find(sh);
    if (g == groups.end() || c == index.end()) continue;
    auto r = rowOf.find(sh);
    // A company's first declaration adds its row and later ones fill the same row. Where two fall
    // into one cell, the later one read stays.
    if (r == rowOf.end()) {
      details.push_back(start(companies[c->second], false));
      r = rowOf.emplace(sh, details.size() - 1).first;
    }
    Json& row = details[r->second];
    // "B1003" without its first letter gives the column "szb1003".
    std::string column = "szb" + g->second.substr(1);
    const char* colour = state == "0" ? "red" : state == "1" ? "green" : "gray";
    row[column] = name;
    row[column + "_sbzt"] = state;
    // With name N and state 1, kind 001 (B1001) leaves szb1001 = "N" and puts "N:green" into
    // szb1000, while kind 034 (B1003) gets "N:green" in szb1003 itself.
    if (g->second == "B1001" || g->second == "B1002")
      row["szb1000"] = name + ":" + colour;
    else
      row[column] = name + ":" + colour;
    if (state == "2") ++wfk;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  reply["others"]["wfk"] = wfk;
  // Companies without a shown declaration follow after all the others, in the order of their
  // QYSBH.
  for (const Company& c : companies)
    if (!rowOf.count(c.sh)) details.push_back(start(c, true));
  return Json{{"status", 200}, {"message", "处理成功！"}, {"data", reply}}.dump();
}

void BM_DeclareOverviewBridge(benchmark::State& state) {
  Agency& a = TheAgency();
  // Looks for a non-empty details array, so neither an error nor an empty list is measured.
  if (a.reply.find("\"details\":[{") == std::string::npos) {
    state.SkipWithError("the host did not answer the overview");
    return;
  }
  RoundTrips(state, a.host->port(), Path(), a.host->Auth(), a.reply);
  state.counters["rows"] = static_cast<double>(a.rows);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.reply.size()));
}

void BM_DeclareOverviewSqlite(benchmark::State& state) {
  Agency& a = TheAgency();
  std::string sbssq = LastMonth();
  size_t bytes = 0, declarations = 0;
  for (auto _ : state) {
    // Opens both databases anew each time, so connecting and preparing are part of the figure. The
    // function sets declarations back to 0 on entry, so the counter shows one pass and not the
    // sum.
    std::string out = BuildFromSqlite(a.root, sbssq, declarations);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["declarations"] = static_cast<double>(declarations);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

BENCHMARK(BM_DeclareOverviewBridge)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeclareOverviewSqlite)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksThen(argc, argv, [] { g_agency.reset(); });
}
