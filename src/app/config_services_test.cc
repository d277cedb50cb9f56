/*
 * Exercises the system and user configuration services against real ini files under the test's own
 * root, and checks both what a service answers and what ends up on disk. A test usually writes a
 * file, hands its name to a service with SetFileName, then reads or writes through the interface.
 * The two services differ in one rule that many tests depend on: the system service keeps its file
 * in memory until another name is set, while the user service looks at the file again on each
 * call. Later tests cover lookup of the services by name, writers on several threads, and the path
 * from the user configuration to the environment that data managers read.
 */
#include "app/config_services.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app_manager.h"
#include "app/app_test_support.h"
#include "frame/env.h"
#include "frame/services.h"
#include "util/encoding.h"
#include "util/ini_file.h"

namespace ktrx {
namespace {

namespace fs = std::filesystem;
using testing::AppTest;

// Binary mode keeps line ends and GBK bytes exactly as stored. A file that cannot be opened gives
// an empty string, the same answer as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folders first, because opening a stream does not create them. The temporary
// stream closes at the end of its statement, so the bytes are written out before the caller goes
// on to read the file.
void WriteAll(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Today shifted by a number of days, as "yyyy-mm-dd".
std::string DaysFromToday(int days) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  using namespace std::chrono;
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. Converting to sys_days
  // before adding lets the shift carry over month and year ends: 2024-03-01 with -1 becomes
  // 2024-02-29.
  sys_days d = sys_days(year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                        day{static_cast<unsigned>(tm.tm_mday)}) + std::chrono::days{days};
  year_month_day ymd{d};
  char buf[32];
  // Zero padding keeps the width fixed, so 5 March 2024 gives "2024-03-05", the text the service
  // itself stores.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

// The framework builds a new fixture for each test, so both services start without a file name and
// nothing kept in memory carries over from one test to the next.
class ConfigTest : public AppTest {
 protected:
  ComPtr<IKTRXSysConfig> sys_ = MakeComAs<IKTRXSysConfig, TKTRXSysConfig>();
  ComPtr<IKTRXUserConfig> user_ = MakeComAs<IKTRXUserConfig, TKTRXUserConfig>();
};

// SetFileName is not called here, so both services have no file behind them. The defaults differ
// from key to key and must be checked one by one: GetTaxInfoMap starts as true, GetBatchOperation
// and GetFirstCloud as false.
TEST_F(ConfigTest, WithoutFileEveryReadGivesItsDefaultAndWritesAreIgnored) {
  EXPECT_TRUE(sys_->GetCSZTVisible());
  EXPECT_FALSE(sys_->GetFxyjVisible());
  EXPECT_TRUE(sys_->GetUploadSBData());
  EXPECT_TRUE(sys_->GetModifyTxmmEnable());
  EXPECT_TRUE(sys_->GetDeclareStateEnable("any"));
  EXPECT_TRUE(sys_->GetAddCompanyPromptVisible(3));
  EXPECT_EQ(sys_->GetVMDataMgrToolsParams(),
            "CallAppCode=;CallAppName=;IsOneDb=;OneDbCpbm=;excludeAppList=;IsAutoBackup=");
  EXPECT_EQ(sys_->ReadValue("individuation", "SBSubappCode", "56"), "56");
  sys_->WriteValue("individuation", "SBSubappCode", "67");
  // The same default is asked for before and after the write. Getting "56" again shows that "67"
  // was not even kept in memory.
  EXPECT_EQ(sys_->ReadValue("individuation", "SBSubappCode", "56"), "56");

  EXPECT_EQ(user_->GetAgencyType(), 0);
  EXPECT_EQ(user_->GetAuthType(), 0);
  EXPECT_EQ(user_->GetAgencyKind(), 1);
  EXPECT_TRUE(user_->GetBatchOperationKeys().empty());
  EXPECT_TRUE(user_->GetTaxInfoMap("B1001"));
  EXPECT_FALSE(user_->GetBatchOperation("x"));
  EXPECT_FALSE(user_->GetFirstCloud("x"));
  EXPECT_FALSE(user_->IsApprovedInfoSavedRecently("56", "123"));
  user_->WriteValue("UserConfig", "SyncLMBK", "0");
  EXPECT_EQ(user_->ReadValue("UserConfig", "SyncLMBK", "1"), "1");
}

TEST_F(ConfigTest, BooleanTextsReadAsEachKeyDefines) {
  std::string file = Root() + "Configs/SysConfig.ini";
  struct Case {
    const char* stored;
    bool csztVisible;  // "true" without regard to case
    // The two rules disagree on purpose in the table: "TRUE" turns on CSZTVisible but not
    // UploadSBData, and "1" does the reverse. The empty text is a present value, so CSZTVisible
    // reads false although its default without a file is true.
    bool uploadSBData;  // exactly "1"
  } cases[] = {{"False", false, false}, {"TRUE", true, false}, {"true", true, false},
               {"1", false, true},      {"0", false, false},   {"", false, false}};
  for (const Case& c : cases) {
    WriteAll(file, std::string("[SysConfig]\nCSZTVisible=") + c.stored + "\nUploadSBData=" + c.stored +
                       "\nFxyjVisible=" + c.stored + "\n");
    // A new service is made for each row. One that had already loaded this name would keep its
    // first copy and answer every later row with the values of "False".
    ComPtr<IKTRXSysConfig> sys = MakeComAs<IKTRXSysConfig, TKTRXSysConfig>();
    sys->SetFileName(file);
    EXPECT_EQ(sys->GetCSZTVisible(), c.csztVisible) << c.stored;
    EXPECT_EQ(sys->GetFxyjVisible(), c.csztVisible) << c.stored;
    EXPECT_EQ(sys->GetUploadSBData(), c.uploadSBData) << c.stored;
  }
}

TEST_F(ConfigTest, SettersStoreTrueFalseOrOneZero) {
  std::string file = Root() + "Configs/SysConfig.ini";
  sys_->SetFileName(file);
  sys_->SetCSZTVisible(false);
  sys_->SetFxyjVisible(true);
  sys_->SetUploadSBData(false);
  sys_->SetDeclareStateEnable("10101", false);
  sys_->SetAddCompanyPromptVisible(2, false);
  sys_->SetModifyTxmmEnable(true);
  EXPECT_FALSE(sys_->GetCSZTVisible());
  // Loads the file separately, so the checks below see what was stored and not what the service
  // remembers. The two spellings matter: some keys hold "True" or "False", others "1" or "0".
  IniFile disk = IniFile::Load(file);
  EXPECT_EQ(disk.Read("SysConfig", "CSZTVisible"), "False");
  EXPECT_EQ(disk.Read("SysConfig", "FxyjVisible"), "True");
  EXPECT_EQ(disk.Read("SysConfig", "UploadSBData"), "0");
  EXPECT_EQ(disk.Read("DeclareStateEnable", "10101"), "0");
  // The step number becomes part of the key, so step 2 is stored as "Step_2".
  EXPECT_EQ(disk.Read("AddCompanyPromptVisible", "Step_2"), "0");
  EXPECT_EQ(disk.Read("CompanyMgr", "ModifyTxmmEnable"), "1");
}

TEST_F(ConfigTest, SystemFileIsReadOnceAndSameNameKeepsTheCopyInMemory) {
  std::string file = Root() + "Configs/SysConfig.ini";
  std::string other = Root() + "Configs/Other.ini";
  WriteAll(file, "[individuation]\nsbsubappcode=67\n");
  sys_->SetFileName(file);
  EXPECT_EQ(sys_->ReadValue("INDIVIDUATION", "SBSubappCode", "56"), "67");  // names ignore case
  // Changes the file while the service holds its copy. Setting the same name again must not reload
  // it, so the next read still gives 67.
  WriteAll(file, "[individuation]\nSBSubappCode=99\n");
  sys_->SetFileName(file);
  EXPECT_EQ(sys_->ReadValue("individuation", "SBSubappCode", "56"), "67");
  // Moving to another name drops the copy in memory. Returning to the first name then loads it
  // anew, and 99 appears.
  sys_->SetFileName(other);
  EXPECT_FALSE(fs::exists(other));  // a missing system file is not created
  sys_->SetFileName(file);
  EXPECT_EQ(sys_->ReadValue("individuation", "SBSubappCode", "56"), "99");
  EXPECT_EQ(sys_->GetFileName(), file);
}

// Three cases are told apart: a key present with no text gives "", a key missing from a present
// section gives the default, and so does a missing section.
TEST_F(ConfigTest, PresentEmptyValueIsNotTheDefault) {
  std::string file = Root() + "Configs/SysConfig.ini";
  WriteAll(file, "[SBZT]\nWSB=\n");
  sys_->SetFileName(file);
  EXPECT_EQ(sys_->ReadValue("SBZT", "WSB", "x"), "");
  EXPECT_EQ(sys_->ReadValue("SBZT", "YSB", "x"), "x");
  EXPECT_EQ(sys_->ReadValue("YBF_AUTO_Date", "Year", "2013"), "2013");
}

TEST_F(ConfigTest, GbkFileIsWrittenBackInGbk) {
  std::string file = Root() + "Configs/SysConfig.ini";
  WriteAll(file, Utf8ToGbk("[individuation]\nHotWirePhone=服务热线\n"));
  sys_->SetFileName(file);
  EXPECT_EQ(sys_->ReadValue("individuation", "HotWirePhone", ""), "服务热线");
  // Writing an unrelated key makes the service store the file again, which is the moment the
  // Chinese text could change its encoding.
  sys_->WriteValue("individuation", "SBSSQNull", "1");
  std::string bytes = ReadAll(file);
  // The GBK bytes of this text do not form valid UTF-8, so the check would fail if the file had
  // been rewritten as UTF-8.
  EXPECT_FALSE(IsValidUtf8(bytes));
  EXPECT_NE(bytes.find(Utf8ToGbk("服务热线")), std::string::npos);
  EXPECT_NE(bytes.find("SBSSQNull=1"), std::string::npos);
}

TEST_F(ConfigTest, UnsafeEntriesAreRefusedAndTheFileKeepsItsLines) {
  std::string file = Root() + "Users/admin/56/UserConfig.ini";
  user_->SetFileName(file);
  // Each refused entry would change the structure of an ini file: a line break in a value starts
  // new lines, "=" inside a key moves the point where key and value split, and "]" ends a section
  // name early.
  user_->WriteValue("UserConfig", "CollectPtwh", "a\n[Injected]\nx=1");
  user_->WriteValue("UserConfig", "a=b", "1");
  user_->WriteValue("Bad]Section", "k", "1");
  sys_->SetFileName(Root() + "Configs/SysConfig.ini");
  sys_->WriteValue("SysConfig", "k", "1\r\n");
  EXPECT_EQ(ReadAll(file), "");
  EXPECT_FALSE(IniFile::Load(file).HasSection("Injected"));
  // The refused value must not stay in memory either, so the read falls back to its default.
  EXPECT_EQ(sys_->ReadValue("SysConfig", "k", "none"), "none");
}

TEST_F(ConfigTest, UserFileIsCreatedEmptyAndReadOnEachCall) {
  std::string file = Root() + "Users/admin/56/UserConfig.ini";
  // Removes any file left at this path, so that the one found below must have been made by
  // SetFileName.
  fs::remove(file);
  user_->SetFileName(file);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_TRUE(user_->GetTaxInfoMap("B1003"));
  WriteAll(file, "[TaxInfoMap]\nCommon_B1003=0\n");  // changed behind the service's back
  EXPECT_FALSE(user_->GetTaxInfoMap("B1003"));
  // Neither the size nor, on a coarse clock, the time stamp need differ from the previous write. A
  // service that relied on these two to notice changes could go on answering from the old text.
  WriteAll(file, "[TaxInfoMap]\nCommon_B1003=1\n");  // at once, in place, to the same size
  EXPECT_TRUE(user_->GetTaxInfoMap("B1003"));
  WriteAll(file, "[TaxInfoMap]\nCommon_B1003=0\n");
  EXPECT_FALSE(user_->GetTaxInfoMap("B1003"));
  user_->SetTaxInfoMap("B1004", false);
  EXPECT_EQ(IniFile::Load(file).Read("TaxInfoMap", "Common_B1004"), "0");
  // Storing B1004 must keep the B1003 line that was written to the file from outside the service.
  EXPECT_EQ(IniFile::Load(file).Read("TaxInfoMap", "Common_B1003"), "0");
}

TEST_F(ConfigTest, ApprovedInfoCountsAsRecentForAboutAMonth) {
  std::string file = Root() + "Users/admin/56/UserConfig.ini";
  user_->SetFileName(file);
  user_->SetApprovedInfoSaved("56", "91110000000000001X", true);
  // Saving records today's date under a section named after the first argument and a key named
  // after the second.
  EXPECT_EQ(user_->ReadValue("ApprovedInfos_56", "Saved_91110000000000001X", ""), DaysFromToday(0));
  EXPECT_TRUE(user_->IsApprovedInfoSavedRecently("56", "91110000000000001X"));
  // A stored date is its midnight: 29 days back is within a month at any hour of
  // today, 30 days back only before 10:30.
  struct Case {
    std::string stored;
    bool recent;
  } cases[] = {{DaysFromToday(-29), true}, {DaysFromToday(-45), false}, {DaysFromToday(-31), false},
               {DaysFromToday(20), true},  {"not a date", false},      {"2019/01/01", false}};
  for (const Case& c : cases) {
    user_->WriteValue("ApprovedInfos_56", "Saved_A", c.stored);
    EXPECT_EQ(user_->IsApprovedInfoSavedRecently("56", "A"), c.recent) << c.stored;
  }
  // Many items at once answer as each alone, a missing one included.
  std::vector<std::string> items = {"none"};
  std::vector<bool> expected = {false};
  for (const Case& c : cases) {
    items.push_back("B" + std::to_string(items.size()));
    user_->WriteValue("ApprovedInfos_56", "Saved_" + items.back(), c.stored);
    expected.push_back(c.recent);
  }
  // The many-item call is made on the class itself. The cast is valid because the fixture created
  // this object as a TKTRXUserConfig.
  auto* own = static_cast<TKTRXUserConfig*>(user_.get());
  EXPECT_EQ(own->ApprovedInfosSavedRecently("56", items), expected);
  // The same items under "67" have no dates, yet the result must still hold one answer for each
  // item.
  EXPECT_EQ(own->ApprovedInfosSavedRecently("67", items), std::vector<bool>(items.size(), false));
  user_->SetApprovedInfoSaved("56", "91110000000000001X", false);
  // Clearing the mark stores an empty value and keeps the key, which is why the read gives "" and
  // not the default "x".
  EXPECT_EQ(user_->ReadValue("ApprovedInfos_56", "Saved_91110000000000001X", "x"), "");
  EXPECT_FALSE(user_->IsApprovedInfoSavedRecently("56", "91110000000000001X"));
}

TEST_F(ConfigTest, AgencyKindFollowsAgencyAndAuthType) {
  user_->SetFileName(Root() + "Users/admin/56/UserConfig.ini");
  struct Case {
    const char* agency;
    const char* auth;
    // Text that is not a number reads as 0 for AgencyType but as 1 for AuthType. The kind is 1 for
    // agency 0; for agency 1 it is 2 with auth 1, 3 with auth 0 and 0 with auth 2; agency 2 gives
    // 0.
    int32_t agencyType, authType, kind;
  } cases[] = {{"0", "5", 0, 5, 1}, {"1", "1", 1, 1, 2}, {"1", "0", 1, 0, 3}, {"1", "x", 1, 1, 2},
               {"2", "1", 2, 1, 0}, {"y", "1", 0, 1, 1}, {"1", "", 1, 1, 2}, {"1", "2", 1, 2, 0}};
  for (const Case& c : cases) {
    user_->WriteValue("UserConfig", "AgencyType", c.agency);
    user_->WriteValue("UserConfig", "AuthType", c.auth);
    EXPECT_EQ(user_->GetAgencyType(), c.agencyType) << c.agency << "/" << c.auth;
    EXPECT_EQ(user_->GetAuthType(), c.authType) << c.agency << "/" << c.auth;
    EXPECT_EQ(user_->GetAgencyKind(), c.kind) << c.agency << "/" << c.auth;
  }
  user_->SetAuthType(7);
  EXPECT_EQ(user_->ReadValue("UserConfig", "AuthType", ""), "7");
}

TEST_F(ConfigTest, BatchOperationKeysAreThoseSetToOneInFileOrder) {
  std::string file = Root() + "Users/admin/56/UserConfig.ini";
  // Only the exact value "1" counts, so "yes" leaves D out. The first of two keys that differ in
  // case wins, so the later "c=0" does not switch C off, and X belongs to another section.
  WriteAll(file, "[BatchOperation]\nC=1\nA=0\nB=1\nD=yes\nc=0\n[FirstCloud]\nX=1\n");
  user_->SetFileName(file);
  EXPECT_EQ(user_->GetBatchOperationKeys(), (std::vector<std::string>{"C", "B"}));
  user_->SetBatchOperation("A", true);
  EXPECT_TRUE(user_->GetBatchOperation("a"));
  // A is changed on its existing line, so it appears between C and B and not at the end.
  EXPECT_EQ(user_->GetBatchOperationKeys(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_TRUE(user_->GetFirstCloud("X"));
  user_->SetFirstCloud("X", false);
  EXPECT_FALSE(user_->GetFirstCloud("X"));
}

TEST_F(ConfigTest, ServicesAreReachedByTheirNames) {
  ComPtr<IKTRXSysConfig> a = GetSysConfig();
  ComPtr<IKTRXSysConfig> b = GetSysConfig();
  ASSERT_TRUE(a);
  // Two lookups must give the same object; otherwise each holder would have its own copy of the
  // system file in memory.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_TRUE(GetUserConfig());
}

TEST_F(ConfigTest, ConcurrentWritersOfBothFilesLoseNoKey) {
  std::string sysFile = Root() + "Configs/SysConfig.ini";
  std::string userFile = Root() + "Users/admin/56/UserConfig.ini";
  sys_->SetFileName(sysFile);
  user_->SetFileName(userFile);
  // A second user service on the same file, as another component would hold.
  ComPtr<IKTRXUserConfig> user2 = MakeComAs<IKTRXUserConfig, TKTRXUserConfig>();
  // Both user services are separate objects, so a lock kept inside one of them would not stop the
  // other from overwriting its keys.
  user2->SetFileName(userFile);
  constexpr int kThreads = 8, kKeys = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k) {
        // The thread number in the key keeps two threads from writing the same one. Each file
        // therefore ends with 8 x 40 = 320 keys in three shared sections, and a missing key means
        // that one writer overwrote another's work.
        std::string key = "K" + std::to_string(t) + "_" + std::to_string(k);
        sys_->WriteValue("S" + std::to_string(t % 3), key, std::to_string(k));
        (t % 2 ? user_ : user2)->WriteValue("U" + std::to_string(t % 3), key, std::to_string(k));
      }
    });
  for (auto& th : threads) th.join();
  IniFile sysDisk = IniFile::Load(sysFile);
  IniFile userDisk = IniFile::Load(userFile);
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "K" + std::to_string(t) + "_" + std::to_string(k);
      EXPECT_EQ(sysDisk.Read("S" + std::to_string(t % 3), key, "lost"), std::to_string(k)) << key;
      EXPECT_EQ(userDisk.Read("U" + std::to_string(t % 3), key, "lost"), std::to_string(k)) << key;
    }
  // No file with ".tmp" in its name may remain beside the user file once the writers are done.
  for (const auto& e : fs::directory_iterator(fs::path(userFile).parent_path()))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

// The data managers' per-company settings ("Sz_Cwbb_Code") come from the module's
// user configuration, whatever the current sub-system's settings hold.
TEST_F(ConfigTest, DataManagersReadTheModulesUserConfiguration) {
  std::string file = Root() + "ModuleUser.ini";
  WriteAll(file, "[Sz_Cwbb_Code]\n111_201905=29803|29804\n");
  // The file is given to the shared service, not to the fixture's user_, since the environment is
  // expected to read through the shared one.
  GetUserConfig()->SetFileName(file);
  EXPECT_EQ(Env::Default().UserConfig("111", "Sz_Cwbb_Code", "111_201905", ""), "29803|29804");
  EXPECT_EQ(Env::Default().UserConfig("111", "Sz_Cwbb_Code", "111_201906", "none"), "none");
}

}  // namespace
}  // namespace ktrx
