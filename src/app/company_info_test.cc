#include "app/company_info.h"

#include <functional>

#include "app/app_test_support.h"
#include "app/declare_info.h"
#include "app/info_generation.h"

namespace ktrx {
namespace {

using testing::AppTest;

class CompanyTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    list_ = MakeComAs<IKTRXCompanyInfoList, TKTRXCompanyInfoList>();
  }
  ComPtr<IKTRXCompanyInfoList> list_;

  ComPtr<IKTRXCompanyInfo> AddCompany(const std::string& nsrsbh, const std::string& qyid, const std::string& djxh,
                                      const std::string& swdjzh) {
    ComPtr<IKTRXCompanyInfo> c = list_->NewCompanyInfo();
    c->SetQYSBH(nsrsbh);
    c->SetQYID(qyid);
    c->SetQYDJXH(djxh);
    c->SetSWDJZH(swdjzh);
    list_->Add(c.get());
    return c;
  }
};

TEST_F(CompanyTest, NewCompanyIsValidAndSignatoriesFallBackToTheLegalRepresentative) {
  ComPtr<IKTRXCompanyInfo> c = list_->NewCompanyInfo();
  EXPECT_TRUE(c->GetYXBZ());
  c->SetFDDBRMC("张三");
  EXPECT_EQ(c->GetSMR(), "张三");
  EXPECT_EQ(c->GetSQR(), "张三");
  c->SetSMR("李四");
  EXPECT_EQ(c->GetSMR(), "李四");
  EXPECT_EQ(c->GetSQR(), "张三");
}

