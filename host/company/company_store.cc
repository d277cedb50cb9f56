#include "host/company/company_store.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace ktrx::host {
namespace {

// A prepared statement that finalises itself.
class Stmt {
 public:
  Stmt(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error("company store: " + std::string(sqlite3_errmsg(db)) + " [" + sql + "]");
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  void Bind(int i, const std::string& v) { sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
  bool Step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error("company store: " + std::string(sqlite3_errmsg(db_)));
  }
  void Run() {
    Step();
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  std::string Text(int col) { return std::string(View(col)); }
  // The column's text in the statement's own buffer, valid until the next step.
  std::string_view View(int col) {
    const unsigned char* t = sqlite3_column_text(s_, col);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, col)))
             : std::string_view();
  }
  int Columns() { return sqlite3_column_count(s_); }
  std::string ColumnName(int col) { return sqlite3_column_name(s_, col); }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

std::string Quote(const std::string& id) { return "\"" + id + "\""; }

// The company table's key is its taxpayer number field; the detail tables are keyed
// by "qysh" because their own NSRSBH field is a registration value like any other.
template <size_t M>
std::string CreateTable(const std::string& table, const std::array<FixedField, M>& fields, bool ownKey) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (";
  if (!ownKey) sql += "qysh TEXT PRIMARY KEY, ";
  for (size_t i = 0; i < M; ++i) {
    sql += Quote(fields[i].name) + " TEXT NOT NULL DEFAULT ''";
    if (ownKey && std::string(fields[i].name) == "QYSBH") sql += " PRIMARY KEY";
    sql += i + 1 < M ? ", " : ")";
  }
  return sql;
}

template <size_t M>
void WriteRow(sqlite3* db, const std::string& table, const std::array<FixedField, M>& fields, bool ownKey,
              const std::string& nsrsbh, const std::map<std::string, std::string>& values) {
  std::string cols, marks;
  if (!ownKey) cols = "qysh", marks = "?";
  for (const FixedField& f : fields) {
    cols += (cols.empty() ? "" : ",") + Quote(f.name);
    marks += marks.empty() ? "?" : ",?";
  }
  Stmt st(db, "INSERT OR REPLACE INTO " + table + " (" + cols + ") VALUES (" + marks + ")");
  int i = 1;
  if (!ownKey) st.Bind(i++, nsrsbh);
  for (const FixedField& f : fields) {
    auto it = values.find(f.name);
    std::string v = it == values.end() ? std::string() : it->second;
    if (ownKey && std::string(f.name) == "QYSBH") v = nsrsbh;
    st.Bind(i++, v);
  }
  st.Run();
}

// Reads rows of a table into maps by key (one key, or all when empty).
std::map<std::string, std::map<std::string, std::string>> ReadRows(sqlite3* db, const std::string& table,
                                                                   const std::string& keyColumn,
                                                                   const std::string& nsrsbh) {
  std::map<std::string, std::map<std::string, std::string>> rows;
  std::string sql = "SELECT * FROM " + table;
  if (!nsrsbh.empty()) sql += " WHERE " + keyColumn + " = ?";
  Stmt st(db, sql);
  if (!nsrsbh.empty()) st.Bind(1, nsrsbh);
  while (st.Step()) {
    std::map<std::string, std::string> row;
    std::string key;
    for (int c = 0; c < st.Columns(); ++c) {
      std::string name = st.ColumnName(c);
      if (name == keyColumn) key = st.Text(c);
      if (name != "qysh") row[name] = st.Text(c);
    }
    rows[key] = std::move(row);
  }
  return rows;
}

// Stores a UTF-8 text in a field as GBK; ASCII is the same in both, so it is
// stored as it is, without a converted copy.
void WriteTextField(uint8_t* record, const FixedField& f, std::string_view utf8) {
  for (unsigned char c : utf8)
    if (c >= 0x80) return WriteFixedField(record, f, Utf8ToGbk(utf8));
  WriteFixedField(record, f, utf8);
}

template <size_t N, size_t M>
FixedRecord<N> Build(const std::map<std::string, std::string>& values, const std::array<FixedField, M>& fields) {
  FixedRecord<N> r;
  for (const FixedField& f : fields) {
    auto it = values.find(f.name);
    if (it != values.end()) WriteTextField(r.bytes, f, it->second);
  }
  return r;
}

}  // namespace

std::string CompanyStore::PathFor(const std::string& root) {
  return (std::filesystem::path(root) / "PlatData" / "PlatCompany.db").string();
}

