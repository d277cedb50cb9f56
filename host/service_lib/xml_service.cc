// The host's XML service over pugixml.
#include "ktrx/host/xml_service.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <pugixml.hpp>

#include "host/service_lib/host_service_class.h"
#include "util/encoding.h"

namespace ktrx::host {
namespace {

// True when the text's XML declaration names one of the Chinese code pages.
bool DeclaresGbk(const std::string& text) {
  // The search is anchored to the start and [^>]* cannot leave the declaration, so an encoding=
  // further on in the document is not matched. Case is ignored: encoding="GBK" and
  // encoding='gb2312' both match.
  static const std::regex kDecl(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']\s*(gbk|gb2312|gb18030|cp936)\s*["'])",
                                std::regex::icase);
  return std::regex_search(text.substr(0, 256), kDecl);
}

// The two marks are FF FE (little-endian) and FE FF (big-endian). Parse needs this test because
// neither byte can occur in UTF-8, so marked UTF-16 text would otherwise be taken for GBK and
// converted.
bool HasUtf16Mark(const std::string& text) {
  return text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
}

// Owns the pugixml tree. Nodes are bare handles into doc_, so this object has to outlive every
// node handed out, which is why each TXMLNode holds a reference to it.
class TXMLDocument : public Implements<ComObject, IXMLDocument> {
 public:
  ComPtr<IXMLNode> DocumentElement() override;
  std::string FileName() override { return file_; }

  pugi::xml_document doc_;
  std::string file_;
};

class TXMLNode : public Implements<ComObject, IXMLNode> {
 public:
  TXMLNode(ComPtr<TXMLDocument> doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}

  std::string Name() override { return node_.name(); }

  // Joins the text and CDATA of all descendants, not just the direct children.
  std::string Text() override {
    std::string text;
    for (const pugi::xpath_node& n : node_.select_nodes(".//text()")) text += n.node().value();
    return text;
  }

  int32_t AttributeCount() override {
    int32_t n = 0;
    for (pugi::xml_attribute a = node_.first_attribute(); a; a = a.next_attribute()) ++n;
    return n;
  }
  std::string AttributeName(int32_t index) override { return AttributeAt(index).name(); }
  std::string AttributeValue(int32_t index) override { return AttributeAt(index).value(); }
  bool HasAttribute(const std::string& name) override { return static_cast<bool>(node_.attribute(name.c_str())); }
  // The default is for a missing attribute only; one that is present but empty answers "".
  std::string GetAttribute(const std::string& name, const std::string& defaultValue) override {
    pugi::xml_attribute a = node_.attribute(name.c_str());
    return a ? a.value() : defaultValue;
  }

