// The host's platform manager "svrlib://servicelib/PlatformManager.svr". This
// first part gives the files of a sub-system, located below the agency root:
//   system settings    <sub-system folder>Configs/SysConfig.ini
//                      (the product's own code or an unknown one: <root>Configs/SysConfig.ini)
//   user settings      <root>Users/<user>/<code>/UserConfig.ini
//   database config    <root>Users/<user>/<code>/DBConfig.xml, with the sub-system folder
// Message subscriptions, function codes, the region code and the like follow
// these operations as the host grows them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ktrx/com.h"
#include "ktrx/host/db.h"

namespace ktrx {

// The handler of a host message; the message's content is a JSON text.
using PlatformMessageHandler = std::function<void(const std::string& json)>;

// The module as the host runs it.
struct IRunningModule : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{F302A27C-9D23-4322-9031-7B504251EBFD}");

  virtual std::string GetName() = 0;
  virtual bool IsClosed() = 0;
  // Tells the host the module has shut its business side down; the host then
  // stops handing it work (later calls of Close do nothing).
  virtual void Close() = 0;

 protected:
  ~IRunningModule() = default;
};

// Answers the host's database provider when it asks for a connection by database
// name. owner names who asks; handled tells the provider the answer is final.
struct IDBConnectionRequestHandler : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{D18AFA14-E1B6-4B69-A48D-899C154345C1}");

  virtual void RequestConnection(const std::string& owner, const std::string& dbName,
                                 ComPtr<IDBConnection>& connection, bool& handled) = 0;

 protected:
  ~IDBConnectionRequestHandler() = default;
};

struct IPlatformManager : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{8545C4C6-B0FB-4326-BB96-FE7EFABF4446}");

  // Empty for an empty code or when no agency root is open.
  virtual std::string GetSysConfigFile(const std::string& appCode) = 0;
  virtual std::string GetUserConfigFile(const std::string& appCode) = 0;
  // The database configuration file of a sub-system and the sub-system's folder
  // (with a trailing "/"); false (both empty) for an unknown sub-system.
  virtual bool GetDBConfigFile(const std::string& appCode, std::string& file, std::string& folder) = 0;

  // Host messages. A subscription is the pair (message, owner); subscribing the
  // pair again replaces its handler. Names compare without regard to case.
  virtual void Subscribe(const std::string& message, intptr_t owner, PlatformMessageHandler handler) = 0;
  virtual void Unsubscribe(const std::string& message, intptr_t owner) = 0;
  virtual int32_t SubscriptionCount(const std::string& message) = 0;
  // Hands json to every handler of the message in the order of subscription and
  // answers how many ran; a handler's exception is logged. While the host's main
  // loop runs (MainLoopRun) the handlers run on its thread and the caller waits for
  // them; otherwise on the calling thread.
  virtual int32_t RaiseMessage(const std::string& message, const std::string& json) = 0;

  // Runs a host function code (ModuleLib's ExecuteFuncEx).
  virtual int32_t ExecuteFunction(const std::string& appCode, const std::string& funcCode, std::string& params) = 0;
  // The region code of the agency (host.ini [Host] RegionCode, six digits).
  virtual std::string GetRegionCode() = 0;
  // The configured sub-applications, their names and folders (trailing "/").
  virtual std::vector<std::string> GetSubAppCodes() = 0;
  virtual std::string GetSubAppName(const std::string& appCode) = 0;
  virtual std::string GetSubAppPath(const std::string& appCode) = 0;
  virtual std::string GetSubAppUserPath(const std::string& appCode) = 0;

  // Parameter texts "name=value;...": a value, and setting one (replacing the first
  // entry of that exact name, else appending).
  virtual std::string GetParam(const std::string& params, const std::string& name) = 0;
  virtual void SetParam(std::string& params, const std::string& name, const std::string& value) = 0;

  virtual ComPtr<IRunningModule> GetRunningModule() = 0;

  // The database provider: the handler that serves connection requests (nil
  // removes it), the owner text of the host's own requests, and a request.
  virtual void SetConnectionRequestHandler(IDBConnectionRequestHandler* handler) = 0;
  virtual std::string GetOwnerText() = 0;
  virtual bool RequestConnection(const std::string& owner, const std::string& dbName,
                                 ComPtr<IDBConnection>& connection) = 0;

  // Starts a sibling program configured in host.ini [Programs] (absolute path
  // under the installation, no shell): 0 started, 1 not configured, -1 refused or
  // failed (error set).
  virtual int32_t StartProgram(const std::string& name, const std::vector<std::string>& args, std::string& error) = 0;
  // A value of the settings the host keeps for the registry of the original
  // platform: host.ini section "Registry:<key>"; false when the key is missing.
  virtual bool ReadRegistryValue(const std::string& key, const std::string& name, std::string& value) = 0;
  // Sends collected data to the maker's collection channel: the JSON text with its
  // channel name, parameters, the application code and the agency's identifier.
  virtual int32_t SendData(const std::string& json, const std::string& params, const std::string& appCode,
                           const std::string& qyid) = 0;
  // The named texts the host keeps in memory with a sub-application's information
  // record (never written to a file): set (replacing) and read (empty when absent).
  virtual void SetSubAppValue(const std::string& appCode, const std::string& name, const std::string& value) = 0;
  virtual std::string GetSubAppValue(const std::string& appCode, const std::string& name) = 0;
  // The taxpayer number of the host's current company (empty: none).
  virtual std::string GetCurrentCompanyTaxNo() = 0;
  // Has the host's views follow the current company after a switch; params is the
  // switch's result text.
  virtual void RefreshCompany(const std::string& params) = 0;
  // The value a code dictionary of the host gives a code (for example key
  // "swjgdm": the tax office of a region code): host.ini section
  // "CodeValue.<key>", key <code>. False with an empty value when it has none.
  virtual bool GetCodeValue(const std::string& key, const std::string& code, std::string& value) = 0;
  // The platform's service record of a client company (host.ini section
  // "ServiceRecord:<nsrsbh>"). params holds the query's options on entry
  // ("OnlyReadAuthFromPF=1": the stored record only) and the record's entries as a
  // parameter text on return (AuthCPLB: the membership tier). 0 when the company
  // has a record; -1, params unchanged, when it has none.
  virtual int32_t QueryCompanyServiceRecord(const std::string& qyid, const std::string& nsrsbh,
                                            const std::string& productCode, std::string& params) = 0;
  // The server's current date-time (days since 1899-12-30, local time): host.ini
  // [Host] ServerTime ("yyyy-mm-dd[ hh:nn[:ss]]") when set, else the host's clock.
  virtual double GetServerDateTime() = 0;
  // The parameter text with which a page later runs a function code
  // ("FuncCode=<code>"; empty for an empty code).
  virtual std::string GetFuncParams(const std::string& funcCode) = 0;
  // A text of the host's text store (host.ini section [Texts]); empty when absent.
  virtual std::string GetHostText(const std::string& name) = 0;

 protected:
  ~IPlatformManager() = default;
};

}  // namespace ktrx
