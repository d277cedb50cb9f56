// TKTRXSysConfig and TKTRXUserConfig.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/server_object.h"
#include "ktrx/config.h"
#include "util/ini_file.h"

namespace ktrx {

// False (and logged) when a section, key or value would break the file's lines:
// a line break anywhere, "=" in a key, "]" in a section, or an empty key/section.
bool IsWritableIniEntry(const std::string& section, const std::string& key, const std::string& value);
// "True"/"False" and "1"/"0" as the settings store booleans.
inline const char* TrueFalseText(bool v) { return v ? "True" : "False"; }
inline const char* OneZeroText(bool v) { return v ? "1" : "0"; }
// A whole decimal number, or fallback.
int32_t ParseWholeNumber(const std::string& text, int32_t fallback);

class TKTRXSysConfig : public Implements<TServerObject, IKTRXSysConfig> {
 public:
  TKTRXSysConfig() = default;
  explicit TKTRXSysConfig(const std::string& params) : Implements(params) {}

  std::string GetFileName() override;
  bool GetCSZTVisible() override;
  std::string GetVMDataMgrToolsParams() override;
  bool GetAddCompanyPromptVisible(int32_t step) override;
  bool GetDeclareStateEnable(const std::string& key) override;
  bool GetModifyTxmmEnable() override;
  bool GetUploadSBData() override;
  bool GetFxyjVisible() override;
  void SetFxyjVisible(bool value) override;
  void SetFileName(const std::string& name) override;
  void SetCSZTVisible(bool value) override;
  void SetDeclareStateEnable(const std::string& key, bool value) override;
  void SetAddCompanyPromptVisible(int32_t step, bool value) override;
  void SetModifyTxmmEnable(bool value) override;
  void SetUploadSBData(bool value) override;
  std::string ReadValue(const std::string& section, const std::string& key,
                        const std::string& defaultValue) override;
  void WriteValue(const std::string& section, const std::string& key, const std::string& value) override;

 private:
  std::mutex mu_;
  std::string file_name_;
  // The copy of the file in memory; nil until a name is set.
  std::unique_ptr<IniFile> ini_;
};

class TKTRXUserConfig : public Implements<TServerObject, IKTRXUserConfig> {
 public:
  TKTRXUserConfig() = default;
  explicit TKTRXUserConfig(const std::string& params) : Implements(params) {}

  std::string GetFileName() override;
  bool GetTaxInfoMap(const std::string& code) override;
  bool IsApprovedInfoSavedRecently(const std::string& name, const std::string& item) override;
  int32_t GetAgencyType() override;
  int32_t GetAuthType() override;
  int32_t GetAgencyKind() override;
  void SetFileName(const std::string& name) override;
  void SetTaxInfoMap(const std::string& code, bool value) override;
  void SetApprovedInfoSaved(const std::string& name, const std::string& item, bool saved) override;
  void SetAgencyType(int32_t value) override;
  void SetAuthType(int32_t value) override;
  bool GetBatchOperation(const std::string& key) override;
  void SetBatchOperation(const std::string& key, bool value) override;
  std::vector<std::string> GetBatchOperationKeys() override;
  bool GetFirstCloud(const std::string& key) override;
  void SetFirstCloud(const std::string& key, bool value) override;
  std::string ReadValue(const std::string& section, const std::string& key,
                        const std::string& defaultValue) override;
  void WriteValue(const std::string& section, const std::string& key, const std::string& value) override;

  // IsApprovedInfoSavedRecently(name, item) of each item, from one look at the
  // file for all of them (a start-up asks it for every company).
  std::vector<bool> ApprovedInfosSavedRecently(const std::string& name, const std::vector<std::string>& items);

 private:
  // The open file's path; empty while no name is set.
  std::string OpenFile();
  // Under mu_, with a name set: the file's contents as they are now (read again
  // when the file changed); nil when the file cannot be looked at.
  const IniFile* CurrentCopy();

  // What identifies one state of the file: a write renames a new file over it
  // (another inode), an edit in place changes its time or size.
  struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileStamp& o) const {
      return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
             modified.tv_nsec == o.modified.tv_nsec;
    }
  };

  std::mutex mu_;
  std::string file_name_;
  bool open_ = false;
  // The file as last read, read again when its stamp changes (a start-up asks it
  // once per company).
  std::unique_ptr<IniFile> read_;
  FileStamp read_stamp_;
};

}  // namespace ktrx
