// The host's JSON service through its pseudo-URL, as the module sees it.
#include <gtest/gtest.h>

#include "host/rest/json_value.h"
#include "ktrx/host/servicelib.h"

namespace ktrx::host {
namespace {

ComPtr<ISOService> Service() {
  ComPtr<ISOService> so;
  EXPECT_EQ(SvrLibCreateService(u"svrlib://servicelib/SOService.svr", &ISOService::kIID, so.PutVoid()), kS_OK);
  return so;
}

TEST(SOService, ParsesReadsAndWritesMembers) {
  ComPtr<ISOService> so = Service();
  ComPtr<ISuperObject> o = so->Parse(R"({"s":"中","n":12,"d":1.5,"b":true,"t":"true","a":[1,"x"],"z":null})");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->GetType(), SuperType::Object);
  EXPECT_EQ(o->GetS("s"), "中");
  EXPECT_EQ(o->GetS("n"), "12");
  EXPECT_EQ(o->GetS("a"), R"([1,"x"])");
  EXPECT_EQ(o->GetS("z"), "");
  EXPECT_EQ(o->GetS("absent"), "");
  EXPECT_EQ(o->GetI("n"), 12);
  EXPECT_EQ(o->GetI("d"), 1);
  EXPECT_DOUBLE_EQ(o->GetD("d"), 1.5);
  EXPECT_TRUE(o->GetB("b"));
  EXPECT_TRUE(o->GetB("t"));
  EXPECT_FALSE(o->GetB("s"));
  EXPECT_FALSE(o->GetO("absent"));
  EXPECT_EQ(o->Count(), 7);
  EXPECT_EQ(o->NameAt(1), "n");
  EXPECT_EQ(o->At(0)->AsString(), "中");

  o->SetS("s", "新");
  o->SetI("n", -3);
  o->SetB("b", false);
  EXPECT_TRUE(o->Delete("z"));
  EXPECT_FALSE(o->Delete("z"));
  EXPECT_EQ(o->AsJson(), R"({"s":"\u65b0","n":-3,"d":1.5,"b":false,"t":"true","a":[1,"x"]})");

