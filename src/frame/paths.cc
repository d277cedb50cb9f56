/*
 * Works out where the module's own file lies and which sub-application folder it belongs to, and
 * makes names for temporary files. The module's file name and folder are computed on first use and
 * kept. The sub-application is looked up on each call, so a change of the current one is seen.
 */
#include "frame/paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "frame/env.h"
#include "ktrx/host/module_lib.h"
#include "util/paths.h"

namespace ktrx {

std::string SubAppPathOfModule(const std::string& modulePath) {
  SubAppInfo info;
  std::string code = GetSubAppMoudleByPath(modulePath, &info) ? info.code : GetCurSubAppCode();
  return code.empty() ? std::string() : GetSubAppPath(code);
}

namespace {

std::string ModulePath() {
  Dl_info info{};
  // Looking up this function's own address gives the file this code was linked into, be it a
  // library or the program itself.
  if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) != 0 && info.dli_fname) return info.dli_fname;
  return {};
}

}  // namespace

const std::string& ModuleFileName() {
  static const std::string name = std::filesystem::path(ModulePath()).filename().string();
  return name;
}

const std::string& ModuleFolder() {
  static const std::string folder = [] {
    std::string dir = std::filesystem::path(ModulePath()).parent_path().string();
    return WithSlash(dir);
  }();
  return folder;
}

std::string GetOwnSubAppPath() { return SubAppPathOfModule(ModuleFolder() + ModuleFileName()); }

std::string MakeUniqueFileName() {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t salt = [] {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
  }();
  auto now = CurrentEnv().Now().time_since_epoch();
  uint64_t micros = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  // Time and process keep names apart across runs and processes, the counter
  // within the process; the salt guards against a reused process id.
  char name[48];
  // "KT" and 16+8+8+8 hex digits make 42 characters, which fit the 48 with the terminating zero;
  // counter and salt are cut to their low 32 bits.
  std::snprintf(name, sizeof name, "KT%016llX%08X%08X%08X", static_cast<unsigned long long>(micros),
                static_cast<unsigned>(::getpid()), static_cast<unsigned>(counter.fetch_add(1)),
                static_cast<unsigned>(salt));
  return name;
}

}  // namespace ktrx
