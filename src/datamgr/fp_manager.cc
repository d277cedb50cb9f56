#include "datamgr/fp_manager.h"

#include "datamgr/blob_codec.h"
#include "datamgr/json_text.h"

namespace ktrx {
namespace {

constexpr const char* kZipEntry = "Fpdata.xml";

int64_t IntOf(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }
double RealOf(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

std::string Unzipped(const std::string& blob) {
  std::string xml, error;
  if (!blob.empty() && !UnzipFirst(blob, xml, error)) {
    LogError("发票XML解压缩失败. " + error);
    return {};
  }
  return xml;
}

}  // namespace

std::string FpTypeName(const std::string& fplx) {
  switch (IntOf(fplx)) {
    case 1:
      return "增值税专用发票";
    case 2:
      return "增值税普通发票";
    case 4:
      return "货物运输增值税专用发票";
    case 8:
      return "机动车销售统一发票";
    case 32:
      return "增值税电子普通发票";
    default:
      return fplx;
  }
}

std::string FpVoidName(const std::string& zfbz) { return IntOf(zfbz) == 0 ? "正常" : "已作废:red"; }

int32_t TFpManager::Write(const char* method, const std::string& json, bool insert) {
  return Guard(method, [&] {
    Json j = ParseJsonObject(json);
    std::string id = JsonText(j, "id"), nsrsbh = JsonText(j, "nsrsbh"), xml = JsonText(j, "fpxml");
    LogDebug((insert ? "写入 id=" : "更新 id=") + id + ",nsrsbh=" + nsrsbh + ",FPXML=" + xml);
    std::string archive, error;
    if (!ZipText(kZipEntry, xml, archive, error)) {
      LogError("压缩发票XML数据失败. " + error);
      SetError("压缩发票XML数据失败. " + error);
      return -1;
    }
    DBParams p = {Named("id", id),
                  Named("fpny", JsonText(j, "fpny")),
                  Named("fplx", IntOf(JsonText(j, "fplx"))),
                  Named("kprq", JsonText(j, "kprq")),
                  Named("nsrsbh", nsrsbh),
                  Named("ghfsbh", JsonText(j, "ghfsbh")),
                  Named("ghfmc", JsonText(j, "ghfmc")),
                  Named("hwmc", JsonText(j, "hwmc")),
                  Named("zfbz", IntOf(JsonText(j, "zfbz"))),
                  Named("je", RealOf(JsonText(j, "je"))),
                  Named("se", RealOf(JsonText(j, "se"))),
                  Named("slv", RealOf(JsonText(j, "slv"))),
                  Named("fpxml", DBBlob{archive}),
                  Named("scsj", JsonText(j, "scsj"))};
    std::string sql;
    if (insert) {
      p.push_back(Named("fpdm", JsonText(j, "fpdm")));
      p.push_back(Named("fphm", JsonText(j, "fphm")));
      sql = "insert into FP_JXFP (ID, FPNY, FPDM, FPHM, FPLX, kprq, nsrsbh, ghfsbh, ghfmc, hwmc, zfbz, JE, SE, SLV, "
            "FPXML, SCSJ) values (:id, :fpny, :fpdm, :fphm, :fplx, :kprq, :nsrsbh, :ghfsbh, :ghfmc, :hwmc, :zfbz, "
            ":je, :se, :slv, :fpxml, :scsj)";
    } else {
      sql = "update FP_JXFP set FPNY=:fpny, FPLX=:fplx, kprq=:kprq, nsrsbh=:nsrsbh, ghfsbh=:ghfsbh, ghfmc=:ghfmc, "
            "hwmc=:hwmc, zfbz=:zfbz, JE=:je, SE=:se, SLV=:slv, FPXML=:fpxml, SCSJ=:scsj where ID=:id";
    }
    return ExecSql(sql, p, SqlForm::kLine) ? 0 : -1;
  });
}

int32_t TFpManager::InsertFpData(const std::string& json) { return Write("InsertFpData", json, true); }
int32_t TFpManager::UpdateFpData(const std::string& json) { return Write("UpdateFpData", json, false); }

ComPtr<IDBDataSet> TFpManager::OpenCallerQuery(const std::string& sql, const DBParams& params) {
  ComPtr<IDBConnection> db = Database();
  ComPtr<IDBDataSet> ds;
  if (!db->OpenReadOnlyQuery(sql, params, ds) || !ds) {
    std::string e;
    db->GetLastError(e);
    throw std::runtime_error(SqlFailText(SqlForm::kLine, sql, e));
  }
  return ds;
}

int32_t TFpManager::QueryFpData(const std::string& sql, const DBParams& params, std::string& json) {
  return Guard("QueryFpData", [&] {
    ComPtr<IDBDataSet> ds = OpenCallerQuery(sql, params);
    Json data = Json::array();
    for (; !ds->Eof(); ds->Next()) {
      Json row = Json::object();
      for (const char* f : {"id", "fpny", "fpdm", "fphm", "fplx", "kprq", "nsrsbh", "ghfsbh", "ghfmc", "hwmc", "zfbz"})
        row[f] = ds->AsString(f);
      row["fpxml"] = Unzipped(ds->AsBlob("fpxml"));
      for (const char* f : {"je", "slv", "se", "scsj"}) row[f] = ds->AsString(f);
      data.push_back(std::move(row));
    }
    json = DumpJson(Json{{"rowcount", data.size()}, {"data", data}});
    return 0;
  });
}

int32_t TFpManager::GetFpTheData(const std::string& sql, const DBParams& params, std::string& json) {
  return Guard("GetFpTheData", [&] {
    ComPtr<IDBDataSet> ds = OpenCallerQuery(sql, params);
    Json data = Json::array();
    for (; !ds->Eof(); ds->Next()) {
      Json row = Json::object();
      for (int32_t i = 0; i < ds->FieldCount(); ++i) row[ds->FieldName(i)] = ds->AsString(ds->FieldName(i));
      data.push_back(std::move(row));
    }
    json = DumpJson(Json{{"rowcount", data.size()}, {"data", data}});
    return 0;
  });
}

int32_t TFpManager::QueryFpMainView(const std::string& fpny, std::string& json) {
  return Guard("QueryFpMainView", [&] {
    if (!CheckParamNotEmpty(fpny, "开票月份", false)) return -1;
    const std::string sql =
        "select a.FPNY as fpny, a.NSRSBH as nsrsbh, sum(case when a.FPLX=1 then 1 else 0 end) as zyfpnum, "
        "sum(case when a.FPLX in (2,32) then 1 else 0 end) as ptfpnum, sum(case when a.FPLX in (4,8) then 1 else 0 "
        "end) as qtfpnum, sum(case when coalesce(a.zfbz,0)=0 then a.JE else 0 end) as zje, sum(case when "
        "coalesce(a.zfbz,0)=0 then a.SE else 0 end) as zse from FP_JXFP a left join qy_xxb b on a.nsrsbh=b.nsrsbh "
        "where ((b.yxbz is null) or (b.yxbz='1')) and a.FPNY=? group by a.FPNY, a.NSRSBH order by a.NSRSBH";
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(sql, {Pos(fpny)}, ds, SqlForm::kLine)) return -1;
    Json arr = Json::array();
    for (; !ds->Eof(); ds->Next())
      arr.push_back({{"fpny", ds->AsString("fpny")},
                     {"nsrsbh", ds->AsString("nsrsbh")},
                     {"zyfpnum", ds->AsInteger("zyfpnum")},
                     {"ptfpnum", ds->AsInteger("ptfpnum")},
                     {"qtfpnum", ds->AsInteger("qtfpnum")},
                     {"zje", ds->AsFloat("zje")},
                     {"zse", ds->AsFloat("zse")}});
    json = DumpJson(arr);
    return 0;
  });
}

int32_t TFpManager::QueryFpDetail(const std::string& nsrsbh, const std::string& fpny, const std::string& fphm,
                                  std::string& json) {
  return Guard("QueryFpDetail", [&] {
    if (!CheckParamNotEmpty(nsrsbh, "企业税号", false) || !CheckParamNotEmpty(fpny, "开票月份", false)) return -1;
    SqlCondition c{"select a.ID, a.FPDM, a.FPHM, a.KPRQ, a.JE, a.SE, a.SLV, a.GHFSBH, a.GHFMC, a.HWMC, a.ZFBZ, "
                   "a.FPLX from FP_JXFP a where a.NSRSBH=? and a.FPNY=?",
                   {Pos(nsrsbh), Pos(fpny)}};
    c = AddLikeCondition(c, "a.FPHM", fphm);
    c.text += " order by a.KPRQ desc";
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(c.text, c.params, ds, SqlForm::kLine)) return -1;
    Json arr = Json::array();
    int64_t xh = 0;
    for (; !ds->Eof(); ds->Next()) {
      std::string zfbz = ds->AsString("ZFBZ"), fplx = ds->AsString("FPLX");
      arr.push_back({{"xh", ++xh},
                     {"id", ds->AsString("ID")},
                     {"fpdm", ds->AsString("FPDM")},
                     {"fphm", ds->AsString("FPHM")},
                     {"kprq", ds->AsString("KPRQ")},
                     {"je", ds->AsString("JE")},
                     {"se", ds->AsString("SE")},
                     {"slv", ds->AsString("SLV")},
                     {"ghfsbh", ds->AsString("GHFSBH")},
                     {"ghfmc", ds->AsString("GHFMC")},
                     {"hwmc", ds->AsString("HWMC")},
                     {"zfbz", zfbz},
                     {"zfbzmc", FpVoidName(zfbz)},
                     {"fplx", fplx},
                     {"fplxmc", FpTypeName(fplx)}});
    }
    json = DumpJson(arr);
    return 0;
  });
}

