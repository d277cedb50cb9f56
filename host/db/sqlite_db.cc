#include "host/db/sqlite_db.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "util/encoding.h"

namespace ktrx::host {
namespace {

using Clock = std::chrono::steady_clock;

std::string ValueText(const DBValue& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  if (auto b = std::get_if<DBBlob>(&v)) return b->bytes;
  return {};
}

// The rows of one query, read completely when the query ran. Texts and blobs of
// all rows share one byte buffer; each cell records its kind and place in it.
class TSqliteDataSet : public Implements<ComObject, IDBDataSet> {
 public:
  enum Kind : uint8_t { kNull, kInteger, kReal, kText, kBlob };
  struct Cell {
    Kind kind = kNull;
    uint32_t length = 0;
    uint64_t offset = 0;
    union {
      int64_t i;
      double d;
    } num{0};
  };

  std::vector<std::string> names;
  std::vector<Cell> cells;  // row after row
  std::string bytes;
  int32_t count = 0;

  void AddBytes(Kind kind, const void* data, int length) {
    Cell c;
    c.kind = kind;
    c.offset = bytes.size();
    c.length = static_cast<uint32_t>(length);
    if (data && length > 0) bytes.append(static_cast<const char*>(data), static_cast<size_t>(length));
    cells.push_back(c);
  }

  int32_t RecordCount() override { return count; }
  bool Eof() override { return row_ >= count; }
  void First() override { row_ = 0; }
  void Next() override {
    if (row_ < count) ++row_;
  }
  int32_t FieldCount() override { return static_cast<int32_t>(names.size()); }
  std::string FieldName(int32_t index) override {
    return index >= 0 && index < FieldCount() ? names[index] : std::string();
  }
  bool HasField(const std::string& name) override { return Index(name) >= 0; }
  bool IsNull(const std::string& name) override {
    const Cell* c = Find(name);
    return !c || c->kind == kNull;
  }
  std::string AsString(const std::string& name) override {
    std::string v;
    ReadString(name, v);
    return v;
  }
  int64_t AsInteger(const std::string& name) override {
    const Cell* c = Find(name);
    if (!c) return 0;
    if (c->kind == kInteger) return c->num.i;
    if (c->kind == kReal) return static_cast<int64_t>(c->num.d);
    return std::strtoll(Text(*c).c_str(), nullptr, 10);
  }
  double AsFloat(const std::string& name) override {
    const Cell* c = Find(name);
    if (!c) return 0;
    if (c->kind == kReal) return c->num.d;
    if (c->kind == kInteger) return static_cast<double>(c->num.i);
    return std::strtod(Text(*c).c_str(), nullptr);
  }
  std::string AsBlob(const std::string& name) override { return AsString(name); }
  DBValue Value(const std::string& name) override {
    const Cell* c = Find(name);
    if (!c) return DBValue{};
    switch (c->kind) {
      case kInteger:
        return c->num.i;
      case kReal:
        return c->num.d;
      case kText:
        return Text(*c);
      case kBlob:
        return DBBlob{Text(*c)};
      default:
        return DBValue{};
    }
  }
  void ReadString(const std::string& name, std::string& value) override { ReadCell(At(Index(name)), value); }
  void ReadStringAt(int32_t index, std::string& value) override { ReadCell(At(index), value); }

 private:
  std::string Text(const Cell& c) const {
    if (c.kind == kText || c.kind == kBlob) return bytes.substr(c.offset, c.length);
    if (c.kind == kInteger) return std::to_string(c.num.i);
    if (c.kind == kReal) return ValueText(c.num.d);
    return {};
  }
  // Exact spelling first (the usual case), then without regard to case.
  int Index(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    for (size_t i = 0; i < names.size(); ++i)
      if (EqualsIgnoreCase(names[i], name)) return static_cast<int>(i);
    return -1;
  }
  const Cell* At(int i) const {
    if (i < 0 || i >= static_cast<int>(names.size()) || row_ >= count) return nullptr;
    return &cells[static_cast<size_t>(row_) * names.size() + static_cast<size_t>(i)];
  }
  const Cell* Find(const std::string& name) const { return At(Index(name)); }
  void ReadCell(const Cell* c, std::string& value) const {
    if (!c || c->kind == kNull) value.clear();
    else if (c->kind == kText || c->kind == kBlob) value.assign(bytes, c->offset, c->length);
    else value = Text(*c);
  }
  int32_t row_ = 0;
};

class TSqliteParameters : public Implements<ComObject, IDBParameters> {
 public:
  DBParams list;

