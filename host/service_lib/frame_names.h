// The service names a loaded module has registered.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "ktrx/service_registry.h"

namespace ktrx::host {

// Asks the module's own registry class for the names. The list is empty when the module has no
// such class or the object lacks the interface.
inline std::vector<std::string> RegisteredNames(const LoadedModule& module) {
  std::vector<std::string> names;
  const TServerClassRec* rec = module.GetServiceClass(kServiceRegistryName);
  if (!rec) return names;
  void* obj = rec->CreateInstance(rec, u"");
  ComPtr<IKTRXServiceRegistry> reg;
  if (obj && rec->GetInterface(rec, obj, &IKTRXServiceRegistry::kIID, reg.PutVoid())) {
    reg->GetServiceNames(names);
  } else if (obj) {
    // No interface was obtained to hold the object, so it goes back through the record that
    // created it.
    rec->FreeInstance(rec, obj);
  }
  return names;
}

}  // namespace ktrx::host
