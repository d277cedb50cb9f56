#include "app/view_models.h"

#include <gtest/gtest.h>

namespace ktrx {
namespace {

// A view class with every kind of property, including nested objects.
class KindsView : public TViewDataModel {
 public:
  std::string Text = "文本";
  int32_t Count = 7;
  int64_t Big = 1234567890123;
  double Rate = 0.5;
  bool Flag = true;
  std::vector<int64_t> Ints{1, 2};
  std::vector<std::string> Texts{"a"};
  std::unique_ptr<TViewDataModel> Child;
  const ViewProperties& Properties() const override {
    using C = KindsView;
    static const ViewProperties props = {ViewProp("Text", &C::Text),   ViewProp("Count", &C::Count),
                                         ViewProp("Big", &C::Big),     ViewProp("Rate", &C::Rate),
                                         ViewProp("Flag", &C::Flag),   ViewProp("Ints", &C::Ints),
                                         ViewProp("Texts", &C::Texts), ViewProp("Child", &C::Child)};
    return props;
  }
};

TEST(ViewModelTest, PropertyKindsKeepTheirOrderAndJsonKinds) {
  KindsView v;
  EXPECT_EQ(v.ToJson(),
            "{\"text\":\"\\u6587\\u672c\",\"count\":7,\"big\":1234567890123,\"rate\":0.5,\"flag\":1,"
            "\"ints\":[1,2],\"texts\":[\"a\"]}");
  auto child = std::make_unique<TViewRptInfo>();
  child->rptcode = "B1";
  v.Child = std::move(child);
  EXPECT_EQ(ObjectToJsonValue(v)["child"], (nlohmann::ordered_json{{"rptcode", "B1"}, {"rptname", ""}}));
}

TEST(ViewModelTest, EmptyClassAndEmptyCollection) {
  TViewDataModel empty;
  EXPECT_EQ(empty.ToJson(), "{}");
  TViewDataModels rows = TViewDataModels::Of<TViewSbzlInfo>();
  EXPECT_EQ(rows.ToJson(), "[]");
  rows.AddAs<TViewSbzlInfo>()->sbzldm = "1";
  rows.AddAs<TViewSbzlInfo>()->sbzldm = "2";
  EXPECT_EQ(rows.ToJson("sbzlmc=mc"),
            "[{\"sbzldm\":\"1\",\"mc\":\"\",\"appcode\":\"\",\"groupcode\":\"\",\"groupname\":\"\"}, "
            "{\"sbzldm\":\"2\",\"mc\":\"\",\"appcode\":\"\",\"groupcode\":\"\",\"groupname\":\"\"}]");
}

TEST(ViewModelTest, ReportRowsCarryTheirNestedReportListAndTheRenameMap) {
  TViewCompanyRptInfo row;
  row.nsrsbh = "91A";
  row.rptcode = "R1";
  row.NeedBdjy = "True";
  row.SetSFKB("1");
  EXPECT_EQ(row.reportlistdata.name(), "Default");
  row.reportlistdata.AddAs<TViewRptInfo>()->rptname = "主表";
  nlohmann::ordered_json j = ObjectToJsonValue(row, "nsrsbh=sh;RPTCODE=never;needbdjy=bdjy");
  std::vector<std::string> keys;
  for (auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"appcode", "sh", "qymc", "ssq", "sbzldm", "sbzlmc", "sbztdm", "sbztmc",
                                            "sbzt_ktrx", "sbfkzt", "sbfksj", "sbsj", "reportlistdata", "sorter",
                                            "enter", "subappauthdate", "ktrxauthdate", "funcparams", "sfhy",
                                            "rptcode", "rptname", "sbse", "rptzt", "rptztmc", "sfkb", "sbpc", "sblx",
                                            "sblxmc", "bdjy"}));
  EXPECT_EQ(j["reportlistdata"], nlohmann::ordered_json::parse(R"([{"rptcode":"","rptname":"主表"}])"));
  EXPECT_EQ(j["sfkb"], "1");
  EXPECT_EQ(j["bdjy"], "True");

  TViewCompanyRptInfo copy;
  copy.Assign(row);
  EXPECT_EQ(copy.ToJson(), row.ToJson());
}

TEST(ViewModelTest, ErrorRowsWriteTheCodeAsANumber) {
  TViewErrorInfo e;
  e.errcode = -9000000000LL;
  e.errinfo = "失败";
  nlohmann::ordered_json j = ObjectToJsonValue(e);
  EXPECT_TRUE(j["errcode"].is_number_integer());
  EXPECT_EQ(j["errcode"].get<int64_t>(), -9000000000LL);
  EXPECT_EQ(j.size(), 8u);
}

}  // namespace
}  // namespace ktrx
