#include "datamgr/data_manager_base.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "frame/cipher_keys.h"
#include "util/encoding.h"
#include "util/paths.h"
#include "util/strings.h"

namespace ktrx {

std::string SqlFailText(SqlForm form, const std::string& sql, const std::string& dbError) {
  if (form == SqlForm::kBracket) return "SQL语句执行失败：[" + sql + "]" + dbError;
  return "SQL语句执行失败：" + sql + "\r\n" + dbError;
}

std::string PlainPassword(const std::string& stored) {
  if (stored.empty()) return {};
  std::string plain, reason;
  if (!DecryptText(stored, plain, &reason)) LogError("密码密文无法解密，已忽略：" + reason);
  return plain;
}

namespace {

// Lives as long as the calling thread.
const std::shared_ptr<const void>& ThreadAlive() {
  thread_local const std::shared_ptr<const void> alive = std::make_shared<int>(0);
  return alive;
}

}  // namespace

ComPtr<IErrorInfo> TDataManagerBase::ErrorInfo() {
  const std::shared_ptr<const void>& alive = ThreadAlive();
  std::lock_guard lock(err_mu_);
  auto it = errors_.find(std::this_thread::get_id());
  // A thread id is reused only after its thread ended: an expired entry is another's.
  if (it != errors_.end() && !it->second.alive.expired()) return it->second.error;
  std::erase_if(errors_, [](const auto& entry) { return entry.second.alive.expired(); });
  ThreadError& e = errors_[std::this_thread::get_id()];
  e.alive = alive;
  e.error = CreateErrorInfo();
  return e.error;
}

size_t TDataManagerBase::ErrorTableSize() {
  std::lock_guard lock(err_mu_);
  return errors_.size();
}

void TDataManagerBase::SetError(const std::string& message) { ErrorInfo()->SetError(-1, message); }
void TDataManagerBase::ClearError() { ErrorInfo()->Clear(); }

void TDataManagerBase::Begin(bool use) {
  if (!use) return;
  ComPtr<IDBConnection> db = Database();
  if (!db->BeginTrans()) {
    std::string e;
    db->GetLastError(e);
    throw std::runtime_error(e);
  }
}

bool TDataManagerBase::Commit(bool use) { return !use || Database()->CommitTrans(); }
bool TDataManagerBase::Rollback(bool use) { return !use || Database()->RollbackTrans(); }

bool TDataManagerBase::CheckParamNotEmpty(const std::string& value, const std::string& name, bool raise) {
  if (!value.empty()) return true;
  std::string msg = "参数[" + name + "]不能为空！";
  if (raise) throw std::runtime_error(msg);
  SetError(msg);
  return false;
}

bool TDataManagerBase::CheckKeyExist(const std::string& sql, const DBParams& params) {
  ComPtr<IDBDataSet> ds;
  if (!OpenQuery(sql, params, ds, SqlForm::kBracket)) return false;
  return ds->RecordCount() > 0;
}

std::vector<std::string> TDataManagerBase::FilterCompanies(const std::string& taxNoPart, const std::string& namePart) {
  std::vector<std::string> out;
  for (const CompanyBrief& c : env().Companies())
    if (c.nsrsbh.find(taxNoPart) != std::string::npos && c.qymc.find(namePart) != std::string::npos)
      out.push_back(c.nsrsbh);
  return out;
}

std::string TDataManagerBase::GetTempDir() {
  namespace fs = std::filesystem;
  fs::path dir = env().TempFolder();
  for (const char* part : {"Quillon", "Temp"}) {
    dir /= part;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error("临时目录创建失败：" + dir.string());
  }
  return dir.string() + "/";
}

bool TDataManagerBase::OpenQuery(const std::string& sql, const DBParams& params, ComPtr<IDBDataSet>& ds,
                                 SqlForm form) {
  ComPtr<IDBConnection> db = Database();
  if (db->OpenQueryParams(sql, params, ds) && ds) return true;
  std::string e;
  db->GetLastError(e);
  SetError(SqlFailText(form, sql, e));
  return false;
}

bool TDataManagerBase::ExecSql(const std::string& sql, const DBParams& params, SqlForm form) {
  ComPtr<IDBConnection> db = Database();
  if (db->ExecSQL(sql, params)) return true;
  std::string e;
  db->GetLastError(e);
  SetError(SqlFailText(form, sql, e));
  return false;
}

Rows TDataManagerBase::ReadRows(IDBDataSet* ds) {
  Rows rows;
  if (!ds) return rows;
  std::vector<std::string> names, keys;
  for (int32_t i = 0, n = ds->FieldCount(); i < n; ++i) {
    names.push_back(ds->FieldName(i));
    keys.push_back(AsciiLower(names.back()));
  }
  rows.reserve(static_cast<size_t>(ds->RecordCount()));
  for (ds->First(); !ds->Eof(); ds->Next()) {
    Row& r = rows.emplace_back();
    r.reserve(names.size() + 1);
    for (size_t i = 0; i < names.size(); ++i) r.append(keys[i], ds->AsString(names[i]));
  }
  return rows;
}

int32_t TDataManagerBase::SaveList(const char* method, int32_t total, ProgressProc progress, bool useTrans,
                                   const std::function<int32_t(int32_t)>& saveOne, ListStyle style,
                                   int32_t emptyResult) {
  if (total <= 0 && emptyResult == 0) return 0;
  bool began = false;
  int32_t r = Guard(method, [&] {
    int32_t result = emptyResult;
    if (total <= 0) SetError("列表为空，没有可保存的数据。");
    Begin(useTrans);
    began = useTrans;
    for (int32_t i = 0; i < total; ++i) {
      result = saveOne(i);
      if (result == -1) {
        if (progress && style == ListStyle::kSave) progress(total, i, true);
        break;
      }
      if (progress) progress(total, style == ListStyle::kSave ? i + 1 : i, false);
    }
    began = false;
    if (result == 0) {
      if (!Commit(useTrans)) throw std::runtime_error("提交事务失败。");
    } else {
      Rollback(useTrans);
    }
    return result;
  });
  if (began) {
    try {
      Rollback(true);
    } catch (const std::exception&) {
    }
  }
  return r;
}

}  // namespace ktrx
