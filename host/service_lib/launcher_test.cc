// Sibling programs start only from an absolute path under the installation.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include <filesystem>
#include <string>
#include <thread>

#include "host/service_lib/launcher.h"
#include "host/testing/test_root.h"

namespace ktrx {
namespace {
namespace fs = std::filesystem;

// Writes an executable script at rel under the root; answers its full path.
fs::path WriteScript(testing::TestRoot& root, const std::string& rel, const std::string& text) {
  fs::path tool = root.path() / rel;
  fs::create_directories(tool.parent_path());
  root.WriteFile(rel, text);
  fs::permissions(tool, fs::perms::owner_all);
  return tool;
}

TEST(Launcher, StartsOnlyConfiguredProgramsUnderTheInstallation) {
  testing::TestRoot root;
  fs::path tool = WriteScript(root, "VMQTS/vmqts", "#!/bin/sh\necho started > \"$1\"\n");
  std::string ini = root.ReadFile("host.ini");
  root.WriteFile("host.ini", ini + "\n[Programs]\nVMQTS.exe=" + tool.string() + "\nRelative.exe=VMQTS/vmqts\n"
                                   "Outside.exe=/bin/true\nEscaping.exe=" + root.root() + "../../bin/true\n"
                                   "Missing.exe=" + root.root() + "none\n");
  std::string error;
  EXPECT_EQ(host::LaunchProgram("Nothing.exe", {}, error), host::LaunchResult::kNotConfigured);
  for (const char* refused : {"Relative.exe", "Outside.exe", "Escaping.exe", "Missing.exe"})
    EXPECT_EQ(host::LaunchProgram(refused, {}, error), host::LaunchResult::kFailed) << refused;

  // The argument reaches the program as it is: no shell reads it.
  fs::path out = root.path() / "out; touch injected";
  pid_t pid = 0;
  ASSERT_EQ(host::LaunchProgram("VMQTS.exe", {out.string()}, error, &pid), host::LaunchResult::kStarted) << error;
  for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(fs::exists(root.path() / "injected"));
}

// ktrx-host serve blocks SIGINT and SIGTERM in every thread (one watcher takes
// them); a program started from there must still end on them.
TEST(Launcher, ProgramsDoNotInheritTheHostsBlockedSignals) {
  testing::TestRoot root;
  // The shell clears its own mask; the program it becomes by exec shows what it got.
  fs::path tool = WriteScript(root, "AppCenter/appcenter", "#!/bin/sh\nexec grep SigBlk /proc/self/status > \"$1\"\n");
  root.WriteFile("host.ini", root.ReadFile("host.ini") + "\n[Programs]\nAppCenter.exe=" + tool.string() + "\n");

  sigset_t shutdown, old;
  sigemptyset(&shutdown);
  sigaddset(&shutdown, SIGINT);
  sigaddset(&shutdown, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &shutdown, &old);
  fs::path out = root.path() / "mask";
  std::string error;
  host::LaunchResult started = host::LaunchProgram("AppCenter.exe", {out.string()}, error);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_EQ(started, host::LaunchResult::kStarted) << error;
  std::string label, hex;
  for (int i = 0; i < 300 && hex.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::string line;
    if (std::getline(in, line) && !in.eof()) std::istringstream(line) >> label >> hex;
  }
  ASSERT_EQ(label, "SigBlk:");
  unsigned long long blocked = std::stoull(hex, nullptr, 16);
  EXPECT_EQ(blocked & (1ull << (SIGINT - 1)), 0u) << hex;
  EXPECT_EQ(blocked & (1ull << (SIGTERM - 1)), 0u) << hex;
}

}  // namespace
}  // namespace ktrx
