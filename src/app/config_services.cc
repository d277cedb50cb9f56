#include "app/config_services.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "app/app_dates.h"
#include "frame/log.h"
#include "frame/registry.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {

bool IsWritableIniEntry(const std::string& section, const std::string& key, const std::string& value) {
  bool ok = IniFile::CanWrite(section, key, value);
  if (!ok) LogErrorFmt("配置项[%s]/[%s]含有不能写入配置文件的字符，未写入。", section, key);
  return ok;
}

int32_t ParseWholeNumber(const std::string& text, int32_t fallback) {
  if (text.empty()) return fallback;
  errno = 0;
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || !end || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return fallback;
  return static_cast<int32_t>(n);
}

// The system configuration.

std::string TKTRXSysConfig::GetFileName() {
  std::lock_guard lock(mu_);
  return file_name_;
}

void TKTRXSysConfig::SetFileName(const std::string& name) {
  std::lock_guard lock(mu_);
  if (ini_ && name == file_name_) return;
  file_name_ = name;
  // A missing file reads as empty; it is created by the first write.
  ini_ = std::make_unique<IniFile>(IniFile::Load(name));
}

std::string TKTRXSysConfig::ReadValue(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) {
  std::lock_guard lock(mu_);
  if (!ini_) return defaultValue;
  return ini_->Read(section, key, defaultValue);
}

void TKTRXSysConfig::WriteValue(const std::string& section, const std::string& key, const std::string& value) {
  if (!IsWritableIniEntry(section, key, value)) return;
  std::lock_guard lock(mu_);
  if (!ini_) return;
  // Read-modify-write of the file as it is now (another process may have changed
  // it); the copy held here becomes what was written.
  bool saved = UpdateIniFile(file_name_, [&](IniFile& f) {
    f.Write(section, key, value);
    *ini_ = f;
  });
  if (!saved) LogErrorFmt("[TKTRXSysConfig.WriteValue]写入配置文件失败：%s %s", file_name_, LastErrorText());
}

bool TKTRXSysConfig::GetCSZTVisible() { return EqualsIgnoreCase(ReadValue("SysConfig", "CSZTVisible", "true"), "true"); }

std::string TKTRXSysConfig::GetVMDataMgrToolsParams() {
  auto v = [&](const char* key) { return ReadValue("VMDataMgrTools", key, ""); };
  return Format("CallAppCode=%s;CallAppName=%s;IsOneDb=%s;OneDbCpbm=%s;excludeAppList=%s;IsAutoBackup=%s",
                v("CallAppCode"), v("CallAppName"), v("IsOneDb"), v("OneDbCpbm"), v("excludeAppList"),
                v("IsAutoBackup"));
}

bool TKTRXSysConfig::GetAddCompanyPromptVisible(int32_t step) {
  return ReadValue("AddCompanyPromptVisible", "Step_" + std::to_string(step), "1") == "1";
}

bool TKTRXSysConfig::GetDeclareStateEnable(const std::string& key) {
  return ReadValue("DeclareStateEnable", key, "1") == "1";
}

bool TKTRXSysConfig::GetModifyTxmmEnable() { return ReadValue("CompanyMgr", "ModifyTxmmEnable", "1") == "1"; }
bool TKTRXSysConfig::GetUploadSBData() { return ReadValue("SysConfig", "UploadSBData", "1") == "1"; }
bool TKTRXSysConfig::GetFxyjVisible() { return EqualsIgnoreCase(ReadValue("SysConfig", "FxyjVisible", ""), "true"); }
void TKTRXSysConfig::SetFxyjVisible(bool value) { WriteValue("SysConfig", "FxyjVisible", TrueFalseText(value)); }
void TKTRXSysConfig::SetCSZTVisible(bool value) { WriteValue("SysConfig", "CSZTVisible", TrueFalseText(value)); }

void TKTRXSysConfig::SetDeclareStateEnable(const std::string& key, bool value) {
  WriteValue("DeclareStateEnable", key, OneZeroText(value));
}

void TKTRXSysConfig::SetAddCompanyPromptVisible(int32_t step, bool value) {
  WriteValue("AddCompanyPromptVisible", "Step_" + std::to_string(step), OneZeroText(value));
}

void TKTRXSysConfig::SetModifyTxmmEnable(bool value) { WriteValue("CompanyMgr", "ModifyTxmmEnable", OneZeroText(value)); }
void TKTRXSysConfig::SetUploadSBData(bool value) { WriteValue("SysConfig", "UploadSBData", OneZeroText(value)); }

// The user configuration.

std::string TKTRXUserConfig::GetFileName() {
  std::lock_guard lock(mu_);
  return file_name_;
}

void TKTRXUserConfig::SetFileName(const std::string& name) {
  std::lock_guard lock(mu_);
  if (open_ && name == file_name_) return;
  file_name_ = name;
  open_ = !name.empty();
  if (!open_) return;
  // Created empty when missing (never truncated).
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    LogErrorFmt("[TKTRXUserConfig.SetFileName]创建配置文件失败：%s %s", name, LastErrorText());
  else
    ::close(fd);
}

std::string TKTRXUserConfig::OpenFile() {
  std::lock_guard lock(mu_);
  return open_ ? file_name_ : std::string();
}

std::string TKTRXUserConfig::ReadValue(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) {
  std::lock_guard lock(mu_);
  if (!open_) return defaultValue;
  const IniFile* ini = CurrentCopy();
  return ini ? ini->Read(section, key, defaultValue) : ReadIniValue(file_name_, section, key, defaultValue);
}

