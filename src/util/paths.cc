/*
 * Path helpers that work on the text alone, except TempFolder, which asks the environment and then
 * the standard library.
 */
#include "util/paths.h"

#include <cstdlib>
#include <filesystem>

namespace ktrx {

std::string LocalPath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool IsAbsolutePath(std::string_view p) {
  if (!p.empty() && p.front() == '/') return true;
  // Only the letter and the colon are looked at, so "C:" alone counts as absolute too.
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as not set.
  if (tmp && *tmp) return tmp;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::temp_directory_path(ec);
  return ec || p.empty() ? std::string("/tmp") : p.string();
}

}  // namespace ktrx
