#include "frame/company_point.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace ktrx {
namespace {

// A company manager that answers the save as told and records every restore.
class PointRecorder : public Implements<ComObject, IPlatCompanyManager> {
 public:
  int32_t save_rc = 0;
  std::string save_point = "CompanyPoint1";
  int32_t restore_rc = 0;
  bool restore_throws = false;
  std::vector<std::string> restored;

  int32_t SaveCompanyPoint(std::string& point, std::string& current) override {
    point = save_point;
    current = "91110000000000001X";
    return save_rc;
  }
  int32_t RestoreCompanyPoint(std::string& point) override {
    restored.push_back(point);
    if (restore_throws) throw std::runtime_error("host gone");
    return restore_rc;
  }

  void SetSwitchHandler(ICompanySwitchHandler*) override {}
  ComPtr<IPlatCompanySource> GetCompanySource() override { return nullptr; }
  std::string GetCurrentCompany() override { return {}; }
  int32_t SwitchCompany(const std::string&, std::string&) override { return -1; }
  int32_t SwitchCompanyContext(const std::string&, std::string&) override { return -1; }
  int32_t FreeSubAppCompany(const std::string&, const std::string&, std::string&) override { return -1; }
  int32_t GetCompanyBaseInfo(const std::string&, TPlatCompanyBaseInfo&) override { return -1; }
  int32_t GetCompanyGSInfo(const std::string&, TPlatCompanyGSInfo&) override { return -1; }
  int32_t GetCompanyDSInfo(const std::string&, TPlatCompanyDSInfo&) override { return -1; }
  bool IsCompanyInSubApp(const std::string&, const std::string&) override { return false; }
  std::vector<std::string> GetCompanySubApps(const std::string&) override { return {}; }
  int32_t InitCompanyInSubApp(const std::string&, const std::string&, std::string&) override { return -1; }
  std::vector<std::string> GetSubAppCompanies(const std::string&) override { return {}; }
  int32_t DeleteCompany(const std::string&, const std::string&, const std::string&, std::string&) override {
    return -1;
  }
  void RefreshCompanyList() override {}
  int32_t GetCompanyPassword(const std::string&, std::string&) override { return -1; }
  int32_t SetCompanyPassword(const std::string&, const std::string&) override { return -1; }
  int32_t ModifyCompany(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string&, const std::string&, std::string&) override {
    return -1;
  }
  int32_t RegisterCompany(const std::string&, const std::string&, std::string&) override { return -1; }
  int32_t AddCompanyWithPassword(const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&, const std::string&, bool&) override {
    return -1;
  }
  int32_t UnregisterCompany(const std::string&) override { return -1; }
  int32_t ConfirmCompany(const std::string&) override { return -1; }
  int32_t WriteBasicInfo(const TPlatCompanyBaseInfo&) override { return -1; }
  int32_t WriteTaxInfo(const TPlatCompanyGSInfo&) override { return -1; }
  int32_t CommitCompanyInfo(const std::string&, std::string&) override { return -1; }
  int32_t DownloadCompanyBaseInfo(const std::string&, std::string&) override { return -1; }
};

// The guard restores exactly the point the host handed it, once, and nothing when
// the save gave it no point of its own: an empty point would have the host bring
// back the latest saved one, another caller's.
TEST(CompanyPointGuard, RestoresOnlyAPointItReallySaved) {
  struct Case {
    const char* name;
    int32_t save_rc;
    std::string point;
    bool saved;
  };
  const Case cases[] = {
      {"saved", 0, "CompanyPoint7", true},
      {"save failed", -1, "CompanyPoint7", false},
      {"save failed without a point", -1, "", false},
      {"success without a point", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<PointRecorder> host = MakeCom<PointRecorder>();
    host->save_rc = c.save_rc;
    host->save_point = c.point;
    {
      CompanyPointGuard guard(host, {.restore_threw = "[Test.RestoreCompanyPoint]"});
      EXPECT_EQ(guard.saved(), c.saved);
      EXPECT_EQ(guard.companies(), host.get());
      EXPECT_EQ(guard.current(), "91110000000000001X");
      EXPECT_TRUE(host->restored.empty()) << "restored before the scope ended";
    }
    std::vector<std::string> expected;
    if (c.saved) expected.push_back(c.point);
    EXPECT_EQ(host->restored, expected);
  }
}

// A restore that fails or throws is logged by the guard and never leaves its
// destructor, whichever way the scope ends.
TEST(CompanyPointGuard, AFailingRestoreStaysInsideTheGuard) {
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "restore throws" : "restore answers -1");
    ComPtr<PointRecorder> host = MakeCom<PointRecorder>();
    host->restore_rc = -1;
    host->restore_throws = throws;
    auto scope = [&] {
      CompanyPointGuard guard(host,
                              {.restore_threw = "[Test.RestoreCompanyPoint]", .restore_failed = "restore failed: "});
      throw std::logic_error("work failed");
    };
    EXPECT_THROW(scope(), std::logic_error);
    EXPECT_EQ(host->restored, std::vector<std::string>{"CompanyPoint1"});
  }
}

}  // namespace
}  // namespace ktrx
