// Test support for the batch pages end to end: an agency root whose tax groups
// name fill-in functions, companies chosen for batch work, declarations of a
// period, and the host's current company read back over HTTP.
#pragma once

#include <string>

#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {

class BatchE2E : public RestE2E {
 protected:
  explicit BatchE2E(int companies = 3) : RestE2E(companies) {
    root_.WriteFile("Configs/TaxInfoMap.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TaxInfoMap>\n"
                    " <channel channelCode=\"B1001\" channelName=\"增值税\">\n"
                    "  <item code=\"10101\" display=\"增值税一般纳税人\" FillReportFuncCode=\"56001-01\"/>\n"
                    "  <item code=\"10102\" display=\"增值税小规模纳税人\" FillReportFuncCode=\"56001-02\" NeedBdjy=\"1\"/>\n"
                    " </channel>\n"
                    " <channel channelCode=\"B1002\" channelName=\"企业所得税\">\n"
                    "  <item code=\"10407\" display=\"企业所得税年报\"/>\n"
                    "  <item code=\"10401\" display=\"企业所得税季报\" FillReportFuncCode=\"56004-01\"/>\n"
                    " </channel>\n"
                    " <channel channelCode=\"B1003\" channelName=\"财务报表\">\n"
                    "  <item code=\"10101\" display=\"重复的代码\"/>\n"
                    "  <item code=\"029\" display=\"财务报表月报\"/>\n"
                    " </channel>\n</TaxInfoMap>\n");
    SetHost("Host", "ServerTime", "2026-07-15 10:20:30");
  }

  // Marks a company as chosen for batch declarations (before Start()).
  void Choose(const std::string& nsrsbh) {
    SetIni("Users/admin/B1/UserConfig.ini", "A_" + nsrsbh, "RatchReportSetComp", "1");
  }

  struct Declaration {
    std::string nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc;
    std::string sbsj, se, fkjg, fksj, rptzt, rptztmc, sbpc, sblx, sblxmc;
  };
  void Declare(const Declaration& d) {
    auto q = [](const std::string& v) { return "'" + v + "'"; };
    Sql("insert or replace into qy_sbzb(nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc, sbsj, se, fkjg, fksj, rptzt, "
        "rptztmc, sbpc, sblx, sblxmc) values(" +
        q(d.nsrsbh) + "," + q(d.sbssq) + "," + q(d.appcode) + "," + q(d.sbzldm) + "," + q(d.sbzt) + "," +
        q(d.sbztmc) + "," + q(d.sbsj) + "," + (d.se.empty() ? "0" : d.se) + "," + q(d.fkjg) + "," + q(d.fksj) + "," +
        q(d.rptzt) + "," + q(d.rptztmc) + "," + q(d.sbpc) + "," + q(d.sblx) + "," + q(d.sblxmc) + ")");
  }

  // The host's current company, read back through the company service: a PUT of
  // it says so.
  bool IsCurrent(const std::string& sh) {
    return Call("PUT", "/velmora.ktrx/currentCompany.svr?AppCode=B1", {{"sh", sh}})["message"] ==
           "当前已经是[" + sh + "]企业！";
  }
  bool MakeCurrent(const std::string& sh) {
    return Call("PUT", "/velmora.ktrx/currentCompany.svr?AppCode=B1", {{"sh", sh}})["message"] == "处理成功！";
  }

  // A GET with its values in the address's query.
  Json Get(const std::string& path, const Json& query, int* status = nullptr) {
    return Call("GET", WithQuery(path, query), Json(), status);
  }
};

}  // namespace ktrx::testing
