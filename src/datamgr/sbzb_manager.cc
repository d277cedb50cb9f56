/*
 * Stores and queries tax declarations in qy_sbzb, and supplies the flag and financial statement
 * helpers that the report forms use too. Queries for rows and for list objects share Scan, which
 * refills a single row per record and passes it to a sink; saves of items and lists meet in
 * UpdateRow. Three columns without an item property of their own travel packed in "kzxx": Scan
 * joins them and UpdateRow splits them again, so both must agree on the names. The remaining
 * methods run their own statements for sums, states, periods and deletes.
 */
#include "datamgr/sbzb_manager.h"

#include <cmath>
#include <cstdio>

#include "datamgr/info_adapters.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx {
namespace {

// The sbzldm codes subject to the financial statement rule; declarations of other kinds are never
// filtered by it.
constexpr const char* kFinancialKinds =
    "29802|29823|29808|29803|29824|29809|29804|29825|29810|29807|29827|29812|29835|29836|29837|29838|29839|29840|"
    "29841|29842|29843|29826|29811|29874|29875|29876|";

constexpr const char* kQuerySql =
    "select   a.nsrsbh  ,a.sbssq  ,a.appcode  ,a.sbzldm  ,a.sbzt  ,a.sbztmc  ,a.sbsj  ,a.se  ,a.fkjg  ,a.fksj  "
    ",a.sbglwj  ,a.sfysc  ,a.rptzt  ,a.rptztmc  ,a.sfysclmbk  ,a.sbpc  ,a.sblx  ,a.sblxmc  ,b.yxbz from qy_sbzb a "
    "left join qy_xxb b  on a.nsrsbh=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1')) ";

// The parameter names must match the list bound in UpdateRow; note that column sbglwj is bound as
// :glwj. As "replace into" rewrites the whole row, scsj and gxsj both get the current local time
// on each save.
constexpr const char* kUpdateSql =
    "replace into qy_sbzb (nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc, sbsj, se, fkjg, fksj, sbglwj, sfysc, "
    "scsj, gxsj, rptzt, rptztmc, sfysclmbk, sbpc, sblx, sblxmc) values (:nsrsbh, :sbssq, :appcode, :sbzldm, :sbzt, "
    ":sbztmc, :sbsj, :se, :fkjg, :fksj, :glwj, :sfysc, datetime('now','localtime'), datetime('now','localtime'), "
    ":rptzt, :rptztmc, :sfysclmbk, :sbpc, :sblx, :sblxmc)";

// Currency text of a stored amount.
std::string CurrencyText(const std::string& value) {
  // strtod gives 0 for empty or non-numeric text, and reads "12.5x" as 12.5. The qualified name is
  // needed to reach the namespace's version for numbers, which this local function hides.
  return ktrx::CurrencyText(std::strtod(value.c_str(), nullptr));
}

}  // namespace

// "1" and "true" in any letter case give "1"; everything else, including empty text, gives "0".
// The result is a literal, so it is never null and callers may read its first character.
const char* FlagText(const std::string& value) { return value == "1" || EqualsIgnoreCase(value, "true") ? "1" : "0"; }

// A missing setting falls back to empty text, which leaves the rule off.
bool FinancialStatementRuleOn(Env& env) { return env.SysConfig("individuation", "CWBB_SZ", "") == "1"; }

bool KeepFinancialStatement(Env& env, bool ruleOn, const std::string& nsrsbh, const std::string& sbssq,
                            const std::string& sbzldm) {
  // With the rule off, or for a kind outside the list, no user configuration is read.
  if (!ruleOn || !ListHas(kFinancialKinds, sbzldm, "|")) return true;
  // The chosen codes are kept per company and period: for company N and period "202403" the key is
  // "N_202403". If it holds "29802,29808", kind 29802 is kept and 29803 dropped. A blank setting
  // means no choice was made, so all kinds are kept.
  std::string codes = env.UserConfig(nsrsbh, "Sz_Cwbb_Code", nsrsbh + "_" + sbssq, "");
  return Trim(codes).empty() || ListHas(codes, sbzldm, ",|");
}

// Besides telling ReadObject what to take from an item, this list lays out the row that Scan
// fills. "kzxx" has no column: it carries sbpc, sblx and sblxmc as one text.
const std::vector<std::string>& TSbzbManager::ItemFields() {
  static const std::vector<std::string> f = {"nsrsbh", "sbssq",   "appcode", "sbzldm", "sbzt",      "sbztmc",
                                             "sbsj",   "se",      "fkjg",    "fksj",   "sbglwj",    "sfysc",
                                             "rptzt",  "rptztmc", "sfysclmbk", "kzxx"};
  return f;
}