const IniFile* TKTRXUserConfig::CurrentCopy() {
  struct stat st {};
  if (::stat(file_name_.c_str(), &st) != 0) {
    read_.reset();
    return nullptr;
  }
  FileStamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  if (!read_ || !(stamp == read_stamp_)) {
    // File times come from a clock coarser than the time an edit takes: a copy
    // read within one tick of the file's last change is read again next time. The
    // tick is taken as 50 ms where times have fractions of a second, else 2 s
    // (the file system's clock, not the environment's).
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    read_ = std::make_unique<IniFile>(IniFile::Load(file_name_));
    read_stamp_ = stamp;
    double age = static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) + (now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
    if (age < (st.st_mtim.tv_nsec != 0 ? 0.05 : 2.0)) read_stamp_.size = -1;
  }
  return read_.get();
}

void TKTRXUserConfig::WriteValue(const std::string& section, const std::string& key, const std::string& value) {
  if (!IsWritableIniEntry(section, key, value)) return;
  std::string file = OpenFile();
  if (file.empty()) return;
  {
    std::lock_guard lock(mu_);
    read_.reset();
  }
  if (!UpdateIniFile(file, [&](IniFile& f) { f.Write(section, key, value); }))
    LogErrorFmt("[TKTRXUserConfig.WriteValue]写入配置文件失败：%s %s", file, LastErrorText());
}

bool TKTRXUserConfig::GetTaxInfoMap(const std::string& code) { return ReadValue("TaxInfoMap", "Common_" + code, "1") == "1"; }

void TKTRXUserConfig::SetTaxInfoMap(const std::string& code, bool value) {
  WriteValue("TaxInfoMap", "Common_" + code, OneZeroText(value));
}

namespace {

// A saved date at most a month from now.
bool SavedWithinAMonth(const std::string& saved, TDateTime now) {
  if (saved.empty()) return false;
  // Mean length of a month in days.
  constexpr double kDaysPerMonth = 30.4375;
  return std::fabs(now - ParseDateText(saved)) / kDaysPerMonth <= 1.0;
}

}  // namespace

bool TKTRXUserConfig::IsApprovedInfoSavedRecently(const std::string& name, const std::string& item) {
  return SavedWithinAMonth(ReadValue("ApprovedInfos_" + name, "Saved_" + item, ""), NowDateTime());
}

std::vector<bool> TKTRXUserConfig::ApprovedInfosSavedRecently(const std::string& name,
                                                              const std::vector<std::string>& items) {
  std::vector<bool> out;
  out.reserve(items.size());
  TDateTime now = NowDateTime();
  std::string section = "ApprovedInfos_" + name, key = "Saved_";
  std::lock_guard lock(mu_);
  const IniFile* ini = open_ ? CurrentCopy() : nullptr;
  for (const std::string& item : items) {
    key.resize(6);
    key += item;
    std::string saved;
    if (open_) saved = ini ? ini->Read(section, key, "") : ReadIniValue(file_name_, section, key, "");
    out.push_back(SavedWithinAMonth(saved, now));
  }
  return out;
}

void TKTRXUserConfig::SetApprovedInfoSaved(const std::string& name, const std::string& item, bool saved) {
  WriteValue("ApprovedInfos_" + name, "Saved_" + item, saved ? TodayText() : std::string());
}

int32_t TKTRXUserConfig::GetAgencyType() { return ParseWholeNumber(ReadValue("UserConfig", "AgencyType", "0"), 0); }
int32_t TKTRXUserConfig::GetAuthType() { return ParseWholeNumber(ReadValue("UserConfig", "AuthType", "0"), 1); }

int32_t TKTRXUserConfig::GetAgencyKind() {
  int32_t agency = GetAgencyType();
  if (agency == 0) return 1;
  if (agency == 1) {
    int32_t auth = GetAuthType();
    if (auth == 1) return 2;
    if (auth == 0) return 3;
  }
  return 0;
}

void TKTRXUserConfig::SetAgencyType(int32_t value) { WriteValue("UserConfig", "AgencyType", std::to_string(value)); }
void TKTRXUserConfig::SetAuthType(int32_t value) { WriteValue("UserConfig", "AuthType", std::to_string(value)); }
bool TKTRXUserConfig::GetBatchOperation(const std::string& key) { return ReadValue("BatchOperation", key, "") == "1"; }

void TKTRXUserConfig::SetBatchOperation(const std::string& key, bool value) {
  WriteValue("BatchOperation", key, OneZeroText(value));
}

std::vector<std::string> TKTRXUserConfig::GetBatchOperationKeys() {
  std::vector<std::string> keys;
  std::string file = OpenFile();
  if (file.empty()) return keys;
  IniFile ini = IniFile::Load(file);
  for (const std::string& key : ini.Keys("BatchOperation")) {
    bool seen = false;
    for (const std::string& k : keys) seen = seen || EqualsIgnoreCase(k, key);
    // A repeated key reads as its first entry, like every other read.
    if (!seen && ini.Read("BatchOperation", key) == "1") keys.push_back(key);
  }
  return keys;
}

bool TKTRXUserConfig::GetFirstCloud(const std::string& key) { return ReadValue("FirstCloud", key, "") == "1"; }
void TKTRXUserConfig::SetFirstCloud(const std::string& key, bool value) { WriteValue("FirstCloud", key, OneZeroText(value)); }

KTRX_REGISTER_SERVICE("KTRXSysConfig.svr", TKTRXSysConfig, true)
KTRX_REGISTER_SERVICE("KTRXUserConfig.svr", TKTRXUserConfig, true)

}  // namespace ktrx
