/*
 * Reads and saves per-company rows of three tables, with each query joined to qy_xxb so that
 * companies marked as deleted stay out. A query starts from a fixed where clause, adds bound
 * conditions and passes it to QueryInto, which sorts, runs it and fills the caller's list. A save
 * turns an item into a Row by a field list, then UpdateRow checks the required fields and writes
 * it; the list forms reach the same UpdateRow through SaveItems.
 */
#include "datamgr/company_records_managers.h"

#include "datamgr/info_adapters.h"

namespace ktrx {
namespace {

const std::vector<std::string> kBackupFields = {"nsrsbh", "bfhflx"};
const std::vector<std::string> kClientFields = {"nsrsbh", "ycckbsjg", "autoupdatesq"};
// The order is that of the columns in TCbqkManager::UpdateRow, which binds these fields by
// position; a new field must go into both at the same place.
const std::vector<std::string> kCbqkFields = {"nsrsbh", "sbssq", "appcode", "cbszt", "cbsztmc", "qkzt", "qkztmc"};

// The tax-number condition of the backup and client queries: the given numbers
// (comma-separated), or, with a name part, the context's companies matching the
// number part and the name part. False when the filter matches no company.
bool CompanyCondition(TDataManagerBase& m, SqlCondition& c, const std::string& nsrsbhs, const std::string& qymc) {
  if (qymc.empty()) {
    // Without a name part the numbers are used as given, and an empty nsrsbhs adds no condition,
    // so the query is not limited by company.
    c = AddInCondition(c, "a.nsrsbh", nsrsbhs);
    return true;
  }
  std::vector<std::string> found = m.FilterCompanies(nsrsbhs, qymc);
  std::string joined;
  for (const std::string& n : found) joined += (joined.empty() ? "" : ",") + n;
  c = AddInCondition(c, "a.nsrsbh", joined);
  // With nothing found, joined is empty and AddInCondition leaves c as it was, so a caller that
  // ignored the false result would read every company's rows instead of none.
  return !found.empty();
}

// Runs the query and appends one item per row.
template <class List>
int32_t QueryInto(TDataManagerBase& m, List* list, SqlCondition c, SqlForm form, bool loadMessage) {
  // The order clause goes last because the builders append their " and " terms to the where
  // clause.
  c.text += " order by a.nsrsbh";
  ComPtr<IDBDataSet> ds;
  if (!m.OpenQuery(c.text, c.params, ds, form)) return -1;
  for (const Row& r : TDataManagerBase::ReadRows(ds.get())) {
    if (!AppendItem(list, r)) {
      if (loadMessage) m.SetError("加载企业信息失败：" + Field(r, "nsrsbh"));
      return -1;
    }
  }
  return 0;
}

// An item is read into a Row only when SaveList asks for its index; a null list counts as 0 items.
template <class List>
int32_t SaveItems(TDataManagerBase& m, List* list, ProgressProc progress, bool useTrans,
                  const std::vector<std::string>& fields, const std::function<int32_t(const Row&)>& save) {
  int32_t n = list ? list->Count() : 0;
  return m.SaveList("Update", n, progress, useTrans,
                    [&](int32_t i) { return save(ReadObject(list->Items(i).get(), fields)); });
}

}  // namespace

int32_t TTaxBackupManager::Query(const std::string& bfhflx, ITaxBackupInfoList* list, const std::string& nsrsbhs,
                                 const std::string& qymc) {
  return Guard("Query", [&] {
    // The left join keeps rows whose number has no qy_xxb entry, where yxbz is null. The outer
    // brackets hold the "or" together when " and ..." is appended; without them the added terms
    // would bind to the yxbz='1' half alone.
    SqlCondition c{"select   a.nsrsbh  ,a.bfhflx  ,b.yxbz  ,strftime('%Y-%m-%d %H:%M:%S',a.gxsj) as gxsj from qy_sjbf "
                   "a left join qy_xxb b  on a.nsrsbh=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1')) ",
                   {}};
    c = AddEqualCondition(c, "a.bfhflx", bfhflx);
    if (!CompanyCondition(*this, c, nsrsbhs, qymc)) return 0;
    return QueryInto(*this, list, c, SqlForm::kBracket, true);
  });
}

int32_t TTaxBackupManager::UpdateRow(const Row& item) {
  return Guard("Update", [&] {
    if (!CheckParamNotEmpty(Field(item, "nsrsbh"), "NSRSBH", false) ||
        !CheckParamNotEmpty(Field(item, "bfhflx"), "BFHFLX", false))
      return -1;
    // atoll turns bfhflx into an integer, so "2" is bound as 2 and text without leading digits as
    // 0. The time gxsj comes from the database's clock, not from the item.
    return ExecSql("replace into qy_sjbf (nsrsbh, bfhflx, gxsj) values (?, ?, datetime('now','localtime'))",
                   {Pos(Field(item, "nsrsbh")), Pos(static_cast<int64_t>(std::atoll(Field(item, "bfhflx").c_str())))},
                   SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TTaxBackupManager::Update(ITaxBackupInfo* item) { return UpdateRow(ReadObject(item, kBackupFields)); }
int32_t TTaxBackupManager::Update(ITaxBackupInfoList* list, ProgressProc progress, bool useTrans) {
  return SaveItems(*this, list, progress, useTrans, kBackupFields, [this](const Row& r) { return UpdateRow(r); });
}

int32_t TTaxClientManager::Query(ITaxClientInfoList* list, const std::string& nsrsbhs, const std::string& qymc) {
  return Guard("Query", [&] {
    SqlCondition c{"select   a.nsrsbh  ,a.ycckbsjg  ,a.autoUpdateSQ  ,b.yxbz from qy_khfwb a left join qy_xxb b  on "
                   "a.nsrsbh=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1')) ",
                   {}};
    if (!CompanyCondition(*this, c, nsrsbhs, qymc)) return 0;
    return QueryInto(*this, list, c, SqlForm::kBracket, true);
  });
}

int32_t TTaxClientManager::UpdateRow(const Row& item) {
  return Guard("Update", [&] {
    // Only the number is required here; the two settings may be saved empty.
    if (!CheckParamNotEmpty(Field(item, "nsrsbh"), "NSRSBH", false)) return -1;
    return ExecSql(
               "replace into qy_khfwb (nsrsbh, ycckbsjg, autoUpdateSQ, gxsj) values (?, ?, ?, "
               "datetime('now','localtime'))",
               {Pos(Field(item, "nsrsbh")), Pos(Field(item, "ycckbsjg")), Pos(Field(item, "autoupdatesq"))},
               SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TTaxClientManager::Update(ITaxClientInfo* item) { return UpdateRow(ReadObject(item, kClientFields)); }
int32_t TTaxClientManager::Update(ITaxClientInfoList* list, ProgressProc progress, bool useTrans) {
  return SaveItems(*this, list, progress, useTrans, kClientFields, [this](const Row& r) { return UpdateRow(r); });
}

int32_t TCbqkManager::Query(ITaxCBSQKInfoList* list, const std::string& nsrsbhs, const std::string& sbssq) {
  return Guard("Query", [&] {
    SqlCondition c{"select   a.nsrsbh  ,a.sbssq  ,a.appcode  ,a.cbszt  ,a.cbsztmc  ,a.qkzt  ,a.qkztmc  ,b.yxbz from "
                   "qy_cbqkb a left join qy_xxb b  on a.nsrsbh=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1')) ",
                   {}};
    c = AddInCondition(c, "a.nsrsbh", nsrsbhs);
    // The length test stays on: for "~201912" a shorter "2019" also sorts below the bound, and the
    // required length of 6 leaves it out.
    c = AddRangeCondition(c, "a.sbssq", sbssq, false);
    // With false as the last argument, a failed append returns -1 without setting the load
    // message.
    return QueryInto(*this, list, c, SqlForm::kLine, false);
  });
}

int32_t TCbqkManager::UpdateRow(const Row& item) {
  return Guard("Update", [&] {
    if (!CheckParamNotEmpty(Field(item, "nsrsbh"), "NSRSBH", false) ||
        !CheckParamNotEmpty(Field(item, "sbssq"), "SBSSQ", false) ||
        !CheckParamNotEmpty(Field(item, "appcode"), "APPCODE", false))
      return -1;
    DBParams p;
    for (const std::string& f : kCbqkFields) p.push_back(Pos(Field(item, f)));
    return ExecSql(
               "replace into qy_cbqkb (nsrsbh, sbssq, appcode, cbszt, cbsztmc, qkzt, qkztmc, gxsj) values (?, ?, ?, "
               "?, ?, ?, ?, datetime('now','localtime'))",
               p, SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TCbqkManager::Update(ITaxCBSQKInfo* item) { return UpdateRow(ReadObject(item, kCbqkFields)); }
int32_t TCbqkManager::Update(ITaxCBSQKInfoList* list, ProgressProc progress, bool useTrans) {
  return SaveItems(*this, list, progress, useTrans, kCbqkFields, [this](const Row& r) { return UpdateRow(r); });
}

}  // namespace ktrx
