#include "rest/rest_cloud_service.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>

#include <nlohmann/json.hpp>

#include "app/company_online.h"
#include "app/ktrx_cloud.h"
#include "frame/env.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/config.h"
#include "ktrx/error_info.h"
#include "ktrx/host/platform_manager.h"
#include "net/usage_line.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;
constexpr const char* kCloudCodes[] = {"56", "67", "99"};
constexpr const char* kOk = "处理成功！";

std::string P(IRestfulRequest* r, const char* name) { return r->GetParam(name); }

std::string SubsystemCode() { return GetSysConfig()->ReadValue("individuation", "SBSubappCode", "56"); }

ComPtr<IQyCloud> QyCloud() {
  ComPtr<IQyCloud> m;
  GetDataManager()->GetQyCloud(m);
  if (!m) throw std::runtime_error("未获取到云备份数据管理器。");
  return m;
}

Json ParseArray(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  if (!j.is_array()) throw std::runtime_error("查询结果格式错误");
  return j;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The configured sub-system's interface with the sign-in's unclassified message;
// nil after answering 400 when there is none.
ComPtr<IQuillonCloudInf> SignedInOr400(const std::string& nsrsbh, const std::string& account,
                                       const std::string& password, IRestfulResponse* response, std::string& msg) {
  ComPtr<IQuillonCloudInf> intf;
  TRestCloudService::GetSysCloudIntf(SubsystemCode(), nsrsbh, account, password, false, msg, intf);
  if (!intf) response->AnswerMessage(400, msg);
  return intf;
}

// The local record keeps the password only when it is to be remembered.
void SaveLocalPassword(IRestfulResponse* response, const std::string& qysh, const std::string& mm,
                       const std::string& jzmm) {
  ComPtr<IQyCloud> m = QyCloud();
  if (m->UpdatePassword(qysh, jzmm == "1" ? mm : "", jzmm) != 0)
    response->AnswerMessage(500, "密码更新失败：" + cloud::DataManagerError(m.get()));
  else
    response->AnswerMessage(200, kOk);
}

}  // namespace

namespace cloud {

std::string GeneralFailText(const std::string& text) {
  return Contains(text, "网络") ? "网络异常，请稍后再试" : "系统异常，请尽快联系服务商";
}
std::string ShortFailText(const std::string& text) { return Contains(text, "网络") ? "网络异常" : "系统异常"; }

void SetField(IRestfulResponse* response, const std::string& name, const std::string& value) {
  response->GetResponseJson()->SetS(name, value);
}
void SetJsonField(IRestfulResponse* response, const std::string& name, const std::string& jsonText) {
  ComPtr<ISuperObject> v = SOServiceCallMethod(jsonText);
  if (!v) throw std::runtime_error("JSON格式错误");
  response->GetResponseJson()->SetO(name, v.get());
}

std::string CompanyName(const std::string& nsrsbh) {
  ComPtr<IKTRXCompanyInfo> c = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
  return c ? c->GetQYMC() : std::string();
}

std::string CurrentPeriod() {
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  std::string p = ctx->GetSbssq();
  return p.size() >= 6 ? p.substr(0, 6) : ctx->GetDefaultSbssq();
}

std::string NowText() {
  std::tm tm = LocalTime(CurrentEnv().Now());
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string JoinList(const std::vector<std::string>& list, const std::string& sep) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : sep) + s;
  return out;
}

std::vector<std::string> SplitMonths(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& s : SplitToList(text, ","))
    if (!Trim(s).empty()) out.push_back(Trim(s));
  return out;
}

std::string SubAppName(const std::string& code) {
  std::string name = GetPlatformManager()->GetSubAppName(code);
  return name.empty() ? code : name;
}

long long TickMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string DataManagerError(IDataManagerBase* manager) {
  std::string msg;
  if (manager) manager->GetErrorInfo()->GetMessage(msg);
  return msg;
}

ComPtr<IQuillonCloudInf> SubSystemIntfOr500(const std::string& code, const std::string& nsrsbh,
                                            const std::string& account, const std::string& password,
                                            IRestfulResponse* response) {
  std::string msg;
  ComPtr<IQuillonCloudInf> intf;
  TRestCloudService::GetSysCloudIntf(code, nsrsbh, account, password, true, msg, intf);
  if (!intf) response->AnswerMessage(500, msg);
  return intf;
}