  EXPECT_FALSE(so->Parse("{bad"));
  std::string error;
  EXPECT_FALSE(so->ParseEx("[1,", error));
  EXPECT_EQ(error, "JSON格式错误：第4个字节处无法解析。");
  // The error names the place, never what was read there.
  EXPECT_FALSE(so->ParseEx(R"({"password":"sec)", error));
  EXPECT_EQ(error.find("sec"), std::string::npos);
  EXPECT_EQ(so->NewString("a\"b")->AsJson(), R"("a\"b")");
}

TEST(SOService, MemberViewsWriteThroughAndSurviveGrowthAndRemoval) {
  ComPtr<ISOService> so = Service();
  ComPtr<ISuperObject> root = so->Parse(R"({"details":[]})");
  ComPtr<ISuperObject> details = root->GetO("details");
  for (int i = 0; i < 50; ++i) {
    ComPtr<ISuperObject> row = so->Parse("{}");
    row->SetI("i", i);
    details->Add(row.get());
    root->SetS("k" + std::to_string(i), "v");  // the root grows while the view is held
  }
  EXPECT_EQ(root->GetO("details")->Count(), 50);
  ComPtr<ISuperObject> last = details->At(49);
  last->SetS("sh", "X");
  EXPECT_EQ(root->GetO("details")->At(49)->GetS("sh"), "X");
  // SetO and Add copy: later changes of the source do not reach the document.
  ComPtr<ISuperObject> src = so->Parse(R"({"a":"1"})");
  root->SetO("copy", src.get());
  src->SetS("a", "2");
  EXPECT_EQ(root->GetO("copy")->GetS("a"), "1");
  // Adding a value of the same document to itself is safe.
  details->Add(details->At(0).get());
  EXPECT_EQ(details->Count(), 51);
  // A view of a removed member reads as null and ignores writes.
  root->Delete("details");
  EXPECT_EQ(details->GetType(), SuperType::Null);
  EXPECT_EQ(details->Count(), 0);
  last->SetS("sh", "Y");
  EXPECT_FALSE(root->HasMember("details"));
  // A null value becomes an array on Add and an object on SetS.
  ComPtr<ISuperObject> n = so->Parse("null");
  n->Add(so->NewString("x").get());
  EXPECT_EQ(n->AsJson(), R"(["x"])");
  ComPtr<ISuperObject> m = so->Parse("null");
  m->SetS("a", "b");
  EXPECT_EQ(m->AsJson(), R"({"a":"b"})");
  // Clone is a new document.
  ComPtr<ISuperObject> clone = root->Clone();
  clone->SetS("copy", "gone");
  EXPECT_EQ(root->GetO("copy")->GetS("a"), "1");
}

TEST(SOService, CompactTextEscapesNonAsciiAndSurvivesInvalidUtf8) {
  EXPECT_EQ(CompactJson(Json{{"m", "处理成功！"}}), R"({"m":"\u5904\u7406\u6210\u529f\uff01"})");
  EXPECT_EQ(CompactJson(Json("\xF0\x9F\x98\x80")), R"("\ud83d\ude00")");
  EXPECT_EQ(CompactJson(Json(std::string("a\xFF"))), R"("a\ufffd")");
}

// A parsed text goes out as the same bytes a tree of it would be written as, and
// reading or changing it afterwards sees and keeps the value.
TEST(SOService, ParsedTextIsWrittenAsItsTreeWouldBe) {
  ComPtr<ISOService> so = Service();
  const char* texts[] = {
      R"({"a" : [1, 2.5, -300.0, true, false, null] , "b":{ }})",
      "\n\t{\"m\": \"处理成功！\", \"e\": \"\xF0\x9F\x98\x80\", \"del\": \"\x7F\"}\r\n",
      R"(["x \" y", "tab\t", "\\"])",
      R"("only a string")",
      "[]",
      "12",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ComPtr<ISuperObject> o = so->Parse(text);
    ASSERT_TRUE(o);
    Json tree = Json::parse(text);
    EXPECT_EQ(o->AsJson(), CompactJson(tree));
    EXPECT_EQ(CompactJsonOf(SnapshotOf(o.get()).get()), CompactJson(tree));
    EXPECT_EQ(JsonOf(o.get()), tree);
  }
  // A number keeps the form it was written in; its value is the same.
  ComPtr<ISuperObject> n = so->Parse("[ -3e2 ]");
  EXPECT_EQ(n->AsJson(), "[-3e2]");
  EXPECT_EQ(JsonOf(n.get()), Json::parse("[-300.0]"));
  EXPECT_FALSE(so->Parse(R"({"a":1,})"));
  EXPECT_FALSE(so->Parse("\"a\xFF\""));  // no UTF-8
  EXPECT_FALSE(so->Parse(""));
}

TEST(SOService, ParsedTextReadsChangesAndSnapshotsStayApart) {
  ComPtr<ISOService> so = Service();
  ComPtr<ISuperObject> o = so->Parse(R"({"n":"中","list":[{"k":1}]})");
  ComPtr<ISuperObject> before = SnapshotOf(o.get());
  EXPECT_EQ(o->GetO("list")->At(0)->GetI("k"), 1);
  o->SetS("n", "changed");
  EXPECT_EQ(o->AsJson(), R"({"n":"changed","list":[{"k":1}]})");
  EXPECT_EQ(before->AsJson(), R"({"n":"\u4e2d","list":[{"k":1}]})");
  before->Delete("list");
  EXPECT_EQ(CompactJsonOf(before.get()), R"({"n":"\u4e2d"})");
  EXPECT_EQ(o->GetO("list")->Count(), 1);
}

}  // namespace
}  // namespace ktrx::host