  int32_t ChildCount() override {
    int32_t n = 0;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element) ++n;
    return n;
  }
  // The index counts elements only, since it goes down only when the type test has passed. With
  // element, text, element and index 1, the first element lowers it to 0, the text is skipped and
  // the second element is returned.
  ComPtr<IXMLNode> Child(int32_t index) override {
    if (index < 0) return nullptr;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element && index-- == 0) return Wrap(c);
    return nullptr;
  }
  ComPtr<IXMLNode> FindChild(const std::string& name) override {
    pugi::xml_node c = node_.child(name.c_str());
    return c ? Wrap(c) : nullptr;
  }
  // The root element's parent is pugixml's document node, which is not an element, so the walk
  // upwards ends there with nil.
  ComPtr<IXMLNode> ParentNode() override {
    pugi::xml_node p = node_.parent();
    return p.type() == pugi::node_element ? Wrap(p) : nullptr;
  }

  // Answers the number of nodes, or -1 with error set and nodes empty. No match is a success with
  // 0. What nodes held before the call is dropped in either case.
  int32_t SelectNodes(const std::string& xpath, std::vector<ComPtr<IXMLNode>>& nodes, std::string& error) override {
    nodes.clear();
    error.clear();
    try {
      pugi::xpath_query query(xpath.c_str());
      if (query.return_type() != pugi::xpath_type_node_set) {
        error = "XPath表达式[" + xpath + "]不选择节点";
        return -1;
      }
      pugi::xpath_node_set set = query.evaluate_node_set(node_);
      set.sort();
      for (const pugi::xpath_node& n : set) {
        // An attribute match has an empty node() and so fails this test too, as do text nodes and
        // the document node. One such match rejects the whole result.
        if (n.node().type() != pugi::node_element) {
          nodes.clear();
          error = "XPath表达式[" + xpath + "]选择了元素以外的节点";
          return -1;
        }
        nodes.push_back(Wrap(n.node()));
      }
    } catch (const pugi::xpath_exception& e) {
      nodes.clear();
      error = "XPath表达式[" + xpath + "]错误：" + e.what();
      return -1;
    }
    return static_cast<int32_t>(nodes.size());
  }

  std::string Xml() override {
    std::ostringstream out;
    node_.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.str();
  }

  // Makes a new wrapper on every call, so two wrappers may stand for the same element; comparing
  // their pointers does not tell whether the nodes are equal.
  static ComPtr<IXMLNode> Wrap(ComPtr<TXMLDocument> doc, pugi::xml_node node) {
    return MakeComAs<IXMLNode, TXMLNode>(std::move(doc), node);
  }

 private:
  ComPtr<IXMLNode> Wrap(pugi::xml_node node) { return Wrap(doc_, node); }
  // An index out of range gives a null attribute, whose name() and value() are "". Each call walks
  // from the first attribute.
  pugi::xml_attribute AttributeAt(int32_t index) {
    if (index < 0) return {};
    pugi::xml_attribute a = node_.first_attribute();
    while (a && index-- > 0) a = a.next_attribute();
    return a;
  }

  ComPtr<TXMLDocument> doc_;
  pugi::xml_node node_;
};

// Defined here because it needs the complete TXMLNode. The node takes a counted reference to this
// document.
ComPtr<IXMLNode> TXMLDocument::DocumentElement() {
  return TXMLNode::Wrap(ComPtr<TXMLDocument>(this), doc_.document_element());
}

// Parses bytes into a new document; nil with error (which names source) on failure.
ComPtr<IXMLDocument> Parse(const std::string& bytes, const std::string& file, const std::string& source,
                           std::string& error) {
  auto doc = MakeCom<TXMLDocument>();
  doc->file_ = file;
  pugi::xml_parse_result r;
  if (!HasUtf16Mark(bytes) && (DeclaresGbk(bytes) || !IsValidUtf8(bytes))) {
    std::string utf8 = GbkToUtf8(bytes);
    // The encoding is given outright because the converted text may still declare GBK. load_buffer
    // copies its input, so utf8 may go out of scope afterwards.
    r = doc->doc_.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_declaration,
                              pugi::encoding_utf8);
  } else {
    r = doc->doc_.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration,
                              pugi::encoding_auto);
  }
  if (!r) {
    // After a GBK conversion the offset counts in the UTF-8 text, not in the bytes of the file.
    error = source + "解析失败：" + r.description() + "，位置" + std::to_string(r.offset);
    return nullptr;
  }
  // parse_declaration keeps the declaration as a child of the document, so only elements are
  // counted. pugixml accepts <a/><b/>, and this count is what refuses it.
  int roots = 0;
  for (pugi::xml_node c = doc->doc_.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) ++roots;
  if (roots != 1) {
    error = source + "解析失败：应有且只有一个根元素";
    return nullptr;
  }
  error.clear();
  return ComPtr<IXMLDocument>(doc);
}

class TXMLService : public Implements<ComObject, IXMLService> {
 public:
  ComPtr<IXMLDocument> LoadFromFile(const std::string& path, std::string& error) override {
    // Binary mode keeps the bytes as they are, which the encoding tests in Parse rely on.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "XML文件不存在或无法读取：" + path;
      return nullptr;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
      error = "XML文件读取失败：" + path;
      return nullptr;
    }
    return Parse(bytes.str(), path, "XML文件[" + path + "]", error);
  }

  ComPtr<IXMLDocument> LoadFromText(const std::string& text, std::string& error) override {
    return Parse(text, {}, "XML文本", error);
  }
};

// Registration happens as a side effect of initialising this constant; the name is the one by
// which callers ask for the service.
const bool kRegistered = RegisterHostServiceClass<IXMLService, TXMLService>("XMLService.svr");

}  // namespace
}  // namespace ktrx::host
