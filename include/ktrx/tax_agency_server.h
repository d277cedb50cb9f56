// The tax agency module of a sub-system and the list of the loaded ones
// ("TaxAgencyServerList.svr"), kept under their application codes.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"
#include "ktrx/server_object.h"

namespace ktrx {

struct IErrorInfo;
struct IKTEContext;
struct ITaxDeclareInfoList;
struct ITaxDeclareReportInfoList;
struct ITaxDeclareReportInfoV3;

// The tax agency module of one sub-system (a sub-application implements it).
// Results are 0 on success; a failure's message is the "ResultMsgStr" entry of
// the result text.
struct ITaxAgencyServer : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{B88DAB20-2D5C-4A35-909C-6601227F69D2}");

  virtual std::string GetAppCode() = 0;
  virtual std::string GetAppName() = 0;
  virtual int32_t Init(std::string& result) = 0;
  // Makes a company the sub-system's current one.
  virtual int32_t SwitchCompany(const std::string& nsrsbh, std::string& result) = 0;
  // A support object of the module by the text form of its interface identifier
  // ("{...}"), bound to a declaration context (may be nil).
  virtual int32_t Support(const std::string& iid, IKTEContext* context, ComPtr<IInterface>& out) = 0;

 protected:
  ~ITaxAgencyServer() = default;
};

// The declaration-sync support object of a sub-system, asked of its server by the
// text form of this identifier and bound to the declaration context given then: it
// reads what the sub-system holds for the context's company out of the company's
// own databases (the context's connections). Results are 0 on success, -1 with the
// reason in GetErrorMessage.
struct IKTRXTaxGetDeclareInfosSupport : IInterface {
  using Parent = IInterface;
  static constexpr const char* kIIDText = "{D774353B-00FA-4A95-98B8-A46EB211F7D3}";
  static constexpr Guid kIID = Guid::Parse(kIIDText);

  // Appends the declarations of the context's period and kind ("999999": every
  // kind of the period), each with its report forms, read when called (a changed
  // context period reads another period).
  virtual int32_t GetDeclareInfos(ITaxDeclareInfoList* out) = 0;
  // Appends the report forms of one kind and period of the context's company.
  virtual int32_t GetDeclareReportInfos(const std::string& sbssq, const std::string& sbzldm,
                                        ITaxDeclareReportInfoList* out) = 0;
  virtual std::string GetErrorMessage() = 0;

 protected:
  ~IKTRXTaxGetDeclareInfosSupport() = default;
};

// The report exporter of a sub-system, asked of its server by the text form of
// this identifier: writes one report form of a company into a folder.
struct IKTRXReportExporter : IInterface {
  using Parent = IInterface;
  static constexpr const char* kIIDText = "{5EDE09AA-7408-4482-BAC2-824896240F5A}";
  static constexpr Guid kIID = Guid::Parse(kIIDText);

  // folder ends in "/" and exists. 0 on success; otherwise the failure's code,
  // with the code and the reason also in error.
  virtual int32_t ExportReport(const std::string& folder, IKTEContext* context, IErrorInfo* error,
                               ITaxDeclareReportInfoV3* report) = 0;

 protected:
  ~IKTRXReportExporter() = default;
};

// The report printer of a sub-system, asked of its server by the text form of this
// identifier: prints one report form of a company.
struct IKTRXReportPrinter : IInterface {
  using Parent = IInterface;
  static constexpr const char* kIIDText = "{094CF67C-9135-4F30-854F-42002BC2D3F6}";
  static constexpr Guid kIID = Guid::Parse(kIIDText);

  // 0 on success; otherwise the failure's code, with the code and the reason also
  // in error.
  virtual int32_t PrintReport(IKTEContext* context, ITaxDeclareReportInfoV3* report, IErrorInfo* error) = 0;

 protected:
  ~IKTRXReportPrinter() = default;
};

struct ITaxAgencyServerList : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{17049E86-4068-4D25-AA7B-1B0F22721DEA}");

  virtual int32_t GetCount() = 0;
  // By application code (without regard to case); nil when absent.
  virtual ComPtr<ITaxAgencyServer> GetItemByKey(const std::string& appCode) = 0;
  // By index from 0; nil out of range.
  virtual ComPtr<ITaxAgencyServer> GetItem(int32_t index) = 0;
  virtual std::string GetKey(int32_t index) = 0;
  virtual int32_t IndexOfKey(const std::string& appCode) = 0;
  // Adds under the application code; answers the index.
  virtual int32_t Add(const std::string& appCode, ITaxAgencyServer* server) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual int32_t Remove(ITaxAgencyServer* server) = 0;
  virtual void Clear() = 0;

 protected:
  ~ITaxAgencyServerList() = default;
};

}  // namespace ktrx
