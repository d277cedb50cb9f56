// Test support: a temporary agency root opened as the host's environment, and the
// real module loaded through its exports.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/program/demo.h"
#include "host/host.h"

namespace ktrx::testing {

// Creates a fresh agency root under the system's temporary folder, opens it as the
// host environment and publishes the host's log helper. Removes it when destroyed.
class TestRoot {
 public:
  explicit TestRoot(const host::DemoOptions& options = {});
  ~TestRoot();
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string root() const { return path_.string() + "/"; }
  // Writes a file below the root (folders created).
  void WriteFile(const std::string& relative, const std::string& content) const;
  std::string ReadFile(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// The path of the built libktrx.so and ktrx-host, and the source tree.
inline std::string ModulePath() { return KTRX_MODULE_PATH; }
inline std::string HostPath() { return KTRX_HOST_PATH; }
inline std::string SourceDir() { return KTRX_SOURCE_DIR; }

}  // namespace ktrx::testing
