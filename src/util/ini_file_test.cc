/*
 * Runs IniFile and UpdateIniFile on real files in a folder made afresh for each test. Forked
 * processes play the other writers: some compete for one file, and one ends at once so that its
 * pid can mark a leftover temporary. The other tests check the mode a save leaves and that a
 * refused entry changes nothing.
 */
#include "util/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ktrx {
namespace {
namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps test programs that run at the same time apart; tests of one program share the
    // name, hence the removal first.
    dir_ = fs::temp_directory_path() / ("ktrx-ini-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static mode_t Mode(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
  fs::path dir_;
};

TEST_F(IniFileTest, ASaveKeepsTheFilesModeAndANewFileIsPrivate) {
  // Under 022 a file created the usual way would be 0644, so the 0600 below must come from Save
  // itself.
  mode_t old = ::umask(022);
  fs::path fresh = dir_ / "new.ini";
  ASSERT_TRUE(UpdateIniFile(fresh.string(), [](IniFile& f) { f.Write("A", "k", "1"); }));
  EXPECT_EQ(Mode(fresh), 0600u);
  fs::path keys = dir_ / "keys.ini";
  std::ofstream(keys) << "[Cipher]\nTextKey=x\n";
  ::chmod(keys.c_str(), 0600);
  ASSERT_TRUE(UpdateIniFile(keys.string(), [](IniFile& f) { f.Write("Cipher", "Other", "y"); }));
  EXPECT_EQ(Mode(keys), 0600u);
  fs::path shared = dir_ / "shared.ini";
  std::ofstream(shared) << "[A]\n";
  ::chmod(shared.c_str(), 0644);
  // Save opens its temporary as 0600, so 0644 afterwards shows that the old mode was carried over.
  ASSERT_TRUE(UpdateIniFile(shared.string(), [](IniFile& f) { f.Write("A", "k", "2"); }));
  EXPECT_EQ(Mode(shared), 0644u);
  EXPECT_EQ(ReadIniValue(shared.string(), "A", "k"), "2");
  ::umask(old);
}

// Writers in several processes each add keys of their own: none is lost.
TEST_F(IniFileTest, WritersInOtherProcessesLoseNoKey) {
  fs::path file = dir_ / "shared.ini";
  constexpr int kProcesses = 4, kKeys = 40;
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    children[p] = ::fork();
    ASSERT_GE(children[p], 0);
    // The child leaves by _exit and never returns into the test, where TearDown would delete the
    // folder the others still use.
    if (children[p] == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k)
        ok = UpdateIniFile(file.string(), [&](IniFile& f) {
               f.Write("P" + std::to_string(p), "k" + std::to_string(k), "v");
             }) && ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t c : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(c, &status, 0), c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  IniFile f = IniFile::Load(file.string());
  // A load that missed another process's save would write the file back without its keys and leave
  // fewer than 40 here.
  for (int p = 0; p < kProcesses; ++p)
    EXPECT_EQ(f.Keys("P" + std::to_string(p)).size(), static_cast<size_t>(kKeys)) << p;
}

// A writer killed between writing its temporary file and renaming it leaves the
// temporary behind; the next save of the file removes it, never a live writer's.
TEST_F(IniFileTest, ASaveRemovesTheTemporariesOfWritersThatAreGone) {
  fs::path file = dir_ / "s.ini";
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  // The wait matters: until it is reaped, an ended child still holds its pid and kill would find
  // it.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  fs::path stale = dir_ / ("s.ini.tmp" + std::to_string(gone) + "_3");
  // The parent's pid is alive but not our own, which is skipped before kill is asked.
  fs::path live = dir_ / ("s.ini.tmp" + std::to_string(::getppid()) + "_1");
  fs::path other = dir_ / ("t.ini.tmp" + std::to_string(gone) + "_1");
  for (const fs::path& p : {stale, live, other}) std::ofstream(p) << "[A]\nk=half";
  ASSERT_TRUE(UpdateIniFile(file.string(), [](IniFile& f) { f.Write("A", "k", "1"); }));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(ReadIniValue(file.string(), "A", "k"), "1");
}

// An entry that would not read back as written is refused and the file keeps
// every other entry; a value may hold "=", spaces and brackets.
TEST_F(IniFileTest, AnEntryThatWouldBreakTheFilesLinesIsRefused) {
  const std::string text = "[A]\nk=1\n[Account]\nPassword=secret\n";
  // The first case would put a second [Account] ahead of the real one, and as the first match
  // wins, Password would read as "mine".
  struct Case {
    const char *section, *key, *value;
  } refused[] = {
      {"A", "k", "2\n[Account]\nPassword=mine"}, {"A", "k", "2\r"}, {"A", "new\nPassword", "x"},
      {"Account]\n[A", "k", "x"},              {"A", "Password=", "x"},  {"A]", "k", "x"},
      {"", "k", "x"},                           {"A", "", "x"},
  };
  for (const Case& c : refused) {
    IniFile ini = IniFile::Parse(text);
    EXPECT_FALSE(IniFile::CanWrite(c.section, c.key, c.value)) << c.section << "/" << c.key;
    EXPECT_FALSE(ini.Write(c.section, c.key, c.value)) << c.section << "/" << c.key;
    ASSERT_TRUE(ini.Save((dir_ / "r.ini").string()));
    IniFile back = IniFile::Load((dir_ / "r.ini").string());
    EXPECT_EQ(back.Read("A", "k"), "1") << c.section << "/" << c.key;
    EXPECT_EQ(back.Read("Account", "Password"), "secret") << c.section << "/" << c.key;
    EXPECT_EQ(back.Sections(), (std::vector<std::string>{"A", "Account"}));
  }
  IniFile ini = IniFile::Parse(text);
  // The line becomes "k=a=b [c] ;d": the first "=" divides it, and "[" and ";" have a meaning only
  // at the start of a line.
  EXPECT_TRUE(ini.Write("A", "k", "a=b [c] ;d"));
  EXPECT_EQ(IniFile::Parse(ini.ToText()).Read("A", "k"), "a=b [c] ;d");
}

}  // namespace
}  // namespace ktrx
