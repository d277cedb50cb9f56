// ktrx-host: loads the module as the host application does and drives it.
//   ktrx-host services --root DIR        list the registered services
//   ktrx-host init-demo DIR [--companies N] [--force]
//   ktrx-host serve --root DIR [--port N] [--param TEXT]...
//   ktrx-host call --root DIR [--verb V] [--body JSON] ADDRESS
#include <CLI/CLI.hpp>


#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "host/program/app_session.h"
#include "host/program/demo.h"
#include "host/service_lib/frame_names.h"
#include "host/host.h"
#include "host/program/ipc_send.h"
#include "host/rest/bridge.h"
#include "ktrx/host/main_loop.h"

#ifndef KTRX_HOST_VERSION
#define KTRX_HOST_VERSION "0.1.0"
#endif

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

// Holds an exclusive lock on <root>/ktrx-host.lock for the life of the process, so
// that a second host on one root refuses to start instead of taking over its
// token and its databases.
class RootLock {
 public:
  explicit RootLock(const std::string& root) : file_(root + "ktrx-host.lock") {
    fd_ = open(file_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open the lock file " + file_);
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) throw std::runtime_error(file_ + " is no regular file");
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0)
      throw std::runtime_error("another ktrx-host already serves this root (" + file_ + " is locked)");
  }
  ~RootLock() {
    if (fd_ >= 0) close(fd_);
  }
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

 private:
  std::string file_;
  int fd_ = -1;
};

// The main thread is the host's main loop: the verbs the bridge receives, the
// application manager's start-up and shut-down and what workers post run there;
// the bridge reads and writes HTTP on its own threads. SIGINT and SIGTERM are
// blocked in every thread and taken by one watcher, so a signal never interrupts a
// verb half way.
int Serve(const std::string& root, int port, const std::vector<std::string>& programParams) {
  BlockShutdownSignals();
  SetProgramParams(programParams);
  HostEnv::Open(root);
  RootLock lock(HostEnv::Get().root());
  BridgeOptions options = BridgeOptions::FromSettings(HostEnv::Get().root());
  if (port >= 0) options.port = port;
  PublishLogHelper();
  LoadedModule module(DefaultModulePath());
  module.Start();
  MainLoopPump();  // the main thread becomes the loop thread
  AppSession app;
  if (std::string error; app.Start(error) != 0) std::cerr << "ktrx-host: start-up failed: " << error << std::endl;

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
  RunMainLoopUntilSignal([&] { bridge.Stop(); });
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

// As one request of serve: the application session started and stopped around it,
// the request run on the main loop (this thread).
int Call(const std::string& root, const std::string& verb, const std::string& address, const std::string& body) {
  HostEnv::Open(root);
  PublishLogHelper();
  LoadedModule module(DefaultModulePath());
  module.Start();
  MainLoopPump();  // the main thread becomes the loop thread
  BridgeReply reply;
  {
    AppSession app;
    if (std::string error; app.Start(error) != 0) std::cerr << "ktrx-host: start-up failed: " << error << std::endl;
    reply = HandleRestCall(verb, ServiceAddress(address), body);
    app.Stop();
  }
  MainLoopPump();
  std::cout << reply.body << std::endl;
  module.Finish();
  return reply.httpStatus >= 200 && reply.httpStatus <= 299 ? 0 : 1;
}

bool HoldsFiles(const std::string& dir) {
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) && !std::filesystem::is_empty(dir, ec);
}

constexpr const char* kUsageHint = "Run 'ktrx-host --help' for usage.";

int UsageError(const std::string& reason) {
  std::cerr << "ktrx-host: " << reason << "\n" << kUsageHint << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ktrx-host: the host stand-in that loads and drives libktrx.so"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("ktrx-host ") + KTRX_HOST_VERSION);

  std::string root;
  int port = -1;
  int companies = 200;
  bool force = false;
  std::string verb = "GET";
  std::string address;
  std::string body;

  auto* services = app.add_subcommand("services", "Load the module and list its registered services");
  services->add_option("--root", root, "Agency root")->required();

  auto* init = app.add_subcommand("init-demo", "Write a demo agency root");
  init->add_option("dir", root, "Folder to create")->required();
  init->add_option("--companies", companies, "Number of client companies")->check(CLI::Range(0, 1000000));
  init->add_flag("--force", force, "Write over an existing agency root");

  auto* serve = app.add_subcommand("serve", "Serve the module's REST services on 127.0.0.1 until SIGINT or SIGTERM");
  serve->add_option("--root", root, "Agency root")->required();
  serve->add_option("--port", port, "Port on 127.0.0.1 (default: [Host] Port of host.ini; 0: any free port)")
      ->check(CLI::Range(0, 65535));
  std::vector<std::string> programParams;
  serve->add_option("--param", programParams,
                    "A program parameter for the module (repeatable), e.g. LmbkParams=<hex> for the single sign-on start")
      ->allow_extra_args(false);

  auto* call = app.add_subcommand("call", "Load the module, run one REST request and print the reply");
  call->add_option("--root", root, "Agency root")->required();
  call->add_option("--verb", verb, "GET, POST, PUT, DELETE, HEAD, PATCH, EXTRA or NOTIFY");
  call->add_option("--body", body, "JSON body (its members are the request's parameters)");
  call->add_option("address", address, "svrlib://<library>/<Name>.svr?<query> or /<library>/<Name>.svr")->required();

  std::string receiver = "ktrx.sb";
  auto* ipcSend = app.add_subcommand("ipc-send", "Send one JSON request to a receiver of the running module");
  ipcSend->add_option("--root", root, "Agency root")->required();
  ipcSend->add_option("--receiver", receiver, "Receiver (default ktrx.sb)");
  ipcSend->add_option("request", body, "JSON request")->required();

  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
      known = known || sub->get_name() == argv[1];
    if (!known) return UsageError(std::string("unknown subcommand '") + argv[1] + "'");
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::string reason = e.what();
    if (reason.empty()) reason = "missing subcommand";
    return UsageError(reason);
  }
  try {
    if (*services) return ListServices(root);
    if (*init) {
      if (HoldsFiles(root) && !force) {
        std::cerr << "ktrx-host: " << root << " is not empty; add --force to write the demo agency over it"
                  << std::endl;
        return 1;
      }
      DemoOptions options;
      options.companies = companies;
      WriteAgencyRoot(root, options);
      std::cout << "ktrx-host: demo agency written to " << std::filesystem::absolute(root).string() << std::endl;
      return 0;
    }
    if (*serve) return Serve(root, port, programParams);
    if (*call) return Call(root, verb, address, body);
    if (*ipcSend) return RunIpcSend(root, receiver, body);
  } catch (const std::exception& e) {
    std::cerr << "ktrx-host: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
