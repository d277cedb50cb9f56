// The host's XML service "svrlib://servicelib/XMLService.svr": loads an XML file
// (or text) into a read-only document whose elements and attributes the caller
// walks. Names compare as XML does (with case). Texts are UTF-8: a file declared
// as GBK/GB2312/GB18030, or one that is not valid UTF-8 and has no UTF-16 mark, is
// read as GBK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

// An element of a loaded document. A node keeps its document alive.
struct IXMLNode : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{4C6979E7-A395-4881-9E8D-6D8AAC8DF318}");

  virtual std::string Name() = 0;
  // The text of the element: every text and CDATA below it, in document order.
  virtual std::string Text() = 0;

  virtual int32_t AttributeCount() = 0;
  virtual std::string AttributeName(int32_t index) = 0;   // empty out of range
  virtual std::string AttributeValue(int32_t index) = 0;  // empty out of range
  virtual bool HasAttribute(const std::string& name) = 0;
  // The attribute's value, or defaultValue when the element has no such attribute.
  virtual std::string GetAttribute(const std::string& name, const std::string& defaultValue) = 0;

  // Child elements only (text, comments and instructions are not counted).
  virtual int32_t ChildCount() = 0;
  virtual ComPtr<IXMLNode> Child(int32_t index) = 0;  // nil out of range
  // The first child element with the name; nil when none.
  virtual ComPtr<IXMLNode> FindChild(const std::string& name) = 0;
  // The parent element; nil for the document element.
  virtual ComPtr<IXMLNode> ParentNode() = 0;
  // The elements an XPath expression selects, relative to this element, in
  // document order. -1 (nodes empty, error set) for a malformed expression or one
  // that selects something other than elements.
  virtual int32_t SelectNodes(const std::string& xpath, std::vector<ComPtr<IXMLNode>>& nodes,
                              std::string& error) = 0;
  // The element written back as XML text (UTF-8).
  virtual std::string Xml() = 0;

 protected:
  ~IXMLNode() = default;
};

struct IXMLDocument : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{9F5586F9-E84E-4CE2-B546-867B37B50ECE}");

  // The root element (never nil for a loaded document).
  virtual ComPtr<IXMLNode> DocumentElement() = 0;
  // The file it was loaded from; empty for a text.
  virtual std::string FileName() = 0;

 protected:
  ~IXMLDocument() = default;
};

struct IXMLService : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{71C18247-D8CD-4F9B-8554-92D1CFB1D8B9}");

  // Loads a file. Nil with error set when the file is missing or unreadable, or
  // is not well-formed XML with one root element.
  virtual ComPtr<IXMLDocument> LoadFromFile(const std::string& path, std::string& error) = 0;
  // The same for XML text already in memory (same encoding rules).
  virtual ComPtr<IXMLDocument> LoadFromText(const std::string& text, std::string& error) = 0;

 protected:
  ~IXMLService() = default;
};

}  // namespace ktrx
