// A started business system over a demo agency, with helpers that fill a
// sub-application's company database and read the business database's
// declaration records.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/module_tests/app_manager_fixture.h"
#include "host/company/plat_company_manager.h"
#include "host/db/db_service.h"
#include "ktrx/config.h"
#include "ktrx/sbzt.h"
#include "ktrx/tax_agency_server.h"

namespace ktrx::testing_support {

// Gives tests a running business system plus direct SQL access to both sides of a synchronisation:
// the sub-application's database of one company and the host's Data.db. Seeding and reading go
// around the host's own logic, so a test can make the two sides differ and judge the result
// independently. The usual order is SwitchTo, ClearSubApp, AddSubAppDeclaration, then Sync, then
// Rows. The periods cur_ and prev_ are set in SetUp, and the SQL helpers open a connection for
// each call.
class DeclareSyncFixture : public AppManagerFixture {
 protected:
  void SetUp() override {
    AppManagerFixture::SetUp();
    ASSERT_EQ(manager_->InitBusinessSystem(), 0) << ErrorOf();
    // The period is read from the context after the system has been initialised, so the tests
    // follow whatever period the system works with.
    cur_ = Context()->GetSbssq();
    int y = std::stoi(cur_.substr(0, 4)), m = std::stoi(cur_.substr(4, 2));
    char buf[32];
    // January wraps into the year before: "202401" gives "202312", while "202403" gives "202402".
    std::snprintf(buf, sizeof buf, "%04d%02d", m == 1 ? y - 1 : y, m == 1 ? 12 : m - 1);
    prev_ = buf;
  }

  // A failed open is recorded as a test failure and returned as null, so callers still have to
  // test the pointer.
  ComPtr<IDBConnection> Open(const std::string& file) {
    std::string error;
    ComPtr<IDBConnection> db = host::DBService()->OpenDatabase(file, "SQLITE", error);
    EXPECT_TRUE(db) << error;
    return db;
  }
  // Runs one statement with positional parameters. The text e stays empty unless ExecSQL fails,
  // and a failure is reported together with its SQL without stopping the test.
  void Exec(const std::string& file, const std::string& sql, const DBParams& params = {}) {
    ComPtr<IDBConnection> db = Open(file);
    if (!db) return;
    std::string e;
    if (!db->ExecSQL(sql, params)) db->GetLastError(e);
    EXPECT_TRUE(e.empty()) << sql << ": " << e;
  }
  std::string DataDb() { return (root_.path() / "Data" / "Data.db").string(); }
  // The file prefix depends on the sub-system: "56" leads to Users/admin/56/Data/data_<nsrsbh>.db.
  // A code outside the map makes at() throw, so a new sub-system needs an entry here.
  std::string SubAppDb(const std::string& code, const std::string& nsrsbh) {
    const std::map<std::string, std::string> files = {{"56", "data_"}, {"67", "taxdb_"}, {"99", "sdsdata_"}};
    return (root_.path() / "Users" / "admin" / code / "Data" / (files.at(code) + nsrsbh + ".db")).string();
  }

  // The first company of the sub-system, made the current one (its databases ready),
  // with an empty business database.
  host::StoredCompany SwitchTo(const std::string& code) {
    for (const host::StoredCompany& c : Companies())
      if (std::find(c.subApps.begin(), c.subApps.end(), code) != c.subApps.end()) {
        std::string params;
        EXPECT_EQ(host::HostCompanyManager()->SwitchCompany(c.nsrsbh, params), 0) << params;
        // The demo's records of every company are dropped: the tests write their own.
        Exec(DataDb(), "delete from qy_sbzb");
        Exec(DataDb(), "delete from qy_sbfb");
        return c;
      }
    // With no matching company the failure is recorded and an empty record returned; the test goes
    // on with an empty nsrsbh.
    ADD_FAILURE() << "no company of " << code;
    return {};
  }
  // Finds a company that SwitchTo did not make current, or returns an empty record when there is
  // no second one.
  host::StoredCompany OtherCompany(const std::string& nsrsbh) {
    for (const host::StoredCompany& c : Companies())
      if (c.nsrsbh != nsrsbh) return c;
    return {};
  }

