// A repair and an import killed with SIGKILL at several points: after the process
// is gone, every database is either as before or as after, never half, and the
// company is never without its database. The work runs in a child (this test
// binary again, running DbCareKillChild.Run), which kills itself at the named step.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "datamgr/db_care_test_support.h"
#include "datamgr/db_import.h"
#include "datamgr/db_maintenance.h"
#include "frame/test_env.h"
#include "host/db/db_service.h"

extern char** environ;

namespace ktrx::testing {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string UserData(const std::string& root) { return root + "Users/admin/56/Data/"; }
std::string CompanyDb(const std::string& root) { return UserData(root) + "data_" + kNsrsbh + ".db"; }
std::string ChosenDb(const std::string& root) { return UserData(root) + "Data_" + std::string(kNsrsbh) + ".backup"; }
std::string SourceDb(const std::string& root) { return root + "old/data_old.db"; }

// What the child does, on the root the parent prepared.
bool RunRepair(const std::string& root, const std::string& killAt, std::string& message) {
  TMaintenaceMgr mgr;
  mgr.closeConnections = [](const std::string&) {};
  mgr.onStep = [&](const std::string& step) {
    if (step == killAt) ::kill(::getpid(), SIGKILL);
  };
  Json params = {{"appcode", "56"}, {"nsrsbh", kNsrsbh}, {"dbpath", CompanyDb(root)},
                 {"selectdb", ChosenDb(root)}, {"action", "1"}};
  return mgr.RepairDatabase(params, message);
}

bool RunImport(const std::string& root, const std::string& killAt, std::string& message) {
  return ImportCompanyDb(root, CompanyDb(root), SourceDb(root),
                         [&](const std::string& step) {
                           if (step == killAt) ::kill(::getpid(), SIGKILL);
                         },
                         message);
}

TEST(DbCareKillChild, Run) {
  std::string root = Env("KTRX_DBCARE_ROOT");
  if (root.empty()) GTEST_SKIP() << "runs only as the child of the kill tests";
  host::HostEnv::Open(root);
  host::PublishLogHelper();
  TestEnv env;
  env.appFolder = root;
  ScopedEnv installed(env);
  std::string message;
  bool ok = Env("KTRX_DBCARE_WORK") == "repair" ? RunRepair(root, Env("KTRX_DBCARE_KILL_AT"), message)
                                                 : RunImport(root, Env("KTRX_DBCARE_KILL_AT"), message);
  EXPECT_TRUE(ok) << message;
  host::ClearServiceCache();
  host::HostEnv::Close();
}

class KilledWork : public DbCareTest {
 protected:
  // Runs the child; true when it died of SIGKILL.
  bool RunChild(const std::string& work, const std::string& killAt) {
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env = {"KTRX_DBCARE_ROOT=" + root.root(), "KTRX_DBCARE_WORK=" + work,
                                    "KTRX_DBCARE_KILL_AT=" + killAt};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("KTRX_DBCARE_", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=DbCareKillChild.Run";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &quiet, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << work << " at " << killAt;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  static void MakeDb(const std::string& file, const std::string& mark, int rows) { MakeMarkedDb(file, mark, rows); }
  static std::string State(const std::string& file) { return MarkedDbState(file); }
};

TEST_F(KilledWork, ARepairKilledAtAnyStepLeavesTheOldOrTheNewDatabase) {
  const std::string file = CompanyDb(root.root()), chosen = ChosenDb(root.root());
  struct Point {
    const char* step;
    const char* state;  // what the company's database holds after the kill
  };
  for (const Point& p : {Point{"backup", "2000:old"}, Point{"copy", "2000:old"}, Point{"companions", "2000:old"},
                         Point{"rename", "3000:new"}}) {
    const char* step = p.step;
    SCOPED_TRACE(step);
    fs::remove(file);
    fs::remove(chosen);
    for (const auto& e : fs::directory_iterator(UserData(root.root())))
      if (e.path().filename().string().find("_2") != std::string::npos) fs::remove(e.path());
    MakeDb(file, "old", 2000);
    MakeDb(chosen, "new", 3000);
    EXPECT_TRUE(RunChild("repair", step));
    EXPECT_EQ(State(file), p.state);
    // After the restart a repair runs through and leaves no leftovers.
    std::string message;
    TMaintenaceMgr again;
    again.closeConnections = [](const std::string&) {};
    for (const auto& e : fs::directory_iterator(UserData(root.root())))
      if (e.path().filename().string().find("文件_") != std::string::npos) fs::remove(e.path());
    ASSERT_TRUE(again.RepairDatabase({{"appcode", "56"}, {"nsrsbh", kNsrsbh}, {"dbpath", file},
                                      {"selectdb", chosen}, {"action", "1"}},
                                     message))
        << message;
    EXPECT_EQ(State(file), "3000:new");
    EXPECT_FALSE(fs::exists(file + ".repair-tmp"));
  }
}

TEST_F(KilledWork, AnImportKilledAtAnyStepLeavesTheDestinationBeforeOrAfter) {
  const std::string file = CompanyDb(root.root()), source = SourceDb(root.root());
  MakeDb(source, "src", 3000);
  {
    ComPtr<IDBConnection> s = Open(source);
    Exec(s.get(), "insert into sb_rate values ('1', 'one'), ('2', 'two')");
  }
  root.WriteFile("SubApps/56/config/56_DBScripts.xml",
                 "<root><scripts><subapp dbname='WSSBMainCon_56' execTime='beforeInsert' execOnDestConn='1'>"
                 "<script>delete from sb56_sbb</script></subapp></scripts></root>");
  for (const char* step : {"table:sb56_sbb", "table:sb_rate", "commit", "committed"}) {
    SCOPED_TRACE(step);
    fs::remove(file);
    MakeDb(file, "old", 500);
    EXPECT_TRUE(RunChild("import", step));
    std::string state = State(file);
    std::string rates = Rows(file, "select count(*) from sb_rate")[0];
    bool before = state == "500:old" && rates == "0", after = state == "3000:src" && rates == "2";
    EXPECT_TRUE(before || after) << state << " rates " << rates;
    EXPECT_EQ(after, std::string(step) == "committed");
  }
}

}  // namespace
}  // namespace ktrx::testing
