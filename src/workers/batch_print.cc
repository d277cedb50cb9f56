#include "workers/batch_print.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <tuple>
#include <vector>
#include <stdexcept>

#include "app/view_models.h"
#include "frame/log.h"
#include "frame/company_point.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/data_managers.h"
#include "ktrx/declare_info.h"
#include "ktrx/error_info.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/tax_agency_server.h"
#include "rest/rest_util.h"
#include "util/param_text.h"
#include "util/paths.h"
#include "workers/batch_common.h"

namespace ktrx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string Member(const nlohmann::ordered_json& o, const char* name, const std::string& def) {
  std::string v = JsonTextMember(o, name);
  return v.empty() ? def : v;
}

// The host's report object of one chosen report; absent values from the row.
ComPtr<ITaxDeclareReportInfoV3> ReportOf(const Json& r, const TViewCompanySbInfo& row) {
  ComPtr<ITaxDeclareReportInfoV3> report = GetAppContext()->NewDeclareReportInfoList()->NewReportInfo();
  report->SetNSRSBH(Member(r, "nsrsbh", row.nsrsbh));
  report->SetSBSSQ(Member(r, "ssq", row.ssq));
  report->SetAPPCODE(Member(r, "appcode", row.appcode));
  report->SetSBZLDM(Member(r, "sbzldm", row.sbzldm));
  report->SetCODE(Member(r, "rptcode", ""));
  report->SetNAME(Member(r, "rptname", ""));
  report->SetSFKB(Member(r, "sfkb", "") != "false");
  return report;
}

}  // namespace

std::string TPrintMgr::BuildOutputPath(const std::string& qymc, const std::string& appcode, const std::string& ssq,
                                       const std::string& sbzlmc, const std::string& root) {
  std::string period = ssq;
  if (appcode == "99" && period.size() >= 4 &&
      period.substr(0, 4).find_first_not_of("0123456789") == std::string::npos)
    period = std::to_string(std::stoi(period.substr(0, 4)));
  fs::path folder = fs::path(root) / CleanPathComponent(qymc) / CleanPathComponent(period) / CleanPathComponent(sbzlmc);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error("创建导出目录失败：" + folder.string() + " " + ec.message());
  return WithSlash(folder.string());
}

void TPrintMgr::FillErrorInfo(bool isExport, const TViewCompanySbInfo& row, ITaxDeclareReportInfoV3* report,
                              IErrorInfo* hostError, TViewErrorInfo& error) {
  std::string message;
  if (hostError) hostError->GetMessage(message);
  error.nsrsbh = report->GetNSRSBH();
  error.qymc = row.qymc;
  error.sbzldm = row.sbzldm;
  error.sbzlmc = row.sbzlmc;
  error.ssq = report->GetSBSSQ();
  error.rptname = report->GetNAME();
  error.errcode = hostError ? hostError->GetCode() : -1;
  error.errinfo = Format(isExport ? "企业%s %s %s - %s 导出失败. %s%s" : "企业%s %s %s - %s 打印失败. %s%s", row.qymc,
                         error.ssq, row.sbzlmc, error.rptname, "\r\n", message);
  LogError(error.errinfo);
}

