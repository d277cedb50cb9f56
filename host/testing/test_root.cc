#include "host/testing/test_root.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace ktrx::testing {
namespace fs = std::filesystem;

TestRoot::TestRoot(const host::DemoOptions& options) {
  static std::atomic<int> n{0};
  path_ = fs::temp_directory_path() /
          ("ktrx-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + "-" + std::to_string(rand()));
  fs::remove_all(path_);
  host::WriteAgencyRoot(path_.string(), options);
  host::HostEnv::Open(path_.string());
  host::PublishLogHelper();
}

TestRoot::~TestRoot() {
  host::ClearServiceCache();
  host::HostEnv::Close();
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TestRoot::WriteFile(const std::string& relative, const std::string& content) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

std::string TestRoot::ReadFile(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace ktrx::testing
