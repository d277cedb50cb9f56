// The host stand-in's own C++ interface, used by ktrx-host and by the tests: the
// agency root, loading the module, the host's services and function codes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ktrx/com.h"
#include "ktrx/module.h"
#include "util/ini_file.h"

namespace ktrx::host {

// The agency root and its settings file "host.ini":
//   [Host]  User (default "admin"), UserName, CurrentSubApp, Port
//   [Log]   Enabled (default 1), Debug (default 0)
//   [SubApps] Codes = comma-separated application codes
//   [SubApp.<code>] Name, Path (relative to the root; default "SubApps/<code>"), ProductCode
class HostEnv {
 public:
  // Opens an agency root (the folder must exist). Replaces the environment in use.
  static void Open(const std::string& root);
  // Forgets the root (tests).
  static void Close();
  static bool IsOpen();
  // The environment in use; throws when no root is open.
  static HostEnv& Get();

  const std::string& root() const { return root_; }  // with a trailing "/"
  std::string SettingsFile() const { return root_ + "host.ini"; }
  // The settings as the file holds them now.
  IniFile Settings() const;
  void DropCache();
  std::string Setting(const std::string& section, const std::string& key, const std::string& def = {}) const;

  std::string User() const;
  std::string UserName() const;
  std::string CurrentSubApp() const;
  void SetCurrentSubApp(const std::string& code);
  std::vector<std::string> SubAppCodes() const;
  // The folder of a configured sub-application (trailing "/"), empty when unknown.
  std::string SubAppPath(const std::string& code) const;
  std::string SubAppUserPath(const std::string& code) const;
  std::string SubAppUserConfigFile(const std::string& code) const;
  std::string LogFolder() const { return root_ + "Logs/"; }

 private:
  explicit HostEnv(std::string root) : root_(std::move(root)) {}
  struct FileStamp {
    int64_t size = -1, sec = 0, nsec = 0, ino = 0;
    bool operator==(const FileStamp&) const = default;
  };
  mutable std::mutex cache_mu_;
  mutable std::shared_ptr<IniFile> cache_;
  mutable FileStamp cache_stamp_;
  std::string root_;
  mutable std::mutex mu_;
  std::string cur_sub_app_;
};

// A host function code handler: parameters in and out, 0 on success.
using FunctionHandler = std::function<int32_t(std::string& params)>;
void RegisterFunction(const std::string& appCode, const std::string& funcCode, FunctionHandler handler);
// The program parameters ModuleLib's GetProgramParams answers (ktrx-host serve's
// --param values).
void SetProgramParams(std::vector<std::string> params);
void UnregisterFunction(const std::string& appCode, const std::string& funcCode);

// A factory of one of the host's own services ("servicelib"). query is the text
// after "?" in the pseudo-URL (may be empty). Answers the new service or nil.
using HostServiceFactory = std::function<ComPtr<IInterface>(const std::string& query)>;
void RegisterHostService(const std::string& name, HostServiceFactory factory);
std::vector<std::string> HostServiceNames();
// A stand-in for a service that comes from beside a module of that library (for
// example "velmora.ktrx", "DataMgrUtil.svr"): created when the library's own
// records have no such name.
void RegisterBesideModuleService(const std::string& library, const std::string& name, HostServiceFactory factory);
// Empties the service cache (ends a host session).
void ClearServiceCache();

// The module loaded with dlopen, registered as library "velmora.ktrx".
class LoadedModule {
 public:
  // Loads the shared library at path; throws std::runtime_error with dlerror's text.
  explicit LoadedModule(const std::string& path, const std::string& library = "velmora.ktrx");
  // Calls the shut-down export when start-up ran and it was not called yet, then unloads.
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  void Start();   // ServicesInit
  void Finish();  // ServicesFinal (once)
  // The record of a name, or nil with the module's error text.
  const TServerClassRec* GetServiceClass(const std::string& name, std::string* error = nullptr) const;
  GetServiceClassFn get_service_class() const { return get_; }
  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
  std::string library_;
  GetServiceClassFn get_ = nullptr;
  ServicesInitFn init_ = nullptr;
  ServicesFinalFn final_ = nullptr;
  bool started_ = false;
  bool finished_ = false;
};

// The path of libktrx.so beside the running executable's library folder, or the
// value of KTRX_MODULE when set.
std::string DefaultModulePath();

// The host's log helper: publishes the log block and writes "Logs/YYYYMMDD.log"
// under the root. Publishing is what a host does at start; tests may unpublish to
// exercise the module without a helper.
void PublishLogHelper();
void UnpublishLogHelper();
// The lines the helper has written in this process (tests read them).
std::vector<std::string> LoggedLines();
void ClearLoggedLines();
// One line of the host's own log (also what ModuleLib's WriteLog writes).
void WriteHostLogLine(const std::string& level, const std::string& source, const std::string& text);
// The published block under a class name, or nil.
void* PublishedBlock(const char* className);

// Blocks SIGINT and SIGTERM in the calling thread and in the threads it starts
// later, so that only the watcher of RunMainLoopUntilSignal takes them. Call it
// before the module starts its threads.
void BlockShutdownSignals();
// ktrx-host's main thread: runs the loop until SIGINT or SIGTERM arrives (taken
// by a watcher thread), then answers the signal's number; answers the code of
// MainLoopQuit when the loop is ended that way. onSignal, when given, runs on the
// watcher as the signal arrives, before the loop is asked to end (to release a
// task that waits for a client).
int RunMainLoopUntilSignal(const std::function<void()>& onSignal = {});

}  // namespace ktrx::host
