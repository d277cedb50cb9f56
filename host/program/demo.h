// The agency root a host finds: written by `ktrx-host init-demo` and by the tests.
#pragma once

#include <functional>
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

// Creates the root's folders and its settings file "host.ini", copies the
// product's files (appfiles/: the module's configuration, scripts and maps) into
// it, then runs the registered demo steps in their order.
void WriteAgencyRoot(const std::string& root, const DemoOptions& options);

// A part of the host that has data of its own to put into a new agency root (the
// business database, the company store, sub-application data) registers a step;
// steps run by ascending order, after the folders and files exist.
using DemoStep = std::function<void(const std::string& root, const DemoOptions& options)>;
void RegisterDemoStep(int order, const std::string& name, DemoStep step);

// The folder of the product's files: $KTRX_APPFILES, else "appfiles" beside the
// build's lib folder.
std::string AppFilesDir();

}  // namespace ktrx::host
