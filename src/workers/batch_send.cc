/*
 * Builds the JSON list of a period's declarations that can be sent, and sends the reports of one
 * company. Listing copies the context's declarations, filters them by state and then by kind, and
 * turns the survivors into rows in the same order. Sending makes the company current, runs the
 * host function and reads the answer from the same parameter text that carried the request; a file
 * named in that answer gives the comparison verdict or the failure reason. Neither path keeps
 * state here, but a company switch made for sending stays in force afterwards.
 */
#include "workers/batch_send.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

#include "app/view_models.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/declare_info.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/info_lists.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/strings.h"
#include "workers/batch_common.h"

namespace ktrx {
namespace {

constexpr const char* kSendApp = "56";
constexpr const char* kSendFunc = "56050-05-31";
// Searched for byte for byte, so the ASCII colon at its end matters: the other messages here use
// the full-width one.
constexpr const char* kRealNamePrefix = "三元实名认证不通过:";

// Stored texts of outside origin may be GBK.
std::string AsUtf8(const std::string& bytes) { return IsValidUtf8(bytes) ? bytes : GbkToUtf8(bytes); }

// The comparison file's verdict with its reason.
bool FileVerdict(const std::string& named, std::string& reason) {
  std::string path;
  if (named.empty()) {
    reason = "票表比对结果文件不存在：";
    return false;
  }
  // On failure the caller gets the reason that SubAppOutputFile filled in.
  if (!SubAppOutputFile(kSendApp, named, path, reason)) return false;
  std::error_code ec;
  std::string text;
  if (!std::filesystem::is_regular_file(path, ec) || !ReadTextFile(path, text)) {
    reason = "票表比对结果文件不存在：" + path;
    return false;
  }
  return ComparisonVerdict(text, reason);
}

// The reason of a failed send: the error file's text, else the function's own
// message, else "未知错误。".
std::string FailureText(const std::string& params) {
  std::string named = ReadParamText(params, "errorfile"), path, reason, text;
  // A reason file that cannot be located or read is only logged; text then stays empty and the
  // function's own message takes over below.
  if (!named.empty()) {
    if (!SubAppOutputFile(kSendApp, named, path, reason))
      LogError("发送失败原因文件未读取：" + reason);
    else if (!ReadTextFile(path, text))
      LogError("发送失败原因文件未读取：" + path);
  }
  // Trimmed before the test, so a file holding only blanks counts as no reason at all.
  text = Trim(text);
  if (text.empty()) text = Trim(ReadParamText(params, "ResultMsgStr"));
  return text.empty() ? "未知错误。" : text;
}

}  // namespace

void TBatchSendReportsMgr::FilterByState(DeclareItems& items) {
  // Runs from the back because erase shifts only the elements behind i, which have been checked
  // already. A null entry gets the empty state and is dropped with the rest.
  for (size_t i = items.size(); i-- > 0;) {
    std::string state = items[i] ? items[i]->GetSBZT() : std::string();
    if (state != "8" && state != "1" && state != "7") items.erase(items.begin() + static_cast<ptrdiff_t>(i));
  }
}

void TBatchSendReportsMgr::FilterByKind(DeclareItems& items) {
  // Dereferences every entry without a null test, so the list must hold no nulls; FilterByState,
  // which removes them, runs first in SendReports.
  for (size_t i = items.size(); i-- > 0;)
    if (items[i]->GetSBSSQ().size() == 4 || items[i]->GetSBZLDM() == "10407")
      items.erase(items.begin() + static_cast<ptrdiff_t>(i));
}

std::string TBatchSendReportsMgr::FormatSorter(const TViewCompanyRptInfo& row) {
  char buf[128];
  // The widths pad on the right but do not cut: a number of 15 characters gets 5 blanks before the
  // "|", one of 22 pushes the "|" along. Text order on the result therefore goes by taxpayer
  // number, then kind, while numbers stay within 20 characters.
  std::snprintf(buf, sizeof buf, "%-20s|%-20s", row.nsrsbh.c_str(), row.sbzldm.c_str());
  return buf;
}

void TBatchSendReportsMgr::SendReports(const std::string& ssq, std::string& json) {
  MethodTrace trace("TBatchSendReportsMgr.SendReports");
  ComPtr<ITaxDeclareInfoList> list = DeclareListOfPeriod(ssq);
  // A copy: the context's own list stays whole.
  DeclareItems items;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (ComPtr<ITaxDeclareInfoV2> d = list->Items(i)) items.push_back(d);
  FilterByState(items);
  FilterByKind(items);
  ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
  ComPtr<IKTRXTaxGroupList> groups = GetAppContext()->GetTaxGroupList();
  ComPtr<IPlatformManager> platform = GetPlatformManager();
  TViewDataModels rows = TViewDataModels::Of<TViewCompanyRptInfo>();
  for (const ComPtr<ITaxDeclareInfoV2>& d : items) {
    ComPtr<IKTRXCompanyInfo> company = companies->GetByQYSBH(d->GetNSRSBH());
    if (!company) continue;
    auto* row = rows.AddAs<TViewCompanyRptInfo>();
    // Must come first: the kind code and taxpayer number read back from the row further down are
    // filled here.
    FillDeclareRow(*row, d.get(), company->GetQYMC());
    row->sbfkzt = AsUtf8(d->GetFKJG());
    row->sbfksj = d->GetFKSJ();
    row->sbsj = d->GetSBSJ();
    row->rptzt = d->GetRPTZT();
    row->rptztmc = d->GetRPTZTMC();
    std::string ext = d->GetExtParams();
    row->sbpc = platform->GetParam(ext, "sbpc");
    row->sblx = platform->GetParam(ext, "sblx");
    row->sblxmc = platform->GetParam(ext, "sblxmc");
    row->sbse = CurrencyText(d->GetSE());
    row->funcparams = FillReportFuncParams(row->sbzldm);
    row->sfhy = CompanyMemberLabel(row->nsrsbh);
    row->sorter = FormatSorter(*row);
    ComPtr<IKTRXTaxGroup> group = groups->FindGroupOfTax(row->sbzldm);
    // Written as text, not as a JSON boolean. A kind that belongs to no tax group gives "False".
    row->NeedBdjy = group && group->GetNeedBdjy(row->sbzldm) ? "True" : "False";
  }
  json = rows.ToJson();
}

bool ComparisonVerdict(const std::string& text, std::string& reason) {
  using Json = nlohmann::json;
  reason.clear();
  // With exceptions switched off, malformed text yields a discarded value; that is not an object,
  // so it ends in the shape check below instead of throwing.
  Json j = Json::parse(text, nullptr, false);
  // Accepts a string or an integer, so "bdzt": 1 and "bdzt": "1" compare alike. A missing field or
  // another type gives "", which matches none of the expected values.
  auto textOf = [](const Json& o, const char* name) -> std::string {
    auto it = o.find(name);
    if (it == o.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return {};
  };
  // The details are optional, but when present they must be an array. The contains tests come
  // before each [] because [] on a non-const object would insert a missing key.
  if (!j.is_object() || !j.contains("PbbdXx") || !j["PbbdXx"].is_object() ||
      (j.contains("PbbdMxs") && !j["PbbdMxs"].is_array())) {
    reason = "票表比对结果解析未知异常。";
    return false;
  }
  const Json& summary = j["PbbdXx"];
  // Tested before the details, so an unfinished comparison is reported as such and not as failed
  // rules.
  if (textOf(summary, "bdzt") != "1") {
    reason = "票表比对未完成。";
    return false;
  }
  std::string failed;
  if (j.contains("PbbdMxs"))
    for (const Json& item : j["PbbdMxs"]) {
      if (!item.is_object()) {
        reason = "票表比对结果解析未知异常。";
        return false;
      }
      // Collects the failed rules instead of stopping at the first: details "A" with "N", "B" with
      // "Y" and "C" with "N" give "A；C".
      if (textOf(item, "bdjg") != "Y") failed += (failed.empty() ? "" : "；") + textOf(item, "bdgz");
    }
  if (!failed.empty()) {
    reason = "票表比对不通过：" + failed;
    return false;
  }
  if (textOf(summary, "bdjg") != "1") {
    reason = "票表比对不通过。";
    return false;
  }
  return true;
}

TSendReportsResult SendCompanyReports(const std::string& sh, const std::string& sbzllist, bool needBdjy) {
  MethodTrace trace("TBatchSendReportsMgr.SendCompanyReports");
  TSendReportsResult out;
  ComPtr<IPlatformManager> platform = GetPlatformManager();
  std::string params;
  // params is both request and answer: ExecuteFunction gets this text and the result fields are
  // read from it afterwards.
  platform->SetParam(params, "nsrsbh", sh);
  platform->SetParam(params, "sbzllist", sbzllist);
  platform->SetParam(params, "taskid", "SZ.XGMPBBD");
  LogMsg("代税传的参数：" + params);
  if (sh != platform->GetCurrentCompanyTaxNo()) {
    std::string switched;
    if (GetPlatCompanyManager()->SwitchCompany(sh, switched) != 0) {
      // Sending while another company is current would send that company's reports.
      out.result = "切换企业失败." + ReadParamText(switched, "ResultMsgStr");
      out.code = "-1";
      LogError(out.result);
      return out;
    }
    // Passes on the text that the switch answered, so it has to follow a successful switch.
    platform->RefreshCompany(switched);
  }
  platform->ExecuteFunction(kSendApp, kSendFunc, params);
  LogMsg("发送报表后收到的参数：" + params);
  if (platform->GetParam(params, "fsbz") == "1") {
    out.sent = true;
    out.result = "处理成功";
    if (needBdjy) {
      out.compared = true;
      std::string reason;
      // A failed comparison does not undo the sending: sent stays true and code stays empty, only
      // canSent and result tell of it. Callers must therefore look at canSent as well as sent when
      // needBdjy is set.
      out.canSent = FileVerdict(platform->GetParam(params, "outfile"), reason);
      if (!out.canSent) out.result = reason;
    }
    return out;
  }
  std::string text = FailureText(params);
  LogMsg("发送失败原因：" + text);
  out.code = "-1";
  if (size_t at = text.find(kRealNamePrefix); at != std::string::npos) {
    out.code = "111";
    // Keeps what follows the prefix and drops anything before it. The length is taken in bytes, as
    // find counts, so the cut cannot fall inside a UTF-8 character.
    text = text.substr(at + std::string(kRealNamePrefix).size());
  }
  out.result = text;
  return out;
}

}  // namespace ktrx
