/*
 * Stores, queries and deletes report forms in qy_sbfb. Both query forms go through Scan, which
 * builds the filter, applies the financial statement rule shared with the declarations and hands
 * each kept row to a sink. Item objects are turned into a Row by the ItemFields list, after which
 * single and list saves meet in UpdateRow, and single and list deletes in the Delete that takes
 * text filters. QueryToList stands apart and reads the table without filter or rule.
 */
#include "datamgr/sbfb_manager.h"

#include "datamgr/blob_codec.h"
#include "datamgr/info_adapters.h"
#include "datamgr/sbzb_manager.h"

namespace ktrx {
namespace {

// Rows of companies unknown to qy_xxb stay in, because the joined yxbz is null for them. The open
// where clause lets Scan append its conditions.
constexpr const char* kQuerySql =
    "select   a.nsrsbh  ,a.sbssq  ,a.appcode  ,a.sbzldm  ,a.bbdm  ,a.bbmc  ,a.sfkb  ,a.sbbwj  ,b.yxbz from qy_sbfb "
    "a left join qy_xxb b  on a.nsrsbh=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1')) ";

// A stored row as an item: the flag is true when sfkb is "0".
Row ItemOf(IDBDataSet* ds) {
  return Row{{"bbdm", ds->AsString("BBDM")},     {"bbmc", ds->AsString("BBMC")},
             {"nsrsbh", ds->AsString("nsrsbh")}, {"sbssq", ds->AsString("sbssq")},
             {"sbzldm", ds->AsString("sbzldm")}, {"appcode", ds->AsString("APPCODE")},
             {"flag", ds->AsString("SFKB") == "0" ? "1" : "0"},
             {"bbwj", ds->IsNull("SBBWJ") ? std::string() : ds->AsBlob("SBBWJ")}};
}

}  // namespace

// ReadObject takes these properties from an item. One that is missing here would reach UpdateRow
// as empty text, since Field gives an empty string for an unknown name.
const std::vector<std::string>& TSbfbManager::ItemFields() {
  static const std::vector<std::string> f = {"nsrsbh", "sbssq", "appcode", "sbzldm", "bbdm", "bbmc", "flag", "bbwj"};
  return f;
}

int32_t TSbfbManager::Scan(const std::string& nsrsbhs, const std::string& sbssq, bool includePrevYear,
                           const std::string& sbzldms, const std::string& bbmc, const std::function<void(Row&)>& sink) {
  // Both callers report errors under the name "Query", whichever of them was used.
  return Guard("Query", [&] {
    SqlCondition c{kQuerySql, {}};
    c = AddEqualCondition(c, "a.nsrsbh", nsrsbhs);
    // includePrevYear selects the range helper; the plain one gets true for the flag that
    // TSbzbManager::Scan exposes as skipLengthCheck.
    c = includePrevYear ? AddRangeConditionOrEqual(c, "a.sbssq", sbssq) : AddRangeCondition(c, "a.sbssq", sbssq, true);
    c = AddEqualCondition(c, "a.sbzldm", sbzldms);
    c = AddLikeCondition(c, "a.bbmc", bbmc);
    c.text += " order by a.nsrsbh,a.appcode,a.sbzldm,a.sbssq,a.bbdm ";
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(c.text, c.params, ds, SqlForm::kLine)) return -1;
    // The switch is read once per query, while the codes chosen for a company and period may be
    // looked up for each row in the loop.
    bool ruleOn = FinancialStatementRuleOn(env());
    for (; !ds->Eof(); ds->Next()) {
      Row r = ItemOf(ds.get());
      if (KeepFinancialStatement(env(), ruleOn, r["nsrsbh"], r["sbssq"], r["sbzldm"])) sink(r);
    }
    return 0;
  });
}

int32_t TSbfbManager::QueryRows(Rows& rows, const std::string& nsrsbhs, const std::string& sbssq,
                                bool includePrevYear, const std::string& sbzldms, const std::string& bbmc) {
  rows.clear();
  // The sink may move the row away because Scan builds a fresh one for each record.
  return Scan(nsrsbhs, sbssq, includePrevYear, sbzldms, bbmc, [&](Row& r) { rows.push_back(std::move(r)); });
}

