#include "app/app_test_support.h"

#include <mutex>
#include <vector>

#include "frame/services.h"
#include "host/host.h"
#include "ktrx/host/list_service.h"
#include "ktrx/host/servicelib.h"
#include "ktrx/module.h"
#include "util/encoding.h"

namespace ktrx::testing {
namespace {

// A minimal keyed list: the interface's semantics, one lock per list.
class TestKeyedList : public Implements<ComObject, IKeyedInterfaceList> {
 public:
  int32_t Count() override {
    std::lock_guard l(mu_);
    return static_cast<int32_t>(items_.size());
  }
  ComPtr<IInterface> Get(int32_t i) override {
    std::lock_guard l(mu_);
    return In(i) ? items_[i].second : nullptr;
  }
  ComPtr<IInterface> GetByKey(const std::string& key) override {
    std::lock_guard l(mu_);
    int32_t i = Find(key);
    return i < 0 ? nullptr : items_[i].second;
  }
  std::string KeyAt(int32_t i) override {
    std::lock_guard l(mu_);
    return In(i) ? items_[i].first : std::string();
  }
  void Set(int32_t i, IInterface* item) override {
    std::lock_guard l(mu_);
    if (In(i)) items_[i].second = item;
  }
  void SetByKey(const std::string& key, IInterface* item) override {
    std::lock_guard l(mu_);
    int32_t i = Find(key);
    if (i < 0)
      items_.emplace_back(key, item);
    else
      items_[i].second = item;
  }
  int32_t Add(const std::string& key, IInterface* item) override {
    std::lock_guard l(mu_);
    items_.emplace_back(key, item);
    return static_cast<int32_t>(items_.size()) - 1;
  }
  void Insert(int32_t i, const std::string& key, IInterface* item) override {
    std::lock_guard l(mu_);
    if (i < 0 || i > static_cast<int32_t>(items_.size())) i = static_cast<int32_t>(items_.size());
    items_.insert(items_.begin() + i, {key, ComPtr<IInterface>(item)});
  }
  int32_t IndexOf(IInterface* item) override {
    std::lock_guard l(mu_);
    return IndexOfLocked(item);
  }
  int32_t IndexOfKey(const std::string& key) override {
    std::lock_guard l(mu_);
    return Find(key);
  }
  void Clear() override {
    std::vector<std::pair<std::string, ComPtr<IInterface>>> drop;
    std::lock_guard l(mu_);
    drop.swap(items_);
  }
  void Delete(int32_t i) override {
    std::lock_guard l(mu_);
    if (In(i)) items_.erase(items_.begin() + i);
  }
  int32_t Remove(IInterface* item) override {
    std::lock_guard l(mu_);
    int32_t i = IndexOfLocked(item);
    if (i >= 0) items_.erase(items_.begin() + i);
    return i;
  }

 private:
  bool In(int32_t i) const { return i >= 0 && i < static_cast<int32_t>(items_.size()); }
  int32_t Find(const std::string& key) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (EqualsIgnoreCase(items_[i].first, key)) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t IndexOfLocked(IInterface* item) const {
    ComPtr<IInterface> unk = QueryAs<IInterface>(item);
    for (size_t i = 0; i < items_.size(); ++i)
      if (QueryAs<IInterface>(items_[i].second.get()) == unk) return static_cast<int32_t>(i);
    return -1;
  }
  std::mutex mu_;
  std::vector<std::pair<std::string, ComPtr<IInterface>>> items_;
};

class TestNamedValues : public Implements<ComObject, INamedValues> {
 public:
  int32_t Count() override {
    std::lock_guard l(mu_);
    return static_cast<int32_t>(values_.size());
  }
  std::string NameAt(int32_t i) override {
    std::lock_guard l(mu_);
    return i >= 0 && i < static_cast<int32_t>(values_.size()) ? values_[i].first : std::string();
  }
  std::string ValueAt(int32_t i) override {
    std::lock_guard l(mu_);
    return i >= 0 && i < static_cast<int32_t>(values_.size()) ? values_[i].second : std::string();
  }
  bool Has(const std::string& name) override {
    std::lock_guard l(mu_);
    return Find(name) >= 0;
  }
  std::string GetValue(const std::string& name) override { return GetValueDef(name, ""); }
  std::string GetValueDef(const std::string& name, const std::string& def) override {
    std::lock_guard l(mu_);
    int32_t i = Find(name);
    return i < 0 ? def : values_[i].second;
  }
  void SetValue(const std::string& name, const std::string& value) override {
    std::lock_guard l(mu_);
    int32_t i = Find(name);
    if (i < 0)
      values_.emplace_back(name, value);
    else
      values_[i].second = value;
  }
  void Delete(const std::string& name) override {
    std::lock_guard l(mu_);
    int32_t i = Find(name);
    if (i >= 0) values_.erase(values_.begin() + i);
  }
  void Clear() override {
    std::lock_guard l(mu_);
    values_.clear();
  }
  ComPtr<INamedValues> GetChild(const std::string&) override { return nullptr; }

 private:
  int32_t Find(const std::string& name) const {
    for (size_t i = 0; i < values_.size(); ++i)
      if (EqualsIgnoreCase(values_[i].first, name)) return static_cast<int32_t>(i);
    return -1;
  }
  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> values_;
};

class TestListService : public Implements<ComObject, IListService> {
 public:
  ComPtr<IKeyedInterfaceList> NewInterfaceList(int32_t) override {
    return MakeComAs<IKeyedInterfaceList, TestKeyedList>();
  }
  ComPtr<INamedValues> NewNamedValues(int32_t) override { return MakeComAs<INamedValues, TestNamedValues>(); }
};

}  // namespace

void InstallAppTestServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    host::RegisterHostService("ListService.svr", [](const std::string&) {
      return ComPtr<IInterface>(MakeComAs<IListService, TestListService>());
    });
    SvrLibRegisterLibrary(u"velmora.ktrx", &GetServiceClass_50F165E61988);
  });
}

void AppTest::SetUp() {
  InstallAppTestServices();
  root_ = std::make_unique<testing::TestRoot>();
}

void AppTest::TearDown() {
  ktrx::ClearServiceCache();
  host::ClearServiceCache();
  root_.reset();
}

}  // namespace ktrx::testing
