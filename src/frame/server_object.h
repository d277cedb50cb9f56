// TServerObject: the base of every named service object. It carries its own
// reference count (with the debug trace of count changes), the server name taken
// from the creation parameters, and two stored tags.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"
#include "ktrx/server_object.h"

namespace ktrx {

class TServerObject : public ComObject {
 public:
  // The plain constructor: empty server name.
  TServerObject() = default;
  // The constructor the registration record calls: Params is "key=value;..." and
  // the value of ServerName becomes the server name (empty when absent).
  explicit TServerObject(const std::string& params);
  ~TServerObject() override = default;

  // The server-object operations, in their slot order.
  virtual void* GetModuleInstance();
  virtual bool IsDestroying() { return Destroying(); }
  virtual int32_t GetRefCount() { return RefCount(); }
  virtual void GetServerName(std::string& name) { name = server_name_; }
  virtual intptr_t GetTag1() { return tag1_; }
  virtual intptr_t GetTag2() { return tag2_; }
  virtual void SetServerName(const std::string& name) { server_name_ = name; }
  virtual void SetTag1(intptr_t value) { tag1_ = value; }
  virtual void SetTag2(intptr_t value) { tag2_ = value; }
  virtual int32_t ServerCall(intptr_t) { return -1; }
  virtual void DoNothing() {}
  [[noreturn]] virtual void NotImplemented();
  virtual void GetClassNameW(std::string& name) { name = ClassName(); }

  // The class name of the most derived class, without namespaces ("TKTRXAppManager").
  std::string ClassName() const;
  const std::string& ServerName() const { return server_name_; }

  // When true every count change is logged.
  void SetDebugRefCount(bool on) { debug_ref_count_ = on; }

  int32_t DoAddRef() override;
  int32_t DoRelease() override;

 private:
  std::string server_name_;
  intptr_t tag1_ = 0;
  intptr_t tag2_ = 0;
  bool debug_ref_count_ = false;
};

// The class name of T without namespaces.
std::string ClassNameOf(const std::type_info& type);

namespace detail {

// Server objects: one set of overrides serves the server-object operations of every
// listed interface (they all derive from IServerObject).
template <class Base, class... Is>
struct BridgeSelect<Base, std::enable_if_t<std::is_base_of_v<TServerObject, Base>>, Is...> {
  struct type : Base, Is... {
    using Base::Base;
    void* GetModuleInstance() override { return Base::GetModuleInstance(); }
    bool IsDestroying() override { return Base::IsDestroying(); }
    int32_t GetRefCount() override { return Base::GetRefCount(); }
    void GetServerName(std::string& name) override { Base::GetServerName(name); }
    intptr_t GetTag1() override { return Base::GetTag1(); }
    intptr_t GetTag2() override { return Base::GetTag2(); }
    void SetServerName(const std::string& name) override { Base::SetServerName(name); }
    void SetTag1(intptr_t value) override { Base::SetTag1(value); }
    void SetTag2(intptr_t value) override { Base::SetTag2(value); }
    int32_t ServerCall(intptr_t arg) override { return Base::ServerCall(arg); }
    void DoNothing() override { Base::DoNothing(); }
    [[noreturn]] void NotImplemented() override { Base::NotImplemented(); }
    void GetClassNameW(std::string& name) override { Base::GetClassNameW(name); }
  };
};

}  // namespace detail

}  // namespace ktrx
