// The company manager's additions: passwords kept enciphered, registration codes,
// staged records and unconfirmed registrations.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "host/company/company_store.h"
#include "host/company/plat_company_manager.h"
#include "host/host.h"
#include "host/testing/test_root.h"
#include "util/encoding.h"
#include "util/ini_file.h"
#include "util/param_text.h"

namespace ktrx {
namespace {

constexpr const char* kNew = "91330100NEWCO0001X";

host::DemoOptions WithCompanies(int n) {
  host::DemoOptions o;
  o.companies = n;
  return o;
}

std::string Raw(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      if (const unsigned char* t = sqlite3_column_text(st, 0)) out += reinterpret_cast<const char*>(t);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

class PlatCompanyAdd : public ::testing::Test {
 protected:
  PlatCompanyAdd() : root_(WithCompanies(2)) {
    host::CompanyStore store(StorePath());
    agency_ = store.Agency()["DLJGID"];
    existing_ = store.Briefs()[0][0];
  }
  std::string StorePath() const { return host::CompanyStore::PathFor(root_.root()); }
  void SetHost(const std::string& section, const std::string& key, const std::string& value) {
    IniFile ini = IniFile::Load(root_.root() + "host.ini");
    ini.Write(section, key, value);
    ASSERT_TRUE(ini.Save(root_.root() + "host.ini"));
    host::HostEnv::Get().DropCache();
  }
  int32_t Add(const std::string& nsrsbh, const std::string& password, bool& created, const std::string& a = "",
              const std::string& b = "") {
    return host::HostCompanyManager()->AddCompanyWithPassword(nsrsbh, password, "新公司", a, b.empty() ? agency_ : b,
                                                              R"({"XZQHDM":"330100","SWJGDM":"13301000000"})",
                                                              created);
  }

  testing::TestRoot root_;
  std::string agency_, existing_;
};

TEST_F(PlatCompanyAdd, PasswordsAreStoredEncipheredUnderAPrivateKey) {
  ComPtr<IPlatCompanyManager> m = host::HostCompanyManager();
  bool created = false;
  ASSERT_EQ(Add(kNew, "Tx-Secret-77", created), 0);
  EXPECT_TRUE(created);
  std::string password;
  EXPECT_EQ(m->GetCompanyPassword(kNew, password), 0);
  EXPECT_EQ(password, "Tx-Secret-77");
  std::string sealed = Raw(StorePath(), "select sealed from company_secret");
  EXPECT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find("Tx-Secret"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((root_.root() + "PlatData/CompanyKey").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(m->SetCompanyPassword(kNew, "Changed-1"), 0);
  EXPECT_EQ(m->GetCompanyPassword(kNew, password), 0);
  EXPECT_EQ(password, "Changed-1");
  // A company without a stored password has an empty one; an unknown one none.
  EXPECT_EQ(m->GetCompanyPassword(existing_, password), 0);
  EXPECT_EQ(password, "");
  EXPECT_EQ(m->GetCompanyPassword("91330100NOSUCH001X", password), -1);
  EXPECT_EQ(m->SetCompanyPassword("91330100NOSUCH001X", "x"), -1);
}

TEST_F(PlatCompanyAdd, AddAnswersItsCodesAndStoresNothingOnFailure) {
  bool created = true;
  struct Case {
    std::string nsrsbh, password, agency;
    int32_t code;
  } cases[] = {
      {"91330100BAD", "pw", agency_, -3},        // a number unfit for file names
      {kNew, "", agency_, -3},                   // no password
      {kNew, "pw", "DLJG-OTHER", -3},            // another agency
  };
  for (const Case& c : cases) EXPECT_EQ(Add(c.nsrsbh, c.password, created, "", c.agency), c.code) << c.nsrsbh;
  for (int code : {-1, -2, -4, -5, -6}) {
    SetHost("AddCompany", kNew, std::to_string(code));
    EXPECT_EQ(Add(kNew, "pw", created), code);
    EXPECT_FALSE(created);
  }
  host::StoredCompany c;
  EXPECT_FALSE(host::CompanyStore(StorePath()).Get(kNew, c));
  SetHost("AddCompany", kNew, "");

  ASSERT_EQ(Add(kNew, "pw", created), 0);
  ASSERT_TRUE(host::CompanyStore(StorePath()).Get(kNew, c));
  EXPECT_EQ(c.base["QYMC"], "新公司");
  EXPECT_EQ(c.base["XZQHDM"], "330100");
  EXPECT_EQ(c.gs["SSSWJG_DM"], "13301000000");
  EXPECT_EQ(c.subApps, std::vector<std::string>{host::HostEnv::Get().CurrentSubApp()});
  EXPECT_FALSE(c.base["QYID"].empty());
  // Registering a company the host already has is no new company: undoing that
  // add leaves it.
  ASSERT_EQ(Add(existing_, "pw", created, agency_, "x"), 0);
  EXPECT_FALSE(created);
  EXPECT_EQ(host::HostCompanyManager()->UnregisterCompany(existing_), 0);
  EXPECT_TRUE(host::CompanyStore(StorePath()).Get(existing_, c));
}

TEST_F(PlatCompanyAdd, UnconfirmedRegistrationsAreUndoneOrDroppedWhenTheStoreReopens) {
  ComPtr<IPlatCompanyManager> m = host::HostCompanyManager();
  bool created = false;
  ASSERT_EQ(Add(kNew, "pw", created), 0);
  ASSERT_EQ(m->UnregisterCompany(kNew), 0);
  host::StoredCompany c;
  EXPECT_FALSE(host::CompanyStore(StorePath()).Get(kNew, c));
  EXPECT_EQ(Raw(StorePath(), "select count(*) from company_secret"), "0");

  // Confirmed: kept across a reopen. Unconfirmed: gone after one.
  ASSERT_EQ(Add(kNew, "pw", created), 0);
  ASSERT_EQ(m->ConfirmCompany(kNew), 0);
  const char* other = "91330100NEWCO0002X";
  ASSERT_EQ(Add(other, "pw", created), 0);
  {
    testing::TestRoot elsewhere;  // the manager's store follows the open root
    host::HostCompanyManager()->GetCompanyPassword(kNew, c.nsrsbh);
  }
  host::HostEnv::Open(root_.root());
  std::string password;
  EXPECT_EQ(host::HostCompanyManager()->GetCompanyPassword(kNew, password), 0);
  EXPECT_EQ(password, "pw");
  EXPECT_EQ(host::HostCompanyManager()->GetCompanyPassword(other, password), -1);
  EXPECT_FALSE(host::CompanyStore(StorePath()).Get(other, c));
}

TEST_F(PlatCompanyAdd, StagedRecordsCommitTheirGivenFieldsOnly) {
  ComPtr<IPlatCompanyManager> m = host::HostCompanyManager();
  host::StoredCompany before;
  ASSERT_TRUE(host::CompanyStore(StorePath()).Get(existing_, before));
  TPlatCompanyBaseInfo base;
  WriteFixedField(base.bytes, *FindFixedField(kCompanyBaseFields, "QYMC"), Utf8ToGbk("改名公司"));
  WriteFixedField(base.bytes, *FindFixedField(kCompanyBaseFields, "QYID"), "QY-FOREIGN");
  TPlatCompanyGSInfo gs;
  WriteFixedField(gs.bytes, *FindFixedField(kCompanyGSFields, "KJZG"), Utf8ToGbk("赵会计"));
  ASSERT_EQ(m->WriteBasicInfo(base), 0);
  ASSERT_EQ(m->WriteTaxInfo(gs), 0);
  std::string result;
  EXPECT_EQ(m->CommitCompanyInfo("91330100NOSUCH001X", result), -1);
  EXPECT_EQ(ReadParamText(result, "ResultMsgStr"), "企业[91330100NOSUCH001X]不存在！");
  // The failed commit used up the staged records.
  ASSERT_EQ(m->CommitCompanyInfo(existing_, result), 0);
  host::StoredCompany after;
  ASSERT_TRUE(host::CompanyStore(StorePath()).Get(existing_, after));
  EXPECT_EQ(after.base["QYMC"], before.base["QYMC"]);
  ASSERT_EQ(m->WriteBasicInfo(base), 0);
  ASSERT_EQ(m->WriteTaxInfo(gs), 0);
  ASSERT_EQ(m->CommitCompanyInfo(existing_, result), 0);
  ASSERT_TRUE(host::CompanyStore(StorePath()).Get(existing_, after));
  EXPECT_EQ(after.base["QYMC"], "改名公司");
  EXPECT_EQ(after.base["QYID"], before.base["QYID"]);
  EXPECT_EQ(after.base["FDDBRMC"], before.base["FDDBRMC"]);
  EXPECT_EQ(after.gs["KJZG"], "赵会计");
  EXPECT_EQ(after.gs["NSRMC"], before.gs["NSRMC"]);
}

TEST_F(PlatCompanyAdd, DownloadNeedsAConfiguredService) {
  std::string result;
  EXPECT_EQ(host::HostCompanyManager()->DownloadCompanyBaseInfo(existing_, result), -1);
  EXPECT_EQ(ReadParamText(result, "ResultMsgStr"), "未配置企业基本信息服务地址。");
  result.clear();
  EXPECT_EQ(host::HostCompanyManager()->DownloadCompanyBaseInfo("../../etc", result), -1);
  EXPECT_EQ(ReadParamText(result, "ResultMsgStr"), "税号[../../etc]不合法。");
}

}  // namespace
}  // namespace ktrx