bool TPrintMgr::PrintExportCompany(const TPrintExportRec& job, const TViewCompanySbInfo& row,
                                   const std::string& reportListJson, TViewErrorInfo& error) {
  MethodTrace trace("TPrintMgr.PrintExportCompany");
  ComPtr<IPlatCompanyManager> companies = GetPlatCompanyManager();
  std::string params;
  CompanyPointGuard saved(companies,
                          {.restore_threw = "[TPrintMgr.RestoreCompanyPoint]", .restore_failed = "恢复企业失败："});
  if (!saved.saved()) {
    FillErrorRow(error, row, -1, "保存当前企业失败.");
    LogError(error.errinfo);
    return false;
  }
  // Any failure, not only -1: the reports must never come from another company.
  if (companies->SwitchCompany(row.nsrsbh, params) != 0) {
    FillErrorRow(error, row, -1, "切换企业失败.");
    LogError(error.errinfo + ReadParamText(params, "ResultMsgStr"));
    return false;
  }
  Json reports = Json::parse(reportListJson.empty() ? "[]" : reportListJson);
  if (!reports.is_array()) throw std::runtime_error("reportlistdata不是报表列表。");
  ComPtr<ITaxAgencyAppContext> app = GetAppContext();
  ComPtr<IKTRXCompanyInfo> company = app->GetCompanyInfoList()->GetByQYSBH(row.nsrsbh);
  const char* iid = job.IsExport ? IKTRXReportExporter::kIIDText : IKTRXReportPrinter::kIIDText;
  for (size_t i = 0; i < reports.size(); ++i) {
    ComPtr<ITaxDeclareReportInfoV3> report = ReportOf(reports[i], row);
    LogMsgFmt("报表数据[%d]: NSRSBH[%s] AppCode[%s] SBZLDM[%s] Code[%s] SBSSQ[%s]", static_cast<int>(i),
              report->GetNSRSBH(), report->GetAPPCODE(), report->GetSBZLDM(), report->GetCODE(), report->GetSBSSQ());
    ComPtr<IKTEContext> context = app->NewKTEContext("", "", nullptr, nullptr, "", "");
    context->SetSbssq(report->GetSBSSQ());
    context->SetSbzldm(report->GetSBZLDM());
    if (company) context->SetCompany(company.get());
    ComPtr<IErrorInfo> hostError = CreateErrorInfo();
    // A report its sub-application cannot handle is a failure, never a silent success.
    ComPtr<ITaxAgencyServer> server = GetTaxAgencyServerList()->GetItemByKey(report->GetAPPCODE());
    ComPtr<IInterface> support;
    if (server) server->Support(iid, context.get(), support);
    int32_t rc;
    if (job.IsExport) {
      ComPtr<IKTRXReportExporter> exporter = support ? support.As<IKTRXReportExporter>() : nullptr;
      if (!exporter) {
        hostError->SetError(-1, "子系统[" + report->GetAPPCODE() + "]" + (server ? "不支持报表导出。" : "未加载。"));
        rc = -1;
      } else {
        std::string folder = BuildOutputPath(row.qymc, report->GetAPPCODE(), report->GetSBSSQ(),
                                             GetSbzlmc(report->GetSBZLDM()), job.root);
        rc = exporter->ExportReport(folder, context.get(), hostError.get(), report.get());
      }
    } else {
      ComPtr<IKTRXReportPrinter> printer = support ? support.As<IKTRXReportPrinter>() : nullptr;
      if (!printer) {
        hostError->SetError(-1, "子系统[" + report->GetAPPCODE() + "]" + (server ? "不支持报表打印。" : "未加载。"));
        rc = -1;
      } else {
        rc = printer->PrintReport(context.get(), report.get(), hostError.get());
      }
    }
    if (rc != 0) {
      if (hostError->GetCode() == 0) hostError->SetCode(rc);
      FillErrorInfo(job.IsExport, row, report.get(), hostError.get(), error);
      return false;
    }
  }
  return true;
}

void TPrintMgr::ReportList(const std::string& ssq, std::string& json) {
  MethodTrace trace("TPrintMgr.ReportList");
  ComPtr<ITaxAgencyAppContext> app = GetAppContext();
  ComPtr<ISbfbManager> manager;
  GetDataManager()->GetSbfbManager(manager);
  if (!manager) throw std::runtime_error("未获取到申报报表数据管理器。");
  ComPtr<ITaxDeclareReportInfoList> forms = app->NewDeclareReportInfoList();
  if (manager->Query(forms.get(), "", ssq, false, "", "") != 0) {
    std::string msg;
    manager->GetErrorInfo()->GetMessage(msg);
    throw std::runtime_error(msg);
  }
  // The forms of each (company, kind, period), in the order read.
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<ComPtr<ITaxDeclareReportInfoV3>>> byDeclare;
  for (int32_t k = 0; k < forms->Count(); ++k)
    if (ComPtr<ITaxDeclareReportInfoV3> f = forms->Items(k))
      byDeclare[{f->GetNSRSBH(), f->GetSBZLDM(), f->GetSBSSQ()}].push_back(f);
  ComPtr<IKTRXCompanyInfoList> companies = app->GetCompanyInfoList();
  ComPtr<ITaxDeclareInfoList> declares = DeclareListOfPeriod(ssq);
  TViewDataModels rows = TViewDataModels::Of<TViewCompanySbInfo>();
  for (int32_t i = 0; i < declares->Count(); ++i) {
    ComPtr<ITaxDeclareInfoV2> d = declares->Items(i);
    ComPtr<IKTRXCompanyInfo> company = d ? companies->GetByQYSBH(d->GetNSRSBH()) : nullptr;
    if (!company) continue;
    auto found = byDeclare.find({d->GetNSRSBH(), d->GetSBZLDM(), d->GetSBSSQ()});
    if (found == byDeclare.end()) continue;
    auto* row = rows.AddAs<TViewCompanySbInfo>();
    FillDeclareRow(*row, d.get(), company->GetQYMC());
    row->sfhy = CompanyMemberLabel(row->nsrsbh);
    for (const ComPtr<ITaxDeclareReportInfoV3>& f : found->second) {
      auto* r = row->reportlistdata.AddAs<TViewRptInfo>();
      r->rptcode = f->GetCODE();
      r->rptname = f->GetNAME();
    }
  }
  json = rows.ToJson();
}

}  // namespace ktrx
