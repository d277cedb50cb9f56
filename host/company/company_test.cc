// The host's company store, its fixed records and the company manager's switch.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "host/company/company_demo.h"
#include "host/company/company_store.h"
#include "host/company/plat_agency.h"
#include "util/param_text.h"
#include "host/company/plat_company_manager.h"
#include "host/subapp/subapp_company.h"
#include "host/testing/test_root.h"
#include "ktrx/host/business_globals.h"
#include "ktrx/host/servicelib.h"
#include "util/encoding.h"

namespace ktrx {
namespace {

using host::CompanyStore;
using host::StoredCompany;

host::DemoOptions WithCompanies(int n) {
  host::DemoOptions o;
  o.companies = n;
  return o;
}

TEST(CompanyRecords, FieldsSitWhereTheHostLayoutPutsThem) {
  struct Case {
    const FixedField* field;
    uint16_t offset;
    uint8_t capacity;
  } cases[] = {
      {FindFixedField(kCompanyBaseFields, "QYSBH"), 21, 30},
      {FindFixedField(kCompanyBaseFields, "FDDBRMC"), 195, 60},
      {FindFixedField(kCompanyBaseFields, "YZBM"), 1006, 6},
      {FindFixedField(kCompanyBaseFields, "HYDM"), 1196, 20},
      {FindFixedField(kCompanyBaseFields, "HYMC"), 1217, 255},
      {FindFixedField(kCompanyGSFields, "NSRMC"), 62, 80},
      {FindFixedField(kCompanyGSFields, "extendVo"), 2024 - 256, 255},
      {FindFixedField(kCompanyDSFields, "DZ"), 232, 80},
      {FindFixedField(kCompanyDSFields, "extendVo"), 926 - 256, 255},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.field, nullptr);
    EXPECT_EQ(c.field->offset, c.offset) << c.field->name;
    EXPECT_EQ(c.field->capacity, c.capacity) << c.field->name;
  }
}

TEST(CompanyRecords, TextsAreGbkCutAtTheCapacityOnACharacterBoundary) {
  TPlatCompanyDSInfo r;
  const FixedField& yzbm = *FindFixedField(kCompanyDSFields, "YZBM");  // capacity 6
  WriteFixedField(r.bytes, yzbm, Utf8ToGbk("杭州市x"));                      // 2+2+2+1 bytes
  EXPECT_EQ(r.bytes[yzbm.offset], 6);
  EXPECT_EQ(GbkToUtf8(ReadFixedField(r.bytes, yzbm)), "杭州市");
  WriteFixedField(r.bytes, yzbm, Utf8ToGbk("a杭州市"));  // the last character would not fit whole
  EXPECT_EQ(GbkToUtf8(ReadFixedField(r.bytes, yzbm)), "a杭州");
  EXPECT_EQ(r.bytes[yzbm.offset + 6], 0);
  // A length byte beyond the capacity reads as the capacity.
  r.bytes[yzbm.offset] = 200;
  EXPECT_EQ(ReadFixedField(r.bytes, yzbm).size(), 6u);
}

TEST(CompanyStoreTest, KeepsCompaniesDetailsSubAppsAndAgency) {
  testing::TestRoot root;
  CompanyStore store(CompanyStore::PathFor(root.root()));
  EXPECT_EQ(store.Count(), 0);
  EXPECT_FALSE(store.Agency().empty());  // the demo writes the agency record

  StoredCompany c;
  c.nsrsbh = "91330100MA27XYZ12K";
  c.base = {{"QYMC", "杭州恒信建材有限公司"}, {"FDDBRMC", "王伟"}};
  c.gs = {{"NSRSBH", c.nsrsbh}, {"NSRMC", "杭州恒信建材有限公司"}, {"JKBZ", "1"}};
  c.ds = {{"KJYWRMC", "杭州恒信建材有限公司"}, {"SBYF", "202405"}};
  c.subApps = {"67", "56"};
  store.Put(c);
  c.subApps = {"67", "99"};
  store.Put(c);  // replaces

  StoredCompany back;
  ASSERT_TRUE(store.Get(c.nsrsbh, back));
  EXPECT_EQ(back.base["QYMC"], "杭州恒信建材有限公司");
  EXPECT_EQ(back.gs["JKBZ"], "1");
  EXPECT_EQ(back.ds["SBYF"], "202405");
  EXPECT_EQ(back.subApps, (std::vector<std::string>{"67", "99"}));
  EXPECT_FALSE(store.Get("", back));
  EXPECT_FALSE(store.Get("NOPE", back));

  auto gs = host::DecodeRecord(host::BuildGSRecord(back), kCompanyGSFields);
  ASSERT_EQ(gs.size(), kCompanyGSFields.size());
  EXPECT_EQ(gs[0], std::make_pair(std::string("NSRSBH"), c.nsrsbh));
  EXPECT_EQ(gs[2].second, "杭州恒信建材有限公司");
  EXPECT_EQ(gs[3].second, "");
  auto base = host::DecodeRecord(host::BuildBaseRecord(back), kCompanyBaseFields);
  EXPECT_EQ(base[1].second, c.nsrsbh);  // the key fills the number field
  store.Remove(c.nsrsbh);
  EXPECT_EQ(store.Count(), 0);
}

// The agency's communication password is stored sealed, reads back in the clear,
// and a value an older store kept in the clear still reads.
TEST(CompanyStoreTest, AgencyPasswordIsKeptSealed) {
  testing::TestRoot root;
  CompanyStore store(CompanyStore::PathFor(root.root()));
  std::string error;
  ASSERT_EQ(host::WriteAgentInfo(store, R"({"ywfzr":"周敏","dhhm":"0571-1","txmm":"s3cret-Pw"})", error), 0) << error;
  std::string stored = store.Agency()["TXMM"];
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  std::map<std::string, std::string> fields;
  ASSERT_TRUE(host::ReadAgentInfo(store, fields));
  EXPECT_EQ(fields["txmm"], "s3cret-Pw");
  EXPECT_EQ(fields["ywfzr"], "周敏");

  std::map<std::string, std::string> all = store.Agency();
  all["TXMM"] = "plain-old";
  store.SetAgency(all);
  fields.clear();
  ASSERT_TRUE(host::ReadAgentInfo(store, fields));
  EXPECT_EQ(fields["txmm"], "plain-old");
}

TEST(CompanyDemo, GeneratesDistinctValidCompaniesRepeatably) {
  auto a = host::GenerateDemoCompanies(500, {"56", "67", "99"});
  auto b = host::GenerateDemoCompanies(500, {"56", "67", "99"});
  ASSERT_EQ(a.size(), 500u);
  std::set<std::string> numbers, names;
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& n = a[i].nsrsbh;
    EXPECT_EQ(n, b[i].nsrsbh);
    EXPECT_GE(n.size(), 15u);
    EXPECT_LE(n.size(), 20u);
    for (char ch : n) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z')) << n;
    numbers.insert(n);
    names.insert(a[i].base["QYMC"]);
    ASSERT_FALSE(a[i].subApps.empty());
    EXPECT_EQ(a[i].subApps.front(), "56");
  }
  EXPECT_EQ(numbers.size(), 500u);
  EXPECT_EQ(names.size(), 500u);
}

