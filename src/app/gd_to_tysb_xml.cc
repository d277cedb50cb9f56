#include "app/gd_to_tysb_xml.h"

#include <pugixml.hpp>
#include <sstream>

#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr const char* kInvoiceFields[] = {"fpdm", "fphm", "kprq", "fplx", "xfsbh", "xfmc", "gfsbh",
                                          "gfmc", "je",   "se",   "slv",  "zfbz"};
constexpr const char* kItemFields[] = {"hwmc", "ggxh", "dw", "sl", "dj", "je", "slv", "se"};

std::string ChildText(const pugi::xml_node& node, const char* name) { return node.child(name).text().get(); }

}  // namespace

bool GdToTysbXml(const std::string& text, const std::string& nsrsbh, const std::string& oldNsrsbh,
                 std::string& output, std::string& error) {
  output.clear();
  error.clear();
  pugi::xml_document in;
  pugi::xml_parse_result parsed = in.load_buffer(text.data(), text.size());
  if (!parsed) {
    error = std::string("发票内容不是有效的XML：") + parsed.description();
    return false;
  }
  pugi::xml_node fp = in.child("fp");
  if (!fp) {
    error = "发票内容缺少fp节点";
    return false;
  }
  if (ChildText(fp, "fpdm").empty() || ChildText(fp, "fphm").empty()) {
    error = "发票代码或号码为空";
    return false;
  }
  std::string buyer = ChildText(fp, "gfsbh");
  if (!buyer.empty() && !EqualsIgnoreCase(buyer, nsrsbh) && (oldNsrsbh.empty() || !EqualsIgnoreCase(buyer, oldNsrsbh))) {
    error = "发票购方税号[" + buyer + "]与企业税号[" + nsrsbh + "]不符";
    return false;
  }
  pugi::xml_document out;
  pugi::xml_node root = out.append_child("tysbfp");
  root.append_attribute("nsrsbh") = nsrsbh.c_str();
  root.append_attribute("hzqnsrsbh") = oldNsrsbh.c_str();
  pugi::xml_node fpxx = root.append_child("fpxx");
  for (const char* f : kInvoiceFields) fpxx.append_attribute(f) = ChildText(fp, f).c_str();
  for (pugi::xml_node mx : fp.child("mxxx").children("mx")) {
    pugi::xml_node item = fpxx.append_child("mx");
    for (const char* f : kItemFields) item.append_attribute(f) = ChildText(mx, f).c_str();
  }
  std::ostringstream ss;
  out.save(ss, "", pugi::format_raw, pugi::encoding_utf8);
  output = ss.str();
  return true;
}

}  // namespace ktrx