CompanyStore::CompanyStore(const std::string& file) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("company store " + file + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  try {
    CreateTables();
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

void CompanyStore::CreateTables() {
  Exec(CreateTable("company", kCompanyBaseFields, true));
  Exec(CreateTable("company_gs", kCompanyGSFields, false));
  Exec(CreateTable("company_ds", kCompanyDSFields, false));
  Exec("CREATE TABLE IF NOT EXISTS company_subapp (qysh TEXT NOT NULL, appcode TEXT NOT NULL, seq INTEGER NOT NULL,"
       " PRIMARY KEY (qysh, appcode))");
  Exec("CREATE TABLE IF NOT EXISTS agency (name TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')");
  Exec("CREATE TABLE IF NOT EXISTS company_secret (qysh TEXT PRIMARY KEY, sealed TEXT NOT NULL DEFAULT '')");
  Exec("CREATE TABLE IF NOT EXISTS company_pending (qysh TEXT PRIMARY KEY)");
}

CompanyStore::~CompanyStore() { sqlite3_close(db_); }

void CompanyStore::Exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw std::runtime_error("company store: " + msg + " [" + sql + "]");
  }
}

void CompanyStore::Begin() { Exec("BEGIN IMMEDIATE"); }
void CompanyStore::Commit() { Exec("COMMIT"); }
void CompanyStore::Rollback() { Exec("ROLLBACK"); }

void CompanyStore::Put(const StoredCompany& c) {
  if (c.nsrsbh.empty()) throw std::invalid_argument("company store: empty taxpayer number");
  WriteRow(db_, "company", kCompanyBaseFields, true, c.nsrsbh, c.base);
  WriteRow(db_, "company_gs", kCompanyGSFields, false, c.nsrsbh, c.gs);
  WriteRow(db_, "company_ds", kCompanyDSFields, false, c.nsrsbh, c.ds);
  Stmt del(db_, "DELETE FROM company_subapp WHERE qysh = ?");
  del.Bind(1, c.nsrsbh);
  del.Run();
  Stmt add(db_, "INSERT OR IGNORE INTO company_subapp (qysh, appcode, seq) VALUES (?, ?, ?)");
  for (size_t i = 0; i < c.subApps.size(); ++i) {
    add.Bind(1, c.nsrsbh);
    add.Bind(2, c.subApps[i]);
    add.Bind(3, std::to_string(i));
    add.Run();
  }
}

void CompanyStore::Remove(const std::string& nsrsbh) {
  for (const char* sql : {"DELETE FROM company WHERE QYSBH = ?", "DELETE FROM company_gs WHERE qysh = ?",
                          "DELETE FROM company_ds WHERE qysh = ?", "DELETE FROM company_subapp WHERE qysh = ?",
                          "DELETE FROM company_secret WHERE qysh = ?", "DELETE FROM company_pending WHERE qysh = ?"}) {
    Stmt st(db_, sql);
    st.Bind(1, nsrsbh);
    st.Run();
  }
}

std::vector<StoredCompany> CompanyStore::List(const std::string& nsrsbh, bool withDetails) {
  std::vector<StoredCompany> out;
  auto base = ReadRows(db_, "company", "QYSBH", nsrsbh);
  std::map<std::string, std::map<std::string, std::string>> gs, ds;
  if (withDetails) {
    gs = ReadRows(db_, "company_gs", "qysh", nsrsbh);
    ds = ReadRows(db_, "company_ds", "qysh", nsrsbh);
  }
  std::map<std::string, std::vector<std::string>> subs;
  {
    std::string sql = "SELECT qysh, appcode FROM company_subapp";
    if (!nsrsbh.empty()) sql += " WHERE qysh = ?";
    Stmt st(db_, sql + " ORDER BY qysh, seq");
    if (!nsrsbh.empty()) st.Bind(1, nsrsbh);
    while (st.Step()) subs[st.Text(0)].push_back(st.Text(1));
  }
  out.reserve(base.size());
  for (auto& [key, row] : base) {
    StoredCompany c;
    c.nsrsbh = key;
    c.base = std::move(row);
    if (withDetails) {
      c.gs = std::move(gs[key]);
      c.ds = std::move(ds[key]);
    }
    c.subApps = std::move(subs[key]);
    out.push_back(std::move(c));
  }
  return out;
}

bool CompanyStore::Get(const std::string& nsrsbh, StoredCompany& company) {
  if (nsrsbh.empty()) return false;
  std::vector<StoredCompany> one = List(nsrsbh, true);
  if (one.empty()) return false;
  company = std::move(one.front());
  return true;
}

std::vector<std::string> CompanyStore::SubApps(const std::string& nsrsbh) {
  std::vector<std::string> codes;
  Stmt st(db_, "SELECT appcode FROM company_subapp WHERE qysh = ? ORDER BY seq");
  st.Bind(1, nsrsbh);
  while (st.Step()) codes.push_back(st.Text(0));
  return codes;
}

std::vector<std::string> CompanyStore::CompaniesOf(const std::string& appCode) {
  std::vector<std::string> numbers;
  Stmt st(db_, "SELECT qysh FROM company_subapp WHERE appcode = ? ORDER BY qysh");
  st.Bind(1, appCode);
  while (st.Step()) numbers.push_back(st.Text(0));
  return numbers;
}