void RecordCloudUsage(const std::string& operation, const std::string& text, long long ms) {
  RecordUsageLine("云备份性能", operation, text, std::to_string(ms));
}

void UpdateBackupTime(const std::string& nsrsbh, const std::string& latest) {
  ComPtr<IQyCloud> m = QyCloud();
  if (m->Update(nsrsbh, NowText(), latest) != 0) LogMsgFmt("更新备份时间失败-%s", DataManagerError(m.get()));
}

}  // namespace cloud

using namespace cloud;

// ---- dispatch ----

void TRestCloudService::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoGet(request, response);
  MethodTrace trace("TRestCloudService.DoGet");
  try {
    std::string type = P(request, "type");
    if (type == "HomepageList") DoGetHomepageList(request, response);
    else if (type == "InactivateList") DoGetInactivateList(request, response);
    else if (type == "CheckYBFtype") DoCheckYBFtype(request, response);
    else if (EqualsIgnoreCase(type, "CHANGECOMPANYCLOUDOPTION")) DoGetChangeCompanyCloudOption(request, response);
    else response->AnswerMessage(500, type + "类型不支持。");
  } catch (const std::exception& e) {
    LogError(std::string("[TRestCloudService.DoGet]") + e.what());
    response->AnswerMessage(500, std::string("TRestCloudService.DoGet") + e.what());
  }
}

void TRestCloudService::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoPost(request, response);
  try {
    using Handler = void (TRestCloudService::*)(IRestfulRequest*, IRestfulResponse*);
    static const std::pair<const char*, Handler> kTypes[] = {
        {"OPENCLOUD", &TRestCloudService::DoOpeningCloud},
        {"MANUALBACKUP", &TRestCloudService::DoManualCloudBackUp},
        {"MODIFYPASSWORD", &TRestCloudService::DoModifyPassword},
        {"MODIFYPHONE", &TRestCloudService::DoModifyPhone},
        {"MODIFYJZMM", &TRestCloudService::DoForgetPassword},
        {"BACKUPDETAIL", &TRestCloudService::DoQueryBackupDetail},
        {"QUERYRESTOREMONTHS", &TRestCloudService::DoQueryRestoreMonths},
        {"QUERYRESTOREMONTHS_Hand", &TRestCloudService::DoQueryRestoreMonths_Hand},
        {"RESTORE", &TRestCloudService::DoManualCloudRestore},
        {"REQUESTYZM", &TRestCloudService::DoRequestYZM},
        {"VALIDATEPASSWORD", &TRestCloudService::DoValidatePassWord},
        {"JUDGEPASSWORD", &TRestCloudService::DoJudgePassWord},
        {"RESTPASSWORD", &TRestCloudService::DoRestPassWord},
        {"AUTOBACKUP", &TRestCloudService::DoAutoBackup},
        {"GETQYCLOUDSTATE", &TRestCloudService::DoGetQyCloudState},
        {"CLOSEYBF", &TRestCloudService::DoCloseCloud},
        {"FIRSTCLOUDBACKUP", &TRestCloudService::DoFirstBackup},
        {"NORMALRESOTRE", &TRestCloudService::DoRestore},
        {"NORMALBACKUP", &TRestCloudService::DoBackup},
    };
    std::string type = P(request, "type");
    for (const auto& [name, handler] : kTypes)
      if (EqualsIgnoreCase(type, name)) {
        (this->*handler)(request, response);
        return;
      }
    response->AnswerMessage(500, "无效的请求！");
  } catch (const std::exception& e) {
    LogError(std::string("[TRestCloudService.DoPost]") + e.what());
    response->AnswerMessage(500, "系统异常，请尽快联系服务商");
  }
}

// ---- shared operations ----

std::vector<std::string> TRestCloudService::CloudSubSystems() {
  std::vector<std::string> out;
  for (const std::string& code : GetPlatformManager()->GetSubAppCodes())
    if (std::find(std::begin(kCloudCodes), std::end(kCloudCodes), code) != std::end(kCloudCodes)) out.push_back(code);
  return out;
}

