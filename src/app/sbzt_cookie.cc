#include "app/sbzt_cookie.h"

#include "app/config_services.h"
#include "frame/log.h"
#include "frame/registry.h"
#include "util/ini_file.h"

namespace ktrx {

std::string TKTRXSBZTCookie::GetFileName() {
  std::lock_guard lock(mu_);
  return file_name_;
}

void TKTRXSBZTCookie::SetFileName(const std::string& name) {
  std::lock_guard lock(mu_);
  file_name_ = name;
}

bool TKTRXSBZTCookie::IsSBZTChanged(const std::string& company) {
  std::string file = GetFileName();
  if (file.empty()) return false;
  // A company without a flag counts as changed, so it is synchronised once.
  return ReadIniValue(file, company, "SBZTChanged", "1") == "1";
}

void TKTRXSBZTCookie::SetSBZTChanged(const std::string& company, bool changed) {
  std::string file = GetFileName();
  if (file.empty() || !IsWritableIniEntry(company, "SBZTChanged", "")) return;
  if (!UpdateIniFile(file, [&](IniFile& f) { f.Write(company, "SBZTChanged", OneZeroText(changed)); }))
    LogErrorFmt("[TKTRXSBZTCookie.SetSBZTChanged]写入文件失败：%s %s", file, LastErrorText());
}

KTRX_REGISTER_SERVICE("KTRXSBZTCookie.svr", TKTRXSBZTCookie, true)

}  // namespace ktrx
