// The host's list service "svrlib://servicelib/ListService.svr".
//
// Edge rules (the interface returns no status for them): an index outside the
// list makes Get answer nil, KeyAt an empty key, and Set and Delete change
// nothing; Insert clamps its index into [0, Count], so an item is never lost.
// Items are released outside the list's lock, so an item whose destruction
// touches the list again does not deadlock.
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/service_lib/host_service_class.h"
#include "ktrx/host/list_service.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

// The unknown interface of an object: what identity comparisons use.
ComPtr<IInterface> Identity(IInterface* p) { return QueryAs<IInterface>(p); }

class TKeyedInterfaceList : public Implements<ComObject, IKeyedInterfaceList> {
 public:
  int32_t Count() override {
    std::lock_guard lock(mu_);
    return static_cast<int32_t>(entries_.size());
  }

  ComPtr<IInterface> Get(int32_t index) override {
    std::lock_guard lock(mu_);
    return InRange(index) ? entries_[index].item : nullptr;
  }

  ComPtr<IInterface> GetByKey(const std::string& key) override {
    std::lock_guard lock(mu_);
    int32_t i = FindKey(key);
    return i < 0 ? nullptr : entries_[i].item;
  }

  std::string KeyAt(int32_t index) override {
    std::lock_guard lock(mu_);
    return InRange(index) ? entries_[index].key : std::string();
  }

  void Set(int32_t index, IInterface* item) override {
    ComPtr<IInterface> keep(item);  // taken before the lock: the old item is released after it
    std::lock_guard lock(mu_);
    if (InRange(index)) entries_[index].item.swap(keep);
  }

  void SetByKey(const std::string& key, IInterface* item) override {
    ComPtr<IInterface> keep(item);
    std::lock_guard lock(mu_);
    int32_t i = FindKey(key);
    if (i < 0)
      Append(key, std::move(keep));
    else
      entries_[i].item.swap(keep);
  }

  int32_t Add(const std::string& key, IInterface* item) override {
    ComPtr<IInterface> keep(item);
    std::lock_guard lock(mu_);
    return Append(key, std::move(keep));
  }

  void Insert(int32_t index, const std::string& key, IInterface* item) override {
    ComPtr<IInterface> keep(item);
    std::lock_guard lock(mu_);
    size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), entries_.size());
    entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(at), Entry{key, std::move(keep)});
    index_valid_ = false;
  }

  int32_t IndexOf(IInterface* item) override {
    ComPtr<IInterface> id = Identity(item);
    std::lock_guard lock(mu_);
    return FindItem(id.get());
  }

  int32_t IndexOfKey(const std::string& key) override {
    std::lock_guard lock(mu_);
    return FindKey(key);
  }

  void Clear() override {
    std::vector<Entry> drop;
    std::lock_guard lock(mu_);
    drop.swap(entries_);
    index_valid_ = false;
  }

  void Delete(int32_t index) override {
    Entry drop;
    std::lock_guard lock(mu_);
    if (!InRange(index)) return;
    drop = std::move(entries_[index]);
    entries_.erase(entries_.begin() + index);
    index_valid_ = false;
  }

  int32_t Remove(IInterface* item) override {
    ComPtr<IInterface> id = Identity(item);
    Entry drop;
    std::lock_guard lock(mu_);
    int32_t i = FindItem(id.get());
    if (i < 0) return -1;
    drop = std::move(entries_[i]);
    entries_.erase(entries_.begin() + i);
    index_valid_ = false;
    return i;
  }

 private:
  struct Entry {
    std::string key;
    ComPtr<IInterface> item;
  };

  bool InRange(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < entries_.size(); }

  // Lists of thousands of companies are looked up by key over and over: an index
  // of the first position of each lower-cased key, kept up to date by appends and
  // rebuilt on the next lookup after any other change.
  int32_t FindKey(const std::string& key) {
    if (!index_valid_) {
      index_.clear();
      for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(AsciiLower(entries_[i].key), static_cast<int32_t>(i));
      index_valid_ = true;
    }
    auto it = index_.find(AsciiLower(key));
    return it == index_.end() ? -1 : it->second;
  }

  int32_t Append(const std::string& key, ComPtr<IInterface> item) {
    entries_.push_back({key, std::move(item)});
    int32_t at = static_cast<int32_t>(entries_.size()) - 1;
    if (index_valid_) index_.emplace(AsciiLower(key), at);  // keeps an earlier entry's place
    return at;
  }

  // id is the unknown interface of the item looked for (nil finds a nil item).
  int32_t FindItem(IInterface* id) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
      IInterface* p = entries_[i].item.get();
      if (!p ? !id : (id && Identity(p).get() == id)) return static_cast<int32_t>(i);
    }
    return -1;
  }

  std::mutex mu_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, int32_t> index_;
  bool index_valid_ = false;
};

