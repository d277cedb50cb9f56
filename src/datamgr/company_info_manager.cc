#include "datamgr/company_info_manager.h"

#include <algorithm>
#include <set>

#include "datamgr/info_adapters.h"
#include "datamgr/json_text.h"
#include "util/encoding.h"
#include "util/json_io.h"

namespace ktrx {
namespace {

struct PlatField {
  size_t offset;
  size_t capacity;
  const char* name;
};

constexpr PlatField kPlatFields[] = {
    {0, 20, "QYID"},         {21, 30, "QYSBH"},    {52, 30, "QYDJXH"},      {83, 30, "SWDJZH"},
    {114, 80, "QYMC"},       {195, 60, "FDDBRMC"}, {256, 60, "CWFZR"},      {317, 50, "CWFZRLXHM"},
    {368, 50, "CWFZRBGDH"},  {419, 60, "BSY"},     {480, 50, "BSYLXHM"},    {531, 50, "BSYBGDH"},
    {582, 10, "XZQHDM"},     {593, 10, "JYDXZQHDM"}, {604, 200, "ZCDZ"},    {805, 200, "YYDZ"},
    {1006, 6, "YZBM"},       {1013, 60, "EMAIL"},  {1074, 60, "QYDHHM"},    {1135, 60, "QYCZHM"},
    {1196, 20, "HYDM"},      {1217, kPlatCompanyRecordSize - 1218, "HYMC"},
};

const char* kRemarks[] = {"remark1", "remark2", "remark3", "remark4", "remark5"};

// The item properties of qy_xxb's columns as the company query selects them, from
// its third column on (the first two are the number and the validity); the
// validity is set before the item's type (kValidAfter).
constexpr const char* kLocal[] = {"qyid",    "LXR",     "SMR",     "SQR",     "SJ",      "LastSyncTimeZHZX",
                                  "LastSyncTimeDZPT", "NSRTYPE", "remark1", "remark2", "remark3", "remark4",
                                  "remark5"};
constexpr int32_t kFirstLocal = 2;
constexpr size_t kValidAfter = 7;

// The GBK bytes of a field, cut at its capacity and at the record's end.
std::string_view FieldBytes(std::string_view record, const PlatField& f) {
  if (f.offset >= record.size()) return {};
  size_t len = std::min<size_t>(static_cast<unsigned char>(record[f.offset]), f.capacity);
  len = std::min(len, record.size() - f.offset - 1);
  return record.substr(f.offset + 1, len);
}

constexpr const PlatField& kNumberField = kPlatFields[1];
constexpr const PlatField& kNameField = kPlatFields[4];

std::string_view RecordBytes(const TPlatCompanyBaseInfo& r) {
  return {reinterpret_cast<const char*>(r.bytes), TPlatCompanyBaseInfo::kSize};
}

}  // namespace

Row DecodePlatCompanyRecord(std::string_view record) {
  Row row;
  row.reserve(std::size(kPlatFields) + 1);
  for (const PlatField& f : kPlatFields)  // each name once: appended, not looked up
    row.append(f.name, GbkToUtf8(FieldBytes(record, f)));
  return row;
}

void SortCompanyRecords(TPlatCompanyBaseInfoList& records) {
  // Byte-wise in the code page the records carry (GBK), straight on their bytes;
  // records with equal keys keep their order. The host gives them in number order
  // as a rule: then nothing moves.
  struct Keyed {
    std::string_view nsrsbh, qymc;
    size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    std::string_view r = RecordBytes(records[i]);
    keyed.push_back({FieldBytes(r, kNumberField), FieldBytes(r, kNameField), i});
  }
  auto before = [](const Keyed& a, const Keyed& b) {
    if (a.nsrsbh != b.nsrsbh) return a.nsrsbh < b.nsrsbh;
    return a.qymc < b.qymc;
  };
  if (std::is_sorted(keyed.begin(), keyed.end(), before)) return;
  std::stable_sort(keyed.begin(), keyed.end(), before);
  TPlatCompanyBaseInfoList sorted;
  sorted.reserve(records.size());
  for (const Keyed& k : keyed) sorted.push_back(records[k.index]);
  records.swap(sorted);
}

const std::vector<std::string>& TCompanyInfoManager::LocalFields() {
  static const std::vector<std::string> f = {"QYSBH",   "qyid",    "LXR",     "SMR",     "SQR",
                                             "SJ",      "remark1", "remark2", "remark3", "remark4",
                                             "remark5", "NSRTYPE", "LastSyncTimeZHZX", "LastSyncTimeDZPT"};
  return f;
}

namespace {

// The host's company records for the numbers (all for none) and the filter, each
// number's records in company order.
TPlatCompanyBaseInfoList FrameRecords(Env& env, const std::string& nsrsbhs, const std::string& filter) {
  std::vector<std::string> numbers;
  if (Trim(nsrsbhs).empty()) numbers.push_back("");
  else
    for (const std::string& s : SplitToList(nsrsbhs, ","))
      if (!Trim(s).empty()) numbers.push_back(Trim(s));
  TPlatCompanyBaseInfoList all;
  for (const std::string& n : numbers) {
    TPlatCompanyBaseInfoList records;
    if (!env.PlatCompanies(n, filter, records))
      throw std::runtime_error("获取门户被代理企业列表信息失败。");
    SortCompanyRecords(records);
    if (all.empty())
      all = std::move(records);
    else
      all.insert(all.end(), records.begin(), records.end());
  }
  return all;
}

}  // namespace

int32_t TCompanyInfoManager::LoadCompanyInfoListFromFrame(IKTRXCompanyInfoList* list, const std::string& nsrsbhs,
                                                          const std::string& filter) {
  return Guard("LoadCompanyInfoListFromFrame", [&] {
    TPlatCompanyBaseInfoList records = FrameRecords(env(), nsrsbhs, filter);
    if (!list) return 0;
    // Each field's property is looked up once for all records; a new item gets
    // the record's fields in record order, then its validity.
    const Property<IKTRXCompanyInfo>* fields[std::size(kPlatFields)];
    for (size_t i = 0; i < std::size(kPlatFields); ++i) fields[i] = FindProperty<IKTRXCompanyInfo>(kPlatFields[i].name);
    const Property<IKTRXCompanyInfo>* valid = FindProperty<IKTRXCompanyInfo>("yxbz");
    for (const TPlatCompanyBaseInfo& record : records) {
      ComPtr<IKTRXCompanyInfo> item = NewItemOf(list);
      if (!item) continue;
      for (size_t i = 0; i < std::size(kPlatFields); ++i)
        if (fields[i]) fields[i]->set(item.get(), GbkToUtf8(FieldBytes(RecordBytes(record), kPlatFields[i])));
      if (valid) valid->set(item.get(), "1");
      list->Add(item.get());
    }
    return 0;
  });
}

int32_t TCompanyInfoManager::QueryNumbers(const std::string& nsrsbhs, const std::string& filter,
                                          std::vector<std::string>& numbers) {
  numbers.clear();
  return Guard("Query", [&] {
    TPlatCompanyBaseInfoList records = FrameRecords(env(), nsrsbhs, filter);
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select nsrsbh from qy_xxb where yxbz='0'", {}, ds, SqlForm::kBracket)) return -1;
    std::set<std::string> deleted;
    for (; !ds->Eof(); ds->Next()) deleted.insert(ds->AsString("nsrsbh"));
    for (const TPlatCompanyBaseInfo& r : records)
      if (std::string n = GbkToUtf8(FieldBytes(RecordBytes(r), kNumberField)); !deleted.count(n))
        numbers.push_back(n);
    return 0;
  });
}

int32_t TCompanyInfoManager::Query(IKTRXCompanyInfoList* list, const std::string& nsrsbhs, const std::string& filter) {
  if (LoadCompanyInfoListFromFrame(list, nsrsbhs, filter) == -1) {
    SetError("加载企业信息失败，税号：" + nsrsbhs);
    return -1;
  }
  return Guard("Query", [&] {
    SqlCondition c{"select nsrsbh, yxbz, qyid, lxr, smr, sqr, sj, LastSyncTimeZHZX, LastSyncTimeDZPT, NSRTYPE, bz1, "
                   "bz2, bz3, bz4, bz5 from qy_xxb where 1=1",
                   {}};
    c = AddInCondition(c, "nsrsbh", nsrsbhs);
    c.text += " order by nsrsbh";
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(c.text, c.params, ds, SqlForm::kBracket)) return -1;
    const Property<IKTRXCompanyInfo>* props[std::size(kLocal)];
    for (size_t i = 0; i < std::size(kLocal); ++i) props[i] = FindProperty<IKTRXCompanyInfo>(kLocal[i]);
    const Property<IKTRXCompanyInfo>* valid = FindProperty<IKTRXCompanyInfo>("yxbz");
    std::string nsrsbh, yxbz, value;
    for (; !ds->Eof(); ds->Next()) {
      ds->ReadStringAt(0, nsrsbh);
      int32_t idx = list->IndexOfQYSBH(nsrsbh);
      if (idx < 0) continue;
      ds->ReadStringAt(1, yxbz);
      if (yxbz == "0") {
        list->Delete(idx);
        continue;
      }
      ComPtr<IKTRXCompanyInfo> item = list->Items(idx);
      if (!item) continue;
      for (size_t i = 0; i < std::size(kLocal); ++i) {
        if (i == kValidAfter && valid) valid->set(item.get(), "1");
        ds->ReadStringAt(kFirstLocal + static_cast<int32_t>(i), value);
        if (props[i]) props[i]->set(item.get(), value);
      }
    }
    return 0;
  });
}

