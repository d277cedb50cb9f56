/*
 * Runs SQL on a SQLite file through connection objects that several threads may share, each thread
 * working on a handle of its own. A query or command goes through Call, which finds the thread's
 * handle, locks it, clears its error and opens it if needed. Prepare then compiles and binds one
 * statement, and the rows are copied into a data set before the call returns. Transactions are
 * counted per thread, and SQLite sees just the outermost begin and end. Handles are listed both by
 * thread and by connection, so whichever goes first rolls back and closes them.
 */
#include "host/db/sqlite_db.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

std::string ValueText(const DBValue& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) {
    char buf[64];
    // Fifteen digits give back the short decimal that was stored: 0.1 reads "0.1", where seventeen
    // digits would show 0.10000000000000001. A whole number loses its point, so 2.0 reads "2".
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
  // Numbers sit in num; texts and blobs are an offset and a length. An offset stays right when the
  // shared buffer grows and moves, which a pointer would not.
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

  static Cell Integer(int64_t v) {
    Cell c;
    c.kind = kInteger;
    c.num.i = v;
    return c;
  }
  static Cell Real(double v) {
    Cell c;
    c.kind = kReal;
    c.num.d = v;
    return c;
  }
  void AddBytes(Kind kind, const void* data, int length) {
    Cell c;
    c.kind = kind;
    // Taken before the append, so it marks where this value starts. An empty text still gets a
    // cell of its kind with length 0 and is thus not confused with null.
    c.offset = bytes.size();
    c.length = static_cast<uint32_t>(length);
    if (data && length > 0) bytes.append(static_cast<const char*>(data), static_cast<size_t>(length));
    cells.push_back(c);
  }

  int32_t RecordCount() override { return count; }
  bool Eof() override { return row_ >= count; }
  void First() override { row_ = 0; }
  // Stops at count, the end position, where every field reads as null, empty or 0.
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
    // Texts give their leading digits: "12abc" is 12 and "abc" is 0. A null cell becomes an empty
    // text and so also 0; a real above is cut toward zero, 7.9 to 7.
    return std::strtoll(Text(*c).c_str(), nullptr, 10);
  }
  double AsFloat(const std::string& name) override {
    const Cell* c = Find(name);
    if (!c) return 0;
    if (c->kind == kReal) return c->num.d;
    if (c->kind == kInteger) return static_cast<double>(c->num.i);
    return std::strtod(Text(*c).c_str(), nullptr);
  }
  // Takes the same path as a text, since stored bytes are returned unchanged; a number comes back
  // as its decimal text.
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
    // If a query returns both "N" and "n", each is found by its own spelling. Of columns with the
    // same name the first one wins.
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    for (size_t i = 0; i < names.size(); ++i)
      if (EqualsIgnoreCase(names[i], name)) return static_cast<int>(i);
    return -1;
  }
  const Cell* At(int i) const {
    if (i < 0 || i >= static_cast<int>(names.size()) || row_ >= count) return nullptr;
    // Cells lie row after row: with 3 columns, row 2 and column 1 are at 2 * 3 + 1 = 7. This holds
    // because each row adds a cell for every column, nulls included.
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
  // A named value replaces an earlier one of that name: setting "k" and then "K" leaves one entry.
  // An empty name marks a positional value and is appended each time.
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
    // No data or a zero length gives an empty blob, which is stored as such and not as null.
    if (data && length) b.bytes.assign(static_cast<const char*>(data), length);
    SetValue(name, b);
  }
  void Add(const DBValue& value) override { list.push_back(DBParam{std::string(), value}); }
};

class TSqliteConnection;

// Holds a reference to its connection, so that stays open as long as the command exists. The SQL
// and parameters remain after Execute, so a command can be run again with changed values. It runs
// on the handle of the thread that calls Execute.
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