class TNamedValues : public Implements<ComObject, INamedValues> {
 public:
  int32_t Count() override {
    std::lock_guard lock(mu_);
    return static_cast<int32_t>(values_.size());
  }

  std::string NameAt(int32_t index) override {
    std::lock_guard lock(mu_);
    return InRange(index) ? values_[index].first : std::string();
  }

  std::string ValueAt(int32_t index) override {
    std::lock_guard lock(mu_);
    return InRange(index) ? values_[index].second : std::string();
  }

  bool Has(const std::string& name) override {
    std::lock_guard lock(mu_);
    return Find(name) >= 0;
  }

  std::string GetValue(const std::string& name) override { return GetValueDef(name, {}); }

  std::string GetValueDef(const std::string& name, const std::string& defaultValue) override {
    std::lock_guard lock(mu_);
    int32_t i = Find(name);
    return i < 0 ? defaultValue : values_[i].second;
  }

  void SetValue(const std::string& name, const std::string& value) override {
    std::lock_guard lock(mu_);
    int32_t i = Find(name);
    if (i < 0)
      values_.emplace_back(name, value);
    else
      values_[i].second = value;
  }

  void Delete(const std::string& name) override {
    std::lock_guard lock(mu_);
    int32_t i = Find(name);
    if (i >= 0) values_.erase(values_.begin() + i);
  }

  // Empties the values and drops the sub-records.
  void Clear() override {
    std::map<std::string, ComPtr<INamedValues>> drop;
    std::lock_guard lock(mu_);
    values_.clear();
    drop.swap(children_);
  }

  ComPtr<INamedValues> GetChild(const std::string& name) override {
    std::lock_guard lock(mu_);
    ComPtr<INamedValues>& child = children_[AsciiLower(name)];
    if (!child) child = MakeComAs<INamedValues, TNamedValues>();
    return child;
  }

 private:
  bool InRange(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < values_.size(); }

  int32_t Find(const std::string& name) const {
    for (size_t i = 0; i < values_.size(); ++i)
      if (EqualsIgnoreCase(values_[i].first, name)) return static_cast<int32_t>(i);
    return -1;
  }

  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> values_;
  std::map<std::string, ComPtr<INamedValues>> children_;  // lower-case name -> record
};

// Only the keyed kind exists; any other kind answers nil so that a caller asking
// for a list this host does not have sees the failure at once.
class TListService : public Implements<ComObject, IListService> {
 public:
  ComPtr<IKeyedInterfaceList> NewInterfaceList(int32_t kind) override {
    if (kind != kListKindKeyed) return nullptr;
    return MakeComAs<IKeyedInterfaceList, TKeyedInterfaceList>();
  }

  ComPtr<INamedValues> NewNamedValues(int32_t kind) override {
    if (kind != kListKindKeyed) return nullptr;
    return MakeComAs<INamedValues, TNamedValues>();
  }
};

const bool kRegistered = RegisterHostServiceClass<IListService, TListService>("ListService.svr");

}  // namespace

ComPtr<INamedValues> NewHostNamedValues() { return MakeComAs<INamedValues, TNamedValues>(); }
}  // namespace ktrx::host