void TRestCloudService::GetSysCloudIntf(const std::string& appCode, const std::string& nsrsbh,
                                        const std::string& account, const std::string& password, bool classify,
                                        std::string& msg, ComPtr<IQuillonCloudInf>& intf) {
  intf = nullptr;
  try {
    TKtrxCloud& adapter = KtrxCloudInstance();
    ComPtr<IQuillonCloudInf> got;
    msg.clear();
    if (adapter.GetSubAppCloudIntf(appCode, nsrsbh, account, password, got) != 0) msg = adapter.GetLastErrorText();
    LogDebugFmt("GetSysCloudIntf %s", msg);
    if (classify && !msg.empty()) {
      ComPtr<IQuillonCloudMgt> mgt = adapter.Mgt();
      int32_t code = mgt ? mgt->ClassifyMessage(msg) : 0;
      if (code == kCloudMsgNotRegistered) msg = "未注册";
      else if (code == kCloudMsgWrongPassword) msg = "密码错误";
      else msg = GeneralFailText(msg);
      return;
    }
    std::string code = appCode.empty() ? SubsystemCode() : appCode;
    if (got && (got->GetNsrsbh() != nsrsbh || got->GetAppCode() != code)) {
      msg = "无法获取[" + code + "]子系统的云备份接口";
      return;
    }
    intf = got;
    if (intf) intf->ResetCallback({}, {});
  } catch (const std::exception& e) {
    msg = e.what();
  }
}

bool TRestCloudService::LinkSubSystemCloudIntfs(const std::string& nsrsbh, const std::string& account,
                                                const std::string& password, std::string& msg) {
  msg.clear();
  TKtrxCloud& adapter = KtrxCloudInstance();
  if (adapter.IsLinked(nsrsbh)) return true;
  std::vector<std::pair<std::string, ComPtr<IQuillonCloudInf>>> kept;
  for (const std::string& code : CloudSubSystems()) {
    ComPtr<IQuillonCloudInf> intf;
    GetSysCloudIntf(code, nsrsbh, account, password, true, msg, intf);
    if (!intf) return false;
    kept.emplace_back(code + "_" + nsrsbh, intf);
  }
  for (size_t i = 0; i < kept.size(); ++i)
    for (size_t j = 0; j < kept.size(); ++j)
      if (i != j && kept[i].second->LinkCloudIntf(kept[j].second.get()))
        LogMsgFmt("子系统云接口关联 %s = > %s 成功", kept[i].first, kept[j].first);
  adapter.MarkLinked(nsrsbh);
  return true;
}

// ---- opening, state and lists ----

void TRestCloudService::DoOpeningCloud(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoOpeningCloud", response, [&] {
    std::string nsrsbh = P(request, "nsrsbh"), account = P(request, "account"), password = P(request, "password");
    std::string mobile = P(request, "mobile");
    bool remember = P(request, "rememberpwd") == "1";
    auto djxhOf = [&] {
      ComPtr<IKTRXCompanyInfo> c = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
      return c ? c->GetQYDJXH() : std::string();
    };
    std::string djxh = djxhOf();
    if (Trim(djxh).empty() && P(request, "NoDJXHLoadJBXX") == "1") {
      std::string msg;
      if (!DownloadCompanyBaseInfo(nsrsbh, true, msg)) {
        LogError("企业登记序号为空，下载企业基本信息失败：" + msg);
        response->AnswerMessage(400, "企业登记序号为空，下载企业基本信息失败：" + msg);
        return;
      }
      if (!UpdateCompanyFromOnline(nsrsbh, msg)) {
        LogError("企业登记序号为空" + msg);
        response->AnswerMessage(400, "企业登记序号为空" + msg);
        return;
      }
      djxh = djxhOf();
      if (Trim(djxh).empty()) {
        response->AnswerMessage(400, "企业登记序号为空" + msg);
        return;
      }
    }
    if (Trim(djxh).empty()) {
      response->AnswerMessage(400, "请您先下载基本信息，再开通云备份");
      return;
    }
    if (mobile.empty()) {
      response->AnswerMessage(400, "手机号不能为空");
      return;
    }
    std::string converted = ConvertCloudPassword(password), msg;
    ComPtr<IQuillonCloudInf> intf = SignedInOr400(nsrsbh, account, converted, response, msg);
    if (!intf) return;
    Json record = {{"nsrsbh", nsrsbh}, {"yxbz", "1"}, {"sj", mobile}, {"mm", remember ? password : ""},
                   {"jzmm", remember ? "1" : "0"}};
    ComPtr<IQuillonCloudMgt> mgt = KtrxCloudInstance().Mgt();
    auto save = [&]() {
      if (QyCloud()->Insert(record.dump()) != 0) {
        response->AnswerMessage(500, "保存开通信息错误");
        return false;
      }
      return true;
    };
    if (!msg.empty() && intf->IsCloudOpened()) {
      int32_t code = mgt ? mgt->ClassifyMessage(msg) : 0;
      if (code == kCloudMsgNotRegistered) {
        if (!intf->SetCloudOpen(true, mobile, account, converted, msg)) {
          response->AnswerMessage(500, msg);
          return;
        }
        if (!save()) return;
        SetField(response, "firstopen", "1");
      } else if (code == kCloudMsgWrongPassword) {
        std::string bound, qmsg;
        intf->QueryAccountMobile(account.empty() ? "001" : account, bound, qmsg);
        record["sj"] = bound;
        record["mm"] = "";
        record["jzmm"] = "0";
        if (!save()) return;
        SetField(response, "firstopen", "0");
      } else {
        response->AnswerMessage(500, ShortFailText(msg));
        return;
      }
    } else {
      bool isNew = false;
      if (!intf->IsCloudOpened()) {
        isNew = !msg.empty() && mgt && mgt->ClassifyMessage(msg) == kCloudMsgNotRegistered;
        if (!intf->SetCloudOpen(true, mobile, account.empty() ? "001" : account, converted, msg)) {
          response->AnswerMessage(500, Contains(msg, "密码") ? "当前企业已关闭云备份，再次开通请输入原密码。" : msg);
          return;
        }
        SetField(response, "firstopen", "1");
      }
      if (!isNew) record["sj"] = intf->GetBoundMobile();
      if (!save()) return;
    }
    response->Answer(200);
  }, ShortFailText);
}

