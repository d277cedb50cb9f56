// taxCompanyInfo.svr PATCH: a company's details, remarks and password ("QyInfo"),
// its remarks alone ("memoEdit"), the remark column titles ("memo") and its tax
// office from a region code ("XZQHDM"). Every check runs before the first write;
// work that needs the company current on the host switches to it and switches
// back to the previous company however it ends.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/company_mgr.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/list_service.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "net/real_name_account.h"
#include "rest/rest_tax_company_info.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx {
namespace {

constexpr const char* kVerb = "TRestTaxCompanyInfo.DoPatch";

// The request's parameters by name: the query's pairs and the body's members (a
// boolean or number written out).
class Params {
 public:
  explicit Params(IRestfulRequest* request) {
    for (int32_t i = 0; i < request->GetParamCount(); ++i)
      values_.emplace(request->GetParamNameAt(i), request->GetParamValueAt(i));
  }
  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  std::string Text(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::string() : it->second;
  }
  bool Flag(const std::string& name) const {
    std::string t = AsciiLower(Trim(Text(name)));
    return t == "1" || t == "true";
  }

 private:
  std::map<std::string, std::string> values_;
};

// The stored company's local fields (kept where the body has no member), then the
// body's contact, declarant, authoriser, mobile, remarks and name.
void FillCompanyInfoFromJson(const Params& body, IKTRXCompanyInfo* stored, IKTRXCompanyInfo* company) {
  company->SetLXR(body.Has("lxr") ? body.Text("lxr") : stored->GetLXR());
  company->SetSMR(body.Has("smr") ? body.Text("smr") : stored->GetSMR());
  company->SetSQR(body.Has("sqr") ? body.Text("sqr") : stored->GetSQR());
  company->SetSJ(body.Has("sj") ? body.Text("sj") : stored->GetSJ());
  company->Setqyid(stored->Getqyid());
  company->SetNSRTYPE(stored->GetNSRTYPE());
  for (int i = 1; i <= 5; ++i) {
    std::string memo = "memo" + std::to_string(i), remark = "remark" + std::to_string(i);
    company->SetValue(remark, body.Has(memo) ? body.Text(memo) : stored->GetValue(remark));
  }
  if (body.Has("qymc")) company->SetQYMC(body.Text("qymc"));
}

std::string ManagerMessage(IDataManagerBase* m) {
  std::string msg;
  if (m) m->GetErrorInfo()->GetMessage(msg);
  return msg;
}

// The host's current company for a scope: Enter makes sh current when it is not;
// the previous company (none included) is current again when the scope ends.
class CompanyScope {
 public:
  ~CompanyScope() {
    if (!switched_) return;
    try {
      std::string result;
      ComPtr<IPlatformManager> platform = GetPlatformManager();
      if (GetPlatCompanyManager()->SwitchCompany(previous_, result) == 0)
        platform->RefreshCompany(result);
      else
        LogError("[" + std::string(kVerb) + "]恢复当前企业[" + previous_ + "]失败：" +
                 ReadParamText(result, "ResultMsgStr"));
    } catch (const std::exception& e) {
      LogError("[" + std::string(kVerb) + "]" + e.what());
    }
  }

  // False with the host's reason when the switch is refused.
  bool Enter(const std::string& sh, std::string& reason) {
    if (entered_) return true;
    ComPtr<IPlatformManager> platform = GetPlatformManager();
    previous_ = Trim(platform->GetCurrentCompanyTaxNo());
    entered_ = true;
    if (EqualsIgnoreCase(previous_, sh)) return true;
    std::string result;
    if (GetPlatCompanyManager()->SwitchCompany(sh, result) != 0) {
      reason = ReadParamText(result, "ResultMsgStr");
      return false;
    }
    switched_ = true;
    platform->RefreshCompany(result);
    return true;
  }

