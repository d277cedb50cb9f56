// The one place that moves rows into and out of the domain model's information
// objects. Each object kind has one property table: the row name of a property
// with the object's getter and setter, the value as text (flags "1"/"0", numbers
// in decimal, bytes as they are). The managers work on rows and call the
// templates below; nothing else touches an object's properties.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datamgr/row.h"
#include "ktrx/company_info.h"
#include "ktrx/declare_info.h"
#include "ktrx/info_lists.h"

namespace ktrx {

template <class I>
struct Property {
  const char* name;
  std::function<std::string(I*)> get;
  std::function<void(I*, const std::string&)> set;
};
template <class I>
using PropertyTable = std::vector<Property<I>>;

// The property tables, one per object kind (the argument only selects the kind).
const PropertyTable<ITaxDeclareInfoV2>& PropertiesOf(ITaxDeclareInfoV2*);
const PropertyTable<ITaxDeclareReportInfoV3>& PropertiesOf(ITaxDeclareReportInfoV3*);
const PropertyTable<ITaxBackupInfo>& PropertiesOf(ITaxBackupInfo*);
const PropertyTable<ITaxClientInfo>& PropertiesOf(ITaxClientInfo*);
const PropertyTable<ITaxCBSQKInfo>& PropertiesOf(ITaxCBSQKInfo*);
const PropertyTable<IKTRXCompanyInfo>& PropertiesOf(IKTRXCompanyInfo*);
const PropertyTable<ITaxBurdenInfo>& PropertiesOf(ITaxBurdenInfo*);
const PropertyTable<IKTRXTaxGroup>& PropertiesOf(IKTRXTaxGroup*);
const PropertyTable<IKTRXTaxInfo>& PropertiesOf(IKTRXTaxInfo*);

// A new, empty item of each list kind (not yet added).
ComPtr<ITaxDeclareInfoV2> NewItemOf(ITaxDeclareInfoList* list);
ComPtr<ITaxDeclareReportInfoV3> NewItemOf(ITaxDeclareReportInfoList* list);
ComPtr<ITaxBackupInfo> NewItemOf(ITaxBackupInfoList* list);
ComPtr<ITaxClientInfo> NewItemOf(ITaxClientInfoList* list);
ComPtr<ITaxCBSQKInfo> NewItemOf(ITaxCBSQKInfoList* list);
ComPtr<IKTRXCompanyInfo> NewItemOf(IKTRXCompanyInfoList* list);
ComPtr<ITaxBurdenInfo> NewItemOf(ITaxBurdenInfoList* list);
ComPtr<IKTRXTaxGroup> NewItemOf(IKTRXTaxGroupList* list);
ComPtr<IKTRXTaxInfo> NewItemOf(IKTRXTaxInfoList* list);

// The item interface of a list kind.
template <class L>
using ItemType = std::remove_pointer_t<decltype(std::declval<L&>().Items(0).get())>;

template <class I>
const Property<I>* FindProperty(const std::string& name) {
  // Rows are filled by the thousand: the table is indexed by name once.
  static const std::unordered_map<std::string, const Property<I>*> index = [] {
    std::unordered_map<std::string, const Property<I>*> m;
    for (const Property<I>& p : PropertiesOf(static_cast<I*>(nullptr))) m.emplace(p.name, &p);
    return m;
  }();
  auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

// The named properties of an object (an empty row for none). A name the kind
// does not have is a fault of the caller's field list.
template <class I>
Row ReadObject(I* object, const std::vector<std::string>& names) {
  Row row;
  if (!object) return row;
  row.reserve(names.size());
  for (const std::string& n : names) {
    const Property<I>* p = FindProperty<I>(n);
    if (!p) throw std::logic_error("信息对象没有属性：" + n);
    row.append(n, p->get(object));
  }
  return row;
}

// Sets the properties the row names; names the kind does not have (such as a
// query's validity column) are left out.
template <class I>
void FillObject(I* object, const Row& row) {
  if (!object) return;
  for (const auto& [name, value] : row)
    if (const Property<I>* p = FindProperty<I>(name)) p->set(object, value);
}

// A new item of the list filled from the row and then added (a list keys an item
// by its fields when it is added); nil when the list makes no item.
template <class L>
ComPtr<ItemType<L>> AppendItem(L* list, const Row& row) {
  if (!list) return nullptr;
  ComPtr<ItemType<L>> item = NewItemOf(list);
  if (!item) return nullptr;
  FillObject(item.get(), row);
  // A tax-copy record as read from the database has no change to save.
  if constexpr (std::is_same_v<ItemType<L>, ITaxCBSQKInfo>) item->SetModified(false);
  list->Add(item.get());
  return item;
}

// Appends many rows of one shape (the same names in the same order) to a list:
// the properties are looked up once, for the first row, not for every row.
template <class L>
class ItemAppender {
 public:
  using I = ItemType<L>;
  explicit ItemAppender(L* list) : list_(list) {}

  void Append(const Row& row) {
    if (!list_) return;
    if (bound_.size() != row.size()) {
      bound_.clear();
      for (const auto& entry : row) bound_.push_back(FindProperty<I>(entry.first));
    }
    ComPtr<I> item = NewItemOf(list_);
    if (!item) return;
    size_t i = 0;
    for (const auto& entry : row) {
      if (const Property<I>* p = bound_[i++]) p->set(item.get(), entry.second);
    }
    if constexpr (std::is_same_v<I, ITaxCBSQKInfo>) item->SetModified(false);
    list_->Add(item.get());
  }

 private:
  L* list_;
  std::vector<const Property<I>*> bound_;
};

}  // namespace ktrx