int32_t TSbfbManager::Query(ITaxDeclareReportInfoList* list, const std::string& nsrsbhs, const std::string& sbssq,
                            bool includePrevYear, const std::string& sbzldms, const std::string& bbmc) {
  // Rows are added to what the list already holds; unlike QueryRows, nothing is cleared first.
  return Scan(nsrsbhs, sbssq, includePrevYear, sbzldms, bbmc, [&](Row& r) { AppendItem(list, r); });
}

int32_t TSbfbManager::UpdateRow(const Row& item) {
  return Guard("Update", [&] {
    // The five identifying fields must be filled, and the first empty one ends the save. An empty
    // bbdm is reported as "CODE". The form name, flag and file may be empty.
    for (auto [field, name] : {std::pair{"nsrsbh", "NSRSBH"}, {"sbssq", "SBSSQ"}, {"appcode", "APPCODE"},
                               {"sbzldm", "SBZLDM"}, {"bbdm", "CODE"}})
      if (!CheckParamNotEmpty(Field(item, field), name, false)) return -1;
    std::string compressed;
    // Compressing comes before the database is touched, so a failure here leaves the stored form
    // as it was.
    if (!CompressToStream(Field(item, "bbwj"), compressed)) {
      LogError("压缩申报表数据失败. ");
      SetError("压缩申报表数据失败. ");
      return -1;
    }
    const std::string sql =
        "replace into qy_sbfb (nsrsbh, sbssq, appcode, sbzldm, bbdm, bbmc, sbbwj, gxsj, sfkb) values (:nsrsbh, "
        ":sbssq, :appcode, :sbzldm, :bbdm, :bbmc, :bbwj, datetime('now','localtime'), :sfkb)";
    ComPtr<IDBConnection> db = Database();
    ComPtr<IDBCommand> cmd;
    db->CreateCommand(true, cmd);
    cmd->SetSQL(sql);
    ComPtr<IDBParameters> p = cmd->GetParameters();
    for (const char* f : {"nsrsbh", "sbssq", "appcode", "sbzldm", "bbdm", "bbmc"}) p->SetValue(f, Field(item, f));
    p->SetBlob("bbwj", compressed.data(), compressed.size());
    // FlagText reduces the flag to "1" or "0" and the column stores the opposite: "true" becomes
    // "1" and is saved as "0", which ItemOf reads back as flag "1".
    p->SetValue("sfkb", std::string(FlagText(Field(item, "flag"))[0] == '1' ? "0" : "1"));
    // The command is run directly and not through ExecSql, so the error text must be fetched here,
    // from the same connection that created the command.
    if (!cmd->Execute()) {
      std::string e;
      db->GetLastError(e);
      SetError(SqlFailText(SqlForm::kLine, sql, e));
      return -1;
    }
    return 0;
  });
}

int32_t TSbfbManager::Update(ITaxDeclareReportInfoV3* item) { return UpdateRow(ReadObject(item, ItemFields())); }

int32_t TSbfbManager::Update(ITaxDeclareReportInfoList* list, ProgressProc progress, bool useTrans) {
  // A null list counts as empty, so the callback that dereferences it is never asked for an entry.
  int32_t n = list ? list->Count() : 0;
  return SaveList("Update", n, progress, useTrans,
                  [&](int32_t i) { return UpdateRow(ReadObject(list->Items(i).get(), ItemFields())); });
}

