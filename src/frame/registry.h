// The registry of service classes, the start-up and shut-down lists, and the class
// references the registration records carry.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "frame/server_object.h"
#include "ktrx/module.h"

namespace ktrx {

// The class reference of a registered class: how to build, size and query it.
struct ServerClass {
  std::string className;
  int32_t instanceSize = 0;
  ComObject* (*createPlain)() = nullptr;                           // nil: needs params
  ComObject* (*createWithParams)(const std::string& params) = nullptr;  // nil: plain only
  std::vector<InterfaceEntry> interfaces;
  InterfaceTable table{0, nullptr};
};

// The class reference of T, built once. T is constructible from the parameter
// text, from nothing, or both.
template <class T>
const ServerClass* ServerClassOf() {
  static const ServerClass cls = [] {
    ServerClass c;
    c.className = ClassNameOf(typeid(T));
    c.instanceSize = static_cast<int32_t>(sizeof(T));
    if constexpr (std::is_default_constructible_v<T>) c.createPlain = []() -> ComObject* { return new T(); };
    if constexpr (std::is_constructible_v<T, const std::string&>)
      c.createWithParams = [](const std::string& p) -> ComObject* { return new T(p); };
    if constexpr (requires { T::kImplementedIIDs; })
      for (const Guid& g : T::kImplementedIIDs) c.interfaces.push_back(InterfaceEntry{g});
    return c;
  }();
  return &cls;
}

// Does nothing for an empty name. A name registered again gets the new record for
// lookups; the old record stays readable until the module unloads.
void RegisterServiceClass(const std::string& name, const ServerClass* cls, bool createWithParams);
inline void RegisterServiceClassPlain(const std::string& name, const ServerClass* cls) {
  RegisterServiceClass(name, cls, false);
}
inline void RegisterServerObjectClass(const std::string& name, const ServerClass* cls) {
  RegisterServiceClass(name, cls, true);
}
// Removes a name; an unknown name is ignored.
void UnregisterServiceClass(const std::string& name);
// The record under a name (without regard to case), or nil.
const TServerClassRec* FindServiceClass(const std::string& name);
// The registered names, in registration order.
std::vector<std::string> RegisteredServiceNames();

using ServiceProc = void (*)();
// Appends a procedure; nil or one already listed is ignored.
void AddServiceInitProc(ServiceProc proc);
void AddServiceFinalProc(ServiceProc proc);

// Registers T under name at load time and unregisters it at unload:
//   KTRX_REGISTER_SERVICE("KTRXSysConfig.svr", TKTRXSysConfig, true);
#define KTRX_REGISTER_SERVICE(name, cls, withParams)                                        \
  namespace {                                                                               \
  struct cls##Registration {                                                                \
    cls##Registration() { ::ktrx::RegisterServiceClass(name, ::ktrx::ServerClassOf<cls>(), withParams); } \
    ~cls##Registration() { ::ktrx::UnregisterServiceClass(name); }                          \
  } cls##RegistrationInstance;                                                              \
  }

}  // namespace ktrx