  void Clear() override { list.clear(); }
  int32_t Count() override { return static_cast<int32_t>(list.size()); }
  void SetValue(const std::string& name, const DBValue& value) override {
    for (DBParam& p : list)
      if (!name.empty() && EqualsIgnoreCase(p.name, name)) {
        p.value = value;
        return;
      }
    list.push_back(DBParam{name, value});
  }
  void SetBlob(const std::string& name, const void* data, size_t length) override {
    DBBlob b;
    if (data && length) b.bytes.assign(static_cast<const char*>(data), length);
    SetValue(name, b);
  }
  void Add(const DBValue& value) override { list.push_back(DBParam{std::string(), value}); }
};

class TSqliteConnection;

class TSqliteCommand : public Implements<ComObject, IDBCommand> {
 public:
  explicit TSqliteCommand(TSqliteConnection* con);
  ComPtr<IDBParameters> GetParameters() override { return ComPtr<IDBParameters>(params_.get()); }
  void SetSQL(const std::string& sql) override { sql_ = sql; }
  bool Execute() override;
  int64_t RowsAffected() override { return rows_; }

 private:
  ComPtr<IDBConnection> con_;
  ComPtr<TSqliteParameters> params_ = MakeCom<TSqliteParameters>();
  std::string sql_;
  int64_t rows_ = 0;
};

class TSqliteConnection : public Implements<ComObject, IDBConnection> {
 public:
  TSqliteConnection(sqlite3* db, std::string file) : db_(db), file_(std::move(file)) {}
  ~TSqliteConnection() override {
    if (trans_depth_ > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }

  void GetLastError(std::string& text) override {
    std::lock_guard lock(err_mu_);
    auto it = errors_.find(std::this_thread::get_id());
    text = it == errors_.end() ? std::string() : it->second;
  }

  bool CreateCommand(bool, ComPtr<IDBCommand>& command) override {
    command = ComPtr<IDBCommand>::Adopt(new TSqliteCommand(this));
    return true;
  }

  bool OpenQuery(const std::string& sql, ComPtr<IDBDataSet>& data) override { return OpenQueryParams(sql, {}, data); }
  bool OpenQueryParams(const std::string& sql, const DBParams& params, ComPtr<IDBDataSet>& data) override {
    return Query(sql, params, false, data);
  }
  bool OpenReadOnlyQuery(const std::string& sql, const DBParams& params, ComPtr<IDBDataSet>& data) override {
    return Query(sql, params, true, data);
  }

  bool ExecSQL(const std::string& sql, const DBParams& params) override {
    int64_t rows = 0;
    return Exec(sql, params, rows);
  }

  bool Exec(const std::string& sql, const DBParams& params, int64_t& rows) {
    ClearError();
    std::unique_lock lock(mu_, std::defer_lock);
    if (!Acquire(lock, kStatementWaitMs)) return false;
    if (RefuseAfterLostTransaction()) return false;
    sqlite3_stmt* stmt = Prepare(sql, params);
    if (!stmt) return false;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    bool ok = rc == SQLITE_DONE;
    if (!ok) SetError(sqlite3_errmsg(db_));
    NoteLostTransaction();
    rows = ok ? sqlite3_changes64(db_) : 0;
    sqlite3_finalize(stmt);
    return ok;
  }

  bool ExecScript(const std::string& sql) override {
    ClearError();
    std::unique_lock lock(mu_, std::defer_lock);
    if (!Acquire(lock, kStatementWaitMs)) return false;
    if (RefuseAfterLostTransaction()) return false;
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
      SetError(msg ? msg : sqlite3_errstr(rc));
      sqlite3_free(msg);
      NoteLostTransaction();
      return false;
    }
    return true;
  }

  bool BeginTrans() override {
    ClearError();
    std::unique_lock lock(mu_, std::defer_lock);
    if (!Acquire(lock, kBeginTransWaitMs)) return false;
    if (trans_depth_ == 0) {
      // Another process may hold the write lock: retry every 5 ms within the bound.
      auto deadline = Clock::now() + std::chrono::milliseconds(kBeginTransWaitMs);
      int rc;
      while ((rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr)) == SQLITE_BUSY &&
             Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (rc != SQLITE_OK) {
        SetError(std::string("开始事务失败，数据库正忙：") + sqlite3_errmsg(db_));
        return false;
      }
      rollback_only_ = false;
      mu_.lock();  // held until the outermost commit or rollback
    }
    ++trans_depth_;
    return true;
  }

