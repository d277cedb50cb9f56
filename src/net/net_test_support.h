// Test support of the network tests: an agency root whose settings trust the test
// CA, and the HTTP log's lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/log.h"
#include "host/testing/remote_server.h"
#include "host/testing/test_root.h"
#include "ktrx/host/module_lib.h"

namespace ktrx::testing {

class NetTest : public ::testing::Test {
 protected:
  NetTest() { root_.WriteFile("Configs/KTRXNet.ini", "[TLS]\nCAFile=" + TestCaFile() + "\n"); }

  // Writes the current user's NetWork settings.
  void SetUserNetwork(const std::string& lines) {
    std::string app = GetCurSubAppCode().empty() ? "00" : GetCurSubAppCode();
    std::string file = GetSubAppUserConfigFile(app);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << "[NetWork]\n" << lines;
  }

  // The lines of this month's HTTP log that contain needle.
  static std::vector<std::string> HttpLogLines(const std::string& needle) {
    std::ifstream in(ExecutableLogFile("_http_"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (line.find(needle) != std::string::npos) out.push_back(line);
    return out;
  }

  TestRoot root_;
};

}  // namespace ktrx::testing