TEST(CompanyDemo, StepFillsTheStore) {
  testing::TestRoot root(WithCompanies(30));
  EXPECT_EQ(CompanyStore(CompanyStore::PathFor(root.root())).Count(), 30);
  TPlatCompanyBaseInfoList all, one;
  ComPtr<IPlatCompanySource> src = host::HostCompanyManager()->GetCompanySource();
  ASSERT_TRUE(src->Refresh());
  ASSERT_TRUE(src->GetCompanyList("", "", all));
  ASSERT_EQ(all.size(), 30u);
  const FixedField& sh = *FindFixedField(kCompanyBaseFields, "QYSBH");
  for (size_t i = 1; i < all.size(); ++i)
    EXPECT_LT(ReadFixedField(all[i - 1].bytes, sh), ReadFixedField(all[i].bytes, sh));
  std::string first = ReadFixedField(all[3].bytes, sh);
  ASSERT_TRUE(src->GetCompanyList(first, "", one));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(0, std::memcmp(one[0].bytes, all[3].bytes, TPlatCompanyBaseInfo::kSize));
}

TEST(CompanyDemo, TheClientListHoldsEveryStoredCompanyInNumberOrder) {
  testing::TestRoot root(WithCompanies(30));
  ComPtr<IBusinessGlobals> globals;
  ASSERT_EQ(SvrLibCreateService(u"svrlib://servicelib/BusinessGlobals.svr", &IBusinessGlobals::kIID,
                                globals.PutVoid()),
            kS_OK);
  std::string json, error;
  ASSERT_TRUE(globals->GetClientCompanyList("CheckUpDate=0", json, error)) << error;
  nlohmann::json list = nlohmann::json::parse(json);
  std::vector<StoredCompany> stored = CompanyStore(CompanyStore::PathFor(root.root())).List();
  ASSERT_EQ(list.size(), stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(list[i], (nlohmann::json{{"nsrsbh", stored[i].nsrsbh},
                                       {"qymc", stored[i].base.at("QYMC")},
                                       {"qyid", stored[i].base.at("QYID")}}));
    if (i > 0) {
      EXPECT_LT(list[i - 1]["nsrsbh"], list[i]["nsrsbh"]);
    }
  }
}

