#include "host/testing/declaration_bureau.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/testing/mock_bureau.h"

namespace ktrx::testing {

using Json = nlohmann::json;

DeclarationBureau::DeclarationBureau() {
  std::string key = Json{{"success", "true"}, {"message", ""}, {"data", {{"pk", TestBureauKey().PublicBase64()}}}}.dump();
  server.On("GET", "/login-web/base/getRsaPublicKey.do", [key](const httplib::Request&, httplib::Response& res) {
    res.set_content(key, "application/json");
  });
  server.On("POST", "/login-web/login", [this](const httplib::Request& req, httplib::Response& res) {
    std::string sh = req.get_param_value("nsrsbh");
    bool ok = !checkPasswords || TestBureauKey().Decrypt(req.get_param_value("password")) == PasswordOf(sh);
    res.set_content(ok ? Json{{"success", "true"}, {"data", {{"dzswj_tgc", TicketOf(sh)}}}}.dump()
                       : Json{{"success", "false"}, {"message", "账号或密码错误"}}.dump(),
                    "application/json");
  });
  server.On("POST", "/sbzx-web/api/sb/jgcx/sbqkcx", [this](const httplib::Request& req, httplib::Response& res) {
    int now = ++running;
    for (int most = mostAtOnce.load(); now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
    }
    if (int d = delayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(d));
    std::string sh = NsrsbhOfTicket(req.get_param_value("DZSWJ_TGC")), body;
    {
      std::lock_guard lock(mu_);
      auto it = states_.find(sh);
      body = it != states_.end() ? it->second : Json{{"success", "true"}, {"message", ""}, {"value", Json::array()}}.dump();
    }
    res.set_content(body, "application/json");
    --running;
  });
  server.On("POST", "/sbzx-web/api/base/hdxxcx", [this](const httplib::Request& req, httplib::Response& res) {
    std::string sh = NsrsbhOfTicket(req.get_param_value("DZSWJ_TGC"));
    std::lock_guard lock(mu_);
    auto it = hdxx_.find(sh);
    res.set_content(it == hdxx_.end() ? Json{{"success", "false"}, {"message", "核定信息不存在"}}.dump()
                                      : Json{{"success", "true"}, {"message", ""}, {"value", it->second}}.dump(),
                    "application/json");
  });
  for (const char* path : {"/sbzx-web/api/base/ybnsrCbjy", "/sbzx-web/api/base/xgmCbjy"})
    server.On("POST", path, [this](const httplib::Request& req, httplib::Response& res) {
      std::string sh = NsrsbhOfTicket(req.get_param_value("DZSWJ_TGC"));
      bool copied;
      {
        std::lock_guard lock(mu_);
        copied = copied_.count(sh) > 0;
      }
      res.set_content(Json{{"success", "true"}, {"message", ""}, {"value", copied ? "Y" : "N"}}.dump(),
                      "application/json");
    });
}

void DeclarationBureau::SetStates(const std::string& nsrsbh, const std::string& body) {
  std::lock_guard lock(mu_);
  states_[nsrsbh] = body;
}

void DeclarationBureau::SetHdxx(const std::string& nsrsbh, const std::string& xml) {
  std::lock_guard lock(mu_);
  hdxx_[nsrsbh] = xml;
}

void DeclarationBureau::SetCopied(const std::string& nsrsbh) {
  std::lock_guard lock(mu_);
  copied_.insert(nsrsbh);
}

std::string DeclarationBureau::NsrsbhOfTicket(const std::string& ticket) const {
  return ticket.rfind("TGC-", 0) == 0 ? ticket.substr(4) : std::string();
}

}  // namespace ktrx::testing
