#include "datamgr/account_managers.h"

#include "datamgr/json_text.h"
#include "frame/cipher_keys.h"
#include "util/json_io.h"

namespace ktrx {

int32_t TSmrzxxManager::Query(const std::string& nsrsbh, std::string& json) {
  return Guard("Query", [&] {
    std::string sql = "select * from QY_SMRZXX";
    DBParams p;
    if (!nsrsbh.empty()) {
      sql += " where NSRSBH=?";
      p.push_back(Pos(nsrsbh));
    }
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(sql, p, ds, SqlForm::kLine)) return -1;
    Json arr = Json::array();
    for (; !ds->Eof(); ds->Next())
      arr.push_back({{"sh", ds->AsString("NSRSBH")}, {"zh", ds->AsString("ZH")}, {"mm", PlainPassword(ds->AsString("MM"))}});
    json = DumpJson(arr);
    return 0;
  });
}

int32_t TSmrzxxManager::Update(const std::string& nsrsbh, const std::string& zh, const std::string& mm) {
  return Guard("Update", [&] {
    if (!CheckParamNotEmpty(nsrsbh, "NSRSBH", false)) return -1;
    return ExecSql("replace into QY_SMRZXX(  nsrsbh  ,zh  ,mm  ,ZHXGSJ)values(  ?  ,?  ,?  ,datetime('now','localtime'))",
                   {Pos(nsrsbh), Pos(zh), Pos(EncryptText(mm))}, SqlForm::kLine)
               ? 0
               : -1;
  });
}

std::string MapSbztwtState(const std::string& sbzt) {
  switch (sbzt.empty() ? '\0' : sbzt[0]) {
    case '0':
      return "3";
    case '3':
      return "8";
    case '2':
      return "2";
    case '1':
      return "7";
    default:
      return "";
  }
}

int32_t TSbztwtManager::Query(const std::string& nsrsbh, const std::string& sbssq, int32_t, std::string& json) {
  return Guard("Query", [&] {
    std::string sql = "select * from QY_SBZTWT where SBSSQ=?";
    DBParams p = {Pos(sbssq)};
    if (!nsrsbh.empty()) {
      sql += " and NSRSBH=?";
      p.push_back(Pos(nsrsbh));
    }
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(sql, p, ds, SqlForm::kLine)) return -1;
    Json arr = Json::array();
    for (; !ds->Eof(); ds->Next())
      arr.push_back({{"nsrsbh", ds->AsString("NSRSBH")},
                     {"sbssq", ds->AsString("SBSSQ")},
                     {"sbzldm", ds->AsString("SBZLDM")},
                     {"sbzt", ds->AsString("SBZT")},
                     {"sbztmc", ds->AsString("SBZTMC")}});
    json = DumpJson(arr);
    return 0;
  });
}

int32_t TSbztwtManager::Update(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm,
                               const std::string& sbzt, const std::string& sbztmc) {
  return Guard("Update", [&] {
    return ExecSql(
               "replace into QY_SBZTWT(  nsrsbh  ,SBSSQ  ,SBZLDM  ,SBZT  ,SBZTMC  ,GXSJ)values(  ?  ,?  ,?  ,?  ,?  "
               ",datetime('now','localtime'))",
               {Pos(nsrsbh), Pos(sbssq), Pos(sbzldm), Pos(MapSbztwtState(sbzt)), Pos(sbztmc)}, SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TSbztwtManager::Delete(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzlsJson) {
  return Guard("Delete", [&] {
    Json codes = Json::parse(sbzlsJson, nullptr, false);
    if (codes.is_discarded() || !codes.is_array()) {
      SetError("aSbzlsJsonStr 无效JSON对象");
      return -1;
    }
    if (codes.empty()) return 0;  // no kind listed: nothing to delete
    std::string cond;
    DBParams p = {Pos(nsrsbh), Pos(sbssq)};
    for (const Json& c : codes) {
      cond += cond.empty() ? " SBZLDM = ?" : " or SBZLDM = ?";
      p.push_back(Pos(c.is_string() ? c.get<std::string>() : DumpJson(c)));
    }
    return ExecSql(" delete from QY_SBZTWT where nsrsbh=? and sbssq=? and  (" + cond + ")", p, SqlForm::kLine) ? 0 : -1;
  });
}

}  // namespace ktrx
