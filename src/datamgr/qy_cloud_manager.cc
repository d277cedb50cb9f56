/*
 * Keeps the cloud backup records of companies in QY_CLOUD and reports them as JSON. The state
 * update and the longer Update first ask CloudRecordExists whether the company has a row and then
 * update or insert, while the remaining update methods change existing rows only. The replies that
 * list or show records start from one shared select, which leaves out companies switched off in
 * qy_xxb; counting and reading the password go to the table directly. Passwords pass through
 * EncryptText before they are written.
 */
#include "datamgr/qy_cloud_manager.h"

#include "datamgr/json_text.h"
#include "frame/cipher_keys.h"
#include "util/json_io.h"

namespace ktrx {
namespace {

// The left join keeps a record whose company is not in qy_xxb, since b.yxbz is then null. The text
// ends inside the where clause, so callers may append " and ..." but no second "where".
constexpr const char* kVisibleSql =
    "select a.NSRSBH, a.YXBZ, a.SJ, a.MM, a.JZMM, a.BACKUPTIME, a.BACKUPSSQ from QY_CLOUD a left join qy_xxb b on "
    "a.NSRSBH=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1'))";

Json RowJson(IDBDataSet* ds, bool withStateName) {
  Json o = {{"sh", ds->AsString("NSRSBH")}, {"yxbz", ds->AsString("YXBZ")}};
  // Only "1" counts as opened; other states, such as the "2" that UpdateState inserts, get the
  // second label.
  if (withStateName) o["yxbzmc"] = ds->AsString("YXBZ") == "1" ? "已开通" : "未开通";
  o["sj"] = ds->AsString("SJ");
  o["mm"] = "";
  // Whether a password exists is judged from the stored text, so nothing is deciphered for a
  // reply.
  o["hasmm"] = ds->AsString("MM").empty() ? "0" : "1";
  o["jzmm"] = ds->AsString("JZMM");
  o["backuptime"] = ds->AsString("BACKUPTIME");
  o["backupssq"] = ds->AsString("BACKUPSSQ");
  return o;
}

}  // namespace


int32_t TQyCloudManager::CloudRecordExists(const std::string& nsrsbh) {
  ComPtr<IDBDataSet> ds;
  if (!OpenQuery("select NSRSBH from QY_CLOUD where NSRSBH=?", {Pos(nsrsbh)}, ds, SqlForm::kLine)) return -1;
  return ds->RecordCount() > 0 ? 1 : 0;
}

int32_t TQyCloudManager::QueryList(const std::string& yxbz, std::string& json) {
  return Guard("QueryList", [&] {
    SqlCondition c{kVisibleSql, {}};
    // A comma marks a list: "1" becomes an equal condition, "1,2" an in condition. The ordering is
    // added last because both helpers extend the where clause.
    c = yxbz.find(',') == std::string::npos ? AddEqualCondition(c, "a.YXBZ", yxbz) : AddInCondition(c, "a.YXBZ", yxbz);
    c.text += " order by a.NSRSBH";
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(c.text, c.params, ds, SqlForm::kLine)) return -1;
    Json arr = Json::array();
    for (; !ds->Eof(); ds->Next()) arr.push_back(RowJson(ds.get(), true));
    json = DumpJson(arr);
    return 0;
  });
}

int32_t TQyCloudManager::QueryInactivateList(std::string& json) {
  return Guard("QueryInactivateList", [&] {
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(std::string(kVisibleSql) + " and a.YXBZ=? and a.JZMM=? order by a.NSRSBH",
                   {Pos(std::string("1")), Pos(std::string("0"))}, ds, SqlForm::kLine))
      return -1;
    // The prefix test rfind(..., 0) == 0 is true for region codes starting with "65". There every
    // tax number is listed; elsewhere a row must also pass IsValidTaxNumber.
    bool all = env().RegionCode().rfind("65", 0) == 0;
    Json arr = Json::array();
    for (; !ds->Eof(); ds->Next())
      if (all || IsValidTaxNumber(ds->AsString("NSRSBH")))
        arr.push_back({{"sh", ds->AsString("NSRSBH")}, {"sj", ds->AsString("SJ")}});
    json = DumpJson(arr);
    return 0;
  });
}

int32_t TQyCloudManager::Insert(const std::string& json) {
  return Guard("Insert", [&] {
    Json j = ParseJsonObject(json);
    // "replace into" removes a row that conflicts on a unique key before it inserts, so nothing of
    // the old row survives: the backup time and period also come from the JSON.
    return ExecSql(
               "replace into QY_CLOUD (NSRSBH, YXBZ, SJ, MM, JZMM, BACKUPTIME, BACKUPSSQ) values (?, ?, ?, ?, ?, ?, ?)",
               {Pos(JsonText(j, "nsrsbh")), Pos(JsonText(j, "yxbz")), Pos(JsonText(j, "sj")),
                Pos(EncryptText(JsonText(j, "mm"))), Pos(JsonText(j, "jzmm")), Pos(JsonText(j, "backuptime")),
                Pos(JsonText(j, "backupssq"))},
               SqlForm::kLine)
               ? 0
               : -1;
  });
}