  bool CommitTrans() override { return EndTrans(true); }
  bool RollbackTrans() override { return EndTrans(false); }
  bool InTransaction() override {
    std::unique_lock lock(mu_, std::defer_lock);
    if (!lock.try_lock()) return true;  // another thread's transaction holds it
    return trans_depth_ > 0;
  }

  bool ReadSetting(const std::string& name, std::string& value) override {
    value.clear();
    ComPtr<IDBDataSet> ds;
    DBParams params(1);
    params[0].value = std::string(kSettingsTable);
    if (!OpenQueryParams("select count(*) as n from sqlite_master where type='table' and name=?", params, ds))
      return false;
    if (ds->AsInteger("n") == 0) return true;
    params[0].value = name;
    if (!OpenQueryParams(std::string("select value from ") + kSettingsTable + " where name=?", params, ds))
      return false;
    if (!ds->Eof()) value = ds->AsString("value");
    return true;
  }

  bool WriteSetting(const std::string& name, const std::string& value) override {
    if (!ExecSQL(std::string("create table if not exists ") + kSettingsTable +
                     " (name text primary key not null, value text)",
                 DBParams()))
      return false;
    DBParams params(2);
    params[0].value = name;
    params[1].value = value;
    return ExecSQL(std::string("replace into ") + kSettingsTable + " (name, value) values (?, ?)", params);
  }

  std::string DatabaseFile() override { return file_; }

 private:
  bool Acquire(std::unique_lock<std::recursive_timed_mutex>& lock, int waitMs) {
    if (lock.try_lock_for(std::chrono::milliseconds(waitMs))) return true;
    SetError("数据库正忙：等待其他线程的事务结束超时。");
    return false;
  }

  // SQLite ends a transaction by itself on some failures (a conflict clause, a
  // full disk, an I/O error). Our count still says open: without these checks the
  // rest of the transaction would commit statement by statement.
  void NoteLostTransaction() {
    if (trans_depth_ > 0 && sqlite3_get_autocommit(db_)) rollback_only_ = true;
  }
  bool RefuseAfterLostTransaction() {
    NoteLostTransaction();
    if (trans_depth_ == 0 || !rollback_only_ || !sqlite3_get_autocommit(db_)) return false;
    SetError("事务已被数据库回滚，其后的操作未执行。");
    return true;
  }

  bool EndTrans(bool commit) {
    ClearError();
    std::unique_lock lock(mu_, std::defer_lock);
    if (!Acquire(lock, kStatementWaitMs)) return false;
    if (trans_depth_ == 0) {
      SetError("没有活动的事务。");
      return false;
    }
    if (--trans_depth_ > 0) {
      // An inner rollback dooms the whole transaction.
      if (!commit) rollback_only_ = true;
      return true;
    }
    bool ok = true;
    if (commit && !rollback_only_) {
      if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        SetError(sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        ok = false;
      }
    } else {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      if (commit) {
        SetError("事务中的操作已回滚，无法提交。");
        ok = false;
      }
    }
    rollback_only_ = false;
    mu_.unlock();  // the level BeginTrans kept
    return ok;
  }