void TRestCloudService::DoGetQyCloudState(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoGetQyCloudState", response, [&] {
    std::string nsrsbh = P(request, "nsrsbh"), account = P(request, "account"), password = P(request, "password");
    if (!password.empty()) password = ConvertCloudPassword(password);
    std::string msg;
    ComPtr<IQuillonCloudInf> intf = SignedInOr400(nsrsbh, account, password, response, msg);
    if (!intf) return;
    ComPtr<IQuillonCloudMgt> mgt = KtrxCloudInstance().Mgt();
    int32_t code = msg.empty() ? kCloudMsgSuccess : (mgt ? mgt->ClassifyMessage(msg) : 0);
    if (code == kCloudMsgSuccess) {
      SetField(response, "state", "2");
      SetField(response, "sj", intf->GetBoundMobile());
    } else if (code == kCloudMsgNotRegistered) {
      SetField(response, "state", "0");
    } else if (code == kCloudMsgWrongPassword) {
      std::string bound, qmsg;
      intf->QueryAccountMobile(account.empty() ? "001" : account, bound, qmsg);
      SetField(response, "state", "1");
      SetField(response, "sj", bound);
    } else {
      response->AnswerMessage(500, ShortFailText(msg));
      return;
    }
    response->Answer(200);
  }, ShortFailText);
}

void TRestCloudService::DoCloseCloud(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoCloseCloud", response, [&] {
    std::string nsrsbh = P(request, "nsrsbh"), account = P(request, "account"), mm = ConvertCloudPassword(P(request, "mm"));
    std::string msg;
    ComPtr<IQuillonCloudInf> intf = SignedInOr400(nsrsbh, account, mm, response, msg);
    if (!intf) return;
    if (intf->IsCloudOpened() && !intf->SetCloudOpen(false, P(request, "sj"), account.empty() ? "001" : account, mm, msg)) {
      response->AnswerMessage(500, "关闭云备份失败。");
      return;
    }
    if (QyCloud()->UpdateState(nsrsbh, P(request, "jzmm"), "2") != 0) {
      response->AnswerMessage(500, "保存信息失败");
      return;
    }
    response->AnswerMessage(200, kOk);
  }, GeneralFailText);
}