// Coalesce is needed because SQLite's two-argument max gives null when either side is null. With
// "202403" stored, an incoming "202401" leaves the period alone but still overwrites BACKUPTIME;
// "202405" replaces both. A company without a record gets none here.
int32_t TQyCloudManager::Update(const std::string& nsrsbh, const std::string& backuptime, const std::string& backupssq) {
  return Guard("Update", [&] {
    // The covered period only moves forward (text order of "YYYYMM").
    return ExecSql("update QY_CLOUD set BACKUPTIME=?, BACKUPSSQ=max(coalesce(BACKUPSSQ,''), ?) where NSRSBH=?",
                   {Pos(backuptime), Pos(backupssq), Pos(nsrsbh)}, SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TQyCloudManager::Update(const std::string& nsrsbh, const std::string& mm, const std::string& jzmm,
                                const std::string& sj, const std::string& yxbz) {
  return Guard("Update", [&] {
    int32_t exists = CloudRecordExists(nsrsbh);
    // A failed lookup is -1, which would count as true in the next test, so it has to be ruled out
    // first.
    if (exists < 0) return -1;
    // The parameters are named because :mm and :jzmm each occur twice in the statement. An empty
    // one keeps the stored column, whereas SJ and YXBZ are overwritten even with empty text.
    if (exists)
      return ExecSql(
                 "update QY_CLOUD set MM=case when :mm='' then MM else :mm end, JZMM=case when :jzmm='' then JZMM "
                 "else :jzmm end, SJ=:sj, YXBZ=:yxbz where NSRSBH=:nsrsbh",
                 {Named("mm", EncryptText(mm)), Named("jzmm", jzmm), Named("sj", sj), Named("yxbz", yxbz),
                  Named("nsrsbh", nsrsbh)},
                 SqlForm::kLine)
                 ? 0
                 : -1;
    // A new record starts with YXBZ '1' and empty backup columns; the yxbz argument serves the
    // update branch only.
    return ExecSql(
               "insert into QY_CLOUD (NSRSBH, YXBZ, SJ, MM, JZMM, BACKUPTIME, BACKUPSSQ) values (?, '1', ?, ?, ?, '', "
               "'')",
               {Pos(nsrsbh), Pos(sj), Pos(EncryptText(mm)), Pos(jzmm)}, SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TQyCloudManager::UpdatePassword(const std::string& nsrsbh, const std::string& mm, const std::string& jzmm) {
  return Guard("UpdatePassword", [&] {
    // Unlike the longer Update, this overwrites both columns as given: an empty jzmm is stored,
    // not taken as "keep the old one".
    return ExecSql("update QY_CLOUD set MM=?, JZMM=? where NSRSBH=?", {Pos(EncryptText(mm)), Pos(jzmm), Pos(nsrsbh)},
                   SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TQyCloudManager::UpdatePhone(const std::string& nsrsbh, const std::string& sj) {
  return Guard("UpdatePhone", [&] {
    return ExecSql("update QY_CLOUD set SJ=? where NSRSBH=?", {Pos(sj), Pos(nsrsbh)}, SqlForm::kLine) ? 0 : -1;
  });
}

int32_t TQyCloudManager::QueryBySh(const std::string& nsrsbh, std::string& json) {
  return Guard("QueryBySh", [&] {
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(std::string(kVisibleSql) + " and a.NSRSBH=?", {Pos(nsrsbh)}, ds, SqlForm::kLine)) return -1;
    // No visible record is not an error: the reply is "{}" with result 0. That also holds for a
    // record whose company is switched off.
    json = ds->Eof() ? "{}" : DumpJson(RowJson(ds.get(), false));
    return 0;
  });
}

int32_t TQyCloudManager::QueryCount(const std::string& nsrsbh) {
  return Guard("QueryCount", [&] {
    // The count takes in records of switched-off companies, so it can be larger than the number of
    // entries in QueryList.
    std::string sql = "select count(*) as n from QY_CLOUD";
    DBParams p;
    if (!nsrsbh.empty()) {
      sql += " where NSRSBH=?";
      p.push_back(Pos(nsrsbh));
    }
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(sql, p, ds, SqlForm::kLine)) return -1;
    // The result is the count itself, with -1 kept for failure. An aggregate without "group by"
    // yields one row even on an empty table, so no end test is needed.
    return static_cast<int32_t>(ds->AsInteger("n"));
  });
}

int32_t TQyCloudManager::UpdateState(const std::string& nsrsbh, const std::string& jzmm, const std::string& yxbz) {
  return Guard("UpdateState", [&] {
    int32_t exists = CloudRecordExists(nsrsbh);
    if (exists < 0) return -1;
    if (exists)
      return ExecSql("update QY_CLOUD set JZMM=case when :jzmm='' then JZMM else :jzmm end, YXBZ=:yxbz where "
                     "NSRSBH=:nsrsbh",
                     {Named("jzmm", jzmm), Named("yxbz", yxbz), Named("nsrsbh", nsrsbh)}, SqlForm::kLine)
                 ? 0
                 : -1;
    // A record created here has fixed starting values, YXBZ '2' and JZMM '0'; the arguments apply
    // to an existing record only.
    return ExecSql(
               "insert into QY_CLOUD (NSRSBH, YXBZ, SJ, MM, JZMM, BACKUPTIME, BACKUPSSQ) values (?, '2', '', '', "
               "'0', '', '')",
               {Pos(nsrsbh)}, SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TQyCloudManager::GetPassword(const std::string& nsrsbh, std::string& mm) {
  // Cleared before Guard runs, so the caller never keeps an older password after a failure. An
  // absent record gives 0 with an empty text.
  mm.clear();
  return Guard("GetPassword", [&] {
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select MM from QY_CLOUD where NSRSBH=?", {Pos(nsrsbh)}, ds, SqlForm::kLine)) return -1;
    if (!ds->Eof()) mm = PlainPassword(ds->AsString("MM"));
    return 0;
  });
}

}  // namespace ktrx
