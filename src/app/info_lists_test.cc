#include "app/declare_info.h"
#include "app/info_lists.h"
#include "app/sbzt_cookie.h"
#include "app/sbzt_lists.h"
#include "app/tax_agency_server_list.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/app_test_support.h"
#include "util/ini_file.h"

namespace ktrx {
namespace {

using testing::AppTest;
using InfoListTest = AppTest;

ComPtr<ITaxDeclareInfoV2> Declare(ITaxDeclareInfoList* list, const std::string& nsrsbh, const std::string& appcode,
                                  const std::string& sbzldm, const std::string& sbssq, const std::string& sbzt = "") {
  ComPtr<ITaxDeclareInfoV2> d = list->NewDeclareInfo();
  d->SetNSRSBH(nsrsbh);
  d->SetAPPCODE(appcode);
  d->SetSBZLDM(sbzldm);
  d->SetSBSSQ(sbssq);
  d->SetSBZT(sbzt);
  list->Add(d.get());
  return d;
}

TEST_F(InfoListTest, DeclarationLookupsByCompanyPeriodKindAndPeriodKey) {
  ComPtr<ITaxDeclareInfoList> list = MakeComAs<ITaxDeclareInfoList, TTaxDeclareInfoList>();
  Declare(list.get(), "91A", "56", "10101", "202401");
  ComPtr<ITaxDeclareInfoV2> b = Declare(list.get(), "91A", "99", "29806", "2023");
  Declare(list.get(), "91B", "56", "10101", "202401");
  Declare(list.get(), "91A", "56", "10101", "202312");
  struct Case {
    std::string key;
    int32_t count;
  } keys[] = {{"~202401", 2}, {"91a~202401", 1}, {"91A~", 3}, {"91A", 3}, {"~", 0}, {"", 0}, {"~2024", 0}};
  for (const Case& c : keys) {
    ComPtr<ITaxDeclareInfoList> out = list->NewList();
    EXPECT_EQ(list->GetDeclareInfosByKey(c.key, out.get()), c.count) << c.key;
    EXPECT_EQ(out->Count(), c.count) << c.key;
  }
  ComPtr<ITaxDeclareInfoList> out = list->NewList();
  EXPECT_EQ(list->GetDeclareInfos("91A", "202401", out.get()), 1);
  EXPECT_EQ(list->GetKindDeclareInfos("10101", out.get()), 3);
  EXPECT_EQ(list->GetCompanyDeclareInfos("91B", out.get()), 1);
  EXPECT_EQ(list->Find("91a", "29806", "2023").get(), b.get());
  EXPECT_EQ(list->IndexOfDeclare("91A", "29806", "2024"), -1);
  EXPECT_FALSE(list->FindByApp("91A", "56", "29806", "2023"));
  EXPECT_EQ(list->FindByApp("91A", "99", "29806", "2023").get(), b.get());
  EXPECT_EQ(list->FindByApp("91A", "", "29806", "2023").get(), b.get());
}

TEST_F(InfoListTest, DeclaredTestBySubSystemOrByTheDeclarationsOwnCodes) {
  ComPtr<ITaxDeclareInfoList> list = MakeComAs<ITaxDeclareInfoList, TTaxDeclareInfoList>();
  struct Case {
    const char* appcode;
    const char* sbzt;
    const char* declaredStates;
    bool declared;
  } cases[] = {{"56", "3", "", true},   {"56", "6", "", true},      {"56", "2", "", false}, {"56", "1", "", false},
               {"67", "2", "", true},   {"99", "2", "", false},     {"56", "", "", false},  {"56", "2", "2|9", true},
               {"56", "3", "2|9", false}, {"56", "1", "11,12", false}, {"67", "9", "8, 9", true}};
  for (const Case& c : cases) {
    ComPtr<ITaxDeclareInfoV2> d = list->NewDeclareInfo();
    d->SetAPPCODE(c.appcode);
    d->SetSBZT(c.sbzt);
    d->SetDeclaredStates(c.declaredStates);
    EXPECT_EQ(d->IsDeclared(), c.declared) << c.appcode << "/" << c.sbzt << "/" << c.declaredStates;
  }
  ComPtr<ITaxDeclareInfoV2> d = list->NewDeclareInfo();
  d->SetSBZT("1");
  d->SetSBZT_KTRX("3");  // the unified code decides
  EXPECT_TRUE(d->IsDeclared());
  d->SetSBZT("2");
  EXPECT_TRUE(d->IsAwaitingFeedback());
}

TEST_F(InfoListTest, DeclarationExtensionValuesAndAssignCopyReports) {
  ComPtr<ITaxDeclareInfoList> list = MakeComAs<ITaxDeclareInfoList, TTaxDeclareInfoList>();
  ComPtr<ITaxDeclareInfoV2> d = list->NewDeclareInfo();
  d->SetExtParams("sbpc=1;xsblx=9;sblx=2");
  EXPECT_EQ(d->GetExtValue("sblx"), "2");
  d->SetExtValue("sblx", "3");
  d->SetExtValue("sblxmc", "name");
  EXPECT_EQ(d->GetExtParams(), "sbpc=1;xsblx=9;sblx=3;sblxmc=name");
  ComPtr<ITaxDeclareReportInfoV3> r = d->GetReportList()->NewReportInfo();
  r->SetCODE("B1");
  r->SetSFKB(true);
  d->GetReportList()->Add(r.get());
  d->SetSE(12.5);
  ComPtr<ITaxDeclareInfoV2> copy = list->NewDeclareInfo();
  copy->Assign(d.get());
  EXPECT_EQ(copy->GetSE(), 12.5);
  ASSERT_EQ(copy->GetReportList()->Count(), 1);
  EXPECT_NE(copy->GetReportList()->Items(0).get(), r.get());
  EXPECT_TRUE(copy->GetReportList()->FindByCode("B1")->GetSFKB());
  EXPECT_EQ(copy->GetReportList()->IndexOfCode("B2"), -1);
}

TEST_F(InfoListTest, DeclarationListHeldAcrossCallsByOneThread) {
  ComPtr<ITaxDeclareInfoList> list = MakeComAs<ITaxDeclareInfoList, TTaxDeclareInfoList>();
  std::atomic<bool> added{false};
  std::thread other;
  {
    TDeclareListUpdate outer(list.get());
    TDeclareListUpdate inner(list.get());  // nested
    other = std::thread([&] {
      list->EndUpdate();  // holds no update: does nothing
      Declare(list.get(), "91C", "56", "1", "202401");
      added = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(added);
    EXPECT_EQ(list->Count(), 0);
  }
  other.join();
  EXPECT_EQ(list->Count(), 1);
}

// Code that throws while it holds the list leaves it free for the other threads.
TEST_F(InfoListTest, AThrowWhileHoldingTheDeclarationListReleasesIt) {
  ComPtr<ITaxDeclareInfoList> list = MakeComAs<ITaxDeclareInfoList, TTaxDeclareInfoList>();
  EXPECT_THROW(
      {
        TDeclareListUpdate hold(list.get());
        Declare(list.get(), "91C", "56", "1", "202401");
        throw std::runtime_error("in between");
      },
      std::runtime_error);
  auto other = std::async(std::launch::async, [&] { return Declare(list.get(), "91D", "56", "1", "202401"), list->Count(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the list stayed held";
  EXPECT_EQ(other.get(), 2);
}

TEST_F(InfoListTest, TaxGroupsFindKindsAcrossGroups) {
  ComPtr<IKTRXTaxGroupList> groups = MakeComAs<IKTRXTaxGroupList, TKTRXTaxGroupList>();
  for (const char* code : {"B1001", "B1002"}) {
    ComPtr<IKTRXTaxGroup> g = groups->NewGroup();
    g->SetCode(code);
    groups->Add(g.get());
  }
  ComPtr<IKTRXTaxInfo> t = groups->NewTaxInfo();
  t->SetCode("10101");
  t->SetDisplay("增值税");
  t->SetNianBao("jb");
  t->SetNeedBdjy(true);
  groups->Items(1)->GetTaxInfoList()->Add(t.get());
  EXPECT_EQ(groups->FindGroupOfTax("10101")->GetCode(), "B1002");
  EXPECT_EQ(groups->FindTaxInfo("10101").get(), t.get());
  EXPECT_FALSE(groups->FindTaxInfo("999"));
  EXPECT_EQ(groups->Items(1)->GetTaxName("10101"), "增值税");
  EXPECT_TRUE(groups->Items(1)->GetNeedBdjy("10101"));
  EXPECT_EQ(groups->Items(0)->IndexOf("10101"), -1);
  EXPECT_EQ(t->GetPeriodType(), "Q");
  EXPECT_EQ(groups->IndexOf("B1003"), -1);
}

TEST_F(InfoListTest, SmallListsFindByTheirKeys) {
  ComPtr<ITaxBurdenInfoList> burden = MakeComAs<ITaxBurdenInfoList, TTaxBurdenInfoList>();
  ComPtr<ITaxBurdenInfo> b = burden->NewItem();
  b->SetNSRSBH("91aB");
  b->SetSZDM("001");
  burden->Add(b.get());
  EXPECT_EQ(burden->Find("91AB", "001").get(), b.get());
  EXPECT_FALSE(burden->Find("91AB", "002"));

  ComPtr<ITaxClientInfoList> clients = MakeComAs<ITaxClientInfoList, TTaxClientInfoList>();
  ComPtr<ITaxClientInfo> c = clients->FindOrCreate("91X");
  c->SetYCCKBSJG(3);
  EXPECT_EQ(clients->FindOrCreate("91x").get(), c.get());
  EXPECT_EQ(clients->Count(), 1);

  ComPtr<ITaxBackupInfoList> backups = MakeComAs<ITaxBackupInfoList, TTaxBackupInfoList>();
  EXPECT_EQ(backups->ToJson(), "[]");
  for (auto [sh, kind, time] : {std::tuple{"91a", 1, "2024-01-02 10:00:00"}, std::tuple{"91b", 2, "时间"}}) {
    ComPtr<ITaxBackupInfo> item = backups->NewItem();
    item->SetNSRSBH(sh);
    item->SetBFHFLX(kind);
    item->SetGXSJ(time);
    backups->Add(item.get());
  }
  EXPECT_EQ(backups->IndexOf("91A", 1), 0);
  EXPECT_EQ(backups->IndexOf("91A", 2), -1);
  EXPECT_EQ(backups->ToJson(),
            "[{\"qysh\":\"91a\",\"scbfsj\":\"2024-01-02 10:00:00\"},{\"qysh\":\"91b\",\"scbfsj\":\"\\u65f6\\u95f4\"}]");

  ComPtr<ITaxApprovedInfoList> approved = MakeComAs<ITaxApprovedInfoList, TTaxApprovedInfoList>();
  ComPtr<ITaxApprovedInfo> a1 = approved->NewItem(), a2 = approved->NewItem();
  approved->Add(a1.get());
  approved->Insert(0, a2.get());
  EXPECT_EQ(approved->Items(0).get(), a2.get());
}

// The operations all seven lists share, run on each: a null item is refused,
// items keep their order, indexes out of range change nothing.
template <class List, class NewItem>
void CheckSharedListOperations(ComPtr<List> list, NewItem newItem, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(list->Add(nullptr), -1);
  auto a = newItem(), b = newItem();
  list->Add(a.get());
  list->Add(b.get());
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Items(0).get(), a.get());
  EXPECT_EQ(list->Items(1).get(), b.get());
  EXPECT_FALSE(list->Items(2));
  EXPECT_FALSE(list->Items(-1));
  list->Delete(-1);
  list->Delete(2);
  EXPECT_EQ(list->Count(), 2);
  list->Delete(0);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Items(0).get(), b.get());
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(InfoListTest, EveryInformationListSharesItsBasicOperations) {
  auto taxes = MakeComAs<IKTRXTaxInfoList, TKTRXTaxInfoList>();
  CheckSharedListOperations(taxes, [&] { return taxes->NewTaxInfo(); }, "tax kinds");
  auto groups = MakeComAs<IKTRXTaxGroupList, TKTRXTaxGroupList>();
  CheckSharedListOperations(groups, [&] { return groups->NewGroup(); }, "tax groups");
  auto burden = MakeComAs<ITaxBurdenInfoList, TTaxBurdenInfoList>();
  CheckSharedListOperations(burden, [&] { return burden->NewItem(); }, "tax burden");
  auto clients = MakeComAs<ITaxClientInfoList, TTaxClientInfoList>();
  CheckSharedListOperations(clients, [&] { return clients->NewItem(); }, "client settings");
  auto backups = MakeComAs<ITaxBackupInfoList, TTaxBackupInfoList>();
  CheckSharedListOperations(backups, [&] { return backups->NewItem(); }, "backups");
  auto approved = MakeComAs<ITaxApprovedInfoList, TTaxApprovedInfoList>();
  CheckSharedListOperations(approved, [&] { return approved->NewItem(); }, "approved items");
  auto cbsqk = MakeComAs<ITaxCBSQKInfoList, TTaxCBSQKInfoList>();
  CheckSharedListOperations(cbsqk, [&] { return cbsqk->NewItem("1", "2026-01", "56"); }, "tax copies");
}

TEST_F(InfoListTest, TaxCopyRecordsAreMarkedModifiedBySetters) {
  ComPtr<ITaxCBSQKInfoList> list = MakeComAs<ITaxCBSQKInfoList, TTaxCBSQKInfoList>();
  ComPtr<ITaxCBSQKInfo> r = list->NewItem("91A", "202401", "56");
  EXPECT_FALSE(r->GetModified());
  EXPECT_EQ(list->Find("91A", "202401"), -1);
  list->Add(r.get());
  EXPECT_EQ(list->Find("91a", "202401"), 0);
  EXPECT_EQ(list->Find("91A", "202402"), -1);
  r->SetCszt("1");
  EXPECT_TRUE(r->GetModified());
  r->SetModified(false);
  r->SetCheck(true);
  EXPECT_TRUE(r->GetModified());
  EXPECT_EQ(list->First().get(), r.get());
  EXPECT_EQ(list->NewList()->Count(), 0);
}

TEST_F(InfoListTest, StateMapReadsBothSubSystemsWithTheSameCodes) {
  root().WriteFile("Configs/SBZTMaps.xml",
                   "<SBZTMaps><SBZTMap appcode=\"56\"><SBZT code=\"2\" display=\"已发送\" toCode=\"2\" "
                   "toDisplay=\"已发送\"/></SBZTMap><SBZTMap appcode=\"67\"><SBZT code=\"2\" display=\"成功\" "
                   "toCode=\"3\" toDisplay=\"申报成功\"/></SBZTMap></SBZTMaps>");
  ComPtr<IKTRXSBZTMapInfoList> map = MakeComAs<IKTRXSBZTMapInfoList, TKTRXSBZTMapInfoList>();
  std::string error;
  ASSERT_TRUE(LoadSBZTMaps(Root() + "Configs/SBZTMaps.xml", map.get(), error)) << error;
  EXPECT_EQ(map->Count(), 2);
  EXPECT_EQ(map->Find("56", "2")->GetToCode(), "2");
  EXPECT_EQ(map->Find("67", "2")->GetToDisplay(), "申报成功");
  EXPECT_EQ(map->IndexOf("67", "2"), 1);
  EXPECT_EQ(map->IndexOfKey("67_2"), 1);
  EXPECT_FALSE(map->Find("99", "2"));
  EXPECT_EQ(map->IndexOf("56", "3"), -1);
  ComPtr<IKTRXSBZTMapInfo> repl = map->NewItem();
  map->SetItem("99", "2", repl.get());
  EXPECT_NE(map->Items(0).get(), repl.get());
  map->SetItem("56", "2", repl.get());
  EXPECT_EQ(map->Items(0).get(), repl.get());

  EXPECT_FALSE(LoadSBZTMaps(Root() + "Configs/none.xml", map.get(), error));
  root().WriteFile("Configs/bad.xml", "<SBZTMaps><SBZTMap>");
  EXPECT_FALSE(LoadSBZTMaps(Root() + "Configs/bad.xml", map.get(), error));
  EXPECT_EQ(map->Count(), 2);
}

TEST_F(InfoListTest, TheProductStateMapLoads) {
  ComPtr<IKTRXSBZTMapInfoList> map = MakeComAs<IKTRXSBZTMapInfoList, TKTRXSBZTMapInfoList>();
  std::string error;
  ASSERT_TRUE(LoadSBZTMaps(testing::SourceDir() + "/appfiles/Configs/SBZTMaps.xml", map.get(), error)) << error;
  EXPECT_TRUE(map->Find("56", "3"));
}

TEST_F(InfoListTest, StateRecordListsFindByCompanyPeriodAndKind) {
  ComPtr<ISBZTStateInfoList> changes = GetSBZTChangeInfoList();
  EXPECT_EQ(changes.get(), GetSBZTChangeInfoList().get());
  EXPECT_NE(changes.get(), GetSbztwtInfoList().get());
  ComPtr<ISBZTStateInfoList> list = MakeComAs<ISBZTStateInfoList, TSBZTStateInfoList>();
  list->Add(list->NewItem("91a", "202401", "10101", "3", "申报成功").get());
  EXPECT_EQ(list->IndexOf("91A", "202401", "10101"), 0);
  EXPECT_EQ(list->IndexOf("91A", "202401", "10102"), -1);
  EXPECT_EQ(list->Items(0)->GetSbztmc(), "申报成功");
}

TEST_F(InfoListTest, ChangeFlagRules) {
  ComPtr<IKTRXSBZTCookie> cookie = MakeComAs<IKTRXSBZTCookie, TKTRXSBZTCookie>();
  EXPECT_FALSE(cookie->IsSBZTChanged("91A"));  // no file: not changed
  cookie->SetSBZTChanged("91A", false);
  std::string file = Root() + "Users/admin/56/SBZTCookie.ini";
  cookie->SetFileName(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(cookie->IsSBZTChanged("91A"));
  cookie->SetSBZTChanged("91A", false);
  EXPECT_FALSE(cookie->IsSBZTChanged("91A"));
  EXPECT_TRUE(cookie->IsSBZTChanged("91B"));
  root().WriteFile("Users/admin/56/SBZTCookie.ini", "[91C]\nSBZTChanged=yes\n[91A]\nSBZTChanged=0\n");
  EXPECT_FALSE(cookie->IsSBZTChanged("91C"));
  cookie->SetSBZTChanged("91C", true);
  EXPECT_TRUE(cookie->IsSBZTChanged("91C"));
  EXPECT_FALSE(cookie->IsSBZTChanged("91A"));
  EXPECT_EQ(IniFile::Load(file).Read("91C", "SBZTChanged"), "1");
}

class FakeServer : public Implements<TServerObject, ITaxAgencyServer> {
 public:
  explicit FakeServer(std::string code) : code_(std::move(code)) {}
  std::string GetAppCode() override { return code_; }
  std::string GetAppName() override { return code_; }
  int32_t Init(std::string&) override { return 0; }
  int32_t SwitchCompany(const std::string&, std::string&) override { return 0; }
  int32_t Support(const std::string&, IKTEContext*, ComPtr<IInterface>& out) override {
    out = nullptr;
    return -1;
  }

 private:
  std::string code_;
};

TEST_F(InfoListTest, ServerListKeepsModulesUnderTheirCodes) {
  ComPtr<ITaxAgencyServerList> list = MakeComAs<ITaxAgencyServerList, TTaxAgencyServerList>();
  ComPtr<ITaxAgencyServer> s56 = MakeComAs<ITaxAgencyServer, FakeServer>("56");
  ComPtr<ITaxAgencyServer> s99 = MakeComAs<ITaxAgencyServer, FakeServer>("99");
  EXPECT_EQ(list->Add("56", s56.get()), 0);
  EXPECT_EQ(list->Add("99", s99.get()), 1);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetItemByKey("99").get(), s99.get());
  EXPECT_FALSE(list->GetItemByKey("67"));
  EXPECT_EQ(list->GetItem(0).get(), s56.get());
  EXPECT_FALSE(list->GetItem(2));
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_FALSE(list->GetItem(0));
}

}  // namespace
}  // namespace ktrx