void TRestCloudService::DoCheckYBFtype(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoCheckYBFtype", response, [&] {
    std::string nsrsbh = P(request, "nsrsbh"), account = P(request, "account"), mm = ConvertCloudPassword(P(request, "mm"));
    std::string msg;
    ComPtr<IQuillonCloudInf> intf = SignedInOr400(nsrsbh, account, mm, response, msg);
    if (!intf) return;
    ComPtr<IQuillonCloudMgt> mgt = KtrxCloudInstance().Mgt();
    if ((!msg.empty() && mgt && mgt->ClassifyMessage(msg) == kCloudMsgNotRegistered) || intf->IsCloudOpened()) {
      SetField(response, "iscloudenabled", "0");
      response->Answer(200);
      return;
    }
    SetField(response, "iscloudenabled", "1");
    if (P(request, "yxbz") != "2") {
      if (QyCloud()->UpdateState(nsrsbh, "", "2") != 0) {
        response->AnswerMessage(500, "保存信息失败");
        return;
      }
      GetUserConfig()->WriteValue("RefusedCloud", nsrsbh, "1");
    }
    response->Answer(200);
  }, GeneralFailText);
}

void TRestCloudService::DoGetChangeCompanyCloudOption(IRestfulRequest* request, IRestfulResponse* response) {
  MethodTrace trace("TRestCloudService.DoGetChangeCompanyCloudOption");
  try {
    std::string sh = P(request, "sh"), account = P(request, "account"), mm = ConvertCloudPassword(P(request, "mm"));
    if (GetUserConfig()->GetFirstCloud(sh)) {
      SetField(response, "option", P(request, "opt") == "before" ? "backup" : "restore");
    } else {
      bool local = false;
      for (const std::string& code : CloudSubSystems()) {
        std::string msg;
        ComPtr<IQuillonCloudInf> intf = SubSystemIntfOr500(code, sh, account, mm, response);
        if (!intf) return;
        std::vector<std::string> months;
        if (!GetLocalBusinessMonths(intf.get(), "201312", months)) {
          response->AnswerMessage(500, "获取本地业务月份失败");
          return;
        }
        if (!months.empty()) {
          local = true;
          break;
        }
      }
      SetField(response, "option", local ? "firstbackup" : "firstrestore");
    }
    response->AnswerMessage(200, kOk);
  } catch (const std::exception& e) {
    LogError(std::string("TRestCloudService.DoGetChangeCompanyCloudOption 异常-") + e.what());
    response->AnswerMessage(500, "系统异常");
  }
}

void TRestCloudService::DoGetHomepageList(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoGetHomepageList", response, [&] {
    std::string qymc = P(request, "qymc"), ktzt = P(request, "ktzt");
    if (ktzt == "all") ktzt.clear();
    std::string text;
    if (QyCloud()->QueryList("", text) != 0) {
      response->AnswerMessage(500, "查询数据失败");
      return;
    }
    Json records = ParseArray(text), details = Json::array();
    ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
    for (int32_t i = 0; i < companies->Count(); ++i) {
      ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
      if (!qymc.empty() && c->GetQYMC().find(qymc) == std::string::npos) continue;
      Json item = {{"sh", c->GetQYSBH()}, {"qymc", c->GetQYMC()}};
      for (const Json& r : records)
        if (r.is_object() && EqualsIgnoreCase(r.value("sh", ""), c->GetQYSBH()))
          for (auto it = r.begin(); it != r.end(); ++it) item[it.key()] = it.value();
      // A list reply says whether a password is remembered, never the password.
      item.erase("mm");
      std::string yxbz = item.value("yxbz", "");
      if (yxbz != "1" && yxbz != "2") {
        item["yxbz"] = "0";
        item["yxbzmc"] = "未开通";
      } else if (yxbz == "2") {
        item["yxbzmc"] = "已关闭";
        item["sj"] = "";
        item["backuptime"] = "";
        item["backupssq"] = "";
      } else {
        item["cz"] = "备份 恢复 设置";
      }
      if (!ktzt.empty() && item["yxbz"] != ktzt) continue;
      details.push_back(item);
    }
    SetJsonField(response, "details", details.dump());
    response->AnswerMessage(200, kOk);
  }, GeneralFailText);
}

void TRestCloudService::DoGetInactivateList(IRestfulRequest*, IRestfulResponse* response) {
  Handle("TRestCloudService.DoGetInactivateList", response, [&] {
    std::string text;
    if (QyCloud()->QueryInactivateList(text) != 0) {
      response->AnswerMessage(500, "查询数据失败");
      return;
    }
    Json list = ParseArray(text);
    for (Json& item : list) {
      std::string name = CompanyName(item.value("sh", ""));
      item["qymc"] = name.empty() ? item.value("sh", "") : name;
    }
    SetJsonField(response, "details", list.dump());
    response->AnswerMessage(200, kOk);
  }, GeneralFailText);
}

