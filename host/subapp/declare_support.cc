/*
 * Answers which declarations and report forms a sub-application holds, read from the company
 * database its context offers. Each request opens a connection first, which also clears the last
 * error, then copies rows into the caller's list. Listing declarations reads the reports of each
 * one through the same helper that serves a request for reports alone. Both requests answer 0 or
 * -1, and database errors are kept as a message to be fetched afterwards.
 */
#include "host/subapp/declare_support.h"

#include "host/host.h"
#include "ktrx/declare_info.h"
#include "ktrx/host/db.h"
#include "util/ini_file.h"

namespace ktrx::host {

// Several statements in one string, to be run by something that accepts more than one at a time,
// as the demo does with sqlite3_exec. "if not exists" lets it run on a database that already has
// the tables. The column names are those read below, so the two must change together.
const char* const kSubAppCompanySchema =
    "create table if not exists sb_sbxx (sbzldm text not null, sbzlmc text, sbssq text not null, sbzt text, "
    "sbztmc text, se real, sbsj text, kzxx text, sbgl text, primary key (sbzldm, sbssq));"
    "create table if not exists sb_bbxx (sbzldm text not null, sbssq text not null, bbdm text not null, bbmc text, "
    "rptzt text, rptztmc text, primary key (sbzldm, sbssq, bbdm));"
    "create table if not exists sb56_sbzlb (sbzlbh text not null, kjny text not null, sbpc integer, sbbz text);";

namespace {

class TSubAppDeclareInfosSupport : public Implements<ComObject, IKTRXTaxGetDeclareInfosSupport> {
 public:
  TSubAppDeclareInfosSupport(std::string code, IKTEContext* context) : code_(std::move(code)), context_(context) {}

  int32_t GetDeclareInfos(ITaxDeclareInfoList* out) override {
    ComPtr<IDBConnection> db = Open();
    if (!db || !out) return -1;
    std::string sbssq = context_->GetSbssq(), sbzldm = context_->GetSbzldm();
    std::string sql = "select * from sb_sbxx where sbssq=?";
    // The parameters have no names and stand for the ? marks in order, so each added condition
    // must push its value at the same time.
    DBParams params{{"", sbssq}};
    // No kind, or "999999": every kind of the period.
    if (!sbzldm.empty() && sbzldm != "999999") {
      sql += " and sbzldm=?";
      params.push_back({"", sbzldm});
    }
    ComPtr<IDBDataSet> ds;
    if (!db->OpenQueryParams(sql + " order by sbzldm", params, ds)) return Failed(db.get());
    std::string nsrsbh = Nsrsbh();
    for (; !ds->Eof(); ds->Next()) {
      ComPtr<ITaxDeclareInfoV2> d = out->NewDeclareInfo();
      d->SetNSRSBH(nsrsbh);
      d->SetAPPCODE(code_);
      d->SetSBZLDM(ds->AsString("sbzldm"));
      d->SetSBZLMC(ds->AsString("sbzlmc"));
      d->SetSBSSQ(ds->AsString("sbssq"));
      d->SetSBZT(ds->AsString("sbzt"));
      d->SetSBZTMC(ds->AsString("sbztmc"));
      d->SetSE(ds->AsFloat("se"));
      d->SetSBSJ(ds->AsString("sbsj"));
      d->SetExtParams(ds->AsString("kzxx"));
      d->SetSBGL(ds->AsString("sbgl"));
      // The reports go into the declaration's own list before the declaration is added to out. If
      // reading them fails, out keeps the declarations added before this one.
      if (ReadReports(db.get(), d->GetSBSSQ(), d->GetSBZLDM(), d->GetReportList().get()) != 0) return -1;
      out->Add(d.get());
    }
    return 0;
  }

  int32_t GetDeclareReportInfos(const std::string& sbssq, const std::string& sbzldm,
                                ITaxDeclareReportInfoList* out) override {
    ComPtr<IDBConnection> db = Open();
    if (!db || !out) return -1;
    return ReadReports(db.get(), sbssq, sbzldm, out);
  }

  std::string GetErrorMessage() override { return error_; }

 private:
  std::string Nsrsbh() {
    ComPtr<IKTRXCompanyInfo> c = context_->GetCompany();
    return c ? c->GetQYSBH() : std::string();
  }

  // Answers the first connection the context can give, or nil with error_ set.
  ComPtr<IDBConnection> Open() {
    error_.clear();
    IniFile ini = IniFile::Load(HostEnv::Get().SubAppPath(code_) + "TaxAgencyServer.ini");
    // A Result other than "0" in [Support] makes every request fail with the Message given there.
    // The settings file written by the demo has no such section, so the default "0" lets requests
    // through.
    if (ini.Read("Support", "Result", "0") != "0") {
      error_ = ini.Read("Support", "Message", "读取申报数据失败");
      return nullptr;
    }
    ComPtr<IDBMechanismList> list = context_->GetConnections();
    // Entries that are nil or have no connection are passed over. A nil list skips the loop and
    // ends in the same message.
    for (int32_t i = 0; list && i < list->Count(); ++i)
      if (ComPtr<IDBMechanism> m = list->Item(i))
        if (ComPtr<IDBConnection> db = m->GetConnection()) return db;
    error_ = "[" + code_ + "]系统没有可用的企业数据库连接。";
    return nullptr;
  }

  // Keeps the connection's own message and answers -1, so callers can return it directly.
  int32_t Failed(IDBConnection* db) {
    db->GetLastError(error_);
    return -1;
  }

  // Appends the forms of one declaration to out, ordered by bbdm. No rows is a success and adds
  // nothing.
  int32_t ReadReports(IDBConnection* db, const std::string& sbssq, const std::string& sbzldm,
                      ITaxDeclareReportInfoList* out) {
    ComPtr<IDBDataSet> ds;
    if (!db->OpenQueryParams("select * from sb_bbxx where sbssq=? and sbzldm=? order by bbdm",
                             {{"", sbssq}, {"", sbzldm}}, ds))
      return Failed(db);
    std::string nsrsbh = Nsrsbh();
    for (; !ds->Eof(); ds->Next()) {
      ComPtr<ITaxDeclareReportInfoV3> r = out->NewReportInfo();
      r->SetNSRSBH(nsrsbh);
      r->SetAPPCODE(code_);
      r->SetSBSSQ(sbssq);
      r->SetSBZLDM(sbzldm);
      r->SetCODE(ds->AsString("bbdm"));
      r->SetNAME(ds->AsString("bbmc"));
      r->SetRPTZT(ds->AsString("rptzt"));
      r->SetRPTZTMC(ds->AsString("rptztmc"));
      out->Add(r.get());
    }
    return 0;
  }

  std::string code_;
  ComPtr<IKTEContext> context_;
  std::string error_;
};

}  // namespace

// Answers nil without a context, as the methods use it unchecked. The object keeps its own
// reference to the context.
ComPtr<IKTRXTaxGetDeclareInfosSupport> NewDeclareInfosSupport(const std::string& appCode, IKTEContext* context) {
  if (!context) return nullptr;
  return MakeComAs<IKTRXTaxGetDeclareInfosSupport, TSubAppDeclareInfosSupport>(appCode, context);
}

}  // namespace ktrx::host
