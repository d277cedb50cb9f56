// The rules for paths the module reads from Windows-era settings and files.
#pragma once

#include <string>
#include <string_view>

namespace ktrx {

// A stored Windows path as a path of this system: every "\" becomes "/".
std::string LocalPath(std::string path);
// True for "/..." and for a stored path with a drive letter ("C:/...", "C:\...").
bool IsAbsolutePath(std::string_view path);
// The folder path with one trailing "/" (an empty path stays empty).
std::string WithSlash(std::string folder);
// The system's temporary folder: $TMPDIR when set, else the standard one, else
// "/tmp". No trailing "/".
std::string TempFolder();

}  // namespace ktrx
