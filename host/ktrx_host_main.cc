// ktrx-host: loads the module as the host application does and drives it.
//   ktrx-host services --root DIR        list the registered services
//   ktrx-host init-demo DIR [--companies N]
//   ktrx-host serve --root DIR [--port N]
//   ktrx-host call --root DIR [--verb V] [--body JSON] ADDRESS
#include <CLI/CLI.hpp>


#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "host/app_session.h"
#include "host/demo.h"
#include "host/frame_names.h"
#include "host/host.h"
#include "host/rest/bridge.h"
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

// The main thread runs the host's main loop (what workers post and send to lands
// there); the bridge serves requests on its own threads. SIGINT and SIGTERM are
// blocked in every thread and taken by one watcher, so a signal never interrupts a
// request half way.
int Serve(const std::string& root, int port) {
  BlockShutdownSignals();
  HostEnv::Open(root);
  PublishLogHelper();
  LoadedModule module(DefaultModulePath());
  module.Start();
  AppSession app;
  if (std::string error; app.Start(error) != 0) std::cerr << "ktrx-host: start-up failed: " << error << std::endl;

  BridgeOptions options = BridgeOptions::FromSettings(HostEnv::Get().root());
  if (port >= 0) options.port = port;
  RestBridge bridge(options);
  bridge.Bind();
  std::cout << "ktrx-host: module started on " << HostEnv::Get().root() << " (" << RegisteredNames(module).size()
            << " services)" << std::endl;
  std::cout << "ktrx-host: serving http://127.0.0.1:" << bridge.port() << "/ (token in " << bridge.TokenFile()
            << ")" << std::endl;

  // Serve can also end without a signal (the listening socket failed): end the loop then.
  std::thread server([&] {
    bridge.Serve();
    MainLoopQuit(0);
  });
  RunMainLoopUntilSignal();
  bridge.Stop();
  server.join();
  std::cout << "ktrx-host: shutting down" << std::endl;
  app.Stop();
  module.Finish();
  return 0;
}

std::string ServiceAddress(const std::string& address) {
  if (address.rfind("svrlib://", 0) == 0) return address;
  return "svrlib://" + (address.rfind('/', 0) == 0 ? address.substr(1) : address);
}

int Call(const std::string& root, const std::string& verb, const std::string& address, const std::string& body) {
  HostEnv::Open(root);
  PublishLogHelper();
  LoadedModule module(DefaultModulePath());
  module.Start();
  BridgeReply reply = HandleRestCall(verb, ServiceAddress(address), body);
  std::cout << reply.body << std::endl;
  module.Finish();
  return reply.httpStatus >= 200 && reply.httpStatus <= 299 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ktrx-host: the host stand-in that loads and drives libktrx.so"};
  app.require_subcommand(1);

  std::string root;
  int port = -1;
  int companies = 200;
  std::string verb = "GET";
  std::string address;
  std::string body;

  auto* services = app.add_subcommand("services", "Load the module and list its registered services");
  services->add_option("--root", root, "Agency root")->required();

  auto* init = app.add_subcommand("init-demo", "Write a demo agency root");
  init->add_option("dir", root, "Folder to create")->required();
  init->add_option("--companies", companies, "Number of client companies");

  auto* serve = app.add_subcommand("serve", "Serve the module's REST services on 127.0.0.1 until SIGINT or SIGTERM");
  serve->add_option("--root", root, "Agency root")->required();
  serve->add_option("--port", port, "Port on 127.0.0.1 (default: [Host] Port of host.ini; 0: any free port)");

  auto* call = app.add_subcommand("call", "Load the module, run one REST request and print the reply");
  call->add_option("--root", root, "Agency root")->required();
  call->add_option("--verb", verb, "GET, POST, PUT, DELETE, HEAD, PATCH, EXTRA or NOTIFY");
  call->add_option("--body", body, "JSON body (its members are the request's parameters)");
  call->add_option("address", address, "svrlib://<library>/<Name>.svr?<query> or /<library>/<Name>.svr")->required();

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
    if (*call) return Call(root, verb, address, body);
  } catch (const std::exception& e) {
    std::cerr << "ktrx-host: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
