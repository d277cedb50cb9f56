// Test support of the workers: a demo agency root with the module's services in
// this process and its application manager through InitBusinessSystem (companies
// loaded), and the settings and files the workers read. The benchmarks use the
// agency too.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "app/app_manager.h"
#include "app/config_services.h"
#include "app/sbzt_cookie.h"
#include "app/tax_agency_server_list.h"
#include "datamgr/data_manager_mgr.h"
#include "frame/log.h"
#include "frame/registry.h"
#include "frame/services.h"
#include "host/host.h"
#include "host/subapp/sub_app_servers.h"
#include "host/testing/test_root.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/module.h"
#include "util/ini_file.h"

namespace ktrx::testing {

inline host::DemoOptions WorkersAgency(int companies) {
  host::DemoOptions o;
  o.companies = companies;
  return o;
}

// A demo agency of that many companies with the module started in this process;
// throws std::runtime_error when the business system does not start.
class InProcessAgency {
 public:
  explicit InProcessAgency(int companies) : root_(WorkersAgency(companies)) {
    // The root published the host's log helper; an earlier user may have looked
    // for it before.
    ResetLogHelperLookup();
    // The services the loaded module registers itself; named here so that the
    // binary links them in.
    RegisterServiceClass("KTRXAppManager.svr", ServerClassOf<TKTRXAppManager>(), true);
    RegisterServiceClass("KTRXSysConfig.svr", ServerClassOf<TKTRXSysConfig>(), true);
    RegisterServiceClass("KTRXUserConfig.svr", ServerClassOf<TKTRXUserConfig>(), true);
    RegisterServiceClass("KTRXSBZTCookie.svr", ServerClassOf<TKTRXSBZTCookie>(), true);
    RegisterServiceClass("TaxAgencyServerList.svr", ServerClassOf<TTaxAgencyServerList>(), true);
    RegisterServiceClass("TaxAgencyAppContext.svr", ServerClassOf<TTaxAgencyAppContext>(), true);
    RegisterServiceClassPlain("DataManager.svr", ServerClassOf<TDataManagerMgr>());
    SvrLibRegisterLibrary(u"velmora.ktrx", GetServiceClass_50F165E61988);
    ServicesInit_50F165E61988(0);
    host::RegisterSubAppLibraries();
    manager_ = GetAppManager();
    if (!manager_) throw std::runtime_error("KTRXAppManager.svr创建失败");
    if (manager_->InitBusinessSystem() != 0) {
      std::string m;
      manager_->GetErrorInfo()->GetMessage(m);
      Stop();
      throw std::runtime_error(m);
    }
    host::ClearLoggedLines();
  }
  ~InProcessAgency() { Stop(); }
  InProcessAgency(const InProcessAgency&) = delete;
  InProcessAgency& operator=(const InProcessAgency&) = delete;

  TestRoot& root() { return root_; }
  const ComPtr<IKTRXAppManager>& manager() const { return manager_; }

  // The taxpayer numbers of the context's company list, in order.
  static std::vector<std::string> Companies() {
    std::vector<std::string> out;
    ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
    for (int32_t i = 0; i < list->Count(); ++i) out.push_back(list->Items(i)->GetQYSBH());
    return out;
  }

 private:
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    if (manager_) {
      manager_->WaitForThreadOver();
      manager_->Final();
      manager_ = nullptr;
    }
    host::UnregisterSubAppLibraries();
    ClearServiceCache();
    host::ClearServiceCache();
    ServicesFinal_50F165E61988();
    SvrLibUnregisterLibrary(u"velmora.ktrx");
  }

  TestRoot root_;
  ComPtr<IKTRXAppManager> manager_;
  bool stopped_ = false;
};

class WorkersTest : public ::testing::Test {
 protected:
  explicit WorkersTest(int companies = 4) : companies_(companies) {}

  void SetUp() override {
    try {
      agency_ = std::make_unique<InProcessAgency>(companies_);
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    manager_ = agency_->manager();
  }
  void TearDown() override {
    manager_ = nullptr;
    agency_.reset();
  }

  void SetIni(const std::string& relative, const std::string& section, const std::string& key,
              const std::string& value) {
    std::string path = agency_->root().root() + relative;
    IniFile ini = IniFile::Load(path);
    ini.Write(section, key, value);
    ASSERT_TRUE(ini.Save(path)) << path;
  }
  void SetSysConfig(const std::string& section, const std::string& key, const std::string& value) {
    GetSysConfig()->WriteValue(section, key, value);
  }
  void SetSubAppIni(const std::string& code, const std::string& section, const std::string& key,
                    const std::string& value) {
    SetIni("SubApps/" + code + "/TaxAgencyServer.ini", section, key, value);
  }

  static std::vector<std::string> Companies() { return InProcessAgency::Companies(); }
  static std::string Sbssq() { return GetAppContext()->GetSbssq(); }

  static bool Logged(const std::string& text) {
    auto lines = host::LoggedLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  int companies_;
  std::unique_ptr<InProcessAgency> agency_;
  ComPtr<IKTRXAppManager> manager_;
};

}  // namespace ktrx::testing