int32_t TCompanyInfoManager::UpdateRow(const Row& co) {
  return Guard("Update", [&] {
    std::string nsrsbh = Field(co, "QYSBH");
    CheckParamNotEmpty(nsrsbh, "QYSBH", true);
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select nsrsbh from qy_xxb where nsrsbh=?", {Pos(nsrsbh)}, ds, SqlForm::kBracket)) return -1;
    DBParams p = {Named("nsrsbh", nsrsbh), Named("lxr", Field(co, "LXR")), Named("smr", Field(co, "SMR")),
                  Named("sqr", Field(co, "SQR")), Named("sj", Field(co, "SJ")), Named("nsrtype", Field(co, "NSRTYPE"))};
    for (int i = 0; i < 5; ++i) p.push_back(Named("bz" + std::to_string(i + 1), Field(co, kRemarks[i])));
    std::string sql;
    if (ds->RecordCount() == 0) {
      sql = "insert into qy_xxb (nsrsbh, lxr, smr, sqr, sj, bz1, bz2, bz3, bz4, bz5, yxbz, gxsj, nsrtype) values "
            "(:nsrsbh, :lxr, :smr, :sqr, :sj, :bz1, :bz2, :bz3, :bz4, :bz5, '1', datetime('now','localtime'), "
            ":nsrtype)";
    } else {
      // An empty type keeps the stored one.
      sql = "update qy_xxb set lxr=:lxr, smr=:smr, sqr=:sqr, sj=:sj, bz1=:bz1, bz2=:bz2, bz3=:bz3, bz4=:bz4, "
            "bz5=:bz5, yxbz='1', gxsj=datetime('now','localtime'), nsrtype=case when :nsrtype='' then nsrtype else "
            ":nsrtype end where nsrsbh=:nsrsbh";
    }
    return ExecSql(sql, p, SqlForm::kBracket) ? 0 : -1;
  });
}

