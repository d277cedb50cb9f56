// Paths the module derives from where it is installed.
#pragma once

#include <string>

namespace ktrx {

// The module's file name (e.g. "libktrx.so") and folder (with a trailing "/").
const std::string& ModuleFileName();
const std::string& ModuleFolder();

// The folder (with a trailing "/") of the sub-application this module belongs to:
// the one whose folder holds the module's file, else the host's current
// sub-application. Empty when neither gives a code.
std::string GetOwnSubAppPath();
// The same for a module file at modulePath.
std::string SubAppPathOfModule(const std::string& modulePath);

// A new base name for a temporary file (letters and digits, no extension): unique
// across threads and processes, so callers never share a file by accident.
std::string MakeUniqueFileName();

}  // namespace ktrx
