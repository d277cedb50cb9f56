// For the fuzz targets that drive the real module: a demo agency in the scratch
// folder, the module loaded and started as ktrx-host serve starts it, and shut
// down when the process exits.
#pragma once

#include <string>

namespace ktrx::fuzz {

// Once per process; answers the agency root (with a trailing "/").
const std::string& StartModuleHost();

}  // namespace ktrx::fuzz