int32_t TCompanyInfoManager::Update(IKTRXCompanyInfo* company) { return UpdateRow(ReadObject(company, LocalFields())); }

int32_t TCompanyInfoManager::Update(IKTRXCompanyInfoList* list, ProgressProc progress, bool useTrans) {
  int32_t n = list ? list->Count() : 0;
  return SaveList(
      "Update", n, progress, useTrans,
      [&](int32_t i) { return UpdateRow(ReadObject(list->Items(i).get(), LocalFields())); }, ListStyle::kSave, -1);
}

int32_t TCompanyInfoManager::Delete(const std::string& nsrsbh) {
  return Guard("Delete", [&] {
    if (nsrsbh.empty()) {
      SetError("TCompanyInfoManager.Delete参数不能为空。");
      return -1;
    }
    return ExecSql("update qy_xxb set yxbz='0', gxsj=datetime('now','localtime') where nsrsbh=?", {Pos(nsrsbh)},
                   SqlForm::kBracket)
               ? 0
               : -1;
  });
}

int32_t TCompanyInfoManager::UpdateQyid(IKTRXCompanyInfoList* list, bool useTrans) {
  int32_t n = list ? list->Count() : 0;
  return SaveList(
      "UpdateQyid", n, nullptr, useTrans,
      [&](int32_t i) {
        Row co = ReadObject(list->Items(i).get(), {"qyid", "QYSBH", "LastSyncTimeZHZX"});
        CheckParamNotEmpty(co["qyid"], "QYID", true);
        CheckParamNotEmpty(co["QYSBH"], "NSRSBH", true);
        return ExecSql("update qy_xxb set qyid=?, LastSyncTimeZHZX=? where nsrsbh=?",
                       {Pos(co["qyid"]), Pos(co["LastSyncTimeZHZX"]), Pos(co["QYSBH"])}, SqlForm::kBracket)
                   ? 0
                   : -1;
      },
      ListStyle::kSave, -1);
}