int32_t TSbzbManager::Scan(const std::string& nsrsbhs, const std::string& sbssq, bool includePrevYear,
                           bool skipLengthCheck, const std::string& sbzldms,
                           const std::function<void(const Row&)>& sink) {
  return Guard("Query", [&] {
    SqlCondition c{kQuerySql, {}};
    c = AddEqualCondition(c, "a.nsrsbh", nsrsbhs);
    c = includePrevYear ? AddRangeConditionOrEqual(c, "a.sbssq", sbssq)
                        : AddRangeCondition(c, "a.sbssq", sbssq, skipLengthCheck);
    c = AddEqualCondition(c, "a.sbzldm", sbzldms);
    c.text += " order by a.nsrsbh";
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(c.text, c.params, ds, SqlForm::kBracket)) return -1;
    // One row object of the item properties, refilled per record.
    Row row;
    // All fields are created before any address is taken. The pointers and references below lead
    // into the row's storage, and adding a field later could move it and leave them dangling.
    for (const std::string& f : ItemFields()) row.append(f, std::string());
    std::vector<std::pair<int32_t, std::string*>> reads;  // column position -> where it goes
    std::string sbpc, sblx, sblxmc;
    // Column names are matched once, so the loop over the records works by position only. A column
    // with no target, such as yxbz, is not read at all.
    for (int32_t i = 0, n = ds->FieldCount(); i < n; ++i) {
      std::string name = ds->FieldName(i), key = AsciiLower(name);
      std::string* target = key == "sbpc" ? &sbpc : key == "sblx" ? &sblx : key == "sblxmc" ? &sblxmc : nullptr;
      // The find comes first because operator[] adds an unknown name, which would both put a stray
      // property into the row and risk moving its storage.
      if (!target && row.find(key) != row.end()) target = &row[key];
      if (target) reads.emplace_back(i, target);
    }
    std::string &nsrsbh = row["nsrsbh"], &period = row["sbssq"], &kind = row["sbzldm"], &sfysc = row["sfysc"],
                &lmbk = row["sfysclmbk"], &kzxx = row["kzxx"];
    bool ruleOn = FinancialStatementRuleOn(env());
    for (; !ds->Eof(); ds->Next()) {
      for (auto& [column, target] : reads) ds->ReadStringAt(column, *target);
      // The column text is normalised in place after each read, so sinks see only "1" or "0" in
      // the two flags.
      sfysc.assign(FlagText(sfysc));
      lmbk.assign(FlagText(lmbk));
      // With sbpc 1, sblx 2 and sblxmc X the text is "sbpc=1;sblx=2;sblxmc=X", the form from which
      // UpdateRow takes the values back.
      kzxx.assign("sbpc=").append(sbpc).append(";sblx=").append(sblx).append(";sblxmc=").append(sblxmc);
      // The sink must copy what it wants to keep, because the next record overwrites the same row.
      if (KeepFinancialStatement(env(), ruleOn, nsrsbh, period, kind)) sink(row);
    }
    return 0;
  });
}

int32_t TSbzbManager::QueryRows(Rows& rows, const std::string& nsrsbhs, const std::string& sbssq,
                                bool includePrevYear, bool skipLengthCheck, const std::string& sbzldms) {
  rows.clear();
  return Scan(nsrsbhs, sbssq, includePrevYear, skipLengthCheck, sbzldms, [&](const Row& r) { rows.push_back(r); });
}

int32_t TSbzbManager::Query(ITaxDeclareInfoList* list, const std::string& nsrsbhs, const std::string& sbssq,
                            bool includePrevYear, bool skipLengthCheck, const std::string& sbzldms) {
  ItemAppender<ITaxDeclareInfoList> appender(list);
  return Scan(nsrsbhs, sbssq, includePrevYear, skipLengthCheck, sbzldms,
              [&](const Row& r) { appender.Append(r); });
}

