/*
 * Exercises the XML service through its public interface, created by its registered name as a host
 * would do it. Files are written below a test root and loaded back, while other cases parse text
 * straight from memory. One sample map serves the tests of walking, XPath and lifetime, so a
 * change to it shifts the counts and positions they expect. The remaining tests cover GBK input
 * and the messages given for input that cannot be loaded.
 */
#include "ktrx/host/xml_service.h"

#include <gtest/gtest.h>

#include "host/testing/host_services.h"
#include "host/testing/test_root.h"
#include "util/encoding.h"

namespace ktrx {
namespace {

// The sample holds a comment, white space between elements, a channel without attributes, and text
// made of CDATA plus an entity; the tests below depend on each of these.
constexpr const char* kTaxMap = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- tax channels -->
<TaxInfoMap>
  <channel channelCode="CHANL-GSSB" channelName="国税申报">
    <taxitem code="10101" display="增值税" index="1" common="true" visible="true" NianBao="yb"/>
    <taxitem code="10104" display="企业所得税" index="2" common="false" visible="true" NianBao="jb"/>
  </channel>
  <channel>
    <taxitem code="30216" display="个人所得税"><![CDATA[a<b]]> &amp; c</taxitem>
  </channel>
</TaxInfoMap>
)";

// Members are built in the order declared and destroyed in reverse, so root_ outlives svc_.
// GoogleTest makes a new fixture for each test, so no file name or error carries over between
// tests.
class XMLServiceTest : public ::testing::Test {
 protected:
  testing::TestRoot root_;
  ComPtr<IXMLService> svc_ = testing::CreateHostService<IXMLService>("XMLService.svr");
  std::string error_;
};

TEST_F(XMLServiceTest, LoadsARealFileAndWalksElementsAndAttributes) {
  root_.WriteFile("Configs/TaxInfoMap.xml", kTaxMap);
  std::string path = root_.root() + "Configs/TaxInfoMap.xml";
  ComPtr<IXMLDocument> doc = svc_->LoadFromFile(path, error_);
  ASSERT_TRUE(doc) << error_;
  EXPECT_EQ(doc->FileName(), path);
  ComPtr<IXMLNode> map = doc->DocumentElement();
  EXPECT_EQ(map->Name(), "TaxInfoMap");
  // The root's parent is the document itself, which the interface does not show as a node.
  EXPECT_FALSE(map->ParentNode());
  ASSERT_EQ(map->ChildCount(), 2);  // the comment and white space are not children

  ComPtr<IXMLNode> first = map->Child(0);
  EXPECT_EQ(first->GetAttribute("channelCode", "CHANL-GSSB"), "CHANL-GSSB");
  EXPECT_EQ(first->GetAttribute("channelName", ""), "国税申报");
  EXPECT_EQ(first->GetAttribute("channelcode", "none"), "none");  // names keep their case
  ASSERT_EQ(first->ChildCount(), 2);
  ComPtr<IXMLNode> item = first->Child(1);
  EXPECT_EQ(item->AttributeCount(), 6);
  EXPECT_EQ(item->AttributeName(1), "display");
  EXPECT_EQ(item->AttributeValue(1), "企业所得税");
  // The six attributes have indexes 0 to 5, so 6 and -1 lie just outside and give empty strings
  // instead of failing.
  EXPECT_EQ(item->AttributeName(6), "");
  EXPECT_EQ(item->AttributeValue(-1), "");
  EXPECT_TRUE(item->HasAttribute("NianBao"));
  EXPECT_FALSE(item->HasAttribute("kjzz"));
  EXPECT_EQ(item->ParentNode()->GetAttribute("channelName", ""), "国税申报");
  EXPECT_FALSE(first->Child(2));
  EXPECT_FALSE(first->Child(-1));

  ComPtr<IXMLNode> second = map->Child(1);
  EXPECT_FALSE(second->HasAttribute("channelCode"));
  EXPECT_EQ(second->GetAttribute("channelName", "国税申报"), "国税申报");
  // The CDATA gives "a<b" and the text after it " & c", with its leading space kept; Text() joins
  // the two.
  EXPECT_EQ(second->FindChild("taxitem")->Text(), "a<b & c");
  EXPECT_FALSE(second->FindChild("missing"));
}

TEST_F(XMLServiceTest, SelectNodesAnswersElementsInDocumentOrder) {
  ComPtr<IXMLDocument> doc = svc_->LoadFromText(kTaxMap, error_);
  ASSERT_TRUE(doc) << error_;
  std::vector<ComPtr<IXMLNode>> nodes;
  ComPtr<IXMLNode> map = doc->DocumentElement();
  EXPECT_EQ(map->SelectNodes("channel/taxitem", nodes, error_), 3);
  EXPECT_EQ(nodes[2]->GetAttribute("code", ""), "30216");
  // A path that starts with // searches from the document's root, whatever node the query is
  // called on.
  EXPECT_EQ(map->SelectNodes("//taxitem[@NianBao='jb']", nodes, error_), 1);
  EXPECT_EQ(nodes[0]->GetAttribute("display", ""), "企业所得税");
  EXPECT_EQ(map->SelectNodes("nothing", nodes, error_), 0);
  // Three ways to get -1: a syntax error, an expression that yields a number, and a path that
  // selects attributes.
  EXPECT_EQ(map->SelectNodes("channel[", nodes, error_), -1);
  EXPECT_NE(error_.find("XPath表达式[channel[]错误"), std::string::npos) << error_;
  EXPECT_EQ(map->SelectNodes("count(channel)", nodes, error_), -1);
  EXPECT_EQ(map->SelectNodes("channel/@channelCode", nodes, error_), -1);
  EXPECT_TRUE(nodes.empty());
}

TEST_F(XMLServiceTest, ReadsGbkFilesAsUtf8) {
  std::string declared = Utf8ToGbk(R"(<?xml version="1.0" encoding="GBK"?><m><c channelName="地税申报"/></m>)");
  std::string undeclared = Utf8ToGbk(R"(<m><c channelName="地税申报"/></m>)");
  // The declared text is recognised by its encoding name, the other only because its bytes are not
  // valid UTF-8. Both have to come out as the same UTF-8 value.
  for (const std::string& bytes : {declared, undeclared}) {
    root_.WriteFile("gbk.xml", bytes);
    ComPtr<IXMLDocument> doc = svc_->LoadFromFile(root_.root() + "gbk.xml", error_);
    ASSERT_TRUE(doc) << error_;
    EXPECT_EQ(doc->DocumentElement()->Child(0)->GetAttribute("channelName", ""), "地税申报");
  }
}

TEST_F(XMLServiceTest, BrokenOrMissingFilesFailWithTheReason) {
  // The second case parses and is refused by the root count. The last two contain no element at
  // all, which pugixml itself reports as an error.
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"<TaxInfoMap><channel></TaxInfoMap>", "解析失败："},
      {"<a/><b/>", "应有且只有一个根元素"},
      {"<a><b></a></b>", "解析失败："},
      {"", "解析失败："},
      {"<?xml version=\"1.0\"?>", "解析失败："},
  };
  for (const Case& c : cases) {
    root_.WriteFile("broken.xml", c.text);
    std::string path = root_.root() + "broken.xml";
    // Cleared so that the message of the previous case cannot satisfy the checks below.
    error_.clear();
    EXPECT_FALSE(svc_->LoadFromFile(path, error_)) << c.text;
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the file's name.
    EXPECT_EQ(error_.rfind("XML文件[" + path + "]", 0), 0u) << error_;
    EXPECT_NE(error_.find(c.reason), std::string::npos) << c.text << " -> " << error_;
  }
  std::string missing = root_.root() + "Configs/none.xml";
  EXPECT_FALSE(svc_->LoadFromFile(missing, error_));
  EXPECT_EQ(error_, "XML文件不存在或无法读取：" + missing);
}

TEST_F(XMLServiceTest, NodesKeepTheirDocumentAlive) {
  ComPtr<IXMLNode> item;
  {
    // doc is released at the end of this block; from then on only item's own reference keeps the
    // tree in memory.
    ComPtr<IXMLDocument> doc = svc_->LoadFromText(kTaxMap, error_);
    item = doc->DocumentElement()->Child(0)->Child(0);
  }
  EXPECT_EQ(item->GetAttribute("display", ""), "增值税");
  EXPECT_EQ(item->ParentNode()->ParentNode()->Name(), "TaxInfoMap");
  // Only the start is compared: attributes are written in document order, so code comes first.
  EXPECT_EQ(item->Xml().rfind("<taxitem code=\"10101\"", 0), 0u) << item->Xml();
}

}  // namespace
}  // namespace ktrx