TEST_F(CompanyTest, LookupsIgnoreCaseAndMissesAnswerNothing) {
  AddCompany("91110000AAAAAAAA1X", "qy-ONE", "10011abc", "SW-1");
  ComPtr<IKTRXCompanyInfo> two = AddCompany("91110000BBBBBBBB2X", "qy-two", "10012DEF", "sw-2");
  struct Case {
    int32_t (IKTRXCompanyInfoList::*index)(const std::string&);
    ComPtr<IKTRXCompanyInfo> (IKTRXCompanyInfoList::*get)(const std::string&);
    std::string hit, miss;
  } cases[] = {
      {&IKTRXCompanyInfoList::IndexOfQYID, &IKTRXCompanyInfoList::GetByQYID, "QY-TWO", "qy-three"},
      {&IKTRXCompanyInfoList::IndexOfQYDJXH, &IKTRXCompanyInfoList::GetByQYDJXH, "10012def", "10012"},
      {&IKTRXCompanyInfoList::IndexOfSWDJZH, &IKTRXCompanyInfoList::GetBySWDJZH, "SW-2", "sw-"},
      {&IKTRXCompanyInfoList::IndexOfQYSBH, &IKTRXCompanyInfoList::GetByQYSBH, "91110000bbbbbbbb2x", "91110000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((list_.get()->*c.index)(c.hit), 1) << c.hit;
    EXPECT_EQ((list_.get()->*c.get)(c.hit).get(), two.get()) << c.hit;
    EXPECT_EQ((list_.get()->*c.index)(c.miss), -1) << c.miss;
    EXPECT_FALSE((list_.get()->*c.get)(c.miss)) << c.miss;
  }
}

TEST_F(CompanyTest, SettersByPropertyReplaceTheFoundItemOrChangeNothing) {
  AddCompany("91110000AAAAAAAA1X", "qy-one", "d1", "s1");
  ComPtr<IKTRXCompanyInfo> repl = list_->NewCompanyInfo();
  repl->SetQYSBH("91110000AAAAAAAA1X");
  repl->SetQYMC("new");
  list_->SetByQYID("nobody", repl.get());
  EXPECT_EQ(list_->Items(0)->GetQYMC(), "");
  list_->SetByQYDJXH("D1", repl.get());
  EXPECT_EQ(list_->Items(0).get(), repl.get());
  EXPECT_EQ(list_->Count(), 1);
}

TEST_F(CompanyTest, FirstLastAndRemoveOnEmptyAndFilledList) {
  EXPECT_FALSE(list_->First());
  EXPECT_FALSE(list_->Last());
  ComPtr<IKTRXCompanyInfo> a = AddCompany("A00000000000001", "", "", "");
  ComPtr<IKTRXCompanyInfo> b = AddCompany("B00000000000002", "", "", "");
  EXPECT_EQ(list_->First().get(), a.get());
  EXPECT_EQ(list_->Last().get(), b.get());
  EXPECT_EQ(list_->IndexOf(b.get()), 1);
  EXPECT_EQ(list_->Remove(a.get()), 0);
  EXPECT_EQ(list_->Remove(a.get()), -1);
  list_->Delete(5);
  EXPECT_EQ(list_->Count(), 1);
  list_->Clear();
  EXPECT_EQ(list_->Count(), 0);
}

TEST_F(CompanyTest, OnAddMayHandleTheItemOrLetTheListAddIt) {
  int calls = 0;
  bool handle = true;
  list_->SetOnAdd([&](IKTRXCompanyInfoList* sender, IKTRXCompanyInfo*, bool& handled) {
    EXPECT_EQ(sender, list_.get());
    ++calls;
    handled = handle;
    return 42;
  });
  ComPtr<IKTRXCompanyInfo> c = list_->NewCompanyInfo();
  c->SetQYSBH("A00000000000001");
  EXPECT_EQ(list_->Add(c.get()), 42);
  EXPECT_EQ(list_->Count(), 0);
  handle = false;
  EXPECT_EQ(list_->Add(c.get()), 0);
  list_->Insert(0, c.get());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(list_->Count(), 2);
  EXPECT_EQ(list_->GetByQYSBH("a00000000000001").get(), c.get());
}

TEST_F(CompanyTest, DetailRecordsLoadOnFirstUseAndAgainAfterAssign) {
  ComPtr<IKTRXCompanyInfo> c = list_->NewCompanyInfo();
  c->SetQYSBH("A00000000000001");
  int gsLoads = 0;
  c->SetOnGetGSInfo([&](IKTRXCompanyInfo* company, INamedValues* record) {
    ++gsLoads;
    record->SetValue("NSRMC", company->GetQYSBH() + "-gs");
  });
  EXPECT_EQ(c->GSInfo("nsrmc"), "A00000000000001-gs");
  EXPECT_EQ(c->GSInfo("NSRSBH"), "");
  EXPECT_EQ(gsLoads, 1);
  c->SetDSInfo("DZ", "addr");  // created by a write, no loader: nothing else in it
  EXPECT_EQ(c->DSInfo("DZ"), "addr");

  ComPtr<IKTRXCompanyInfo> src = list_->NewCompanyInfo();
  src->SetQYSBH("B00000000000002");
  src->SetQYMC("源企业");
  src->SetQYID("portal");
  src->Setqyid("local");
  src->SetLXR("联系人");
  src->SetSMR("源申报人");
  src->SetExpireTime(45000.5);
  src->SetOnGetGSInfo(c->GetOnGetGSInfo());
  src->SetValue("remark1", "r");
  src->SetNSRTYPE("YB");
  src->SetAccount("acc");
  c->SetSMR("原申报人");
  c->SetSQR("原授权人");
  c->SetYXBZ(false);
  c->Assign(src.get());
  EXPECT_EQ(c->GetQYSBH(), "B00000000000002");
  EXPECT_EQ(c->GetQYMC(), "源企业");
  EXPECT_EQ(c->GetQYID(), "portal");
  EXPECT_EQ(c->Getqyid(), "local");
  EXPECT_EQ(c->GetLXR(), "联系人");
  EXPECT_EQ(c->GetExpireTime(), 45000.5);
  EXPECT_EQ(c->GetSMR(), "原申报人");
  EXPECT_EQ(c->GetSQR(), "原授权人");
  EXPECT_EQ(c->GetValue("remark1"), "");
  EXPECT_EQ(c->GetNSRTYPE(), "");
  EXPECT_EQ(c->GetAccount(), "");
  EXPECT_FALSE(c->GetYXBZ());
  EXPECT_EQ(c->DSInfo("DZ"), "");  // the detail records were dropped
  EXPECT_EQ(c->GSInfo("NSRMC"), "B00000000000002-gs");
  EXPECT_EQ(gsLoads, 2);
  c->Assign(nullptr);
  EXPECT_EQ(c->GetQYSBH(), "B00000000000002");
}

// A loader may change the company's loaders while it runs (here it replaces
// itself): the record it filled is still the one read, and the loader that is
// running is not destroyed under it.
TEST_F(CompanyTest, ALoaderThatReplacesTheLoadersWhileRunningIsSafe) {
  ComPtr<IKTRXCompanyInfo> c = list_->NewCompanyInfo();
  c->SetQYSBH("A00000000000001");
  std::string seen = "first";
  c->SetOnGetGSInfo([&, c = c.get(), tag = std::string("-gs")](IKTRXCompanyInfo*, INamedValues* record) {
    c->SetOnGetGSInfo([](IKTRXCompanyInfo*, INamedValues* r) { r->SetValue("NSRMC", "again"); });
    record->SetValue("NSRMC", seen + tag);  // the captures are still alive
  });
  EXPECT_EQ(c->GSInfo("NSRMC"), "first-gs");
  EXPECT_EQ(c->GSInfo("NSRMC"), "again");
}

TEST_F(CompanyTest, ExtrasByNameAndIndex) {
  ComPtr<IKTRXCompanyInfo> c = list_->NewCompanyInfo();
  c->SetValue("remark1", "a");
  c->SetValue("REMARK1", "b");
  c->SetValue("remark2", "c");
  EXPECT_EQ(c->ValueCount(), 2);
  EXPECT_EQ(c->GetValue("Remark1"), "b");
  c->SetValueFromIndex(1, "d");
  c->SetValueFromIndex(9, "x");
  EXPECT_EQ(c->GetValueFromIndex(1), "d");
  EXPECT_EQ(c->GetValueFromIndex(9), "");
  EXPECT_EQ(c->GetValueTable().get(), c->GetValueTable().get());
}

// Texts derived from the companies and declarations are kept while the generation
// stands: every change of what they show moves it, reading moves nothing.
TEST_F(CompanyTest, EveryChangeOfWhatListsShowMovesTheGenerationAndReadingDoesNot) {
  ComPtr<IKTRXCompanyInfo> a = AddCompany("91A", "QA", "DA", "SA");
  ComPtr<IKTRXCompanyInfo> b = AddCompany("91B", "QB", "DB", "SB");
  a->SetValue("remark1", "r");
  ComPtr<ITaxDeclareInfoList> declares = MakeComAs<ITaxDeclareInfoList, TTaxDeclareInfoList>();
  ComPtr<ITaxDeclareInfoV2> d = declares->NewDeclareInfo();
  declares->Add(d.get());
  ComPtr<IKTRXCompanyInfo> spare = list_->NewCompanyInfo();
  spare->SetQYSBH("91C");
  ComPtr<ITaxDeclareInfoV2> other = declares->NewDeclareInfo();
  other->SetSBZLDM("10101");

  struct Case {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"name", [&] { a->SetQYMC("甲"); }},
      {"legal representative", [&] { a->SetFDDBRMC("王"); }},
      {"named value", [&] { a->SetValue("remark2", "x"); }},
      {"named value by index", [&] { a->SetValueFromIndex(0, "y"); }},
      {"assign", [&] { b->Assign(a.get()); }},
      {"list add", [&] { list_->Add(spare.get()); }},
      {"list delete", [&] { list_->Delete(list_->IndexOf(spare.get())); }},
      {"list insert", [&] { list_->Insert(0, spare.get()); }},
      {"list remove", [&] { list_->Remove(spare.get()); }},
      {"list set item", [&] { list_->SetItem(1, b.get()); }},
      {"list set by number", [&] { list_->SetByQYSBH("91B", b.get()); }},
      {"declaration number", [&] { d->SetNSRSBH("91A"); }},
      {"declaration period", [&] { d->SetSBSSQ("202404"); }},
      {"declaration form", [&] { d->SetSBZLDM("10102"); }},
      {"declaration assign", [&] { d->Assign(other.get()); }},
      {"declaration list add", [&] { declares->Add(other.get()); }},
      {"declaration list delete", [&] { declares->Delete(1); }},
      {"declaration list period", [&] { declares->SetSbssq("202404"); }},
      {"list clear", [&] { list_->Clear(); }},
  };
  for (const Case& c : changes) {
    uint64_t before = InfoGeneration();
    c.change();
    EXPECT_GT(InfoGeneration(), before) << c.what;
  }

  AddCompany("91A", "QA", "DA", "SA");
  uint64_t before = InfoGeneration();
  ComPtr<IKTRXCompanyInfo> c = list_->Items(0);
  EXPECT_EQ(c->GetQYSBH(), "91A");
  EXPECT_EQ(list_->Count(), 1);
  EXPECT_TRUE(list_->GetByQYSBH("91a"));
  static_cast<TKTRXCompanyInfo*>(c.get())->ReadTexts([](const TKTRXCompanyInfo::Texts& t) { (void)t.Values(); });
  EXPECT_EQ(d->GetSBZLDM(), "10101");
  EXPECT_EQ(InfoGeneration(), before);
}

}  // namespace
}  // namespace ktrx
