#include "module_host.h"

#include <cstdlib>

#include "fuzz_support.h"
#include "host/program/app_session.h"
#include "host/program/demo.h"
#include "host/host.h"
#include "ktrx/host/main_loop.h"
#include "util/ini_file.h"

namespace ktrx::fuzz {
namespace {

host::LoadedModule* module;
host::AppSession* app;

std::string Start() {
  BypassProxies();
  std::string root = ScratchFolder() + "root/";
  host::DemoOptions options;
  options.companies = 3;
  host::WriteAgencyRoot(root, options);
  // Remote services the module has built-in addresses for answer from nowhere
  // on this machine instead.
  UpdateIniFile(root + "Configs/SysConfig.ini", [](IniFile& ini) {
    for (const char* key : {"AcceptRedEnvelop_OpenStatus_Url", "AcceptRedEnvelop_OldOrNewSh_Url",
                            "CompanyCreditRating_GetReportList_Url", "CompanyCreditRating_GetReport_Url",
                            "SubscribeHost"})
      ini.Write("WEBHOST", key, "http://127.0.0.1:9/");
  });
  host::HostEnv::Open(root);
  host::PublishLogHelper();
  module = new host::LoadedModule(host::DefaultModulePath());
  module->Start();
  MainLoopPump();
  app = new host::AppSession();
  std::string error;
  app->Start(error);
  MainLoopPump();
  // libFuzzer ends with exit(): the module shuts down as the host's would.
  std::atexit([] {
    app->Stop();
    MainLoopPump();
    module->Finish();
  });
  return root;
}

}  // namespace

const std::string& StartModuleHost() {
  static const std::string root = Start();
  return root;
}

}  // namespace ktrx::fuzz
