// The typed face of a keyed interface list of the host's list service, shared by
// the information lists. The host list locks each call; the recursive lock here
// makes a scan and the change that follows it one step, and lets a list be held
// by one thread across several calls (BeginUpdate/EndUpdate).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/info_generation.h"
#include "frame/services.h"
#include "ktrx/com.h"
#include "ktrx/host/list_service.h"

namespace ktrx {

// A new keyed interface list of the host (kind 389). Throws ServiceError when the
// host's list service is missing.
ComPtr<IKeyedInterfaceList> NewHostInterfaceList();
// A new named-value record of the host (kind 389).
ComPtr<INamedValues> NewHostNamedValues();

template <class I>
class TypedKeyedList {
 public:
  TypedKeyedList() : list_(NewHostInterfaceList()) {}

  std::recursive_mutex& mutex() { return mu_; }
  IKeyedInterfaceList* raw() { return list_.get(); }

  int32_t Count() {
    std::lock_guard lock(mu_);
    return list_->Count();
  }
  ComPtr<I> Get(int32_t index) {
    std::lock_guard lock(mu_);
    if (index < 0 || index >= list_->Count()) return nullptr;
    return QueryAs<I>(list_->Get(index).get());
  }
  ComPtr<I> GetByKey(const std::string& key) {
    std::lock_guard lock(mu_);
    return QueryAs<I>(list_->GetByKey(key).get());
  }
  int32_t IndexOfKey(const std::string& key) {
    std::lock_guard lock(mu_);
    return list_->IndexOfKey(key);
  }
  std::string KeyAt(int32_t index) {
    std::lock_guard lock(mu_);
    return list_->KeyAt(index);
  }
  ComPtr<I> First() { return Get(0); }
  ComPtr<I> Last() {
    std::lock_guard lock(mu_);
    return Get(list_->Count() - 1);
  }
  // Replaces the item at index, keeping its key; out of range does nothing.
  void Set(int32_t index, I* item) {
    std::lock_guard lock(mu_);
    if (index >= 0 && index < list_->Count()) list_->Set(index, item);
    BumpInfoGeneration();
  }
  int32_t Add(const std::string& key, I* item) {
    std::lock_guard lock(mu_);
    int32_t at = list_->Add(key, item);
    BumpInfoGeneration();
    return at;
  }
  // An index past the end appends; a negative one inserts first.
  void Insert(int32_t index, const std::string& key, I* item) {
    std::lock_guard lock(mu_);
    int32_t n = list_->Count();
    list_->Insert(index < 0 ? 0 : (index > n ? n : index), key, item);
    BumpInfoGeneration();
  }
  int32_t IndexOf(I* item) {
    if (!item) return -1;
    std::lock_guard lock(mu_);
    return list_->IndexOf(item);
  }
  void Delete(int32_t index) {
    std::lock_guard lock(mu_);
    if (index >= 0 && index < list_->Count()) list_->Delete(index);
    BumpInfoGeneration();
  }
  int32_t Remove(I* item) {
    if (!item) return -1;
    std::lock_guard lock(mu_);
    int32_t at = list_->Remove(item);
    BumpInfoGeneration();
    return at;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    list_->Clear();
    BumpInfoGeneration();
  }
  // The index of the first item for which match(item) holds; -1 when none.
  template <class Match>
  int32_t IndexWhere(Match match) {
    std::lock_guard lock(mu_);
    int32_t n = list_->Count();
    for (int32_t i = 0; i < n; ++i) {
      ComPtr<I> item = QueryAs<I>(list_->Get(i).get());
      if (item && match(item.get())) return i;
    }
    return -1;
  }
  template <class Match>
  ComPtr<I> FindWhere(Match match) {
    std::lock_guard lock(mu_);
    return Get(IndexWhere(match));
  }
  // Calls visit(item) for each item in order (under the lock).
  template <class Visit>
  void ForEach(Visit visit) {
    std::lock_guard lock(mu_);
    int32_t n = list_->Count();
    for (int32_t i = 0; i < n; ++i)
      if (ComPtr<I> item = QueryAs<I>(list_->Get(i).get())) visit(item.get());
  }

 private:
  std::recursive_mutex mu_;
  ComPtr<IKeyedInterfaceList> list_;
};

}  // namespace ktrx
