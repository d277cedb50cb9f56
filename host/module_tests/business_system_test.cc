// InitBusinessSystem, company switching, detail records, real-name logins, problem
// records and shut-down, through the host stand-in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/module_tests/app_manager_fixture.h"
#include "host/company/plat_company_manager.h"
#include "host/db/db_service.h"
#include "host/service_lib/platform_manager.h"
#include "host/subapp/subapp_company.h"
#include "ktrx/config.h"
#include "ktrx/tax_agency_server.h"
#include "util/param_text.h"

namespace ktrx {
namespace {

using testing_support::AppManagerFixture;
using testing_support::Logged;
using testing_support::Service;

void ExecSql(const std::string& file, const std::string& sql) {
  std::string error;
  ComPtr<IDBConnection> db = host::DBService()->OpenDatabase(file, "SQLITE", error);
  ASSERT_TRUE(db) << error;
  EXPECT_TRUE(db->ExecSQL(sql, {}));
}

const std::vector<std::string> kEvents = {"GB_MSGID_SBZTChanged", "GB_MSGID_SBBChanged", "GB_MSGID_HDDownloaded",
                                          "GB_MSGID_SmrzxxWriteBack", "GB_MSGID_SBChangeConfirm"};

class BusinessSystem : public AppManagerFixture {
 protected:
  std::string DataDb() { return (root_.path() / "Data" / "Data.db").string(); }
  // Starts the business side: the context lists the host's companies.
  void StartUp() {
    ASSERT_EQ(manager_->InitBusinessSystem(), 0) << ErrorOf();
    ASSERT_EQ(Context()->GetCompanyInfoList()->Count(), static_cast<int32_t>(Companies().size()));
  }
  ComPtr<IPlatCompanyManager> Host() { return host::HostCompanyManager(); }
  ComPtr<ITaxAgencyServerList> Servers() {
    return Service<ITaxAgencyServerList>("svrlib://velmora.ktrx/TaxAgencyServerList.svr");
  }
};

TEST_F(BusinessSystem, StartsEveryLoadableSubSystemAndSubscribes) {
  root_.WriteFile("SubApps/67/TaxAgencyServer.ini", "[Server]\nAppCode=\n");
  root_.WriteFile("SubApps/99/TaxAgencyServer.ini", "[Server]\nInitResult=1\nInitMessage=缺少年度参数\n");
  StartUp();
  EXPECT_TRUE(manager_->IsBusinessInited());
  ComPtr<ITaxAgencyServerList> servers = Servers();
  ASSERT_EQ(servers->GetCount(), 1);
  EXPECT_EQ(servers->GetKey(0), "56");
  EXPECT_TRUE(Logged("[67]的代理申报支持服务未加载成功：LAgencyServer.AppCode为空。"));
  EXPECT_TRUE(Logged("[99]的代理申报支持服务初始化失败：缺少年度参数。"));
  EXPECT_TRUE(Logged("初始化[99]子系统失败：缺少年度参数。"));
  EXPECT_TRUE(Logged("初始化[56]系统耗时"));
  EXPECT_FALSE(Logged("初始化[99]系统耗时"));
  EXPECT_FALSE(Logged("初始化[67]系统耗时"));
  for (const std::string& m : kEvents)
    EXPECT_EQ(Platform()->SubscriptionCount(m), 1) << m;
  EXPECT_TRUE(Logged("准备启动后台下载核定..."));
  // The bookkeeping-platform worker starts by default (SyncLMBK "1").
  EXPECT_TRUE(Logged("记账平台同步线程启动。"));
  EXPECT_FALSE(Logged("记账平台同步线程未启动。"));

  manager_->WaitForThreadOver();
  for (const std::string& m : kEvents) EXPECT_EQ(Platform()->SubscriptionCount(m), 0) << m;
}

TEST_F(BusinessSystem, StartsTheInstallationsBackupTool) {
  root_.WriteFile("Backup/bgup", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
  std::filesystem::permissions(root_.path() / "Backup" / "bgup", std::filesystem::perms::owner_all);
  root_.WriteFile("host.ini", root_.ReadFile("host.ini") + "\n[Programs]\nQuillonbgup.exe=" +
                                  (root_.path() / "Backup" / "bgup").string() + "\n");
  StartUp();
  EXPECT_TRUE(Logged("已启动程序[Quillonbgup.exe]。"));
  bool started = false;
  for (int i = 0; i < 300 && !started; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    started = std::filesystem::exists(root_.path() / "Backup" / "started");
  }
  EXPECT_TRUE(started);
}

// A user whose umask lets others read still gets a root that only they can read:
// client records live in its databases, logs, settings and sent data.
struct OpenUmask {
  OpenUmask() { ::umask(022); }
};
class PrivateRoot : OpenUmask, public BusinessSystem {};

TEST_F(PrivateRoot, EveryFileOfTheRootIsTheUsersAlone) {
  StartUp();
  Service<IKTRXUserConfig>("svrlib://velmora.ktrx/KTRXUserConfig.svr")->WriteValue("UserConfig", "Probe", "1");
  manager_->WaitForThreadOver();
  ASSERT_EQ(manager_->Final(), 0);
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::exists(root_.path() / host::kSentDataFile));
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root_.path())) {
    if (e.is_symlink()) continue;
    fs::perms p = e.status().permissions();
    EXPECT_EQ(p & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << e.path();
    files += e.is_regular_file();
  }
  EXPECT_GT(files, 10);
  EXPECT_EQ(fs::status(root_.path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
}

TEST_F(BusinessSystem, SubSystemsThatCannotLoadAreReported) {
  host::UnregisterSubAppLibraries();
  root_.WriteFile("SubApps/67/TaxAgencyServer.ini", "[Server]\nLoad=0\n");
  root_.WriteFile("SubApps/99/TaxAgencyServer.ini", "[Server]\nService=0\n");
  host::RegisterSubAppLibraries();
  StartUp();
  EXPECT_TRUE(Logged("[67]的代理申报支持服务未加载成功：服务库[velmora.67]不存在！"));
  EXPECT_TRUE(Logged("[99]的代理申报支持服务未加载成功：LAgencyServer=nil。"));
  EXPECT_EQ(Servers()->GetCount(), 1);
}

TEST_F(BusinessSystem, InitBusinessSystemRunsInitAndOnlyOnce) {
  EXPECT_FALSE(manager_->IsInited());
  StartUp();
  EXPECT_TRUE(manager_->IsInited());
  host::UnregisterSubAppLibraries();  // a second call would fail to load them
  EXPECT_EQ(manager_->InitBusinessSystem(), 0);
  EXPECT_EQ(Servers()->GetCount(), 3);
  host::RegisterSubAppLibraries();
}

TEST_F(BusinessSystem, SwitchingFollowsTheHost) {
  StartUp();
  auto companies = Companies();
  ComPtr<ICompanySwitchHandler> handler = host::InstalledSwitchHandler();
  ASSERT_TRUE(handler);
  ComPtr<ITaxAgencyAppContext> ctx = Context();

  // An empty number with allowEmpty changes nothing; without it, it fails.
  std::string params = "A=1";
  EXPECT_EQ(handler->BeforeSwitchCompany("", params, true, 0), 0);
  EXPECT_EQ(params, "A=1");
  EXPECT_EQ(handler->BeforeSwitchCompany("", params, false, 0), -1);
  EXPECT_EQ(ErrorOf(), "初始化企业识别: 纳税人识别号为空！");

  // The first switch: the company becomes current, its portal id joins the parameters.
  host::ClearSubAppCompanyInits();
  const host::StoredCompany& first = companies[0];
  params = "SBSSQ=202401";
  ASSERT_EQ(Host()->SwitchCompany(first.nsrsbh, params), 0) << params;
  ASSERT_TRUE(ctx->GetCurrentCompany());
  EXPECT_EQ(ctx->GetCurrentCompany()->GetQYSBH(), first.nsrsbh);
  EXPECT_EQ(ctx->GetNsrsbh(), first.nsrsbh);
  EXPECT_EQ(ReadParamText(params, "QYID"), first.base.at("QYID"));
  EXPECT_EQ(ctx->GetSbssq(), "202401");
  // Every sub-system of the company was opened with the period and no splash.
  auto inits = host::SubAppCompanyInits();
  ASSERT_EQ(inits.size(), first.subApps.size());
  for (const std::string& call : inits) {
    EXPECT_NE(call.find("|" + first.nsrsbh + "|"), std::string::npos);
    EXPECT_NE(call.find("HideSplash=1"), std::string::npos);
    EXPECT_NE(call.find("SBSSQ=202401"), std::string::npos);
  }

  // A company the context does not list: the switch fails and the first stays.
  ComPtr<IKTRXCompanyInfoList> list = ctx->GetCompanyInfoList();
  const host::StoredCompany& second = companies[1];
  list->Delete(list->IndexOfQYSBH(second.nsrsbh));
  params.clear();
  EXPECT_EQ(Host()->SwitchCompany(second.nsrsbh, params), -1);
  EXPECT_EQ(ctx->GetCurrentCompany()->GetQYSBH(), first.nsrsbh);
  EXPECT_EQ(Host()->GetCurrentCompany(), first.nsrsbh);

  // A sub-system that cannot open the company fails the switch with its message.
  const host::StoredCompany& third = companies[2];
  root_.WriteFile("SubApps/56/CompanyInit.ini", "[Fail]\n" + third.nsrsbh + "=账套损坏\n");
  params.clear();
  EXPECT_EQ(Host()->SwitchCompany(third.nsrsbh, params), -1);
  EXPECT_EQ(ErrorOf(), "初始化[" + third.nsrsbh + "]企业的[56]子系统失败:账套损坏");
  EXPECT_EQ(ctx->GetCurrentCompany()->GetQYSBH(), first.nsrsbh);
  EXPECT_EQ(Host()->GetCurrentCompany(), first.nsrsbh);
}

TEST_F(BusinessSystem, SwitchPreparesTheCompanyDatabasesFromTheirTemplates) {
  StartUp();
  const host::StoredCompany c = Companies()[0];
  std::string params;
  ASSERT_EQ(Host()->SwitchCompany(c.nsrsbh, params), 0) << params;
  const std::map<std::string, std::string> files = {{"56", "data_"}, {"67", "taxdb_"}, {"99", "sdsdata_"}};
  for (const std::string& code : c.subApps) {
    auto file = root_.path() / "Users" / "admin" / code / "Data" / (files.at(code) + c.nsrsbh + ".db");
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
  }
  ASSERT_NE(std::find(c.subApps.begin(), c.subApps.end(), "56"), c.subApps.end());
  // The host's database provider answers for the current company's connection.
  ComPtr<IDBConnection> con;
  EXPECT_TRUE(Platform()->RequestConnection("page", "WSSBMainCon_56", con));
  ASSERT_TRUE(con);
  EXPECT_NE(con->DatabaseFile().find("data_" + c.nsrsbh), std::string::npos);
  // Requests of the platform itself are not served.
  EXPECT_FALSE(Platform()->RequestConnection(Platform()->GetOwnerText(), "WSSBMainCon_56", con));
}

TEST_F(BusinessSystem, DetailRecordsDecodeFieldByField) {
  StartUp();
  const host::StoredCompany c = Companies()[0];
  ComPtr<IKTRXCompanyInfo> company = Context()->GetCompanyInfoList()->GetByQYSBH(c.nsrsbh);
  ASSERT_TRUE(company);
  for (const FixedField& f : kCompanyGSFields) {
    auto it = c.gs.find(f.name);
    EXPECT_EQ(company->GSInfo(f.name), it == c.gs.end() ? "" : it->second) << f.name;
  }
  for (const FixedField& f : kCompanyDSFields) {
    auto it = c.ds.find(f.name);
    EXPECT_EQ(company->DSInfo(f.name), it == c.ds.end() ? "" : it->second) << f.name;
  }
  // A company the host does not know: the read logs and yields nothing.
  ComPtr<IKTRXCompanyInfo> stranger = Context()->GetCompanyInfoList()->NewCompanyInfo();
  stranger->SetQYSBH("91330000000000000X");
  Context()->GetCompanyInfoList()->Add(stranger.get());
  EXPECT_EQ(stranger->GSInfo("NSRMC"), "");
  EXPECT_TRUE(Logged("获取[91330000000000000X]企业的国税信息失败。"));
}

TEST_F(BusinessSystem, RealNameLoginsAreHandedOverInMemory) {
  StartUp();
  auto companies = Companies();
  ExecSql(DataDb(), "delete from QY_SMRZXX");
  // Write-back through the host message replaces the hand-over entry.
  for (const char* pw : {"first-secret", "second-secret"}) {
    nlohmann::json m = {{"nsrsbh", companies[0].nsrsbh}, {"account", "acct01"}, {"password", pw}};
    EXPECT_EQ(Platform()->RaiseMessage("GB_MSGID_SmrzxxWriteBack", m.dump()), 1);
  }
  nlohmann::json handed = nlohmann::json::parse(Platform()->GetSubAppValue("B1", "SMRZXX_" + companies[0].nsrsbh));
  EXPECT_EQ(handed["account"], "acct01");
  EXPECT_EQ(handed["password"], "second-secret");
  EXPECT_EQ(handed["nsrsbh"], companies[0].nsrsbh);
  EXPECT_FALSE(Logged("second-secret"));  // never in a log
  // A table that cannot keep the login still lets the sub-application have it.
  ExecSql(DataDb(), "drop table QY_SMRZXX");
  nlohmann::json third = {{"nsrsbh", companies[0].nsrsbh}, {"account", "acct02"}, {"password", "third-secret"}};
  EXPECT_EQ(Platform()->RaiseMessage("GB_MSGID_SmrzxxWriteBack", third.dump()), 1);
  handed = nlohmann::json::parse(Platform()->GetSubAppValue("B1", "SMRZXX_" + companies[0].nsrsbh));
  EXPECT_EQ(handed["account"], "acct02");
  EXPECT_TRUE(Logged("[TKTRXAppManager.DoSmrzxxWriteBackEventHandler]"));
  EXPECT_FALSE(Logged("third-secret"));
  for (auto& p : std::filesystem::recursive_directory_iterator(root_.path()))
    if (p.is_regular_file() && p.path().extension() == ".ini") {
      std::ifstream in(p.path());
      std::string text((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(text.find("second-secret"), std::string::npos) << p.path();
    }
}

TEST_F(BusinessSystem, ProblemRecordsLoadInQueryOrder) {
  std::string sbssq = Context()->GetDefaultSbssq();
  auto companies = Companies();
  ExecSql(DataDb(), "insert into QY_SBZTWT (nsrsbh, SBSSQ, SBZLDM, SBZT, SBZTMC) values ('" + companies[1].nsrsbh +
                        "', '" + sbssq + "', '001', '3', '申报失败'), ('" + companies[0].nsrsbh + "', '" + sbssq +
                        "', '003', '4', '待确认')");
  StartUp();
  ComPtr<ISBZTStateInfoList> problems = Context()->GetSbztwtInfoList();
  ASSERT_EQ(problems->Count(), 2);
  EXPECT_EQ(problems->Items(0)->GetNsrsbh(), companies[1].nsrsbh);
  EXPECT_EQ(problems->Items(0)->GetSbztmc(), "申报失败");
  EXPECT_EQ(problems->Items(1)->GetSbzldm(), "003");
  // A new start after Final lists each record once.
  manager_->WaitForThreadOver();
  ASSERT_EQ(manager_->Final(), 0);
  StartUp();
  EXPECT_EQ(Context()->GetSbztwtInfoList()->Count(), 2);
}

TEST_F(BusinessSystem, FinalReportsTheClientsAndClosesTheModule) {
  StartUp();
  manager_->WaitForThreadOver();
  ASSERT_EQ(manager_->Final(), 0);
  EXPECT_FALSE(manager_->IsInited());
  EXPECT_FALSE(manager_->IsBusinessInited());
  EXPECT_TRUE(Platform()->GetRunningModule()->IsClosed());
  EXPECT_FALSE(host::InstalledSwitchHandler());
  std::ifstream in(root_.path() / host::kSentDataFile);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  nlohmann::json sent = nlohmann::json::parse(line);
  nlohmann::json report = nlohmann::json::parse(sent["data"].get<std::string>());
  EXPECT_EQ(report["group"], "企业信息");
  EXPECT_EQ(report["item"], "代理企业列表");
  std::string text = report["text"];
  const host::StoredCompany c = Companies()[0];
  EXPECT_NE(text.find(c.nsrsbh + "|" + c.base.at("QYMC")), std::string::npos);
  EXPECT_EQ(text.find(c.base.at("FDDBRMC")), std::string::npos);  // numbers and names only
}

}  // namespace
}  // namespace ktrx

namespace ktrx {
namespace {

TEST_F(BusinessSystem, LoadersAreHandedOverAndLoadOnFirstUse) {
  StartUp();
  ComPtr<ITaxAgencyAppContext> ctx = Context();
  EXPECT_TRUE(ctx->GetOnLoadCompanyInfos());
  EXPECT_TRUE(ctx->GetOnLoadTaxGroups());
  EXPECT_TRUE(ctx->GetOnLoadTaxBurdenInfos());
  EXPECT_TRUE(ctx->GetOnLoadDeclareInfos());
  EXPECT_TRUE(ctx->GetOnLoadClientInfos());
  EXPECT_TRUE(ctx->GetOnLoadBackupInfos());
  EXPECT_TRUE(ctx->GetOnLoadSBZTMapInfos());
  // The state map loads from the configuration folder when first asked for.
  ComPtr<IKTRXSBZTMapInfoList> map = ctx->GetSBZTMapInfoList();
  EXPECT_GT(map->Count(), 0);
  // The declarations of the current period, from the business database.
  ComPtr<ITaxDeclareInfoList> declarations = ctx->GetDeclareInfoList();
  ASSERT_GT(declarations->Count(), 0);
  EXPECT_EQ(declarations->Items(0)->GetSBSSQ(), ctx->GetSbssq());
}

// A tax group is selected as the user chose it in the module's user settings;
// "B1999" keeps what the configuration gives it.
TEST_F(BusinessSystem, TaxGroupsCarryTheUsersChoice) {
  root_.WriteFile("Configs/TaxInfoMap.xml",
                  "<map><channel channelCode='B1001' channelName='增值税'/><channel channelCode='B1002' "
                  "channelName='消费税'/><channel channelCode='B1999' channelName='其他'/></map>");
  StartUp();
  ComPtr<IKTRXUserConfig> user = Service<IKTRXUserConfig>("svrlib://velmora.ktrx/KTRXUserConfig.svr");
  user->SetTaxInfoMap("B1002", false);
  user->SetTaxInfoMap("B1999", false);
  ComPtr<IKTRXTaxGroupList> groups = Context()->GetTaxGroupList();
  ASSERT_EQ(groups->Count(), 3);
  EXPECT_TRUE(groups->Find("B1001")->GetSelected());
  EXPECT_FALSE(groups->Find("B1002")->GetSelected());
  EXPECT_TRUE(groups->Find("B1999")->GetSelected());
}

TEST_F(BusinessSystem, RefreshReloadsTheCurrentCompany) {
  StartUp();
  EXPECT_EQ(manager_->RefreshCurrentCompanyInfo(), -1);
  EXPECT_EQ(ErrorOf(), "当前企业[]未在企业信息列表中找到，请检查。");
  const host::StoredCompany c = Companies()[0];
  std::string params;
  ASSERT_EQ(Host()->SwitchCompany(c.nsrsbh, params), 0) << params;
  ExecSql(DataDb(), "update qy_xxb set lxr = '新联系人' where nsrsbh = '" + c.nsrsbh + "'");
  ComPtr<IKTRXCompanyInfo> before = Context()->GetCurrentCompany();
  ASSERT_EQ(manager_->RefreshCurrentCompanyInfo(), 0) << ErrorOf();
  ComPtr<IKTRXCompanyInfo> after = Context()->GetCurrentCompany();
  EXPECT_NE(before.get(), after.get());
  EXPECT_EQ(after->GetLXR(), "新联系人");
  EXPECT_EQ(Context()->GetCompanyInfoList()->GetByQYSBH(c.nsrsbh).get(), after.get());
  EXPECT_EQ(after->GSInfo("NSRSBH"), c.gs.at("NSRSBH"));  // the detail loaders came along
}

TEST_F(BusinessSystem, AMissingStateMapIsReportedWithItsPath) {
  std::filesystem::remove(root_.path() / "Configs" / "SBZTMaps.xml");
  StartUp();
  EXPECT_EQ(Context()->GetSBZTMapInfoList()->Count(), 0);
  EXPECT_EQ(ErrorOf(), "申报状态映射表文件[" + root_.root() + "Configs/SBZTMaps.xml]不存在。");
}

}  // namespace
}  // namespace ktrx