int32_t TCompanyInfoManager::UpdateDzgx(IKTRXCompanyInfoList* list, bool useTrans) {
  int32_t n = list ? list->Count() : 0;
  return SaveList(
      "UpdateDzgx", n, nullptr, useTrans,
      [&](int32_t i) {
        Row co = ReadObject(list->Items(i).get(), {"qyid", "LastSyncTimeDZPT"});
        CheckParamNotEmpty(co["qyid"], "QYID", true);
        return ExecSql("update qy_xxb set LastSyncTimeDZPT=? where qyid=?",
                       {Pos(co["LastSyncTimeDZPT"]), Pos(co["qyid"])}, SqlForm::kBracket)
                   ? 0
                   : -1;
      },
      ListStyle::kSave, -1);
}

int32_t TCompanyInfoManager::QueryBsy(const std::string& sjs, const std::string& bsyxms, std::string& json) {
  return Guard("QueryBsy", [&] {
    SqlCondition c{"select BSYID, BSYXM, SJ, SJLX, JGID, LastSyncTimeBSY, LastSyncTimeGYGX from DS_BSY where 1=1", {}};
    c = AddInCondition(c, "SJ", sjs);
    c = AddInCondition(c, "BSYXM", bsyxms);
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(c.text, c.params, ds, SqlForm::kBracket)) return -1;
    Json arr = Json::array();
    for (; !ds->Eof(); ds->Next())
      arr.push_back({{"bsyid", ds->AsString("BSYID")},
                     {"bsyxm", ds->AsString("BSYXM")},
                     {"sj", ds->AsString("SJ")},
                     {"sjlx", ds->AsString("SJLX")},
                     {"jgid", ds->AsString("JGID")},
                     {"LastSyncTimeBSY", ds->AsString("LastSyncTimeBSY")},
                     {"LastSyncTimeGYGX", ds->AsString("LastSyncTimeGYGX")}});
    json = DumpJson(arr);
    return 0;
  });
}

int32_t TCompanyInfoManager::UpdateBsy(const std::string& json) {
  return Guard(
      "UpdateBsy",
      [&] {
        Json j = ParseJsonObject(json);
        std::string id = JsonText(j, "bsyid");
        CheckParamNotEmpty(id, "BSYID", true);
        DBParams p = {Named("bsyid", id), Named("bsyxm", JsonText(j, "bsyxm")), Named("sj", JsonText(j, "sj")),
                      Named("sjlx", JsonText(j, "sjlx")), Named("t", JsonText(j, "LastSyncTimeBSY"))};
        ComPtr<IDBDataSet> ds;
        if (!OpenQuery("select bsyid from ds_bsy where bsyid=?", {Pos(id)}, ds, SqlForm::kBracket)) return -1;
        std::string sql = ds->RecordCount() == 0
                              ? "insert into ds_bsy (bsyid, bsyxm, sj, sjlx, LastSyncTimeBSY, gxsj) values (:bsyid, "
                                ":bsyxm, :sj, :sjlx, :t, datetime('now','localtime'))"
                              : "update ds_bsy set bsyxm=:bsyxm, sj=:sj, sjlx=:sjlx, LastSyncTimeBSY=:t, "
                                "gxsj=datetime('now','localtime') where bsyid=:bsyid";
        return ExecSql(sql, p, SqlForm::kBracket) ? 0 : -1;
      },
      ":" + json);
}