// Records what the switch asks of the application manager's side; fails on demand.
class RecordingHandler : public Implements<ComObject, ICompanySwitchHandler> {
 public:
  int32_t BeforeSwitchCompany(const std::string& nsrsbh, std::string& params, bool, intptr_t) override {
    calls.push_back("before:" + nsrsbh);
    if (nsrsbh == failBefore) {
      WriteParamText(params, "ResultMsgStr", "before failed");
      return -1;
    }
    return 0;
  }
  int32_t AfterSwitchCompany(const std::string& nsrsbh, std::string& params, bool, intptr_t) override {
    calls.push_back("after:" + nsrsbh);
    return nsrsbh == failAfter ? (WriteParamText(params, "ResultMsgStr", "after failed"), -1) : 0;
  }
  std::vector<std::string> calls;
  std::string failBefore, failAfter;
};

class CompanySwitch : public ::testing::Test {
 protected:
  CompanySwitch() : root_(WithCompanies(5)) {
    companies_ = CompanyStore(CompanyStore::PathFor(root_.root())).List();
    mgr_ = host::HostCompanyManager();
    handler_ = MakeCom<RecordingHandler>();
    mgr_->SetSwitchHandler(handler_.get());
  }
  ~CompanySwitch() override { mgr_->SetSwitchHandler(nullptr); }
  std::string Number(int i) const { return companies_[i].nsrsbh; }

  testing::TestRoot root_;
  std::vector<StoredCompany> companies_;
  ComPtr<IPlatCompanyManager> mgr_;
  ComPtr<RecordingHandler> handler_;
};

TEST_F(CompanySwitch, CallsBeforeThenAfterAndKeepsThePreviousOnFailure) {
  std::string params = "SBSSQ=202405";
  ASSERT_EQ(mgr_->SwitchCompany(Number(0), params), 0);
  EXPECT_EQ(mgr_->GetCurrentCompany(), Number(0));
  EXPECT_EQ(handler_->calls, (std::vector<std::string>{"before:" + Number(0), "after:" + Number(0)}));

  handler_->calls.clear();
  handler_->failBefore = Number(1);
  params.clear();
  EXPECT_EQ(mgr_->SwitchCompany(Number(1), params), -1);
  EXPECT_EQ(ReadParamText(params, "ResultMsgStr"), "before failed");
  EXPECT_EQ(mgr_->GetCurrentCompany(), Number(0));
  EXPECT_EQ(handler_->calls, (std::vector<std::string>{"before:" + Number(1)}));

  handler_->calls.clear();
  handler_->failAfter = Number(2);
  params.clear();
  EXPECT_EQ(mgr_->SwitchCompany(Number(2), params), -1);
  EXPECT_EQ(mgr_->GetCurrentCompany(), Number(0));
  // The handler is brought back to the previous company.
  EXPECT_EQ(handler_->calls, (std::vector<std::string>{"before:" + Number(2), "after:" + Number(2),
                                                       "before:" + Number(0), "after:" + Number(0)}));

  params.clear();
  EXPECT_EQ(mgr_->SwitchCompany("91000000000000000X", params), -1);
  EXPECT_EQ(ReadParamText(params, "ResultMsgStr"), "企业[91000000000000000X]不存在！");
  EXPECT_EQ(mgr_->GetCurrentCompany(), Number(0));
}

TEST_F(CompanySwitch, PointsSaveAndRestoreTheCurrentCompany) {
  std::string r;
  ASSERT_EQ(mgr_->SwitchCompanyContext(Number(0), r), 0);
  std::string point, current;
  ASSERT_EQ(mgr_->SaveCompanyPoint(point, current), 0);
  EXPECT_EQ(current, Number(0));
  ASSERT_EQ(mgr_->SwitchCompanyContext(Number(3), r), 0);
  EXPECT_EQ(mgr_->RestoreCompanyPoint(point), 0);
  EXPECT_EQ(mgr_->GetCurrentCompany(), Number(0));
  EXPECT_EQ(mgr_->RestoreCompanyPoint(point), -1);  // a point restores once
}

TEST_F(CompanySwitch, SubAppInitUsesTheSubAppsFiles) {
  host::ClearSubAppCompanyInits();
  std::string sh = Number(1);
  ASSERT_TRUE(mgr_->IsCompanyInSubApp(sh, "56"));
  std::string params = "HideSplash=1;SBSSQ=202405";
  EXPECT_EQ(mgr_->InitCompanyInSubApp("56", sh, params), 0);
  root_.WriteFile("SubApps/56/CompanyInit.ini", "[Fail]\n" + sh + "=数据库损坏\n");
  EXPECT_EQ(mgr_->InitCompanyInSubApp("56", sh, params), -1);
  EXPECT_EQ(ReadParamText(params, "ResultMsgStr"), "数据库损坏");
  EXPECT_EQ(host::SubAppCompanyInits().front(), "56|" + sh + "|HideSplash=1;SBSSQ=202405");
  std::string none = "";
  EXPECT_EQ(mgr_->InitCompanyInSubApp("88", sh, none), -1);
  std::string freed;
  EXPECT_EQ(mgr_->FreeSubAppCompany(sh, "56", freed), 0);
  EXPECT_EQ(mgr_->FreeSubAppCompany(sh, "88", freed), -1);
}

}  // namespace
}  // namespace ktrx
