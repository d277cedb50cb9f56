/*
 * Supplies the parts of the service base class that rest on the C++ runtime and the loader: the
 * name taken from the creation text, the module's load address, traced reference counting and
 * readable class names. The counting overrides wrap those of ComObject and step aside once
 * destruction has begun. ClassNameOf serves the trace through ClassName and also gives
 * GetModuleInstance an address inside this module.
 */
#include "frame/server_object.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "frame/log.h"
#include "util/param_text.h"

namespace ktrx {

TServerObject::TServerObject(const std::string& params) { GetParamValue(params, "ServerName", server_name_); }

void* TServerObject::GetModuleInstance() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ClassNameOf), &info) != 0) return info.dli_fbase;
  return nullptr;
}

void TServerObject::NotImplemented() { throw std::runtime_error("not implementation!"); }

std::string TServerObject::ClassName() const { return ClassNameOf(typeid(*this)); }

// During destruction the count stays untouched, so a temporary reference taken and dropped in a
// destructor cannot reach zero and start a second deletion.
int32_t TServerObject::DoAddRef() {
  if (Destroying()) return RefCount();
  int32_t n = ComObject::DoAddRef();
  if (debug_ref_count_) LogMsgFmt("对象[%s]的引用计数[%d]加1，现在为[%d]", ClassName(), n - 1, n);
  return n;
}

int32_t TServerObject::DoRelease() {
  if (Destroying()) return RefCount();
  // Logged before the decrement because the last release may destroy the object, after which
  // neither its class name nor its count can be read.
  if (debug_ref_count_) {
    int32_t before = RefCount();
    LogMsgFmt("对象[%s]的引用计数[%d]减1，现在为[%d]", ClassName(), before, before - 1);
  }
  return ComObject::DoRelease();
}

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns malloc memory, hence free as the deleter. If it fails, the raw type
  // name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Drop namespaces and template arguments: "ktrx::TFoo" -> "TFoo".
  if (size_t lt = name.find('<'); lt != std::string::npos) name.resize(lt);
  // Works only after the template arguments are cut, as they may contain "::" too:
  // "a::TBox<b::TItem>" becomes "a::TBox", then "TBox".
  if (size_t colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

}  // namespace ktrx
