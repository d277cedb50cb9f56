#include "host/subapp/subapp_company.h"

#include <mutex>

#include "util/param_text.h"
#include "host/host.h"
#include "util/ini_file.h"

namespace ktrx::host {
namespace {

std::mutex g_mu;
std::vector<std::string>& Inits() {
  static std::vector<std::string> v;
  return v;
}

}  // namespace

int32_t InitSubAppCompany(const std::string& appCode, const std::string& nsrsbh, std::string& params) {
  {
    std::lock_guard lock(g_mu);
    Inits().push_back(appCode + "|" + nsrsbh + "|" + params);
  }
  std::string folder = HostEnv::Get().SubAppPath(appCode);
  if (folder.empty()) {
    WriteParamText(params, "ResultMsgStr", "子系统[" + appCode + "]未安装！");
    return -1;
  }
  IniFile ini = IniFile::Load(folder + "CompanyInit.ini");
  std::string failure = ini.Read("Fail", nsrsbh);
  if (failure.empty()) failure = ini.Read("Fail", "*");
  if (failure.empty()) return 0;
  WriteParamText(params, "ResultMsgStr", failure);
  return -1;
}

std::vector<std::string> SubAppCompanyInits() {
  std::lock_guard lock(g_mu);
  return Inits();
}

void ClearSubAppCompanyInits() {
  std::lock_guard lock(g_mu);
  Inits().clear();
}

}  // namespace ktrx::host
