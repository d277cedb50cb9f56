#include "workers/batch_common.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/view_models.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/config.h"
#include "ktrx/declare_info.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/info_lists.h"
#include "net/member_level.h"
#include "util/encoding.h"

namespace ktrx {

namespace fs = std::filesystem;

std::string GetSbzlmc(const std::string& sbzldm) {
  ComPtr<IKTRXTaxGroup> group = GetAppContext()->GetTaxGroupList()->FindGroupOfTax(sbzldm);
  return group ? group->GetTaxName(sbzldm) : std::string();
}

ComPtr<IKTRXTaxInfo> FindTaxInfo(const std::string& sbzldm) {
  return GetAppContext()->GetTaxGroupList()->FindTaxInfo(sbzldm);
}

std::string FillReportFuncParams(const std::string& sbzldm) {
  ComPtr<IKTRXTaxInfo> tax = FindTaxInfo(sbzldm);
  return GetPlatformManager()->GetFuncParams(tax ? tax->GetValue("FillReportFuncCode") : std::string());
}

std::string MemberLabel(const std::string& level) {
  // An unknown level (a failed lookup) is never shown as a paid tier.
  if (level == "002" || level.empty()) return "非会员";
  if (level == "003") return GetSysConfig()->ReadValue("individuation", "MemberLabel003", "SVIP会员");
  return "VIP会员";
}

std::string CompanyMemberLabel(const std::string& nsrsbh) {
  std::string level;
  GetCompanyMemberLevel(nsrsbh, level);
  return MemberLabel(level);
}

std::string GetCompanyName(const std::string& nsrsbh) {
  ComPtr<IKTRXCompanyInfo> c = GetAppContext()->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
  return c ? c->GetQYMC() : std::string();
}

std::string DateTimeToYmd(double value) {
  using namespace std::chrono;
  constexpr sys_days kEpoch = sys_days(year{1899} / December / 30);
  year_month_day ymd{kEpoch + days{static_cast<int64_t>(std::floor(value))}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

void FillDeclareRow(TViewCompanySbInfo& row, ITaxDeclareInfoV2* declare, const std::string& qymc) {
  row.appcode = declare->GetAPPCODE();
  row.nsrsbh = declare->GetNSRSBH();
  row.qymc = qymc;
  row.ssq = declare->GetSBSSQ();
  row.sbzldm = declare->GetSBZLDM();
  row.sbzlmc = GetSbzlmc(row.sbzldm);
  row.sbztdm = declare->GetSBZT();
  row.sbztmc = declare->GetSBZTMC();
}

std::string JsonTextMember(const nlohmann::ordered_json& object, const char* name) {
  if (!object.is_object()) return {};
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void FillRowFromJson(TViewCompanySbInfo& row, const nlohmann::ordered_json& o) {
  row.nsrsbh = JsonTextMember(o, "nsrsbh");
  row.qymc = JsonTextMember(o, "qymc");
  row.appcode = JsonTextMember(o, "appcode");
  row.ssq = JsonTextMember(o, "ssq");
  row.sbzldm = JsonTextMember(o, "sbzldm");
  row.sbzlmc = JsonTextMember(o, "sbzlmc");
  row.sbztdm = JsonTextMember(o, "sbztdm");
  row.sbztmc = JsonTextMember(o, "sbztmc");
  row.funcparams = JsonTextMember(o, "funcparams");
}

void FillErrorRow(TViewErrorInfo& error, const TViewCompanySbInfo& row, int64_t code, const std::string& info) {
  error.nsrsbh = row.nsrsbh;
  error.qymc = row.qymc;
  error.sbzldm = row.sbzldm;
  error.sbzlmc = row.sbzlmc;
  error.ssq = row.ssq;
  error.errcode = code;
  error.errinfo = info;
}

std::string CleanPathComponent(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    out += (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  if (out.find_first_not_of('.') == std::string::npos) return "_";  // "", ".", "..", ...
  return out;
}

bool SubAppOutputFile(const std::string& appCode, const std::string& named, std::string& path, std::string& reason) {
  path.clear();
  std::string subApp = GetPlatformManager()->GetSubAppPath(appCode);
  if (subApp.empty()) {
    reason = "子系统[" + appCode + "]不存在。";
    return false;
  }
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::path(subApp) / "Output", ec);
  if (ec || named.empty()) {
    reason = "子系统[" + appCode + "]未给出文件。";
    return false;
  }
  fs::path file = fs::path(named).is_absolute() ? fs::path(named) : folder / named;
  file = fs::weakly_canonical(file, ec);
  fs::path rel = ec ? fs::path() : file.lexically_relative(folder);
  if (rel.empty() || rel == "." || *rel.begin() == "..") {
    reason = "文件[" + named + "]不在子系统[" + appCode + "]的输出目录中。";
    return false;
  }
  path = file.string();
  return true;
}

bool ReadTextFile(const std::string& path, std::string& text) {
  if (!ReadFileToStr(path, text)) return false;
  if (!IsValidUtf8(text)) text = GbkToUtf8(text);
  return true;
}

}  // namespace ktrx
