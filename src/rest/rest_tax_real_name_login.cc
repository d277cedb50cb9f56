#include "rest/rest_tax_real_name_login.h"

#include "frame/env.h"
#include "net/sso_login.h"
#include "rest/rest_util.h"

namespace ktrx {

void TRsetTaxRealNameLogin::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb("TRsetTaxRealNameLogin.DoPost", response, [&] {
    std::string sh = request->GetParam("sh"), zh = request->GetParam("zh"), mm = request->GetParam("mm");
    if (sh.empty()) return response->AnswerMessage(400, "[税号]不能为空!");
    if (zh.empty()) return response->AnswerMessage(400, "实名认证账户不能为空。");
    if (mm.empty()) return response->AnswerMessage(400, "实名认证密码不能为空。");
    std::string base = CurrentEnv().SysConfig("WEBHOST", "WSBSDT_Url", "");
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return response->AnswerMessage(500, "电子税务局地址未配置。");
    std::string error, tgc;
    TaxBureauSsoLogin(base, sh, zh, mm, error, tgc);
    if (tgc.empty()) return response->AnswerMessage(500, error.empty() ? "实名认证账户或密码错误。" : error);
    response->AnswerMessage(200, "实名认证账户验证成功。");
  });
}

}  // namespace ktrx
