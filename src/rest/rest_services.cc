/*
 * Ties the REST service names to their classes and hooks that table into the service start-up and
 * shut-down. The static g_setup hands the two procedures to the frame when this unit is
 * initialised; when run, they walk RestServiceTable and register or remove each name. Both read
 * the same table, so an entry added there is registered and removed without further code.
 */
#include "rest/rest_services.h"

#include "frame/restful_service.h"
#include "rest/rest_agency_info.h"
#include "rest/rest_approved_info.h"
#include "rest/rest_cloud_service.h"
#include "rest/rest_company_credit_rating_info.h"
#include "rest/rest_current_company.h"
#include "rest/rest_declare_overview.h"
#include "rest/rest_exec_func_code.h"
#include "rest/rest_fp_manager.h"
#include "rest/rest_hot_spot_info.h"
#include "rest/rest_ktrx_app.h"
#include "rest/rest_main_view_after_show.h"
#include "rest/rest_subscribe.h"
#include "rest/rest_tax_company_database_backup.h"
#include "rest/rest_tax_company_burden_info.h"
#include "rest/rest_tax_company_database_info.h"
#include "rest/rest_tax_company_info.h"
#include "rest/rest_tax_accept_red_envelop_info.h"
#include "rest/rest_tax_company_info_gsds.h"
#include "rest/rest_tax_get_sbzt_info.h"
#include "rest/rest_tax_real_name_login.h"
#include "rest/rest_tax_report_info_output.h"
#include "rest/rest_tax_sbssq.h"
#include "rest/rest_tax_send_reports.h"
#include "rest/rest_tax_zero_data_gen.h"

namespace ktrx {
namespace {

// Serves a name whose own class is not built yet: every verb keeps the base's
// answer, 403 "禁止访问！".
class TRestNotBuilt : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
};

// Shortens the table rows: yields the class descriptor of T as a pointer, which the entry stores
// without owning it.
template <class T>
const ServerClass* Cls() {
  return ServerClassOf<T>();
}

// Its constructor runs during static initialisation and does no more than pass on the two function
// pointers. If this unit is linked from a static library, something must refer to it, or the
// linker leaves it out and neither procedure is added.
struct Setup {
  Setup() {
    AddServiceInitProc(RegisterRestServices);
    AddServiceFinalProc(UnregisterRestServices);
  }
} g_setup;

}  // namespace

// Built on the first call and kept for the rest of the run, so it does not depend on the order in
// which units are initialised. Names must differ even when case is ignored. The unit test fixes
// the size at 30, the first and last entries and index 15, so a new row has to be matched there. A
// row on TRestNotBuilt still carries its intended class name: taxFeedback.svr says
// TRestTaxFeedback but is served by the placeholder until its third column changes.
const std::vector<RestServiceEntry>& RestServiceTable() {
  static const std::vector<RestServiceEntry> table = {
      {"KTRXApp.svr", "TRestKTRXApp", Cls<TRestKTRXApp>()},
      {"taxSbssq.svr", "TRestTaxSbssq", Cls<TRestTaxSbssq>()},
      {"declareOverview.svr", "TRestDeclareOverview", Cls<TRestDeclareOverview>()},
      {"taxZeroDataGen.svr", "TRestTaxZeroDataGen", Cls<TRestTaxZeroDataGen>()},
      {"taxFeedback.svr", "TRestTaxFeedback", Cls<TRestNotBuilt>()},
      {"taxReportInfoExport.svr", "TRestTaxReportInfoExport", Cls<TRestTaxReportInfoExport>()},
      {"taxReportInfoPrint.svr", "TRestTaxReportInfoPrint", Cls<TRestTaxReportInfoPrint>()},
      {"taxCompanyInfo.svr", "TRestTaxCompanyInfo", Cls<TRestTaxCompanyInfo>()},
      {"taxCompanyInfoGS.svr", "TRestTaxCompanyInfoGS", Cls<TRestTaxCompanyInfoGS>()},
      {"taxCompanyInfoDS.svr", "TRestTaxCompanyInfoDS", Cls<TRestTaxCompanyInfoDS>()},
      {"taxCompanyDataBaseInfo.svr", "TRestTaxCompanyDataBaseInfo", Cls<TRestTaxCompanyDataBaseInfo>()},
      {"taxCompanyDataBaseBackup.svr", "TRestTaxCompanyDataBaseBackup", Cls<TRestTaxCompanyDataBaseBackup>()},
      {"taxCompanyDataBaseRestore.svr", "TRestTaxCompanyDataBaseRestore", Cls<TRestNotBuilt>()},
      {"taxCompanyBurdenInfo.svr", "TRestTaxCompanyBurdenInfo", Cls<TRestTaxCompanyBurdenInfo>()},
      {"execFuncCode.svr", "TRestExecFuncCode", Cls<TRestExecFuncCode>()},
      {"currentCompany.svr", "TRestCurrentCompany", Cls<TRestCurrentCompany>()},
      {"agencyInfo.svr", "TRestAgencyInfo", Cls<TRestAgencyInfo>()},
      {"approvedInfo.svr", "TRestApprovedInfo", Cls<TRestApprovedInfo>()},
      {"hotSpotInfo.svr", "TRestHotSpotInfo", Cls<TRestHotSpotInfo>()},
      {"taxPaymentQyDataGen.svr", "TRestTaxPaymentQyDataGen", Cls<TRestNotBuilt>()},
      {"taxSendReports.svr", "TRestTaxSendReports", Cls<TRestTaxSendReports>()},
      {"mainViewAfterShow.svr", "TRestMainViewAfterShow", Cls<TRestMainViewAfterShow>()},
      {"TaxfeeDetail.svr", "TRestTaxfeeDetail", Cls<TRestNotBuilt>()},
      {"FpManager.svr", "TRestFpManager", Cls<TRestFpManager>()},
      {"CloudService.svr", "TRestCloudService", Cls<TRestCloudService>()},
      {"TaxRealNameLogin.svr", "TRsetTaxRealNameLogin", Cls<TRsetTaxRealNameLogin>()},
      {"TaxAcceptRedEnvelopInfo.svr", "TRestTaxAcceptRedEnvelopInfo", Cls<TRestTaxAcceptRedEnvelopInfo>()},
      {"CompanyCreditRatingInfo.svr", "TRestCompanyCreditRatingInfo", Cls<TRestCompanyCreditRatingInfo>()},
      {"Subscribe.svr", "TRestSubscribe", Cls<TRestSubscribe>()},
      {"GetSbztInfo.svr", "TRestTaxGetSbztInfo", Cls<TRestTaxGetSbztInfo>()},
  };
  return table;
}

// Registers from first to last, with the creation flag set; the unit test reads that flag back
// from CreateWithParams.
void RegisterRestServices() {
  for (const RestServiceEntry& e : RestServiceTable()) RegisterServiceClass(e.name, e.cls, true);
}

// Removes by name alone, in the same forward order as the registration.
void UnregisterRestServices() {
  for (const RestServiceEntry& e : RestServiceTable()) UnregisterServiceClass(e.name);
}

}  // namespace ktrx
