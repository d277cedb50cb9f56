// The registration of the local REST services: one table of every REST service
// name with its class, registered in table order by a start-up procedure and
// removed again by a shut-down procedure. This is the only place that lists them.
#pragma once

#include <vector>

#include "frame/registry.h"

namespace ktrx {

struct RestServiceEntry {
  const char* name;       // the service name, as the pages address it
  const char* className;  // the class that serves it once its unit is built
  const ServerClass* cls;
};

// The 30 entries in registration order.
const std::vector<RestServiceEntry>& RestServiceTable();

// The start-up and shut-down procedures (registered by this unit's initialization).
void RegisterRestServices();
void UnregisterRestServices();

}  // namespace ktrx
