// Test support of the workers: a demo agency root with the module's services in
// this process, its application manager through InitBusinessSystem (companies
// loaded), and the settings and files the workers read.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

class WorkersTest : public ::testing::Test {
 protected:
  explicit WorkersTest(int companies = 4) : root_(WorkersAgency(companies)) {}

  void SetUp() override {
    // The root published the host's log helper; an earlier test may have looked
    // for it before.
    ResetLogHelperLookup();
    // The services the loaded module registers itself; named here so that the
    // test binary links them in.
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
    BeforeBusinessInit();
    manager_ = GetAppManager();
    ASSERT_TRUE(manager_);
    ASSERT_EQ(manager_->InitBusinessSystem(), 0) << [&] {
      std::string m;
      manager_->GetErrorInfo()->GetMessage(m);
      return m;
    }();
    host::ClearLoggedLines();
  }
  void TearDown() override {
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
  // Runs before the manager's InitBusinessSystem (settings the start-up reads).
  virtual void BeforeBusinessInit() {}

  void SetIni(const std::string& relative, const std::string& section, const std::string& key,
              const std::string& value) {
    std::string path = root_.root() + relative;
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

  // The taxpayer numbers of the context's company list, in order.
  std::vector<std::string> Companies() {
    std::vector<std::string> out;
    ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
    for (int32_t i = 0; i < list->Count(); ++i) out.push_back(list->Items(i)->GetQYSBH());
    return out;
  }
  std::string Sbssq() { return GetAppContext()->GetSbssq(); }

  static bool Logged(const std::string& text) {
    auto lines = host::LoggedLines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  static int CountLogged(const std::string& text) {
    auto lines = host::LoggedLines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

  TestRoot root_;
  ComPtr<IKTRXAppManager> manager_;
};

}  // namespace ktrx::testing
