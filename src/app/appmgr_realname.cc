// Real-name logins (handed to sub-application "B1" in memory only), the
// declaration-state problem records, and the host messages of the manager.
#include <nlohmann/json.hpp>

#include "app/app_manager.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/data_managers.h"
#include "util/json_io.h"

namespace ktrx {

void TKTRXAppManager::HandOverRealName(const std::string& nsrsbh, const std::string& account,
                                       const std::string& password) {
  nlohmann::ordered_json o = {{"nsrsbh", nsrsbh}, {"account", account}, {"password", password}};
  GetPlatformManager()->SetSubAppValue("B1", "SMRZXX_" + nsrsbh, DumpJson(o));
}

int32_t TKTRXAppManager::DoInitRealNameLogin() {
  return Frame("DoInitRealNameLogin", [&] {
    ComPtr<ISmrzxxManager> manager;
    GetDataManager()->GetSmrzxxManager(manager);
    std::string json;
    if (!manager || manager->Query("", json) != 0) {
      SetError("加载实名认证数据失败。", 1);
      std::string msg;
      error_info_->GetMessage(msg);
      LogError(msg);
      return -1;
    }
    nlohmann::json rows = nlohmann::json::parse(json, nullptr, false);
    if (!rows.is_array()) return 0;
    ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
    for (const auto& row : rows) {
      if (!row.is_object()) continue;
      std::string sh = row.value("sh", std::string());
      ComPtr<IKTRXCompanyInfo> company = sh.empty() ? nullptr : list->GetByQYSBH(sh);
      if (!company) continue;
      std::string zh = row.value("zh", std::string()), mm = row.value("mm", std::string());
      HandOverRealName(sh, zh, mm);
      company->SetAccount(zh);
      company->SetPassword(mm);
    }
    return 0;
  });
}

void TKTRXAppManager::DoSmrzxxWriteBackEventHandler(const std::string& json) {
  // The message carries a password: it is traced without its content.
  RunFrame({.method = "TKTRXAppManager.DoSmrzxxWriteBackEventHandler", .store = error_info_.get()}, [&] {
    // The parser's own error quotes the text it last read, which may be the password.
    nlohmann::json m = nlohmann::json::parse(json, nullptr, false);
    if (!m.is_object()) throw std::runtime_error("消息内容不是有效的JSON对象！");
    std::string sh = m.value("nsrsbh", std::string());
    std::string account = m.value("account", std::string());
    std::string password = m.value("password", std::string());
    if (sh.empty()) throw std::runtime_error("参数[nsrsbh]不能为空！");
    ComPtr<ISmrzxxManager> manager;
    GetDataManager()->GetSmrzxxManager(manager);
    // The sub-application gets the login even when the table keeps the old one:
    // it is what the user just entered there.
    bool stored = manager->Update(sh, account, password) == 0;
    HandOverRealName(sh, account, password);
    if (!stored) {
      std::string msg;
      manager->GetErrorInfo()->GetMessage(msg);
      throw std::runtime_error(msg);
    }
  });
}

int32_t LoadSbztwtInfos(const std::string& sbssq) {
  MethodTrace trace("TKTRXAppManager.DoInitSbztwtInfo");
  ComPtr<ISbztwtManager> manager;
  GetDataManager()->GetSbztwtManager(manager);
  std::string json;
  nlohmann::json rows;
  if (manager && manager->Query("", sbssq, 0, json) == 0) rows = nlohmann::json::parse(json, nullptr, false);
  if (!rows.is_array()) {
    LogError("DoInitSbztwtInfo:查询数据库异常。");
    return -1;
  }
  auto text = [](const nlohmann::json& row, const char* key) {
    auto it = row.find(key);
    return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  ComPtr<ISBZTStateInfoList> list = GetAppContext()->GetSbztwtInfoList();
  list->Clear();
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    list->Add(list->NewItem(text(row, "nsrsbh"), text(row, "sbssq"), text(row, "sbzldm"), text(row, "sbzt"),
                            text(row, "sbztmc"))
                  .get());
  }
  return 0;
}

void TKTRXAppManager::DoInitSbztwtInfo() {
  Frame("DoInitSbztwtInfo", [&] {
    LoadSbztwtInfos(GetAppContext()->GetSbssq());
    return 0;
  });
}

}  // namespace ktrx
