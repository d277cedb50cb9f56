// The system and user configuration services ("KTRXSysConfig.svr",
// "KTRXUserConfig.svr"): typed access to fixed keys and one generic read and
// write over the current sub-system's two settings files. Without a file name a
// read answers its default and a write does nothing. Names of sections and keys
// compare without regard to case. Safe to call from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktrx/com.h"
#include "ktrx/server_object.h"

namespace ktrx {

// The system settings: read into memory once when the name is set; each write
// stores the whole copy back.
struct IKTRXSysConfig : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{EAB9F9D2-E9D7-4898-B9B4-5E1022A095E3}");

  virtual std::string GetFileName() = 0;
  // SysConfig/CSZTVisible, default "true"; true when "true" (any case).
  virtual bool GetCSZTVisible() = 0;
  // "CallAppCode=%s;CallAppName=%s;IsOneDb=%s;OneDbCpbm=%s;excludeAppList=%s;IsAutoBackup=%s"
  // from section VMDataMgrTools.
  virtual std::string GetVMDataMgrToolsParams() = 0;
  // AddCompanyPromptVisible/"Step_<n>", default "1".
  virtual bool GetAddCompanyPromptVisible(int32_t step) = 0;
  // DeclareStateEnable/<key>, default "1".
  virtual bool GetDeclareStateEnable(const std::string& key) = 0;
  // CompanyMgr/ModifyTxmmEnable, default "1".
  virtual bool GetModifyTxmmEnable() = 0;
  // SysConfig/UploadSBData, default "1".
  virtual bool GetUploadSBData() = 0;
  // SysConfig/FxyjVisible, default empty; true when "true" (any case).
  virtual bool GetFxyjVisible() = 0;
  // Writes "True"/"False".
  virtual void SetFxyjVisible(bool value) = 0;
  // The same name again keeps the copy in memory; another name reads the file.
  virtual void SetFileName(const std::string& name) = 0;
  virtual void SetCSZTVisible(bool value) = 0;  // "True"/"False"
  virtual void SetDeclareStateEnable(const std::string& key, bool value) = 0;  // "1"/"0"
  virtual void SetAddCompanyPromptVisible(int32_t step, bool value) = 0;  // "1"/"0"
  virtual void SetModifyTxmmEnable(bool value) = 0;  // "1"/"0"
  virtual void SetUploadSBData(bool value) = 0;  // "1"/"0"
  // An absent key or section gives the default; a present empty value gives "".
  virtual std::string ReadValue(const std::string& section, const std::string& key,
                                const std::string& defaultValue) = 0;
  // Section, key or value holding a line break, a key holding "=" or a section
  // holding "]" are refused (logged, nothing written).
  virtual void WriteValue(const std::string& section, const std::string& key, const std::string& value) = 0;

 protected:
  ~IKTRXSysConfig() = default;
};

// The user settings: read from and written to the file at each call; the file is
// created empty when the name is set.
struct IKTRXUserConfig : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{3D875AAF-314F-4FD0-82E9-EE3AF0E622DF}");

  virtual std::string GetFileName() = 0;
  // TaxInfoMap/"Common_<code>", default "1".
  virtual bool GetTaxInfoMap(const std::string& code) = 0;
  // "ApprovedInfos_<name>"/"Saved_<item>" holds a date at most a month (30.4375
  // days) from now.
  virtual bool IsApprovedInfoSavedRecently(const std::string& name, const std::string& item) = 0;
  // UserConfig/AgencyType, default "0"; not a whole number: 0.
  virtual int32_t GetAgencyType() = 0;
  // UserConfig/AuthType, default "0"; not a whole number: 1.
  virtual int32_t GetAuthType() = 0;
  // AgencyType 0: 1; AgencyType 1 with AuthType 1: 2, with AuthType 0: 3; else 0.
  virtual int32_t GetAgencyKind() = 0;
  virtual void SetFileName(const std::string& name) = 0;
  virtual void SetTaxInfoMap(const std::string& code, bool value) = 0;
  // Saved: today as "yyyy-mm-dd"; otherwise an empty value.
  virtual void SetApprovedInfoSaved(const std::string& name, const std::string& item, bool saved) = 0;
  virtual void SetAgencyType(int32_t value) = 0;
  virtual void SetAuthType(int32_t value) = 0;
  // BatchOperation/<key>, default empty; true when "1".
  virtual bool GetBatchOperation(const std::string& key) = 0;
  virtual void SetBatchOperation(const std::string& key, bool value) = 0;
  // The keys of BatchOperation whose value is exactly "1", in file order.
  virtual std::vector<std::string> GetBatchOperationKeys() = 0;
  // FirstCloud/<key>, default empty; true when "1".
  virtual bool GetFirstCloud(const std::string& key) = 0;
  virtual void SetFirstCloud(const std::string& key, bool value) = 0;
  virtual std::string ReadValue(const std::string& section, const std::string& key,
                                const std::string& defaultValue) = 0;
  // The same refusals as the system configuration's.
  virtual void WriteValue(const std::string& section, const std::string& key, const std::string& value) = 0;

 protected:
  ~IKTRXUserConfig() = default;
};

}  // namespace ktrx
