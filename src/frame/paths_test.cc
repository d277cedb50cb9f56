/*
 * Checks which sub-application folder a module path leads to, and that generated file names are
 * distinct and usable. Each test builds its own TestRoot. The folder checks rest on 56 being the
 * current sub-application until host.ini is changed.
 */
#include "frame/paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host/testing/test_root.h"
#include "util/ini_file.h"

namespace ktrx {
namespace {

TEST(OwnSubAppPath, TheModulesFolderDecidesElseTheCurrentSubApp) {
  testing::TestRoot root;
  EXPECT_EQ(SubAppPathOfModule(root.root() + "SubApps/67/DirarEdovada/libktrx.so"), root.root() + "SubApps/67/");
  EXPECT_EQ(SubAppPathOfModule(root.root() + "Elsewhere/libktrx.so"), root.root() + "SubApps/56/");
  // The test binary lies outside every sub-application folder.
  EXPECT_EQ(GetOwnSubAppPath(), root.root() + "SubApps/56/");
  // No current sub-application either: no folder.
  UpdateIniFile(root.root() + "host.ini", [](IniFile& f) { f.Write("Host", "CurrentSubApp", ""); });
  // The module's path is kept from the earlier call, but the sub-application is looked up again,
  // so the emptied setting shows.
  EXPECT_EQ(GetOwnSubAppPath(), "");
  EXPECT_EQ(SubAppPathOfModule(root.root() + "SubApps/99/libktrx.so"), root.root() + "SubApps/99/");
}

TEST(UniqueFileName, NamesAreNewAcrossThreadsAndUsable) {
  testing::TestRoot root;
  std::mutex mu;
  std::set<std::string> names;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // Made outside the lock, so the threads really compete for the counter.
        std::string n = MakeUniqueFileName();
        std::lock_guard lock(mu);
        names.insert(n);
      }
    });
  for (auto& th : threads) th.join();
  // 8 threads times 1000 names: a single duplicate would leave the set smaller.
  EXPECT_EQ(names.size(), 8000u);
  for (const std::string& n : names) {
    ASSERT_FALSE(n.empty());
    for (char c : n) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << n;
  }
  // Usable as a file name: it can be created, as a new file, in a folder.
  std::string path = root.root() + MakeUniqueFileName() + ".tmp";
  // O_EXCL makes the open fail if the file already exists.
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
}

}  // namespace
}  // namespace ktrx
