// The agency root a host finds: written by `ktrx-host init-demo` and by the tests.
#pragma once

#include <string>
#include <vector>

namespace ktrx::host {

struct DemoOptions {
  std::string user = "admin";
  std::string userName = "管理员";
  std::vector<std::string> subApps = {"56", "67", "99"};
  int port = 18450;
  int companies = 0;
};

// Creates the root's folders and its settings file "host.ini".
void WriteAgencyRoot(const std::string& root, const DemoOptions& options);

}  // namespace ktrx::host