  bool Query(const std::string& sql, const DBParams& params, bool readOnly, ComPtr<IDBDataSet>& data) {
    data = nullptr;
    ClearError();
    std::unique_lock lock(mu_, std::defer_lock);
    if (!Acquire(lock, kStatementWaitMs)) return false;
    sqlite3_stmt* stmt = Prepare(sql, params);
    if (!stmt) return false;
    if (readOnly && (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0)) {
      SetError("只允许执行一条只读查询语句。");
      sqlite3_finalize(stmt);
      return false;
    }
    auto ds = MakeCom<TSqliteDataSet>();
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) ds->names.emplace_back(sqlite3_column_name(stmt, i));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      ++ds->count;
      for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
          case SQLITE_INTEGER: {
            TSqliteDataSet::Cell c;
            c.kind = TSqliteDataSet::kInteger;
            c.num.i = sqlite3_column_int64(stmt, i);
            ds->cells.push_back(c);
            break;
          }
          case SQLITE_FLOAT: {
            TSqliteDataSet::Cell c;
            c.kind = TSqliteDataSet::kReal;
            c.num.d = sqlite3_column_double(stmt, i);
            ds->cells.push_back(c);
            break;
          }
          case SQLITE_TEXT:
            ds->AddBytes(TSqliteDataSet::kText, sqlite3_column_text(stmt, i), sqlite3_column_bytes(stmt, i));
            break;
          case SQLITE_BLOB:
            ds->AddBytes(TSqliteDataSet::kBlob, sqlite3_column_blob(stmt, i), sqlite3_column_bytes(stmt, i));
            break;
          default:
            ds->cells.push_back(TSqliteDataSet::Cell{});
        }
      }
    }
    bool ok = rc == SQLITE_DONE;
    if (!ok) SetError(sqlite3_errmsg(db_));
    sqlite3_finalize(stmt);
    if (ok) data = ComPtr<IDBDataSet>(ds.get());
    return ok;
  }

  // One statement with its parameters bound; nil with the error set.
  sqlite3_stmt* Prepare(const std::string& sql, const DBParams& params) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
      SetError(sqlite3_errmsg(db_));
      return nullptr;
    }
    if (!stmt) {
      SetError("SQL语句为空。");
      return nullptr;
    }
    for (; tail && *tail; ++tail)
      if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n') {
        SetError("一次只能执行一条SQL语句。");
        sqlite3_finalize(stmt);
        return nullptr;
      }
    std::string error;
    if (!Bind(stmt, params, error)) {
      SetError(error);
      sqlite3_finalize(stmt);
      return nullptr;
    }
    return stmt;
  }

  static bool Bind(sqlite3_stmt* stmt, const DBParams& params, std::string& error) {
    std::vector<const DBParam*> positional;
    for (const DBParam& p : params)
      if (p.name.empty()) positional.push_back(&p);
    size_t next = 0;
    int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
      const char* pn = sqlite3_bind_parameter_name(stmt, i);
      const DBParam* p = nullptr;
      if (!pn || pn[0] == '?') {
        if (next >= positional.size()) {
          error = "SQL语句的第" + std::to_string(i) + "个参数没有赋值。";
          return false;
        }
        p = positional[next++];
      } else {
        std::string_view name(pn + 1);
        for (const DBParam& q : params)
          if (!q.name.empty() && EqualsIgnoreCase(q.name, name)) p = &q;
        if (!p) {
          error = std::string("参数[") + pn + "]没有赋值。";
          return false;
        }
      }
      int rc = std::visit(
          [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) return sqlite3_bind_null(stmt, i);
            else if constexpr (std::is_same_v<T, int64_t>) return sqlite3_bind_int64(stmt, i, v);
            else if constexpr (std::is_same_v<T, double>) return sqlite3_bind_double(stmt, i, v);
            else if constexpr (std::is_same_v<T, std::string>)
              return sqlite3_bind_text64(stmt, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else
              return sqlite3_bind_blob64(stmt, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
          },
          p->value);
      if (rc != SQLITE_OK) {
        error = sqlite3_errstr(rc);
        return false;
      }
    }
    if (next < positional.size()) {
      error = "SQL语句的参数个数(" + std::to_string(next) + ")少于给出的值(" + std::to_string(positional.size()) + ")。";
      return false;
    }
    return true;
  }

  void ClearError() {
    std::lock_guard lock(err_mu_);
    errors_.erase(std::this_thread::get_id());
  }
  void SetError(const std::string& text) {
    std::lock_guard lock(err_mu_);
    errors_[std::this_thread::get_id()] = text;
  }

  sqlite3* db_;
  std::string file_;
  std::recursive_timed_mutex mu_;
  int trans_depth_ = 0;
  bool rollback_only_ = false;
  std::mutex err_mu_;
  std::map<std::thread::id, std::string> errors_;

  friend class TSqliteCommand;
};

TSqliteCommand::TSqliteCommand(TSqliteConnection* con) : con_(con) {}

bool TSqliteCommand::Execute() {
  rows_ = 0;
  return static_cast<TSqliteConnection*>(con_.get())->Exec(sql_, params_->list, rows_);
}

}  // namespace

ComPtr<IDBConnection> OpenSqliteConnection(const std::string& file, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(file);
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    error = "数据库文件[" + file + "]打开失败：" + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  // The connection object serialises every call itself (one lock per call, not
  // one per column read).
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  char* msg = nullptr;
  // Foreign keys stay as SQLite starts them (off) unless the schema script's
  // "PRAGMA foreign_keys" turns them on for the connection.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &msg) != SQLITE_OK) {
    error = "数据库文件[" + file + "]打开失败：" + (msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Reads map the file instead of copying pages through read() calls.
  sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
  return ComPtr<IDBConnection>::Adopt(new TSqliteConnection(db, file));
}

}  // namespace ktrx::host