int32_t TSbzbManager::UpdateRow(const Row& item) {
  return Guard("Update", [&] {
    // These four fields identify a declaration; the checks stop at the first empty one, before
    // anything is written.
    if (!CheckParamNotEmpty(Field(item, "nsrsbh"), "NSRSBH", false) ||
        !CheckParamNotEmpty(Field(item, "sbssq"), "SBSSQ", false) ||
        !CheckParamNotEmpty(Field(item, "appcode"), "APPCODE", false) ||
        !CheckParamNotEmpty(Field(item, "sbzldm"), "SBZLDM", false))
      return -1;
    std::string kzxx = Field(item, "kzxx");
    // A save without "kzxx" has no values to give these columns, and since the whole row is
    // replaced, the earlier ones are not kept.
    std::string sbpc = GetParamValue(kzxx, "sbpc"), sblx = GetParamValue(kzxx, "sblx"),
                sblxmc = GetParamValue(kzxx, "sblxmc");
    LogMsg("报表填写状态：" + Field(item, "rptzt"));
    LogMsg("报表填写状态名称：" + Field(item, "rptztmc"));
    LogMsg("批量发送报表同步的扩展参数：sbpc=" + sbpc + ";sblx=" + sblx + ";sblxmc=" + sblxmc);
    // The amount goes through CurrencyText, so an empty one is stored as the text for zero. fkjg
    // and sbglwj are bound as blobs, and both flags are reduced to "1" or "0".
    DBParams p = {Named("nsrsbh", Field(item, "nsrsbh")),
                  Named("sbssq", Field(item, "sbssq")),
                  Named("appcode", Field(item, "appcode")),
                  Named("sbzldm", Field(item, "sbzldm")),
                  Named("sbzt", Field(item, "sbzt")),
                  Named("sbztmc", Field(item, "sbztmc")),
                  Named("sbsj", Field(item, "sbsj")),
                  Named("se", CurrencyText(Field(item, "se"))),
                  Named("fkjg", DBBlob{Field(item, "fkjg")}),
                  Named("fksj", Field(item, "fksj")),
                  Named("glwj", DBBlob{Field(item, "sbglwj")}),
                  Named("sfysc", std::string(FlagText(Field(item, "sfysc")))),
                  Named("rptzt", Field(item, "rptzt")),
                  Named("rptztmc", Field(item, "rptztmc")),
                  Named("sfysclmbk", std::string(FlagText(Field(item, "sfysclmbk")))),
                  Named("sbpc", sbpc),
                  Named("sblx", sblx),
                  Named("sblxmc", sblxmc)};
    return ExecSql(kUpdateSql, p, SqlForm::kLine) ? 0 : -1;
  });
}

int32_t TSbzbManager::Update(ITaxDeclareInfoV2* item) { return UpdateRow(ReadObject(item, ItemFields())); }

int32_t TSbzbManager::Update(ITaxDeclareInfoList* list, ProgressProc progress, bool useTrans) {
  int32_t n = list ? list->Count() : 0;
  return SaveList("Update", n, progress, useTrans, [&](int32_t i) {
    return UpdateRow(ReadObject(list->Items(i).get(), ItemFields()));
  });
}

int32_t TSbzbManager::QuerySe(const std::string& nsrsbh, const std::string& appcode, const std::string& sbzldm,
                              const std::string& sbssq, double& se) {
  // Set before the query, so a failure leaves 0 and not the caller's old value.
  se = 0;
  return Guard("QuerySe", [&] {
    // The period is compared as a prefix as long as the argument: "2024" sums all periods of that
    // year, "202403" a single month, and an empty text matches every period. Only declarations in
    // states 3 to 6 count.
    std::string sql =
        "select sum(a.se) as allse from qy_sbzb a left join qy_xxb b  on a.nsrsbh=b.nsrsbh "
        "where ((b.yxbz is null) or (b.yxbz='1')) and a.nsrsbh=? and a.appcode=? and a.sbzldm=? "
        "and substr(a.sbssq,1,?)=? and a.sbzt in (?,?,?,?)";
    DBParams p = {Pos(nsrsbh), Pos(appcode), Pos(sbzldm), Pos(static_cast<int64_t>(sbssq.size())), Pos(sbssq),
                  Pos(std::string("3")), Pos(std::string("4")), Pos(std::string("5")), Pos(std::string("6"))};
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(sql, p, ds, SqlForm::kLine)) return -1;
    se = ds->AsFloat("allse");
    return 0;
  });
}