int32_t TSbfbManager::Delete(const std::string& nsrsbh, const std::string& sbssq, bool byList,
                             const std::string& bbdms, const std::string& appcode, const std::string& sbzldm) {
  return Guard("Delete", [&] {
    // Empty filters add no condition, so a call with none would match the whole table. It is
    // refused with NSRSBH as the parameter reported.
    if (nsrsbh.empty() && sbssq.empty() && bbdms.empty() && appcode.empty() && sbzldm.empty()) {
      CheckParamNotEmpty(nsrsbh, "NSRSBH", false);
      return -1;
    }
    SqlCondition c{" where 1=1", {}};
    c = AddEqualCondition(c, "appcode", appcode);
    c = AddEqualCondition(c, "nsrsbh", nsrsbh);
    // A period also takes in the matching period of the year before. When PrevYear gives nothing
    // for it, only the period itself is matched.
    if (!sbssq.empty()) {
      std::string prev = PrevYear(sbssq);
      if (prev.empty()) {
        c = AddEqualCondition(c, "sbssq", sbssq);
      } else {
        c.text += " and (sbssq=? or sbssq=?)";
        c.params.push_back(Pos(sbssq));
        c.params.push_back(Pos(prev));
      }
    }
    c = AddEqualCondition(c, "sbzldm", sbzldm);
    if (!byList) {
      c = AddEqualCondition(c, "bbdm", bbdms);
    } else if (!bbdms.empty()) {
      // "code=value;" pairs: the codes whose value is "0".
      std::vector<std::string> codes;
      size_t i = 0, semi;
      // "A=0;B=1;C=0;" selects A and C. A pair counts only once its ";" is found, so the last one
      // needs it too; pairs without "=" are passed over.
      while ((semi = bbdms.find(';', i)) != std::string::npos) {
        std::string pair = bbdms.substr(i, semi - i);
        size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(eq + 1) == "0") codes.push_back(pair.substr(0, eq));
        i = semi + 1;
      }
      // Going on without codes would drop the bbdm condition and delete every form that the other
      // filters match.
      if (codes.empty()) return 0;  // no form to delete
      std::string lines;
      // One code per line is how AddEqualCondition receives several values; here the text would be
      // "A\nC\n".
      for (const std::string& code : codes) lines += code + "\n";
      c = AddEqualCondition(c, "bbdm", lines);
    }
    return ExecSql("delete from qy_sbfb" + c.text, c.params, SqlForm::kLine) ? 0 : -1;
  });
}

int32_t TSbfbManager::Delete(ITaxDeclareReportInfoV3* item) {
  Row r = ReadObject(item, ItemFields());
  // The item goes through the text filters with byList false, so bbdm is a plain code, an empty
  // property sets no limit, and the previous year's period is covered as well.
  return Delete(r["nsrsbh"], r["sbssq"], false, r["bbdm"], r["appcode"], r["sbzldm"]);
}

int32_t TSbfbManager::Delete(ITaxDeclareReportInfoList* list, ProgressProc progress, bool useTrans) {
  int32_t n = list ? list->Count() : 0;
  return SaveList(
      "Delete", n, progress, useTrans,
      [&](int32_t i) {
        Row r = ReadObject(list->Items(i).get(), ItemFields());
        return Delete(r["nsrsbh"], r["sbssq"], false, r["bbdm"], r["appcode"], r["sbzldm"]);
      },
      ListStyle::kDelete);
}

int32_t TSbfbManager::GetSbfbRecordCount(int32_t& count) {
  count = 0;
  return Guard("GetSbfbRecordCount", [&] {
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select count(*) as recordcount from qy_sbfb", {}, ds, SqlForm::kLine)) return -1;
    // count(*) gives one row even for an empty table, so another row count is treated as a failure
    // and count stays 0.
    if (ds->RecordCount() != 1) return -1;
    count = static_cast<int32_t>(ds->AsInteger("recordcount"));
    return 0;
  });
}

int32_t TSbfbManager::QueryToList(ITaxDeclareReportInfoList* list) {
  return Guard("QueryToList", [&] {
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select * from qy_sbfb", {}, ds, SqlForm::kLine)) return -1;
    for (; !ds->Eof(); ds->Next()) {
      Row r = ItemOf(ds.get());
      // This listing passes items on without a flag, so the property is removed before AppendItem
      // sees the row.
      r.erase("flag");
      AppendItem(list, r);
    }
    return 0;
  });
}

}  // namespace ktrx