int32_t TFpManager::QueryFpContent(const std::string& id, std::string& xml) {
  xml.clear();
  return Guard("QueryFpContent", [&] {
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select FPXML from FP_JXFP where ID=?", {Pos(id)}, ds, SqlForm::kLine)) return -1;
    if (ds->Eof()) return 0;
    std::string blob = ds->AsBlob("FPXML"), error;
    if (!blob.empty() && !UnzipFirst(blob, xml, error)) {
      LogError("发票XML解压缩失败. " + error);
      SetError("发票XML解压缩失败. " + error);
      return -1;
    }
    return 0;
  });
}

int32_t TFpManager::QueryLastFpId(const std::string& fpny, std::string& id) {
  id = "0";
  return Guard("QueryLastFpId", [&] {
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select ID from FP_JXFP where FPNY=? order by ID desc limit 1", {Pos(fpny)}, ds, SqlForm::kLine))
      return -1;
    if (!ds->Eof()) id = ds->AsString("ID");
    return 0;
  });
}

int32_t TFpManager::QueryFpCount(const std::string& nsrsbh, const std::string& fpny, int32_t& total, int32_t& zf) {
  total = zf = 0;
  return Guard("QueryFpCount", [&] {
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select count(*) as total, sum(case when cast(coalesce(zfbz,'0') as text)='1' then 1 else 0 end) "
                   "as zf from FP_JXFP where nsrsbh=? and FPNY=?",
                   {Pos(nsrsbh), Pos(fpny)}, ds, SqlForm::kLine))
      return -1;
    total = static_cast<int32_t>(ds->AsInteger("total"));
    zf = static_cast<int32_t>(ds->AsInteger("zf"));
    return 0;
  });
}

}  // namespace ktrx