int32_t TCompanyInfoManager::UpdateGygx(const std::string& json) {
  return Guard(
      "UpdateGygx",
      [&] {
        Json j = ParseJsonObject(json);
        std::string id = JsonText(j, "bsyid");
        CheckParamNotEmpty(id, "BSYID", true);
        return ExecSql(
                   "update ds_bsy set jgid=?, LastSyncTimeGYGX=?, gxsj=datetime('now','localtime') where bsyid=?",
                   {Pos(JsonText(j, "jgid")), Pos(JsonText(j, "LastSyncTimeGYGX")), Pos(id)}, SqlForm::kBracket)
                   ? 0
                   : -1;
      },
      ":" + json);
}

int32_t TCompanyInfoManager::QueryDljg(const std::string& jgdms, std::string& json) {
  return Guard("QueryDljg", [&] {
    SqlCondition c{"select JGID, JGDM, JGMC, LastSyncTime from DS_DLJG where 1=1", {}};
    c = AddInCondition(c, "JGDM", jgdms);
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(c.text, c.params, ds, SqlForm::kBracket)) return -1;
    Json obj = Json::object();
    for (; !ds->Eof(); ds->Next())
      obj = {{"jgid", ds->AsString("JGID")},
             {"dljgdm", ds->AsString("JGDM")},
             {"dljgmc", ds->AsString("JGMC")},
             {"LastSyncTime", ds->AsString("LastSyncTime")}};
    json = DumpJson(obj);
    return 0;
  });
}

int32_t TCompanyInfoManager::UpdateDljg(const std::string& json) {
  return Guard("UpdateDljg", [&] {
    Json j = ParseJsonObject(json);
    std::string id = JsonText(j, "jgid");
    CheckParamNotEmpty(id, "JGID", true);
    return ExecSql(
               "replace into DS_DLJG (jgid, jgdm, jgmc, LastSyncTime, gxsj) values (?, ?, ?, ?, "
               "datetime('now','localtime'))",
               {Pos(id), Pos(JsonText(j, "dljgdm")), Pos(JsonText(j, "dljgmc")), Pos(JsonText(j, "LastSyncTime"))},
               SqlForm::kBracket)
               ? 0
               : -1;
  });
}

int32_t TCompanyInfoManager::DeleteDljg(const std::string& jgid) {
  return Guard("DeleteDljg", [&] {
    CheckParamNotEmpty(jgid, "JGID", true);
    return ExecSql("delete from DS_DLJG where jgid=?", {Pos(jgid)}, SqlForm::kBracket) ? 0 : -1;
  });
}

int32_t TCompanyInfoManager::QueryInvalidCompany(IKTRXCompanyInfoList* list, const std::string& lastSyncTime) {
  return Guard("QueryInvalidCompany", [&] {
    // qy_xxb keeps the account-centre sync time as LastSyncTimeZHZX: that is the
    // "last sync time" of a company the threshold is compared with.
    std::string sql = "select qyid, nsrsbh, yxbz, LastSyncTimeZHZX, LastSyncTimeDZPT from qy_xxb where yxbz=?";
    DBParams p = {Pos(std::string("0"))};
    if (!lastSyncTime.empty()) {
      sql += " and LastSyncTimeZHZX>?";
      p.push_back(Pos(lastSyncTime));
    }
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(sql, p, ds, SqlForm::kBracket)) return -1;
    for (; !ds->Eof(); ds->Next())
      AppendItem(list, Row{{"qyid", ds->AsString("qyid")},
                             {"QYSBH", ds->AsString("nsrsbh")},
                             {"LastSyncTimeZHZX", ds->AsString("LastSyncTimeZHZX")},
                             {"LastSyncTimeDZPT", ds->AsString("LastSyncTimeDZPT")},
                             {"yxbz", "0"}});
    return 0;
  });
}

int32_t TCompanyInfoManager::UpdateNsrType(const std::string& nsrsbh, const std::string& nsrtype) {
  return Guard(
      "UpdateNsrType",
      [&] {
        CheckParamNotEmpty(nsrsbh, "NSRSBH", true);
        return ExecSql(
                   "update qy_xxb set NSRTYPE=?, GXSJ=datetime('now','localtime') where NSRSBH=? and (NSRTYPE is "
                   "null or NSRTYPE<>?)",
                   {Pos(nsrtype), Pos(nsrsbh), Pos(nsrtype)}, SqlForm::kBracket)
               ? 0
               : -1;
      },
      ":" + nsrsbh + "=" + nsrtype);
}

}  // namespace ktrx
