// Sibling programs start only from an absolute path under the installation.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "host/launcher.h"
#include "host/testing/test_root.h"

namespace ktrx {
namespace {
namespace fs = std::filesystem;

TEST(Launcher, StartsOnlyConfiguredProgramsUnderTheInstallation) {
  testing::TestRoot root;
  fs::path tool = root.path() / "VMQTS" / "vmqts";
  fs::create_directories(tool.parent_path());
  // The script writes to the file named by its first argument, so that file shows both that the
  // program ran and which argument it got.
  root.WriteFile("VMQTS/vmqts", "#!/bin/sh\necho started > \"$1\"\n");
  fs::permissions(tool, fs::perms::owner_all);
  std::string ini = root.ReadFile("host.ini");
  // Escaping.exe begins with the root as text but climbs out through "..", so comparing prefixes
  // alone would accept it. Missing.exe lies under the root but names no file.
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
  // kStarted does not mean the script has finished, so its file is polled for up to 200 x 10 ms,
  // about 2 seconds.
  for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The name holds a space and a semicolon, so finding it whole shows the argument was not split.
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(fs::exists(root.path() / "injected"));
}

}  // namespace
}  // namespace ktrx
