#include "datamgr/tax_info_manager.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>

#include <pugixml.hpp>

#include "datamgr/info_adapters.h"

namespace ktrx {

int32_t TTaxInfoManager::Query(IKTRXTaxGroupList* list) {
  return Guard("Query", [&] {
    std::string file = env().ConfigFolder() + "TaxInfoMap.xml";
    if (!std::filesystem::is_regular_file(file)) throw std::runtime_error("配置文件不存在：" + file);
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_file(file.c_str());
    if (!r) throw std::runtime_error("配置文件解析失败：" + file + " " + r.description());
    static const char* kItemAttrs[] = {"code", "display", "index",  "common", "visible",
                                       "ZeroRptGen", "NianBao", "kjzz", "RptType", "NeedBdjy", "PeriodType"};
    for (const pugi::xml_node& channel : doc.document_element().children()) {
      if (channel.type() != pugi::node_element) continue;
      std::string code = channel.attribute("channelCode").value(), name = channel.attribute("channelName").value();
      if (code.empty()) code = "CHANL-GSSB";
      ComPtr<IKTRXTaxGroup> group =
          AppendItem(list, Row{{"channelCode", code}, {"channelName", name.empty() ? "国税申报" : name}});
      if (!group) throw std::runtime_error("税种分组创建失败");
      ComPtr<IKTRXTaxInfoList> items = group->GetTaxInfoList();
      for (const pugi::xml_node& item : channel.children()) {
        if (item.type() != pugi::node_element) continue;
        // Attributes the item leaves out keep the tax kind's defaults.
        Row row{{"groupCode", code}};
        for (const char* a : kItemAttrs)
          if (pugi::xml_attribute attr = item.attribute(a)) row[a] = attr.value();
        ComPtr<IKTRXTaxInfo> tax = AppendItem(items.get(), row);
        // Attributes beyond the fixed ones ("FillReportFuncCode", ...) are the
        // item's further named values.
        if (tax)
          for (const pugi::xml_attribute& attr : item.attributes())
            if (std::find_if(std::begin(kItemAttrs), std::end(kItemAttrs),
                             [&](const char* a) { return std::string_view(a) == attr.name(); }) == std::end(kItemAttrs))
              tax->SetValue(attr.name(), attr.value());
      }
    }
    return 0;
  });
}

}  // namespace ktrx