// Opens one SQLite handle on file: WAL, the busy time-out, reads through mmap.
sqlite3* OpenHandle(const std::string& file, int busyMs, std::string& error) {
  sqlite3* db = nullptr;
  // NOMUTEX means that SQLite does no locking of its own on this handle; ThreadHandle::mu has to
  // keep two threads from using it at once.
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // SQLite normally hands out a handle even when the open fails. It carries the message and must
    // be closed; it is null when there was no memory for it, and closing null does nothing.
    error = "数据库文件[" + file + "]打开失败：" + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, busyMs);
  char* msg = nullptr;
  // Foreign keys stay as SQLite starts them (off) unless a script's
  // "PRAGMA foreign_keys" turns them on for the calling thread's handle.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &msg) != SQLITE_OK) {
    // The text is copied before msg is freed and the handle closed, since it comes from one of
    // them.
    error = "数据库文件[" + file + "]打开失败：" + (msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    sqlite3_close_v2(db);
    return nullptr;
  }
  // Reads map the file instead of copying pages through read() calls.
  sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
  return db;
}

// One thread's SQLite handle of one connection object, with that thread's
// transaction and last error. Only its thread uses it, holding mu for the length
// of a call; another thread takes mu only to close it (the connection object
// going away, or the thread ending).
struct ThreadHandle {
  std::mutex mu;
  sqlite3* db = nullptr;
  int transDepth = 0;
  // Set when an inner level rolled back or SQLite ended the transaction by itself; the outermost
  // end then rolls back.
  bool rollbackOnly = false;
  std::string error;
  // Atomic because Handle and Register read it without holding mu.
  std::atomic<bool> closed{false};

  // Rolls back an open transaction and closes the handle; later calls find it closed.
  void Close() {
    if (db) {
      // Asks SQLite and not transDepth, so a transaction that a script opened with its own BEGIN
      // is rolled back too.
      if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close_v2(db);
      db = nullptr;
    }
    transDepth = 0;
    rollbackOnly = false;
    closed = true;
  }
  ~ThreadHandle() { Close(); }
};

// What a connection object shares with the handles it opened: the file, the busy
// time-out and every thread's handle, so that freeing the object closes them all.
struct ConnectionCore {
  uint64_t id;
  std::string file;
  int busyMs;
  std::mutex mu;
  std::vector<std::shared_ptr<ThreadHandle>> handles;

  void Register(std::shared_ptr<ThreadHandle> h) {
    std::lock_guard lock(mu);
    // Drops the handles of threads that have ended, so a long-lived connection used by many short
    // threads does not gather dead entries.
    std::erase_if(handles, [](const std::shared_ptr<ThreadHandle>& x) { return x->closed.load(); });
    handles.push_back(std::move(h));
  }
  void CloseAll() {
    std::vector<std::shared_ptr<ThreadHandle>> all;
    {
      std::lock_guard lock(mu);
      // Emptied under the list's lock, then closed without it. The list's lock is thus not held
      // while waiting for a handle that is in use.
      all.swap(handles);
    }
    for (auto& h : all) {
      std::lock_guard lock(h->mu);
      h->Close();
    }
  }
};

// Numbers and not addresses identify connections: a new object may get the address of a freed one,
// and a thread could then find the old handle in its map.
std::atomic<uint64_t> g_next_connection_id{1};

// The calling thread's handles, by connection id. A thread that ends rolls back
// what it left open and closes its handles.
struct ThreadHandles {
  std::unordered_map<uint64_t, std::shared_ptr<ThreadHandle>> byConnection;
  ~ThreadHandles();
};
thread_local bool t_handles_gone = false;  // trivially destroyed: readable to the end
thread_local ThreadHandles t_handles;

ThreadHandles::~ThreadHandles() {
  // Set first, so that destructors running later on this thread see that the map can no longer be
  // used.
  t_handles_gone = true;
  for (auto& [id, h] : byConnection) {
    std::lock_guard lock(h->mu);
    h->Close();
  }
}

class TSqliteConnection : public Implements<ComObject, IDBConnection> {
 public:
  TSqliteConnection(std::string file, int busyMs) : core_(std::make_shared<ConnectionCore>()) {
    core_->id = g_next_connection_id++;
    core_->file = std::move(file);
    core_->busyMs = busyMs;
  }
  // Closes the handles of all threads, so a transaction still open on another thread is rolled
  // back and its write lock released.
  ~TSqliteConnection() override { core_->CloseAll(); }

