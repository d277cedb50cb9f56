#include "net/real_name_account.h"

#include "frame/env.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/module_lib.h"
#include "net/sso_login.h"
#include "util/param_text.h"

namespace ktrx {
namespace {

RealNameAccountSteps Defaults() {
  RealNameAccountSteps s;
  s.companyListed = [](const std::string& nsrsbh) {
    ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
    return list && list->GetByQYSBH(nsrsbh);
  };
  s.execute = [](const std::string& app, const std::string& func, std::string& params) {
    return ExecuteFuncEx(app, func, params);
  };
  s.signOn = [](const std::string& base, const std::string& nsrsbh, const std::string& zh, const std::string& mm,
                std::string& error) {
    std::string tgc;
    TaxBureauSsoLogin(base, nsrsbh, zh, mm, error, tgc);
    return tgc;
  };
  s.sysConfig = [](const std::string& section, const std::string& key) {
    return CurrentEnv().SysConfig(section, key, "");
  };
  s.save = [](const std::string& nsrsbh, const std::string& zh, const std::string& mm) {
    ComPtr<ISmrzxxManager> m;
    GetDataManager()->GetSmrzxxManager(m);
    return m ? m->Update(nsrsbh, zh, mm) : -1;
  };
  return s;
}

const char* RegionalKey(const std::string& kind) {
  if (kind == "RealName_GS") return "Login_RealName_GSUrl";
  if (kind == "RealName_HB") return "Login_RealName_HBUrl";
  if (kind == "RealName_SZ") return "SZWT_HOST";
  return nullptr;
}

}  // namespace

RealNameAccountSteps& RealNameAccountStepsInUse() {
  static RealNameAccountSteps s = Defaults();
  return s;
}

void ResetRealNameAccountSteps() { RealNameAccountStepsInUse() = Defaults(); }

int32_t SaveRealNameAccount(const std::string& nsrsbh, const std::string& zh, const std::string& mm,
                            const std::string& kind, std::string& msg) {
  auto fail = [&](const char* text) {
    msg = text;
    return -1;
  };
  return RunFrame({.method = "SaveRealNameAccount"}, [&] {
    RealNameAccountSteps& s = RealNameAccountStepsInUse();
    if (!s.companyListed(nsrsbh)) return fail("软件列表中不存在此税号。");
    if (zh.empty()) return fail("实名认证账户不能为空。");
    if (mm.empty()) return fail("实名认证密码不能为空。");
    if (kind == "RealName_GD") {
      std::string params;
      WriteParamText(params, "NSRSBH", nsrsbh);
      WriteParamText(params, "ZH", zh);
      WriteParamText(params, "MM", mm);
      if (s.execute("67", "67050-05-19", params) != 0) return fail("调用67050-05-19功能点失败。");
    } else if (const char* key = RegionalKey(kind)) {
      std::string base = s.sysConfig("WEBHOST", key), error;
      while (!base.empty() && base.back() == '/') base.pop_back();
      if (base.empty() || s.signOn(base, nsrsbh, zh, mm, error).empty()) {
        if (!error.empty()) LogWarning("[SaveRealNameAccount]" + error);
        return fail("实名认证账户或密码错误。");
      }
    }
    if (s.save(nsrsbh, zh, mm) != 0) return fail("保存数据库失败。");
    return 0;
  }, [&](const std::string&) { return fail("保存数据库失败。"); });
}

}  // namespace ktrx