// ---- passwords, mobile and codes ----

void TRestCloudService::DoJudgePassWord(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoJudgePassWord", response, [&] {
    std::string msg;
    ComPtr<IQuillonCloudInf> intf;
    GetSysCloudIntf(SubsystemCode(), P(request, "nsrsbh"), P(request, "account"), ConvertCloudPassword(P(request, "mm")),
                    true, msg, intf);
    if (!intf) response->AnswerMessage(400, msg);
    else response->AnswerMessage(200, kOk);
  }, [](const std::string& m) { return Contains(m, "密码或用户名错误") ? std::string("密码错误") : GeneralFailText(m); });
}

void TRestCloudService::DoValidatePassWord(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoValidatePassWord", response, [&] {
    std::string nsrsbh = P(request, "nsrsbh"), mm = P(request, "mm");
    bool remember = P(request, "jzmm") == "1";
    std::string msg;
    ComPtr<IQuillonCloudInf> intf;
    GetSysCloudIntf(SubsystemCode(), nsrsbh, P(request, "account"), ConvertCloudPassword(mm), true, msg, intf);
    if (!intf) {
      response->AnswerMessage(400, msg);
      return;
    }
    if (remember) {
      ComPtr<IQyCloud> m = QyCloud();
      if (m->Update(nsrsbh, mm, "1", intf->GetBoundMobile(), "1") != 0) {
        response->AnswerMessage(400, "更新用户密码失败");
        return;
      }
    }
    response->AnswerMessage(200, kOk);
  }, [](const std::string& m) { return Contains(m, "密码或用户名错误") ? std::string("密码错误") : GeneralFailText(m); });
}

void TRestCloudService::DoModifyPassword(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoModifyPassword", response, [&] {
    std::string qysh = P(request, "qysh"), mm = P(request, "mm"), jzmm = P(request, "jzmm");
    std::string oldPw = ConvertCloudPassword(P(request, "oldmm")), newPw = ConvertCloudPassword(mm);
    TKtrxCloud& adapter = KtrxCloudInstance();
    if (adapter.CurrentNsrsbh() != qysh && adapter.Connect(qysh, oldPw) != 0) {
      response->AnswerMessage(500, adapter.GetLastErrorText());
      return;
    }
    std::string msg;
    if (adapter.ChangePassword(P(request, "account"), oldPw, msg, newPw) != 0) {
      response->AnswerMessage(500, "云端密码更新失败：" + msg);
      return;
    }
    SaveLocalPassword(response, qysh, mm, jzmm);
  }, GeneralFailText);
}

void TRestCloudService::DoForgetPassword(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoForgetPassword", response, [&] {
    std::string qysh = P(request, "qysh"), mm = P(request, "mm"), jzmm = P(request, "jzmm");
    if (jzmm == "1") {
      // Only a password the cloud accepts is remembered.
      std::string msg;
      ComPtr<IQuillonCloudInf> intf;
      GetSysCloudIntf(SubsystemCode(), qysh, P(request, "account"), ConvertCloudPassword(mm), true, msg, intf);
      if (!intf) {
        response->AnswerMessage(500, "密码更新失败：" + msg);
        return;
      }
    }
    SaveLocalPassword(response, qysh, mm, jzmm);
  }, GeneralFailText);
}

void TRestCloudService::DoModifyPhone(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoModifyPhone", response, [&] {
    std::string qysh = P(request, "qysh"), sj = P(request, "sj"), mm = ConvertCloudPassword(P(request, "mm"));
    TKtrxCloud& adapter = KtrxCloudInstance();
    if (adapter.CurrentNsrsbh() != qysh) adapter.Connect(qysh, mm);
    std::string msg;
    if (adapter.CurrentNsrsbh() != qysh ||
        adapter.ChangeMobile(P(request, "account"), sj, P(request, "yzm"), mm, msg) != 0) {
      response->AnswerMessage(500, "云端手机号更新失败：" + (msg.empty() ? adapter.GetLastErrorText() : msg));
      return;
    }
    ComPtr<IQyCloud> m = QyCloud();
    if (m->UpdatePhone(qysh, sj) != 0) {
      response->AnswerMessage(500, "手机号更新失败：" + DataManagerError(m.get()));
      return;
    }
    response->AnswerMessage(200, kOk);
  }, GeneralFailText);
}