 private:
  bool entered_ = false, switched_ = false;
  std::string previous_;
};

// One changed field written to the host's company manager: the company record
// (basicName) and, with the company current, its tax registration (taxName).
bool WriteCompanyFieldToHost(const std::string& sh, const std::string& qyid, const char* basicName,
                             const char* taxName, const std::string& value) {
  ComPtr<INamedValues> basic = GetListService()->NewNamedValues(kListKindKeyed);
  basic->SetValue(basicName, value);
  if (TCompanyMgr::CallBackToWriteQYJCXX(qyid, basic.get()) != 0) return false;
  INamedValues* vo = GetCompanyInfoVO();
  ComPtr<INamedValues> gs = vo ? vo->GetChild("QYGSXX") : nullptr;
  if (!gs) return false;
  gs->SetValue(taxName, value);
  gs->SetValue("NSRSBH", sh);
  return TCompanyMgr::CallBackToWriteQYGSXX(qyid, gs.get()) == 0;
}

// The agency's two texts of ModifyCompany by its kind; false for another kind.
bool AgencyArguments(std::string& a, std::string& b) {
  ComPtr<ITaxAgencyInfo> agency = GetAppContext()->GetAgencyInfo();
  int32_t kind = agency ? agency->GetDLLX() : -1;
  std::string id = agency ? agency->GetJGID() : std::string();
  if (kind == 0) a.clear(), b = id;
  else if (kind == 1) a = id, b.clear();
  else return false;
  return true;
}

struct HostField {
  const char* member;
  const char* basic;
  const char* tax;
};
constexpr HostField kHostFields[] = {{"fddbr", "FDDBRMC", "FDDBRMC"}, {"cwfzr", "CWFZR", "KJZG"}, {"lxdh", "QYDHHM", "DHHM"}};

std::string Stored(IKTRXCompanyInfo* c, const std::string& member) {
  if (member == "fddbr") return c->GetFDDBRMC();
  if (member == "cwfzr") return c->GetCWFZR();
  return c->GetQYDHHM();
}

void PatchCompany(const Params& body, IRestfulResponse* response) {
  std::string sh = Trim(body.Text("sh"));
  const std::pair<const char*, const char*> required[] = {
      {"sh", "[税号]不能为空!"}, {"smr", "[声明人]不能为空!"}, {"sqr", "[授权人]不能为空!"}, {"qymc", "[企业名称]不能为空!"}};
  for (const auto& [member, message] : required)
    if (Trim(body.Text(member)).empty()) return response->AnswerMessage(400, message);
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  ComPtr<IKTRXCompanyInfoList> list = ctx->GetCompanyInfoList();
  ComPtr<IKTRXCompanyInfo> stored = list->GetByQYSBH(sh);
  if (!stored) return response->AnswerFormat(400, "未找到[%s]的企业信息！", MakeFormatArgs(sh));
  sh = stored->GetQYSBH();

  std::string qymc = body.Text("qymc");
  bool rename = qymc != stored->GetQYMC();
  std::vector<const HostField*> changed;
  for (const HostField& f : kHostFields)
    if (body.Has(f.member) && body.Text(f.member) != Stored(stored.get(), f.member)) changed.push_back(&f);
  std::string pass0 = body.Text("pass0"), pass1 = body.Text("pass1");

  // The checks, before anything is written.
  ComPtr<IPlatCompanyManager> host = GetPlatCompanyManager();
  std::string password, agencyA, agencyB;
  if ((rename || !pass0.empty()) && host->GetCompanyPassword(sh, password) != 0)
    return response->AnswerMessage(500, "无法获取原通行密码。");
  if (!pass0.empty() && password != pass0) return response->AnswerMessage(500, "原通行密码填写错误。");
  if (!pass0.empty() && pass1.empty()) return response->AnswerMessage(400, "[新通行密码]不能为空!");
  if (rename && !AgencyArguments(agencyA, agencyB)) return response->AnswerMessage(500, "企业名称修改失败。");
  CompanyScope scope;
  std::string reason;
  if ((rename || !changed.empty()) && !scope.Enter(sh, reason))
    return response->AnswerMessage(500, "切换到企业[" + sh + "]失败：" + reason);

  ComPtr<IKTRXCompanyInfo> company = list->NewCompanyInfo();
  company->SetQYSBH(sh);
  FillCompanyInfoFromJson(body, stored.get(), company.get());
  ComPtr<ICompanyInfoManager> manager;
  GetDataManager()->GetCompanyInfoManager(manager);
  if (!manager || manager->Update(company.get()) != 0)
    return response->AnswerMessage(500, "保存企业信息失败：" + ManagerMessage(manager.get()));

  try {
    stored->SetLXR(company->GetLXR());
    stored->SetSMR(company->GetSMR());
    stored->SetSQR(company->GetSQR());
    stored->SetSJ(company->GetSJ());
    for (int i = 1; i <= 5; ++i) stored->SetValue("remark" + std::to_string(i), company->GetValue("remark" + std::to_string(i)));
    if (body.Has("allowed")) {
      ComPtr<ITaxClientInfo> client = ctx->GetClientInfoList()->FindOrCreate(sh);
      client->SetYCCKBSJG(static_cast<int32_t>(std::strtol(body.Text("allowed").c_str(), nullptr, 10)));
      ComPtr<ITaxClientManager> clients;
      GetDataManager()->GetTaxClientManager(clients);
      if (!clients || clients->Update(client.get()) != 0) LogError("写入TaxClient失败" + ManagerMessage(clients.get()));
    }
    for (const HostField* f : changed) {
      std::string v = body.Text(f->member);
      if (std::string(f->member) == "fddbr") stored->SetFDDBRMC(v);
      else if (std::string(f->member) == "cwfzr") stored->SetCWFZR(v);
      else stored->SetQYDHHM(v);
    }
  } catch (const std::exception& e) {
    LogError("[" + std::string(kVerb) + "]" + e.what());
    return response->AnswerMessage(500, "企业信息修改失败。税号：" + sh);
  }

  std::string qyid = stored->GetQYID();
  for (const HostField* f : changed)
    if (!WriteCompanyFieldToHost(sh, qyid, f->basic, f->tax, body.Text(f->member)))
      return response->AnswerMessage(500, "企业信息修改失败。税号：" + sh);
  if (rename) {
    std::string swjgdm;
    if (host->ModifyCompany(qyid, agencyA, agencyB, sh, qymc, password, swjgdm) != 0)
      return response->AnswerMessage(500, "企业名称修改失败。");
    stored->SetQYMC(qymc);
    ComPtr<IPlatformManager> platform = GetPlatformManager();
    platform->RefreshCompany("");
    if (INamedValues* vo = GetCompanyInfoVO()) vo->SetValue("QYMC", qymc);
  }
  if (!pass0.empty() && host->SetCompanyPassword(sh, pass1) != 0)
    return response->AnswerMessage(500, "修改通行密码失败。");
  if (body.Text("realname_change") == "1") {
    std::string msg;
    if (SaveRealNameAccount(sh, body.Text("zh"), body.Text("mm"), body.Text("realname_Type"), msg) == -1)
      return response->AnswerMessage(500, msg);
  }
  response->AnswerMessage(200, "保存企业信息成功。");
}

void PatchRemarks(const Params& body, IRestfulResponse* response) {
  std::string sh = Trim(body.Text("sh"));
  if (sh.empty()) return response->AnswerMessage(400, "[税号]不能为空!");
  ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
  ComPtr<IKTRXCompanyInfo> stored = list->GetByQYSBH(sh);
  if (!stored) return response->AnswerFormat(400, "未找到[%s]的企业信息！", MakeFormatArgs(sh));
  ComPtr<IKTRXCompanyInfo> company = list->NewCompanyInfo();
  company->SetQYSBH(stored->GetQYSBH());
  FillCompanyInfoFromJson(body, stored.get(), company.get());
  ComPtr<ICompanyInfoManager> manager;
  GetDataManager()->GetCompanyInfoManager(manager);
  if (!manager || manager->Update(company.get()) != 0)
    return response->AnswerMessage(500, "保存备注信息失败：" + ManagerMessage(manager.get()));
  for (int i = 1; i <= 5; ++i) stored->SetValue("remark" + std::to_string(i), company->GetValue("remark" + std::to_string(i)));
  response->AnswerMessage(200, "保存备注信息成功。");
}

void PatchRemarkTitles(const Params& body, IRestfulResponse* response) {
  CompanyRemark remark;
  for (int i = 0; i < 5; ++i) {
    remark.titles[i] = body.Text("memo" + std::to_string(i + 1));
    remark.visible[i] = body.Flag("memoVisible" + std::to_string(i + 1));
  }
  ComPtr<IParamsManager> params;
  GetDataManager()->GetParamsManager(params);
  if (!params || params->SetCompanyRemark(remark) != 0) return response->AnswerMessage(500, "保存备注标题失败。");
  response->AnswerMessage(200, "保存备注标题成功。");
}

void PatchTaxOffice(const Params& body, IRestfulResponse* response) {
  std::string sh = Trim(body.Text("sh")), region = Trim(body.Text("XZQHDM"));
  if (sh.empty()) return response->AnswerMessage(400, "[税号]不能为空!");
  if (region.empty()) return response->AnswerMessage(400, "参数[XZQHDM]不能为空！");
  ComPtr<IKTRXCompanyInfo> stored = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(sh);
  if (!stored) return response->AnswerFormat(400, "未找到[%s]的企业信息！", MakeFormatArgs(sh));
  std::string swjgdm;
  GetPlatformManager()->GetCodeValue("swjgdm", region, swjgdm);
  ComPtr<IPlatCompanyManager> host = GetPlatCompanyManager();
  std::string password, agencyA, agencyB;
  if (host->GetCompanyPassword(stored->GetQYSBH(), password) != 0)
    return response->AnswerMessage(500, "无法获取原通行密码。");
  // Without a name in the body the company keeps its own.
  std::string qymc = Trim(body.Text("qymc"));
  if (qymc.empty()) qymc = stored->GetQYMC();
  if (!AgencyArguments(agencyA, agencyB) ||
      host->ModifyCompany(stored->GetQYID(), agencyA, agencyB, stored->GetQYSBH(), qymc, password, swjgdm) != 0)
    return response->AnswerMessage(500, "企业名称修改失败。");
  response->AnswerMessage(200, "处理成功！");
}

}  // namespace

void TRestTaxCompanyInfo::DoPatch(IRestfulRequest* request, IRestfulResponse* response) {
  RunVerb(kVerb, response, [&] {
    std::string type = request->GetParam("type");
    Params body(request);
    if (EqualsIgnoreCase(type, "QyInfo")) PatchCompany(body, response);
    else if (EqualsIgnoreCase(type, "memoEdit")) PatchRemarks(body, response);
    else if (EqualsIgnoreCase(type, "memo")) PatchRemarkTitles(body, response);
    else if (EqualsIgnoreCase(type, "XZQHDM")) PatchTaxOffice(body, response);
  });
}

}  // namespace ktrx
