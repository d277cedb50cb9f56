#include "app/sbzt_lists.h"

#include <filesystem>
#include <mutex>

#include <pugixml.hpp>

#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {

ComPtr<IKTRXSBZTMapInfo> TKTRXSBZTMapInfoList::Find(const std::string& appCode, const std::string& code) {
  return items_.GetByKey(SBZTMapKey(appCode, code));
}

int32_t TKTRXSBZTMapInfoList::IndexOf(const std::string& appCode, const std::string& code) {
  return items_.IndexWhere(
      [&](IKTRXSBZTMapInfo* e) { return e->GetAppCode() == appCode && e->GetCode() == code; });
}

void TKTRXSBZTMapInfoList::SetItem(const std::string& appCode, const std::string& code, IKTRXSBZTMapInfo* item) {
  std::lock_guard lock(items_.mutex());
  items_.Set(IndexOf(appCode, code), item);
}

int32_t TKTRXSBZTMapInfoList::Add(IKTRXSBZTMapInfo* item) {
  if (!item) return -1;
  return items_.Add(SBZTMapKey(item->GetAppCode(), item->GetCode()), item);
}

bool LoadSBZTMaps(const std::string& file, IKTRXSBZTMapInfoList* list, std::string& error) {
  error.clear();
  if (!list) {
    error = "no list";
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "file not found: " + file;
    return false;
  }
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_file(file.c_str());
  if (!parsed) {
    error = std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset);
    return false;
  }
  pugi::xml_node root = doc.child("SBZTMaps");
  if (!root) {
    error = "root element SBZTMaps missing";
    return false;
  }
  for (pugi::xml_node map : root.children("SBZTMap")) {
    std::string appCode = map.attribute("appcode").as_string();
    for (pugi::xml_node s : map.children("SBZT")) {
      ComPtr<IKTRXSBZTMapInfo> entry = list->NewItem();
      entry->SetAppCode(appCode);
      entry->SetCode(s.attribute("code").as_string());
      entry->SetDisplay(s.attribute("display").as_string());
      entry->SetToCode(s.attribute("toCode").as_string());
      entry->SetToDisplay(s.attribute("toDisplay").as_string());
      list->Add(entry.get());
    }
  }
  return true;
}

ComPtr<ISBZTStateInfo> TSBZTStateInfoList::NewItem(const std::string& nsrsbh, const std::string& sbssq,
                                                   const std::string& sbzldm, const std::string& sbzt,
                                                   const std::string& sbztmc) {
  ComPtr<ISBZTStateInfo> item = MakeComAs<ISBZTStateInfo, TSBZTStateInfo>();
  item->SetNsrsbh(nsrsbh);
  item->SetSbssq(sbssq);
  item->SetSbzldm(sbzldm);
  item->SetSbzt(sbzt);
  item->SetSbztmc(sbztmc);
  return item;
}

int32_t TSBZTStateInfoList::IndexOf(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm) {
  return items_.IndexWhere([&](ISBZTStateInfo* s) {
    return EqualsIgnoreCase(s->GetNsrsbh(), nsrsbh) && s->GetSbssq() == sbssq && s->GetSbzldm() == sbzldm;
  });
}

// Process-wide lists, freed with the module (its workers are joined before it unloads).
ComPtr<ISBZTStateInfoList> GetSBZTChangeInfoList() {
  static const ComPtr<ISBZTStateInfoList> list = MakeComAs<ISBZTStateInfoList, TSBZTStateInfoList>();
  return list;
}

ComPtr<ISBZTStateInfoList> GetSbztwtInfoList() {
  static const ComPtr<ISBZTStateInfoList> list = MakeComAs<ISBZTStateInfoList, TSBZTStateInfoList>();
  return list;
}

}  // namespace ktrx