void TRestCloudService::DoRequestYZM(IRestfulRequest* request, IRestfulResponse* response) {
  MethodTrace trace("TRestCloudService.DoRequestYZM");
  try {
    std::string qysh = P(request, "qysh"), mm = ConvertCloudPassword(P(request, "mm"));
    TKtrxCloud& adapter = KtrxCloudInstance();
    // Connecting again signs in with this request's password: a code to another
    // number than the bound one needs it.
    if (adapter.CurrentNsrsbh() != qysh || P(request, "HasMobile") == "1") adapter.Connect(qysh, mm);
    std::string msg;
    int32_t rc = -1;
    if (adapter.CurrentNsrsbh() != qysh) msg = adapter.GetLastErrorText();
    else if (P(request, "HasMobile") == "1") rc = adapter.SendCodeToMobile(P(request, "sj"), msg);
    else rc = adapter.SendCode(msg);
    if (rc != 0) response->AnswerMessage(500, "请求验证码失败：" + msg);
    else response->AnswerMessage(200, kOk);
  } catch (const std::exception& e) {
    LogError(std::string("[TRestCloudService.DoRequestYZM]") + e.what());
    ErrorInfo()->SetError(-1, std::string("TRestCloudService.DoRequestYZM") + e.what());
    response->AnswerMessage(500, GeneralFailText(e.what()));
  }
}

void TRestCloudService::DoRestPassWord(IRestfulRequest* request, IRestfulResponse* response) {
  Handle("TRestCloudService.DoRestPassWord", response, [&] {
    std::string qysh = P(request, "qysh"), account = P(request, "account");
    std::string mm = ConvertCloudPassword(P(request, "mm")), msg;
    ComPtr<IQuillonCloudInf> intf;
    GetSysCloudIntf(SubsystemCode(), qysh, account, "", false, msg, intf);
    if (!intf) {
      response->AnswerMessage(500, "未获取到云接口");
      return;
    }
    std::string result = intf->ResetPassword(account.empty() ? "001" : account, P(request, "yzm"), mm);
    Json r = Json::parse(result, nullptr, false);
    if (!r.is_object() || r.value("Result", -1) != 0) {
      response->AnswerMessage(500, TKtrxCloud::GetResultMsg(result));
      return;
    }
    response->AnswerMessage(200, kOk);
  }, GeneralFailText);
}

// ---- month lists ----

std::vector<std::string> TRestCloudService::BuildYearMonthList(const std::string& year) {
  std::vector<std::string> out;
  for (int m = 1; m <= 12; ++m) out.push_back(year + (m < 10 ? "0" : "") + std::to_string(m));
  out.push_back(year);
  return out;
}

std::vector<std::string> TRestCloudService::BuildMonthList(const std::string& start) {
  std::vector<std::string> out;
  if (start.size() < 6) return out;
  int y = std::stoi(start.substr(0, 4)), m = std::stoi(start.substr(4, 2));
  std::tm now = LocalTime(CurrentEnv().Now());
  int endY = now.tm_year + 1900, endM = now.tm_mon + 1;
  while (m >= 1 && m <= 12 && (y < endY || (y == endY && m <= endM))) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d", y, m);
    out.push_back(buf);
    if (m == 12) out.push_back(std::to_string(y));
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  return out;
}

bool TRestCloudService::GetLocalBusinessMonths(IQuillonCloudInf* intf, const std::string& startMonth,
                                               std::vector<std::string>& months) {
  try {
    std::string period = CurrentPeriod();
    int n = (std::stoi(period.substr(0, 4)) - std::stoi(startMonth.substr(0, 4)) + 1) * 12;
    std::vector<std::string> list;
    intf->GetLocalMonths(n, list);
    LogMsgFmt("TRestCloudService.GetLocalBusinessMonths 获取(%d)月份列表 %s", n, JoinList(list));
    for (const std::string& m : list)
      if (m >= startMonth || (m.size() == 4 && m == startMonth.substr(0, 4))) months.push_back(m);
    return true;
  } catch (const std::exception& e) {
    LogError(std::string("TRestCloudService.GetLocalBusinessMonths 异常: ") + e.what());
    return false;
  }
}

