// TDataManagerBase: what every table manager shares: the error information of each
// calling thread, the business database, transactions, the parameter and key
// checks, the company filter, the temporary folder and the method pattern.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "datamgr/conditions.h"
#include "datamgr/row.h"
#include "frame/env.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "ktrx/data_managers.h"

namespace ktrx {

// The two texts of a statement the database refused:
//   kBracket "SQL语句执行失败：[" + sql + "]" + error
//   kLine    "SQL语句执行失败：" + sql + "\r\n" + error
enum class SqlForm { kBracket, kLine };
std::string SqlFailText(SqlForm form, const std::string& sql, const std::string& dbError);

// How a list save reports progress: kSave after a success (total, index + 1, false)
// and on the failing item (total, index, true); kDelete only after a success
// (total, index, false).
enum class ListStyle { kSave, kDelete };

class TDataManagerBase : public ComObject {
 public:
  // Without an env the manager uses the one in use at each call (CurrentEnv()).
  explicit TDataManagerBase(std::string className, Env* env = nullptr)
      : class_name_(std::move(className)), env_(env) {}

  const std::string& ClassName() const { return class_name_; }
  Env& env() { return env_ ? *env_ : CurrentEnv(); }
  // The calling thread's error information (threads never read each other's).
  ComPtr<IErrorInfo> ErrorInfo();
  // How many threads' error information the manager keeps: those of threads that
  // ended are dropped when another thread first asks for its own.
  size_t ErrorTableSize();
  void SetError(const std::string& message);
  void ClearError();

  // The database of this call; throws when there is none.
  ComPtr<IDBConnection> Database() { return BusinessDatabase(env()); }
  // The transaction operations, done only when use is true; Begin throws on failure.
  void Begin(bool use);
  bool Commit(bool use);
  bool Rollback(bool use);

  // True when value is not empty; otherwise "参数[name]不能为空！" raised or stored.
  bool CheckParamNotEmpty(const std::string& value, const std::string& name, bool raise);
  // True when the query answers records; a failed query stores the bracket form.
  bool CheckKeyExist(const std::string& sql, const DBParams& params);
  // Tax numbers of the context's companies whose number contains taxNoPart and
  // whose name contains namePart (an empty part matches every company).
  std::vector<std::string> FilterCompanies(const std::string& taxNoPart, const std::string& namePart);
  // "<the env's temporary folder>/Quillon/Temp/", created 0700.
  std::string GetTempDir();

  // A query or statement; on failure the error is stored in the given form.
  bool OpenQuery(const std::string& sql, const DBParams& params, ComPtr<IDBDataSet>& ds, SqlForm form);
  bool ExecSql(const std::string& sql, const DBParams& params, SqlForm form);
  // The rows of a data set, each column under its lower-case name.
  static Rows ReadRows(IDBDataSet* ds);

  // The method pattern: entry and exit trace "Class.Method"; an exception is logged
  // as "[Class.Method]" + text and stored as "Class.Method" + text; answers -1.
  // traceSuffix is appended to the entry trace only (e.g. ":" + the request text).
  template <class F>
  int32_t Guard(const char* method, F&& body, const std::string& traceSuffix = {}) {
    std::string name = class_name_ + "." + method;
    ComPtr<IErrorInfo> error = ErrorInfo();
    // Errors are per call: the thread's error is cleared before the work.
    return RunFrame({.method = name, .traceSuffix = traceSuffix, .store = error.get(), .clearFirst = true},
                    std::forward<F>(body), [](const std::string&) { return -1; });
  }

  // List saving: saves items 0..total-1 with saveOne, stops at the first -1, and
  // commits (when it began the transaction) only when the last result is 0.
  int32_t SaveList(const char* method, int32_t total, ProgressProc progress, bool useTrans,
                   const std::function<int32_t(int32_t)>& saveOne, ListStyle style = ListStyle::kSave,
                   int32_t emptyResult = 0);

 private:
  std::string class_name_;
  Env* env_;
  struct ThreadError {
    std::weak_ptr<const void> alive;  // expires when the thread ends
    ComPtr<IErrorInfo> error;
  };
  std::mutex err_mu_;
  std::map<std::thread::id, ThreadError> errors_;
};

// The IDataManagerBase operations for a manager interface I.
template <class I>
class TDataManager : public Implements<TDataManagerBase, I> {
 public:
  using Implements<TDataManagerBase, I>::Implements;

  ComPtr<IErrorInfo> GetErrorInfo() override { return this->ErrorInfo(); }
  ComPtr<IDBConnection> GetDatabase() override {
    try {
      return BusinessDatabase(this->env());
    } catch (const std::exception& e) {
      this->SetError(e.what());
      return nullptr;
    }
  }
  bool BeginTrans() override { return Call([this] { this->Begin(true); return true; }); }
  bool CommitTrans() override { return Call([this] { return this->Commit(true); }); }
  bool RollbackTrans() override { return Call([this] { return this->Rollback(true); }); }

 private:
  template <class F>
  bool Call(F&& f) {
    try {
      return f();
    } catch (const std::exception& e) {
      this->SetError(e.what());
      return false;
    }
  }
};

// A DBParams entry by name (":name" in the statement).
inline DBParam Named(const std::string& name, DBValue value) { return DBParam{name, std::move(value)}; }
inline DBParam Pos(DBValue value) { return DBParam{std::string(), std::move(value)}; }

// A stored password (QY_SMRZXX.mm, QY_CLOUD.MM) in plain text; the column holds the
// module's text cipher (EncryptText). A value that does not decipher (changed,
// made under another key, not enciphered) gives an empty text and a logged reason.
std::string PlainPassword(const std::string& stored);

}  // namespace ktrx
