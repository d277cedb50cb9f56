// The host's list service "svrlib://servicelib/ListService.svr": keyed lists of
// interfaces and named-value records. Keys and names compare without regard to
// case. Lists are safe to use from several threads (one lock per list).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

// The list kind the module asks for: keyed, case-insensitive.
inline constexpr int32_t kListKindKeyed = 389;

// A list of interface references, each under a text key (keys may repeat; a
// lookup by key answers the first).
struct IKeyedInterfaceList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{9F4B2E61-C07A-4D35-8B19-E2A65D0C7F48}");

  virtual int32_t Count() = 0;
  virtual ComPtr<IInterface> Get(int32_t index) = 0;  // nil out of range
  virtual ComPtr<IInterface> GetByKey(const std::string& key) = 0;  // nil when absent
  virtual std::string KeyAt(int32_t index) = 0;
  virtual void Set(int32_t index, IInterface* item) = 0;
  // Replaces the item of the first entry with the key, or adds one.
  virtual void SetByKey(const std::string& key, IInterface* item) = 0;
  virtual int32_t Add(const std::string& key, IInterface* item) = 0;  // the new index
  virtual void Insert(int32_t index, const std::string& key, IInterface* item) = 0;
  // Compares object identity (the unknown interface of each).
  virtual int32_t IndexOf(IInterface* item) = 0;
  virtual int32_t IndexOfKey(const std::string& key) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int32_t index) = 0;
  // Removes the first entry holding item; answers its former index or -1.
  virtual int32_t Remove(IInterface* item) = 0;

 protected:
  ~IKeyedInterfaceList() = default;
};

// A record of named text values (names compared without regard to case; the order
// of first setting is kept).
struct INamedValues : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{1D7C5A93-E48B-4F26-A0D3-6B9F2C17E5A0}");

  virtual int32_t Count() = 0;
  virtual std::string NameAt(int32_t index) = 0;
  virtual std::string ValueAt(int32_t index) = 0;
  virtual bool Has(const std::string& name) = 0;
  virtual std::string GetValue(const std::string& name) = 0;  // empty when absent
  virtual std::string GetValueDef(const std::string& name, const std::string& defaultValue) = 0;
  virtual void SetValue(const std::string& name, const std::string& value) = 0;
  virtual void Delete(const std::string& name) = 0;
  virtual void Clear() = 0;
  // A named sub-record (created on first request).
  virtual ComPtr<INamedValues> GetChild(const std::string& name) = 0;

 protected:
  ~INamedValues() = default;
};

struct IListService : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{4E8A1C07-B2D6-4F93-8E5A-0C7D3B9F1A62}");

  // A new, empty keyed interface list of a kind (kListKindKeyed).
  virtual ComPtr<IKeyedInterfaceList> NewInterfaceList(int32_t kind) = 0;
  // A new, empty named-value record of a kind (kListKindKeyed).
  virtual ComPtr<INamedValues> NewNamedValues(int32_t kind) = 0;

 protected:
  ~IListService() = default;
};

}  // namespace ktrx
