// Registering a host service class whose instances take no creation parameters.
#pragma once

#include <string>

#include "host/host.h"

namespace ktrx::host {

// Registers name ("servicelib") to create a new T, handed out as I, on each
// request. Answers true, for use in a static initializer:
//   const bool kRegistered = RegisterHostServiceClass<IFoo, TFoo>("Foo.svr");
template <class I, class T>
bool RegisterHostServiceClass(const std::string& name) {
  RegisterHostService(name, [](const std::string&) -> ComPtr<IInterface> { return MakeComAs<I, T>(); });
  return true;
}

}  // namespace ktrx::host