void TRestCloudService::DoQueryBackupDetail(IRestfulRequest* request, IRestfulResponse* response) {
  QueryMonths("BACKUPDETAIL", request, response);
}
void TRestCloudService::DoQueryRestoreMonths(IRestfulRequest* request, IRestfulResponse* response) {
  QueryMonths("QUERYRESTOREMONTHS", request, response);
}
void TRestCloudService::DoQueryRestoreMonths_Hand(IRestfulRequest* request, IRestfulResponse* response) {
  QueryMonths("QUERYRESTOREMONTHS_Hand", request, response);
}

// Per period: ydgx "1" when some sub-system's cloud version is newer than the
// version its local data last agreed on (or the cloud holds a period never
// restored here), bfsj the latest backup time of the period over the
// sub-systems. Items follow the requested periods' order; QUERYRESTOREMONTHS
// lists the requested periods the cloud holds.
void TRestCloudService::QueryMonths(const std::string& type, IRestfulRequest* request, IRestfulResponse* response) {
  std::string name = type == "BACKUPDETAIL"        ? "TRestCloudService.DoQueryBackupDetail"
                     : type == "QUERYRESTOREMONTHS" ? "TRestCloudService.DoQueryRestoreMonths"
                                                    : "TRestCloudService.DoQueryRestoreMonths_Hand";
  Handle(name, response, [&] {
    std::string nsrsbh = P(request, "nsrsbh"), account = P(request, "account");
    std::string password = ConvertCloudPassword(P(request, "password")), year = P(request, "year");
    std::vector<std::string> months;
    if (type == "QUERYRESTOREMONTHS") {
      months = SplitMonths(P(request, "months"));
      if (months.empty()) {
        response->AnswerMessage(500, "未指定月份");
        return;
      }
    } else {
      if (year.empty()) {
        response->AnswerMessage(400, "年度不能为空。");
        return;
      }
      months = BuildYearMonthList(year);
    }
    std::string msg;
    if (!LinkSubSystemCloudIntfs(nsrsbh, account, password, msg)) {
      response->AnswerMessage(500, msg);
      return;
    }
    struct Info {
      bool held = false, newer = false;
      std::string time;
    };
    std::map<std::string, Info> info;
    for (const std::string& code : CloudSubSystems()) {
      ComPtr<IQuillonCloudInf> intf = SubSystemIntfOr500(code, nsrsbh, account, password, response);
      if (!intf) return;
      try {
        std::vector<std::string> a, b, localLines;
        intf->GetServerVersions(months, a, b);
        std::vector<QuillonVersion> server, local;
        intf->ParseVersionInfo(a, server);
        std::vector<std::string> held;
        for (const QuillonVersion& v : server) held.push_back(v.month);
        LogMsgFmt("GetDataBusinessMonths 获取到[%s]的月份：%s", code, JoinList(held));
        intf->GetLocalVersions(held, localLines);
        intf->ParseVersionInfo(localLines, local);
        for (const QuillonVersion& v : server) {
          LogMsgFmt("CheckHaveNewData 检查子系统[%s]服务端月份%s版本信息-%s", code, v.month, std::to_string(v.version));
          auto it = std::find_if(local.begin(), local.end(), [&](const QuillonVersion& l) { return l.month == v.month; });
          LogMsgFmt("GetLocalFileInfo 检查子系统[%s]本地月份%s版本信息-%s", code, v.month,
                    it == local.end() ? std::string() : std::to_string(it->version));
          Info& i = info[v.month];
          i.held = true;
          if (it == local.end() || it->version < v.version) i.newer = true;
          if (v.time > i.time) i.time = v.time;
        }
      } catch (const std::exception& e) {
        LogError(std::string("GetSysCloudMonthList 异常： ") + e.what());
        throw;
      }
    }
    Json details = Json::array();
    for (const std::string& m : months) {
      auto it = info.find(m);
      if (type == "QUERYRESTOREMONTHS") {
        if (it != info.end() && it->second.held) details.push_back(m);
        continue;
      }
      details.push_back({{"ssq", m},
                         {"ydgx", it != info.end() && it->second.newer ? "1" : "0"},
                         {"bfsj", it != info.end() ? it->second.time : ""}});
    }
    SetJsonField(response, "details", details.dump());
    if (type == "QUERYRESTOREMONTHS") response->Answer(200);
    else response->AnswerMessage(200, kOk);
  }, GeneralFailText);
}

}  // namespace ktrx
