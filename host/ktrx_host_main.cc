// ktrx-host: loads the module as the host application does and drives it.
//   ktrx-host services --root DIR        list the registered services
//   ktrx-host init-demo DIR [--companies N]
//   ktrx-host serve --root DIR [--port N]
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "host/frame_names.h"
#include "host/demo.h"
#include "host/host.h"
#include "ktrx/host/main_loop.h"

using namespace ktrx::host;

namespace {

int ListServices(const std::string& root) {
  HostEnv::Open(root);
  PublishLogHelper();
  LoadedModule module(DefaultModulePath());
  module.Start();
  for (const std::string& name : RegisteredNames(module)) std::cout << name << "\n";
  module.Finish();
  return 0;
}

int Serve(const std::string& root, int port) {
  BlockShutdownSignals();
  HostEnv::Open(root);
  PublishLogHelper();
  LoadedModule module(DefaultModulePath());
  module.Start();
  std::cout << "ktrx-host: module started on " << HostEnv::Get().root() << " (" << RegisteredNames(module).size()
            << " services)";
  if (port > 0) std::cout << ", port " << port;
  std::cout << std::endl;
  RunMainLoopUntilSignal();
  std::cout << "ktrx-host: shutting down" << std::endl;
  module.Finish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ktrx-host: the host stand-in that loads and drives libktrx.so"};
  app.require_subcommand(1);

  std::string root;
  int port = 0;
  int companies = 200;

  auto* services = app.add_subcommand("services", "Load the module and list its registered services");
  services->add_option("--root", root, "Agency root")->required();

  auto* init = app.add_subcommand("init-demo", "Write a demo agency root");
  init->add_option("dir", root, "Folder to create")->required();
  init->add_option("--companies", companies, "Number of client companies");

  auto* serve = app.add_subcommand("serve", "Load the module and serve it until SIGINT or SIGTERM");
  serve->add_option("--root", root, "Agency root")->required();
  serve->add_option("--port", port, "Port on 127.0.0.1");

  CLI11_PARSE(app, argc, argv);
  try {
    if (*services) return ListServices(root);
    if (*init) {
      DemoOptions options;
      options.companies = companies;
      WriteAgencyRoot(root, options);
      std::cout << "ktrx-host: demo agency written to " << std::filesystem::absolute(root).string() << std::endl;
      return 0;
    }
    if (*serve) return Serve(root, port);
  } catch (const std::exception& e) {
    std::cerr << "ktrx-host: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
