// A demo agency with the real module loaded and its application manager created,
// as ktrx-host creates it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "host/company/company_store.h"
#include "host/host.h"
#include "host/subapp/sub_app_servers.h"
#include "host/testing/test_root.h"
#include "ktrx/app_context.h"
#include "ktrx/app_manager.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/host/servicelib.h"
#include "util/encoding.h"

namespace ktrx::testing_support {

// A service by pseudo-URL, cached as the module's getters cache it.
template <class I>
ComPtr<I> Service(const std::string& url) {
  std::u16string w = Utf8ToUtf16(url);
  ComPtr<I> p;
  if (SvrLibFindService(w.c_str(), &I::kIID, p.PutVoid()) == kS_OK && p) return p;
  EXPECT_EQ(SvrLibCreateService(w.c_str(), &I::kIID, p.PutVoid()), kS_OK) << url << ": " << SvrLibLastError();
  if (p) SvrLibAddService(w.c_str(), p.get());
  return p;
}

inline host::DemoOptions Agency(int companies) {
  host::DemoOptions o;
  o.companies = companies;
  return o;
}

inline bool Logged(const std::string& text) {
  auto lines = host::LoggedLines();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class AppManagerFixture : public ::testing::Test {
 protected:
  explicit AppManagerFixture(int companies = 12) : root_(Agency(companies)) {}
  void SetUp() override {
    host::RegisterSubAppLibraries();
    module_ = std::make_unique<host::LoadedModule>(testing::ModulePath());
    module_->Start();
    host::ClearLoggedLines();
    manager_ = Service<IKTRXAppManager>("svrlib://velmora.ktrx/KTRXAppManager.svr");
    ASSERT_TRUE(manager_);
  }
  void TearDown() override {
    if (manager_) {
      manager_->WaitForThreadOver();
      manager_->Final();
    }
    manager_ = nullptr;
    module_.reset();
    host::UnregisterSubAppLibraries();
  }
  std::string ErrorOf() {
    std::string s;
    manager_->GetErrorInfo()->GetMessage(s);
    return s;
  }
  ComPtr<ITaxAgencyAppContext> Context() {
    return Service<ITaxAgencyAppContext>("svrlib://velmora.ktrx/TaxAgencyAppContext.svr");
  }
  ComPtr<IPlatformManager> Platform() { return Service<IPlatformManager>("svrlib://servicelib/PlatformManager.svr"); }
  std::vector<host::StoredCompany> Companies() {
    return host::CompanyStore(host::CompanyStore::PathFor(root_.root())).List("", true);
  }

  testing::TestRoot root_;
  std::unique_ptr<host::LoadedModule> module_;
  ComPtr<IKTRXAppManager> manager_;
};

}  // namespace ktrx::testing_support
