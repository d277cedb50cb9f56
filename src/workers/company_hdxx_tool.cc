#include "workers/company_hdxx_tool.h"

#include <filesystem>
#include <fstream>

#include <pugixml.hpp>

#include "frame/log.h"
#include "util/strings.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"

namespace ktrx {
namespace {

// Codes and periods become part of a file name: letters and digits only.
bool PlainName(const std::string& s) {
  return !s.empty() && s.size() <= 32 &&
         s.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

}  // namespace

bool TCompanyHdxxTool::IsValidHdxxXml(const std::string& xml) {
  if (xml.empty()) return false;
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return false;
  int roots = 0;
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_element) ++roots;
  return roots == 1;
}

int32_t TCompanyHdxxTool::SaveHdxx(const std::string& appCode, const std::string& nsrsbh, const std::string& sbzlJson,
                                   const std::string& xml, const std::string& sbssq) {
  try {
    if (!PlainName(appCode) || !IsValidTaxNumber(nsrsbh) || !PlainName(sbssq)) {
      LogErrorFmt("保存核定信息失败：子系统[%s]企业[%s]所属期[%s]不合法。", appCode, nsrsbh, sbssq);
      return -1;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    if (!xml.empty()) {
      namespace fs = std::filesystem;
      fs::path folder = fs::path(ctx->GetAppInfo()->GetUserPath()) / "Hdxx";
      fs::create_directories(folder);
      fs::path file = folder / (appCode + "_" + nsrsbh + "_" + sbssq + ".xml");
      fs::path tmp = file;
      tmp += ".tmp";
      {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << xml;
        if (!out) throw std::runtime_error("写入文件失败：" + tmp.string());
      }
      fs::rename(tmp, file);
    }
    ComPtr<ITaxApprovedInfoList> list = ctx->GetApprovedInfoList();
    ComPtr<ITaxApprovedInfo> item;
    for (int32_t i = 0; i < list->Count() && !item; ++i) {
      ComPtr<ITaxApprovedInfo> a = list->Items(i);
      if (a && a->GetAppCode() == appCode && a->GetNsrsbh() == nsrsbh && a->GetSbssq() == sbssq) item = a;
    }
    if (!item) {
      item = list->NewItem();
      item->SetAppCode(appCode);
      item->SetNsrsbh(nsrsbh);
      item->SetSbssq(sbssq);
      list->Add(item.get());
    }
    item->SetSaved(true);
    GetUserConfig()->SetApprovedInfoSaved(appCode + "_" + sbssq, nsrsbh, true);
    LogDebugFmt("保存[%s]系统[%s]企业[%s]所属期的核定信息，申报种类：%s", appCode, nsrsbh, sbssq, sbzlJson);
    return 0;
  } catch (const std::exception& e) {
    LogError(std::string("[TCompanyHdxxTool.SaveHdxx]") + e.what());
    return -1;
  }
}

}  // namespace ktrx
