#include "net/member_level.h"

#include <cmath>

#include "app/app_dates.h"
#include "frame/env.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/platform_manager.h"
#include "util/param_text.h"

namespace ktrx {
namespace {

MemberLevelSource Defaults() {
  MemberLevelSource s;
  s.sfhy = [] { return CurrentEnv().SysConfig("individuation", "SFHY", "0"); };
  s.company = [](const std::string& nsrsbh, std::string& qyid, TDateTime& expire) {
    ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
    ComPtr<IKTRXCompanyInfo> c = list ? list->GetByQYSBH(nsrsbh) : nullptr;
    if (!c) return false;
    qyid = c->GetQYID();
    expire = c->GetExpireTime();
    return true;
  };
  s.productCode = [] {
    SubAppInfo info;
    return GetpSubAppInfo("B1", &info) ? info.productCode : std::string();
  };
  s.serviceRecord = [](const std::string& qyid, const std::string& nsrsbh, const std::string& productCode,
                       std::string& params) {
    return GetPlatformManager()->QueryCompanyServiceRecord(qyid, nsrsbh, productCode, params);
  };
  s.now = [] { return NowDateTime(); };
  return s;
}

}  // namespace

MemberLevelSource& MemberLevelSources() {
  static MemberLevelSource s = Defaults();
  return s;
}

void ResetMemberLevelSources() { MemberLevelSources() = Defaults(); }

bool IsMemberDateValid(bool expiredMode, TDateTime value, TDateTime now) {
  if (!expiredMode) return std::floor(now) <= std::floor(value);
  return std::floor(now) > std::floor(value);
}

void GetCompanyMemberLevel(const std::string& nsrsbh, std::string& level) {
  level.clear();
  try {
    MemberLevelSource& s = MemberLevelSources();
    std::string qyid;
    TDateTime expire = 0;
    if (!s.company(nsrsbh, qyid, expire)) return;
    if (s.sfhy() == "1" && IsMemberDateValid(true, expire, s.now())) {
      level = "002";
      return;
    }
    std::string params;
    WriteParamText(params, "OnlyReadAuthFromPF", "1");
    if (s.serviceRecord(qyid, nsrsbh, s.productCode(), params) == 0) level = ReadParamText(params, "AuthCPLB");
  } catch (const std::exception& e) {
    level.clear();
    LogError(std::string("[GetCompanyMemberLevel]") + e.what());
  }
}

}  // namespace ktrx