  // Opens the calling thread's handle now, so that a file that cannot be opened
  // fails the open itself.
  bool OpenFirst(std::string& error) {
    std::shared_ptr<ThreadHandle> h = Handle();
    std::lock_guard lock(h->mu);
    if (!h->db) h->db = OpenHandle(core_->file, core_->busyMs, error);
    return h->db != nullptr;
  }

  void GetLastError(std::string& text) override {
    // Does not go through Call, which would clear the very error that is asked for.
    std::shared_ptr<ThreadHandle> h = Handle();
    std::lock_guard lock(h->mu);
    text = h->error;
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
    rows = 0;
    return Call([&](ThreadHandle& h) {
      if (RefuseAfterLostTransaction(h)) return false;
      sqlite3_stmt* stmt = Prepare(h, sql, params);
      if (!stmt) return false;
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      }
      bool ok = rc == SQLITE_DONE;
      if (!ok) h.error = sqlite3_errmsg(h.db);
      // Checked right after the run, so the loss is noted even if the caller ignores this failure
      // and goes on.
      NoteLostTransaction(h);
      rows = ok ? sqlite3_changes64(h.db) : 0;
      sqlite3_finalize(stmt);
      return ok;
    });
  }

  bool ExecScript(const std::string& sql) override {
    return Call([&](ThreadHandle& h) {
      if (RefuseAfterLostTransaction(h)) return false;
      char* msg = nullptr;
      // Runs the statements in turn and stops at the first failure. Outside a transaction the
      // earlier ones stay committed, so a script that must be all or nothing needs BeginTrans
      // around it.
      int rc = sqlite3_exec(h.db, sql.c_str(), nullptr, nullptr, &msg);
      if (rc != SQLITE_OK) {
        h.error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        NoteLostTransaction(h);
        return false;
      }
      return true;
    });
  }

  bool BeginTrans() override {
    return Call([&](ThreadHandle& h) {
      if (h.transDepth == 0) {
        // SQLite's busy handler waits for another writer up to the busy time-out.
        if (sqlite3_exec(h.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
          h.error = std::string("开始事务失败，数据库正忙：") + sqlite3_errmsg(h.db);
          return false;
        }
        h.rollbackOnly = false;
      }
      // Reached only when the begin succeeded; after a failed one the depth is still 0 and there
      // is nothing to end.
      ++h.transDepth;
      return true;
    });
  }

  bool CommitTrans() override { return EndTrans(true); }
  bool RollbackTrans() override { return EndTrans(false); }
  bool InTransaction() override {
    // Looks at this thread's count alone; a transaction open on another thread does not show.
    std::shared_ptr<ThreadHandle> h = Handle();
    std::lock_guard lock(h->mu);
    return h->transDepth > 0;
  }

  bool ReadSetting(const std::string& name, std::string& value) override {
    value.clear();
    ComPtr<IDBDataSet> ds;
    DBParams params(1);
    params[0].value = std::string(kSettingsTable);
    if (!OpenQueryParams("select count(*) as n from sqlite_master where type='table' and name=?", params, ds))
      return false;
    // A database without the settings table has no settings yet. That succeeds with an empty
    // value, as an unknown name does; false is kept for queries that fail. Selecting from the
    // missing table would be such a failure, hence the question to sqlite_master first.
    if (ds->AsInteger("n") == 0) return true;
    params[0].value = name;
    // A table name cannot be bound as a parameter, so the constant is joined into the text; the
    // setting's name is bound.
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
    // The primary key on name makes this overwrite an existing setting instead of adding a second
    // row.
    return ExecSQL(std::string("replace into ") + kSettingsTable + " (name, value) values (?, ?)", params);
  }

  std::string DatabaseFile() override { return core_->file; }

 private:
  // The calling thread's handle of this connection, made on its first call. A
  // thread past the end of its thread-local state gets a handle for one call.
  std::shared_ptr<ThreadHandle> Handle() {
    // This handle is entered in no list; it closes when the call drops it, so no transaction can
    // reach from one such call to the next.
    if (t_handles_gone) return std::make_shared<ThreadHandle>();
    auto& map = t_handles.byConnection;
    auto it = map.find(core_->id);
    if (it != map.end() && !it->second->closed) return it->second;
    // Clears entries whose connection has been freed; otherwise the map of a long-lived thread
    // would grow with each connection it ever used.
    std::erase_if(map, [](const auto& entry) { return entry.second->closed.load(); });
    auto h = std::make_shared<ThreadHandle>();
    map[core_->id] = h;
    core_->Register(h);
    return h;
  }

  // Runs f on the calling thread's open handle with its error cleared; false with
  // the error set when the handle cannot be opened.
  template <class F>
  bool Call(F f) {
    std::shared_ptr<ThreadHandle> h = Handle();
    // Held while f runs, and not recursive: f must work on the handle it is given and not call
    // this connection's public methods, or the thread would block itself. ReadSetting and
    // WriteSetting therefore make their calls one after another, outside Call.
    std::lock_guard lock(h->mu);
    h->error.clear();
    if (!h->db) {
      std::string error;
      // The first call on each thread opens its handle here. A failure is not remembered, so the
      // next call tries again.
      h->db = OpenHandle(core_->file, core_->busyMs, error);
      if (!h->db) {
        h->error = error;
        return false;
      }
    }
    return f(*h);
  }

  // SQLite ends a transaction by itself on some failures (a conflict clause, a
  // full disk, an I/O error). Our count still says open: without these checks the
  // rest of the transaction would commit statement by statement.
  static void NoteLostTransaction(ThreadHandle& h) {
    // Autocommit is on exactly when SQLite has no transaction open. With a depth above 0 that
    // means it was ended behind our count.
    if (h.transDepth > 0 && sqlite3_get_autocommit(h.db)) h.rollbackOnly = true;
  }
  static bool RefuseAfterLostTransaction(ThreadHandle& h) {
    NoteLostTransaction(h);
    // An inner RollbackTrans also sets rollbackOnly, but SQLite's transaction is then still open.
    // Statements go on running in it and are undone at the outermost end, so they are not refused
    // here.
    if (h.transDepth == 0 || !h.rollbackOnly || !sqlite3_get_autocommit(h.db)) return false;
    h.error = "事务已被数据库回滚，其后的操作未执行。";
    return true;
  }

  bool EndTrans(bool commit) {
    return Call([&](ThreadHandle& h) {
      if (h.transDepth == 0) {
        h.error = "没有活动的事务。";
        return false;
      }
      // With two begins, the first end lowers the depth from 2 to 1 and returns here; the second
      // reaches 0 and talks to SQLite.
      if (--h.transDepth > 0) {
        // An inner rollback dooms the whole transaction.
        if (!commit) h.rollbackOnly = true;
        return true;
      }
      bool ok = true;
      if (commit && !h.rollbackOnly) {
        if (sqlite3_exec(h.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
          h.error = sqlite3_errmsg(h.db);
          // The depth is already 0, so a transaction left open by a failed commit would go on
          // holding the write lock with nobody to end it.
          sqlite3_exec(h.db, "ROLLBACK", nullptr, nullptr, nullptr);
          ok = false;
        }
      } else {
        // The result is ignored because SQLite may have ended the transaction already. A caller
        // who wanted a rollback has got it; one who wanted a commit is told that it failed.
        sqlite3_exec(h.db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (commit) {
          h.error = "事务中的操作已回滚，无法提交。";
          ok = false;
        }
      }
      h.rollbackOnly = false;
      return ok;
    });
  }

  bool Query(const std::string& sql, const DBParams& params, bool readOnly, ComPtr<IDBDataSet>& data) {
    // Cleared first, so after a failure the caller holds null and not the rows of an earlier
    // query.
    data = nullptr;
    return Call([&](ThreadHandle& h) {
      sqlite3_stmt* stmt = Prepare(h, sql, params);
      if (!stmt) return false;
      // Both tests are needed: SQLite counts statements such as BEGIN as read-only, but they
      // return no columns.
      if (readOnly && (!sqlite3_stmt_readonly(stmt) || sqlite3_column_count(stmt) == 0)) {
        h.error = "只允许执行一条只读查询语句。";
        sqlite3_finalize(stmt);
        return false;
      }
      auto ds = MakeCom<TSqliteDataSet>();
      int n = sqlite3_column_count(stmt);
      for (int i = 0; i < n; ++i) ds->names.emplace_back(sqlite3_column_name(stmt, i));
      int rc;
      // Reading to the end lets the statement be finalized inside this call, so no open read
      // outlives it. The whole result is held in memory.
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++ds->count;
        for (int i = 0; i < n; ++i) {
          // Asked for each cell, because SQLite lets the rows of one column hold values of
          // different types.
          switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
              ds->cells.push_back(TSqliteDataSet::Integer(sqlite3_column_int64(stmt, i)));
              break;
            case SQLITE_FLOAT:
              ds->cells.push_back(TSqliteDataSet::Real(sqlite3_column_double(stmt, i)));
              break;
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
      if (!ok) h.error = sqlite3_errmsg(h.db);
      sqlite3_finalize(stmt);
      // Handed over after a complete read only; if a step fails midway, the rows read so far are
      // dropped.
      if (ok) data = ComPtr<IDBDataSet>(ds.get());
      return ok;
    });
  }

  // One statement with its parameters bound; nil with the error set.
  static sqlite3_stmt* Prepare(ThreadHandle& h, const std::string& sql, const DBParams& params) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(h.db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
      h.error = sqlite3_errmsg(h.db);
      return nullptr;
    }
    // An empty text, or one with just a comment, compiles without an error but yields no
    // statement.
    if (!stmt) {
      h.error = "SQL语句为空。";
      return nullptr;
    }
    // Behind the first statement only semicolons and white space may follow: "select 1; " passes,
    // "select 1; delete from t" stops at the d. This comes before any step, so the first statement
    // has not run either.
    for (; tail && *tail; ++tail)
      if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n') {
        h.error = "一次只能执行一条SQL语句。";
        sqlite3_finalize(stmt);
        return nullptr;
      }
    if (!Bind(stmt, params, h.error)) {
      sqlite3_finalize(stmt);
      return nullptr;
    }
    return stmt;
  }

  static bool Bind(sqlite3_stmt* stmt, const DBParams& params, std::string& error) {
    // Unnamed values are gathered in order for the question marks; named ones are looked up for
    // each parameter. For "(:k, ?, ?, :b)" the indexes are 1 to 4, and the two unnamed values go
    // to 2 and 3.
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
        // Skips the prefix character, so the value's name is given without the colon. SQLite gives
        // a name used twice a single index, so one value serves both places.
        std::string_view name(pn + 1);
        // Runs through the whole list, so of several values with the same name the last is bound.
        // A named value that no parameter asks for is passed over.
        for (const DBParam& q : params)
          if (!q.name.empty() && EqualsIgnoreCase(q.name, name)) p = &q;
        if (!p) {
          error = std::string("参数[") + pn + "]没有赋值。";
          return false;
        }
      }
      // Each type is bound as it is, with no quoting needed in the SQL. SQLITE_TRANSIENT makes
      // SQLite copy texts and blobs, so the statement does not depend on params staying alive.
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
    // A surplus positional value is an error: with one question mark and two values, next is 1 and
    // the text names 1 and 2.
    if (next < positional.size()) {
      error = "SQL语句的参数个数(" + std::to_string(next) + ")少于给出的值(" + std::to_string(positional.size()) + ")。";
      return false;
    }
    return true;
  }

  std::shared_ptr<ConnectionCore> core_;

  friend class TSqliteCommand;
};

TSqliteCommand::TSqliteCommand(TSqliteConnection* con) : con_(con) {}

// The cast is valid because the constructor accepts nothing but a TSqliteConnection. A failure is
// read from the connection's GetLastError on the same thread.
bool TSqliteCommand::Execute() { return static_cast<TSqliteConnection*>(con_.get())->Exec(sql_, params_->list, rows_); }

}  // namespace

ComPtr<IDBConnection> OpenSqliteConnection(const std::string& file, std::string& error, int busyMs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(file);
  // SQLite creates a missing file but not its directory. A failure here is not reported by itself,
  // since the open below then fails with a message.
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  auto con = ComPtr<TSqliteConnection>::Adopt(new TSqliteConnection(file, busyMs));
  // Opening now makes a bad path fail here, with error set, and not at the caller's first
  // statement; the connection object is released on return.
  if (!con->OpenFirst(error)) return nullptr;
  return ComPtr<IDBConnection>(con.get());
}

}  // namespace ktrx::host
