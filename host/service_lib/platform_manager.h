// The host's platform manager ("svrlib://servicelib/PlatformManager.svr"), one per
// process: the files of a sub-system below the agency root, host messages,
// function codes, region and sub-applications, parameter texts, the running
// module, the database provider, sibling programs, registry settings and the
// collection channel.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ktrx/host/platform_manager.h"

namespace ktrx::host {

class TPlatformManager : public Implements<ComObject, IPlatformManager> {
 public:
  // The settings files of a sub-system, the server's time, texts.
  std::string GetSysConfigFile(const std::string& appCode) override;
  std::string GetUserConfigFile(const std::string& appCode) override;
  bool GetDBConfigFile(const std::string& appCode, std::string& file, std::string& folder) override;
  double GetServerDateTime() override;
  std::string GetFuncParams(const std::string& funcCode) override;
  std::string GetHostText(const std::string& name) override;

  // Host messages, function codes, region and sub-applications, parameter texts,
  // the running module, the database provider, sibling programs, registry
  // settings and the collection channel.
  void Subscribe(const std::string& message, intptr_t owner, PlatformMessageHandler handler) override;
  void Unsubscribe(const std::string& message, intptr_t owner) override;
  int32_t SubscriptionCount(const std::string& message) override;
  int32_t RaiseMessage(const std::string& message, const std::string& json) override;
  int32_t ExecuteFunction(const std::string& appCode, const std::string& funcCode, std::string& params) override;
  std::string GetRegionCode() override;
  std::vector<std::string> GetSubAppCodes() override;
  std::string GetSubAppName(const std::string& appCode) override;
  std::string GetSubAppPath(const std::string& appCode) override;
  std::string GetSubAppUserPath(const std::string& appCode) override;
  std::string GetParam(const std::string& params, const std::string& name) override;
  void SetParam(std::string& params, const std::string& name, const std::string& value) override;
  ComPtr<IRunningModule> GetRunningModule() override;
  void SetConnectionRequestHandler(IDBConnectionRequestHandler* handler) override;
  std::string GetOwnerText() override { return "PlatformManager"; }
  bool RequestConnection(const std::string& owner, const std::string& dbName,
                         ComPtr<IDBConnection>& connection) override;
  int32_t StartProgram(const std::string& name, const std::vector<std::string>& args, std::string& error) override;
  bool ReadRegistryValue(const std::string& key, const std::string& name, std::string& value) override;
  int32_t SendData(const std::string& json, const std::string& params, const std::string& appCode,
                   const std::string& qyid) override;
  void SetSubAppValue(const std::string& appCode, const std::string& name, const std::string& value) override;
  std::string GetSubAppValue(const std::string& appCode, const std::string& name) override;
  std::string GetCurrentCompanyTaxNo() override;
  void RefreshCompany(const std::string& params) override;
  bool GetCodeValue(const std::string& key, const std::string& code, std::string& value) override;
  int32_t QueryCompanyServiceRecord(const std::string& qyid, const std::string& nsrsbh,
                                    const std::string& productCode, std::string& params) override;

 private:
  // Runs the message's handlers on the calling thread.
  int32_t Dispatch(const std::string& message, const std::string& json);

  struct Subscription {
    std::string message;
    intptr_t owner;
    PlatformMessageHandler handler;
  };
  std::mutex mu_;
  std::vector<Subscription> subscriptions_;
  ComPtr<IDBConnectionRequestHandler> connection_handler_;
  std::string running_root_;
  ComPtr<IRunningModule> running_;
  std::map<std::string, std::map<std::string, std::string>> sub_app_values_;  // code -> name -> text
};

// The file the collection channel writes below the root, one JSON line per send.
inline constexpr const char* kSentDataFile = "PlatData/SentData.log";

}  // namespace ktrx::host