int32_t TSbzbManager::Delete(const std::string& nsrsbh, const std::string& sbssq, const std::string& appcode,
                             const std::string& sbzldm) {
  return Guard("Delete", [&] {
    // All four keys are required, so this form cannot turn into a wider delete by an empty
    // argument.
    if (!CheckParamNotEmpty(nsrsbh, "NSRSBH", false) || !CheckParamNotEmpty(sbssq, "SBSSQ", false) ||
        !CheckParamNotEmpty(appcode, "APPCODE", false) || !CheckParamNotEmpty(sbzldm, "SBZLDM", false))
      return -1;
    return ExecSql("delete from qy_sbzb where nsrsbh=? and sbssq=? and appcode=? and sbzldm=?",
                   {Pos(nsrsbh), Pos(sbssq), Pos(appcode), Pos(sbzldm)}, SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TSbzbManager::Delete(const std::string& appcode, const std::string& nsrsbh, const std::string& sbssq1,
                             const std::string& sbssq2, const std::string& sbzldm, bool useTrans) {
  return Guard("Delete", [&] {
    // A filter without any value would empty the table.
    if (appcode.empty() && nsrsbh.empty() && sbssq1.empty() && sbssq2.empty() && sbzldm.empty()) {
      CheckParamNotEmpty(nsrsbh, "NSRSBH", false);
      return -1;
    }
    SqlCondition c{" where 1=1", {}};
    c = AddEqualCondition(c, "appcode", appcode);
    c = AddEqualCondition(c, "nsrsbh", nsrsbh);
    // Two periods become two lines, which AddEqualCondition takes as separate values and not as
    // the ends of a range. If one is empty, the other stands alone.
    std::string periods = sbssq1.empty() ? sbssq2 : sbssq2.empty() ? sbssq1 : sbssq1 + "\n" + sbssq2;
    c = AddEqualCondition(c, "sbssq", periods);
    c = AddEqualCondition(c, "sbzldm", sbzldm);
    Begin(useTrans);
    bool ok = false;
    // The exception has to be caught here for the rollback, then passed on so that Guard still
    // turns it into an error result.
    try {
      ok = ExecSql("delete from qy_sbzb" + c.text, c.params, SqlForm::kLine);
    } catch (...) {
      Rollback(useTrans);
      throw;
    }
    if (!ok) {
      Rollback(useTrans);
      return -1;
    }
    // A failed commit has rolled the delete back.
    if (!Commit(useTrans)) {
      std::string e;
      Database()->GetLastError(e);
      throw std::runtime_error("提交事务失败：" + e);
    }
    return 0;
  });
}

int32_t TSbzbManager::QueryRdcjSbzt(const std::string& nsrsbhs, const std::string& sbssq, const std::string& sbzldms,
                                    std::map<std::string, std::string>& result) {
  result.clear();
  return Guard("QueryRdcjSbzt", [&] {
    SqlCondition c{" where 1=1", {}};
    c = AddInCondition(c, "a.NSRSBH", nsrsbhs);
    c = AddRangeCondition(c, "a.SBSSQ", sbssq, true);
    c = AddEqualCondition(c, "a.SBZLDM", sbzldms);
    // The inner case moves state -1 to 0 and 0 to 1 and leaves the others, so a stored 0 and a
    // stored 1 both come out as 1. Kinds A, B and C with states -1, 0 and 3 give "A,0;B,1;C,3",
    // though SQLite does not promise the order. A null state makes its entry null, and
    // group_concat skips it.
    std::string sql =
        "select a.NSRSBH as nsrsbh, group_concat(a.SBZLDM || ',' || (case a.SBZT when '-1' then '0' when '0' "
        "then '1' else a.SBZT end), ';') as sbzt from qy_sbzb a" +
        c.text + " group by a.NSRSBH";
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(sql, c.params, ds, SqlForm::kLine)) return -1;
    for (; !ds->Eof(); ds->Next()) result[ds->AsString("nsrsbh")] = ds->AsString("sbzt");
    return 0;
  });
}

int32_t TSbzbManager::QuerySbssq(const std::string& nsrsbh, int32_t count, std::vector<std::string>& periods) {
  periods.clear();
  return Guard("QuerySbssq", [&] {
    ComPtr<IDBDataSet> ds;
    // Periods sort as text, latest first, and the limit applies after duplicates are removed. In
    // SQLite a count of 0 gives no periods and a negative one sets no limit.
    if (!OpenQuery("select distinct sbssq from qy_sbzb where nsrsbh=? order by sbssq desc limit ?",
                   {Pos(nsrsbh), Pos(static_cast<int64_t>(count))}, ds, SqlForm::kBracket))
      return -1;
    for (; !ds->Eof(); ds->Next()) periods.push_back(ds->AsString("sbssq"));
    return 0;
  });
}

}  // namespace ktrx
