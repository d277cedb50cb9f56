/*
 * Lists the companies with the time of their last backup, and gives out the database tools'
 * settings text on HEAD. GET queries the backup records into a list of its own, turns them into
 * JSON and joins them with the company list by tax number. Without a filter the company list leads
 * and the backup rows fill in the times; with a filter the backup rows lead and only the names are
 * added.
 */
#include "rest/rest_tax_company_database_info.h"

#include <nlohmann/json.hpp>

#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/company_info.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/info_lists.h"
#include "rest/rest_util.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

// Parsed on each GET as the base of the answer, with the rows added beside it as "details". It
// must stay valid JSON, because a parse error here throws and fails the request.
constexpr const char* kFields =
    "{\"fields\":[{\"name\":\"qysh\",\"display\":\"税号\"},{\"name\":\"qymc\",\"display\":\"企业名称\"},"
    "{\"name\":\"scbfsj\",\"display\":\"上次备份时间\"}]}";

}  // namespace

void TRestTaxCompanyDataBaseInfo::DoGet(IRestfulRequest* request, IRestfulResponse* response) {
  const std::string name = "TRestTaxCompanyDataBaseInfo.DoGet";
  RunFrame({.method = name}, [&] {
    std::string qylist = request->GetParam("qylist"), qymc = request->GetParam("qymc");
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    // The query fills this separate list, which keeps a filtered result out of the context's own
    // records.
    ComPtr<ITaxBackupInfoList> list = ctx->GetBackupInfoList()->NewList();
    ComPtr<ITaxBackupManager> manager;
    GetDataManager()->GetTaxBackupManager(manager);
    if (manager->Query("0", list.get(), qylist, qymc) != 0) {
      std::string msg;
      manager->GetErrorInfo()->GetMessage(msg);
      throw std::runtime_error(msg);
    }
    Json answer = Json::parse(kFields);
    Json rows = Json::parse(list->ToJson());
    ComPtr<IKTRXCompanyInfoList> companies = ctx->GetCompanyInfoList();
    auto nameOf = [&](const std::string& nsrsbh) {
      ComPtr<IKTRXCompanyInfo> c = companies ? companies->GetByQYSBH(nsrsbh) : nullptr;
      return c ? c->GetQYMC() : std::string();
    };
    Json details = Json::array();
    if (qylist.empty() && qymc.empty() && companies) {
      // Every company of the list in its order, backed up or not; then the rows of
      // companies no longer in it.
      std::vector<bool> used(rows.size(), false);
      for (int32_t i = 0, n = companies->Count(); i < n; ++i) {
        ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
        if (!c) continue;
        std::string time;
        // The scan runs on after a match, so every row of the company is marked as used and none
        // of them comes up again among the leftovers. If two rows differ only in letter case, the
        // time of the later one is shown.
        for (size_t j = 0; j < rows.size(); ++j)
          if (!used[j] && EqualsIgnoreCase(rows[j].value("qysh", ""), c->GetQYSBH())) {
            time = rows[j].value("scbfsj", "");
            used[j] = true;
          }
        details.push_back({{"qysh", c->GetQYSBH()}, {"scbfsj", time}, {"qymc", c->GetQYMC()}});
      }
      for (size_t j = 0; j < rows.size(); ++j)
        if (!used[j]) details.push_back({{"qysh", rows[j]["qysh"]}, {"scbfsj", rows[j]["scbfsj"]}, {"qymc", ""}});
    } else {
      // With a filter, or without a company list, the backup rows alone make up the answer, so a
      // company without a row does not appear. A row whose company is not found gets an empty
      // name.
      for (Json& row : rows) {
        row["qymc"] = nameOf(row.value("qysh", ""));
        details.push_back(row);
      }
    }
    answer["details"] = details;
    response->AnswerText(200, answer.dump(-1, ' ', true));
  }, [&](const std::string& text) { response->AnswerMessage(10000000, text); });
}

void TRestTaxCompanyDataBaseInfo::DoHead(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoHead(request, response);
  RunVerb("TRestTaxCompanyDataBaseInfo.DoHead", response, [&] {
    response->GetResponseJson()->SetS("param", GetSysConfig()->GetVMDataMgrToolsParams());
    response->AnswerMessage(200, "处理成功！");
  });
}

}  // namespace ktrx
