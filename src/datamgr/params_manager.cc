/*
 * Reads and writes the text values of qy_params, each addressed by a type (cslx) and a name (csm).
 * The operations run their bodies inside Guard under their own names, and return 0 or -1 apart
 * from the single-value Query, which returns the text itself. The company remark is not a table of
 * its own: its two methods go through the single-value Query and Update.
 */
#include "datamgr/params_manager.h"

namespace ktrx {

std::string TParamsManager::Query(const std::string& cslx, const std::string& csm) {
  std::string value;
  Guard("Query", [&] {
    if (cslx.empty() || csm.empty()) {
      SetError("TParamsManager.Query参数不能为空。");
      return -1;
    }
    ComPtr<IDBDataSet> ds;
    // An absent row and a failed read both leave the value empty, so a caller that must tell them
    // apart looks at the error info.
    if (!OpenQuery("select csz from qy_params where cslx=? and csm=?", {Pos(cslx), Pos(csm)}, ds, SqlForm::kLine))
      return -1;
    if (!ds->Eof()) value = ds->AsString("csz");
    return 0;
  });
  return value;
}

int32_t TParamsManager::Query(const std::string& cslx, std::vector<std::string>& lines) {
  return Guard("Query", [&] {
    if (cslx.empty()) {
      SetError("TParamsManager.Query参数不能为空。");
      return -1;
    }
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select csm, csz from qy_params where cslx=?", {Pos(cslx)}, ds, SqlForm::kLine)) return -1;
    // Lines are appended to what the caller already has, and their order is not fixed because the
    // query has no "order by".
    for (; !ds->Eof(); ds->Next()) lines.push_back(ds->AsString("csm") + "=" + ds->AsString("csz"));
    return 0;
  });
}

int32_t TParamsManager::Update(const std::string& cslx, const std::string& csm, const std::string& csz) {
  return Guard("Update", [&] {
    if (cslx.empty() || csm.empty()) {
      SetError("TParamsManager.Update参数不能为空。");
      return -1;
    }
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery("select csm from qy_params where cslx=? and csm=?", {Pos(cslx), Pos(csm)}, ds, SqlForm::kLine))
      return -1;
    // The lookup decides between update and insert. An empty csz is stored like other text, as
    // only cslx and csm are checked.
    if (ds->RecordCount() > 0)
      return ExecSql("update qy_params set csz=?, gxsj=datetime('now','localtime') where cslx=? and csm=?",
                     {Pos(csz), Pos(cslx), Pos(csm)}, SqlForm::kLine)
                 ? 0
                 : -1;
    return ExecSql("insert into qy_params (cslx, csm, csz, gxsj) values (?, ?, ?, datetime('now','localtime'))",
                   {Pos(cslx), Pos(csm), Pos(csz)}, SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TParamsManager::Delete(const std::string& cslx, const std::string& csm) {
  return Guard("Delete", [&] {
    if (cslx.empty() || csm.empty()) {
      SetError("TParamsManager.Delete参数不能为空。");
      return -1;
    }
    return ExecSql("delete from qy_params where cslx=? and csm=?", {Pos(cslx), Pos(csm)}, SqlForm::kLine) ? 0 : -1;
  });
}

int32_t TParamsManager::GetCompanyRemark(CompanyRemark& remark) {
  return Guard("GetCompanyRemark", [&] {
    for (int i = 0; i < 5; ++i) {
      // For i = 0 the name is "remark1", read once under the title type and once under the
      // visibility type.
      std::string name = "remark" + std::to_string(i + 1);
      ClearError();
      // Each read starts with a clear error: check each before the next.
      remark.titles[i] = Query("CompanyRemark", name);
      if (ErrorInfo()->GetCode() == -1) return -1;
      // Only the exact text "1" shows a remark, so a missing row reads as hidden.
      remark.visible[i] = Query("CompanyRemarkVisible", name) == "1";
      if (ErrorInfo()->GetCode() == -1) return -1;
    }
    return 0;
  });
}

int32_t TParamsManager::SetCompanyRemark(const CompanyRemark& remark) {
  return Guard("SetCompanyRemark", [&] {
    // Ten writes at most, title before flag for each name, ending at the first that fails.
    for (int i = 0; i < 5; ++i) {
      std::string name = "remark" + std::to_string(i + 1);
      if (Update("CompanyRemark", name, remark.titles[i]) != 0 ||
          Update("CompanyRemarkVisible", name, BoolToStr(remark.visible[i])) != 0)
        return -1;
    }
    return 0;
  });
}

}  // namespace ktrx
