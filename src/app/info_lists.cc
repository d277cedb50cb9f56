#include "app/info_lists.h"

#include <nlohmann/json.hpp>

#include "util/encoding.h"
#include "util/json_io.h"
#include "util/strings.h"

namespace ktrx {

std::string NamedTextGet(const NamedTexts& values, const std::string& name) {
  for (const auto& [n, v] : values)
    if (EqualsIgnoreCase(n, name)) return v;
  return {};
}

void NamedTextSet(NamedTexts& values, const std::string& name, const std::string& value) {
  for (auto& [n, v] : values)
    if (EqualsIgnoreCase(n, name)) {
      v = value;
      return;
    }
  values.emplace_back(name, value);
}

// Tax kinds and groups.

std::string TKTRXTaxInfo::GetPeriodType() {
  return d_.With([](D& d) -> std::string {
    if (!d.periodType.empty()) return d.periodType;
    if (d.nianBao == "nb") return "Y";
    if (d.nianBao == "jb") return "Q";
    return "M";
  });
}

std::string TKTRXTaxInfo::GetValue(const std::string& name) {
  return d_.With([&](D& d) { return NamedTextGet(d.values, name); });
}

void TKTRXTaxInfo::SetValue(const std::string& name, const std::string& value) {
  d_.With([&](D& d) { NamedTextSet(d.values, name, value); });
}

int32_t TKTRXTaxInfoList::IndexOf(const std::string& code) {
  return items_.IndexWhere([&](IKTRXTaxInfo* t) { return t->GetCode() == code; });
}

TKTRXTaxGroup::TKTRXTaxGroup() : taxes_(MakeComAs<IKTRXTaxInfoList, TKTRXTaxInfoList>()) {}

std::string TKTRXTaxGroup::GetTaxName(const std::string& taxCode) {
  ComPtr<IKTRXTaxInfo> tax = taxes_->Find(taxCode);
  return tax ? tax->GetDisplay() : std::string();
}

bool TKTRXTaxGroup::GetNeedBdjy(const std::string& taxCode) {
  ComPtr<IKTRXTaxInfo> tax = taxes_->Find(taxCode);
  return tax && tax->GetNeedBdjy();
}

int32_t TKTRXTaxGroupList::IndexOf(const std::string& code) {
  return items_.IndexWhere([&](IKTRXTaxGroup* g) { return g->GetCode() == code; });
}

ComPtr<IKTRXTaxGroup> TKTRXTaxGroupList::FindGroupOfTax(const std::string& taxCode) {
  if (taxCode.empty()) return nullptr;
  return items_.FindWhere([&](IKTRXTaxGroup* g) { return g->IndexOf(taxCode) >= 0; });
}

ComPtr<IKTRXTaxInfo> TKTRXTaxGroupList::FindTaxInfo(const std::string& taxCode) {
  ComPtr<IKTRXTaxGroup> group = FindGroupOfTax(taxCode);
  return group ? group->GetTaxInfoList()->Find(taxCode) : nullptr;
}

// Tax burden, clients, backups, approved items.

int32_t TTaxBurdenInfoList::IndexOf(const std::string& nsrsbh, const std::string& szdm) {
  return items_.IndexWhere(
      [&](ITaxBurdenInfo* t) { return EqualsIgnoreCase(t->GetNSRSBH(), nsrsbh) && t->GetSZDM() == szdm; });
}

ComPtr<ITaxBurdenInfo> TTaxBurdenInfoList::Find(const std::string& nsrsbh, const std::string& szdm) {
  std::lock_guard lock(items_.mutex());
  return items_.Get(IndexOf(nsrsbh, szdm));
}

ComPtr<ITaxClientInfo> TTaxClientInfoList::FindOrCreate(const std::string& nsrsbh) {
  std::lock_guard lock(items_.mutex());
  if (ComPtr<ITaxClientInfo> found = Find(nsrsbh)) return found;
  ComPtr<ITaxClientInfo> item = NewItem();
  item->SetNSRSBH(nsrsbh);
  items_.Add(nsrsbh, item.get());
  return item;
}

int32_t TTaxBackupInfoList::IndexOf(const std::string& nsrsbh, int32_t bfhflx) {
  return items_.IndexWhere(
      [&](ITaxBackupInfo* b) { return EqualsIgnoreCase(b->GetNSRSBH(), nsrsbh) && b->GetBFHFLX() == bfhflx; });
}

ComPtr<ITaxBackupInfo> TTaxBackupInfoList::Find(const std::string& nsrsbh, int32_t bfhflx) {
  std::lock_guard lock(items_.mutex());
  return items_.Get(IndexOf(nsrsbh, bfhflx));
}

std::string TTaxBackupInfoList::ToJson() {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  items_.ForEach([&](ITaxBackupInfo* b) {
    array.push_back({{"qysh", b->GetNSRSBH()}, {"scbfsj", b->GetGXSJ()}});
  });
  return DumpJson(array, true);
}

void TTaxApprovedInfoList::Insert(int32_t index, ITaxApprovedInfo* item) {
  if (item) items_.Insert(index, item->GetNsrsbh(), item);
}

// Tax-copy states.

int32_t TTaxCBSQKInfoList::Find(const std::string& nsrsbh, const std::string& sbssq) {
  return items_.IndexWhere(
      [&](ITaxCBSQKInfo* c) { return EqualsIgnoreCase(c->GetNsrsbh(), nsrsbh) && c->GetSbssq() == sbssq; });
}

ComPtr<ITaxCBSQKInfo> TTaxCBSQKInfoList::FindItem(const std::string& nsrsbh, const std::string& sbssq) {
  std::lock_guard lock(items_.mutex());
  return items_.Get(Find(nsrsbh, sbssq));
}

ComPtr<ITaxCBSQKInfo> TTaxCBSQKInfoList::NewItem(const std::string& nsrsbh, const std::string& sbssq,
                                                 const std::string& appcode) {
  ComPtr<ITaxCBSQKInfo> item = MakeComAs<ITaxCBSQKInfo, TTaxCBSQKInfo>();
  item->SetNsrsbh(nsrsbh);
  item->SetSbssq(sbssq);
  item->SetAppCode(appcode);
  item->SetModified(false);
  return item;
}

// The agency.

std::string TTaxAgencyInfo::GetValue(const std::string& name) {
  return d_.With([&](D& d) { return NamedTextGet(d.values, name); });
}

void TTaxAgencyInfo::SetValue(const std::string& name, const std::string& value) {
  d_.With([&](D& d) { NamedTextSet(d.values, name, value); });
}

int32_t TTaxAgencyInfo::ValueCount() {
  return d_.With([](D& d) { return static_cast<int32_t>(d.values.size()); });
}

std::string TTaxAgencyInfo::ValueName(int32_t index) {
  return d_.With([&](D& d) {
    return index >= 0 && index < static_cast<int32_t>(d.values.size()) ? d.values[index].first : std::string();
  });
}

}  // namespace ktrx