int CompanyStore::Count() {
  Stmt st(db_, "SELECT COUNT(*) FROM company");
  return st.Step() ? std::stoi(st.Text(0)) : 0;
}

std::string CompanyStore::Secret(const std::string& nsrsbh) {
  Stmt st(db_, "SELECT sealed FROM company_secret WHERE qysh = ?");
  st.Bind(1, nsrsbh);
  return st.Step() ? st.Text(0) : std::string();
}

void CompanyStore::SetSecret(const std::string& nsrsbh, const std::string& sealed) {
  Stmt st(db_, "INSERT OR REPLACE INTO company_secret (qysh, sealed) VALUES (?, ?)");
  st.Bind(1, nsrsbh);
  st.Bind(2, sealed);
  st.Run();
}

void CompanyStore::SetPending(const std::string& nsrsbh, bool pending) {
  Stmt st(db_, pending ? "INSERT OR IGNORE INTO company_pending (qysh) VALUES (?)"
                       : "DELETE FROM company_pending WHERE qysh = ?");
  st.Bind(1, nsrsbh);
  st.Run();
}

bool CompanyStore::IsPending(const std::string& nsrsbh) {
  Stmt st(db_, "SELECT 1 FROM company_pending WHERE qysh = ?");
  st.Bind(1, nsrsbh);
  return st.Step();
}

std::vector<std::string> CompanyStore::Pending() {
  std::vector<std::string> out;
  Stmt st(db_, "SELECT qysh FROM company_pending ORDER BY qysh");
  while (st.Step()) out.push_back(st.Text(0));
  return out;
}

std::map<std::string, std::string> CompanyStore::Agency() {
  std::map<std::string, std::string> fields;
  Stmt st(db_, "SELECT name, value FROM agency");
  while (st.Step()) fields[st.Text(0)] = st.Text(1);
  return fields;
}

void CompanyStore::SetAgency(const std::map<std::string, std::string>& fields) {
  Exec("DELETE FROM agency");
  Stmt st(db_, "INSERT INTO agency (name, value) VALUES (?, ?)");
  for (const auto& [k, v] : fields) {
    st.Bind(1, k);
    st.Bind(2, v);
    st.Run();
  }
}

TPlatCompanyBaseInfoList CompanyStore::BaseRecords(const std::string& nsrsbh, const std::string& filter) {
  std::string cols;
  for (const FixedField& f : kCompanyBaseFields) cols += (cols.empty() ? "" : ",") + Quote(f.name);
  std::string sql = "SELECT " + cols + " FROM company";
  if (!nsrsbh.empty()) sql += " WHERE QYSBH = ?";
  Stmt st(db_, sql + " ORDER BY QYSBH");
  if (!nsrsbh.empty()) st.Bind(1, nsrsbh);
  const int number = static_cast<int>(FindFixedField(kCompanyBaseFields, "QYSBH") - kCompanyBaseFields.data());
  const int name = static_cast<int>(FindFixedField(kCompanyBaseFields, "QYMC") - kCompanyBaseFields.data());
  TPlatCompanyBaseInfoList out;
  if (nsrsbh.empty()) {
    // Records are 1.5 KB each: grow once, not by doubling copies.
    Stmt count(db_, "SELECT count(*) FROM company");
    if (count.Step()) out.reserve(static_cast<size_t>(std::stoll(count.Text(0))));
  }
  while (st.Step()) {
    if (!filter.empty() && st.View(number).find(filter) == std::string_view::npos &&
        st.View(name).find(filter) == std::string_view::npos)
      continue;
    TPlatCompanyBaseInfo& r = out.emplace_back();
    for (size_t i = 0; i < kCompanyBaseFields.size(); ++i)
      WriteTextField(r.bytes, kCompanyBaseFields[i], st.View(static_cast<int>(i)));
  }
  return out;
}

std::vector<std::array<std::string, 3>> CompanyStore::Briefs() {
  std::vector<std::array<std::string, 3>> out;
  Stmt st(db_, "SELECT QYSBH, QYMC, QYID FROM company ORDER BY QYSBH");
  while (st.Step()) out.push_back({st.Text(0), st.Text(1), st.Text(2)});
  return out;
}

TPlatCompanyBaseInfo BuildBaseRecord(const StoredCompany& c) {
  TPlatCompanyBaseInfo r = Build<TPlatCompanyBaseInfo::kSize>(c.base, kCompanyBaseFields);
  WriteTextField(r.bytes, *FindFixedField(kCompanyBaseFields, "QYSBH"), c.nsrsbh);
  return r;
}
TPlatCompanyGSInfo BuildGSRecord(const StoredCompany& c) { return Build<TPlatCompanyGSInfo::kSize>(c.gs, kCompanyGSFields); }
TPlatCompanyDSInfo BuildDSRecord(const StoredCompany& c) { return Build<TPlatCompanyDSInfo::kSize>(c.ds, kCompanyDSFields); }

}  // namespace ktrx::host