  // Empties the declarations and their forms; other tables, such as sb56_sbzlb, are left to the
  // test that uses them.
  void ClearSubApp(const std::string& code, const std::string& nsrsbh) {
    Exec(SubAppDb(code, nsrsbh), "delete from sb_sbxx");
    Exec(SubAppDb(code, nsrsbh), "delete from sb_bbxx");
  }
  // Inserts or replaces one declaration and one row for each given form, with names derived from
  // the codes. Forms written by an earlier call stay, so passing an empty list adds none but
  // removes none either.
  void AddSubAppDeclaration(const std::string& code, const std::string& nsrsbh, const std::string& kind,
                            const std::string& sbssq, const std::string& sbzt, const std::string& sbztmc,
                            const std::vector<std::string>& reports) {
    Exec(SubAppDb(code, nsrsbh),
         "insert or replace into sb_sbxx (sbzldm, sbzlmc, sbssq, sbzt, sbztmc, se) values (?, ?, ?, ?, ?, 10.5)",
         {{"", kind}, {"", kind + "申报"}, {"", sbssq}, {"", sbzt}, {"", sbztmc}});
    for (const std::string& r : reports)
      Exec(SubAppDb(code, nsrsbh),
           "insert or replace into sb_bbxx (sbzldm, sbssq, bbdm, bbmc, rptzt, rptztmc) values (?, ?, ?, ?, '1', '已填写')",
           {{"", kind}, {"", sbssq}, {"", r}, {"", r + "表"}});
  }

  // Writes straight to the business table and not to the context's list; a test that needs the
  // declaration in both places has to add it to the list itself.
  void PutRecord(const std::string& nsrsbh, const std::string& sbssq, const std::string& code, const std::string& kind,
                 const std::string& sbzt = "0") {
    Exec(DataDb(), "replace into qy_sbzb (nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc) values (?, ?, ?, ?, ?, '')",
         {{"", nsrsbh}, {"", sbssq}, {"", code}, {"", kind}, {"", sbzt}});
  }
  // Stores just the form row; the declaration it belongs to needs its own PutRecord or a sync.
  void PutReport(const std::string& nsrsbh, const std::string& sbssq, const std::string& code, const std::string& kind,
                 const std::string& bbdm) {
    Exec(DataDb(), "replace into qy_sbfb (nsrsbh, sbssq, appcode, sbzldm, bbdm, bbmc, sfkb) values (?, ?, ?, ?, ?, '', '1')",
         {{"", nsrsbh}, {"", sbssq}, {"", code}, {"", kind}, {"", bbdm}});
  }
  // "kind:state" of qy_sbzb or "kind:report" of qy_sbfb, ordered.
  std::vector<std::string> Rows(const std::string& table, const std::string& nsrsbh, const std::string& code,
                                const std::string& sbssq) {
    // The second column depends on the table: the state for qy_sbzb, the form code for any other
    // name.
    std::string second = table == "qy_sbzb" ? "sbzt" : "bbdm";
    ComPtr<IDBConnection> db = Open(DataDb());
    std::vector<std::string> out;
    ComPtr<IDBDataSet> ds;
    // A failed query returns a marker entry instead of an empty vector, so a test that expects no
    // rows cannot pass because of an error.
    if (!db || !db->OpenQueryParams("select sbzldm, " + second + " as v from " + table +
                                        " where nsrsbh=? and appcode=? and sbssq=? order by sbzldm, v",
                                    {{"", nsrsbh}, {"", code}, {"", sbssq}}, ds))
      return {"query failed"};
    for (; !ds->Eof(); ds->Next()) out.push_back(ds->AsString("sbzldm") + ":" + ds->AsString("v"));
    return out;
  }

  // Resolves the company and the sub-system's server by key and runs the manager's sync. The kind
  // "999999" asks for the whole history instead of a single kind; flag lets a period other than
  // the current one enter the context's list.
  int32_t Sync(const std::string& code, const std::string& nsrsbh, const std::string& sbssq, const std::string& kind,
               bool flag) {
    ComPtr<IKTRXCompanyInfo> company = Context()->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
    ComPtr<ITaxAgencyServer> server = Servers()->GetItemByKey(code);
    EXPECT_TRUE(company && server);
    return manager_->SyncSBDatas(sbssq, company.get(), server.get(), kind, flag);
  }

  ComPtr<ITaxAgencyServerList> Servers() {
    return Service<ITaxAgencyServerList>("svrlib://velmora.ktrx/TaxAgencyServerList.svr");
  }
  ComPtr<IKTRXSBZTCookie> Cookie() { return Service<IKTRXSBZTCookie>("svrlib://velmora.ktrx/KTRXSBZTCookie.svr"); }
  ComPtr<IKTRXSysConfig> SysConfig() { return Service<IKTRXSysConfig>("svrlib://velmora.ktrx/KTRXSysConfig.svr"); }
  ComPtr<IKTRXUserConfig> UserConfig() { return Service<IKTRXUserConfig>("svrlib://velmora.ktrx/KTRXUserConfig.svr"); }

  // Both periods are six digits, year then month, and prev_ is the month before cur_.
  std::string cur_, prev_;
};

}  // namespace ktrx::testing_support
