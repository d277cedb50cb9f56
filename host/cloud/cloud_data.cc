/*
 * Turns a company's SQLite database into backup archives by period, and back. Rows are encoded to
 * bytes, grouped by entry (a period of 4 or 6 digits, or "full") and sorted, so equal contents
 * give an equal digest in whatever order the tables yield them. Packing puts the rows, the table
 * statements and the digest into a ZIP in memory; restoring replaces the rows of each given entry
 * within one transaction and notes version and digest in the sync table. Gather and Where must
 * assign rows to entries alike, or a restore would delete other rows than a backup holds.
 */
#include "host/cloud/cloud_data.h"

#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <pugixml.hpp>

#include "host/host.h"
#include "util/crypto.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace fs = std::filesystem;
namespace {

// Accepts ASCII digits only, whatever the locale, to match the [0-9] patterns in Where. An empty
// string is no number.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Makes one SQL identifier of any name by doubling the quotes in it: a"b becomes "a""b". Table and
// column names cannot be bound as parameters, and restored column names come out of an archive.
std::string Quote(const std::string& id) {
  std::string out = "\"";
  for (char c : id) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Lengths and counts are stored with the low byte first on every machine: 300 becomes 2C 01 00 00.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
// Moves at past the four bytes read, and throws when fewer are left. The cast to unsigned char
// matters: a negative char would be sign-extended and set all the higher bits.
uint32_t GetU32(const std::string& in, size_t& at) {
  if (at + 4 > in.size()) throw std::runtime_error("云备份数据已损坏");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  at += 4;
  return v;
}
// The length is checked first because substr would quietly return a shorter string when the data
// ends early.
std::string GetBytes(const std::string& in, size_t& at) {
  uint32_t n = GetU32(in, at);
  if (at + n > in.size()) throw std::runtime_error("云备份数据已损坏");
  std::string s = in.substr(at, n);
  at += n;
  return s;
}

// One column value: a type byte (0 null, 1 integer, 2 real, 3 text, 4 blob) and its bytes.
void PutValue(std::string& out, sqlite3_stmt* st, int col) {
  // SQLite types each value, not the column, so the type is asked per row. It is asked before the
  // value is fetched, since a conversion would make the answer undefined.
  int type = sqlite3_column_type(st, col);
  switch (type) {
    case SQLITE_INTEGER: {
      out += '\1';
      int64_t v = sqlite3_column_int64(st, col);
      // The eight bytes are in the machine's own order, unlike the lengths; BindValue copies them
      // back the same way.
      out.append(reinterpret_cast<const char*>(&v), 8);
      break;
    }
    case SQLITE_FLOAT: {
      out += '\2';
      double v = sqlite3_column_double(st, col);
      out.append(reinterpret_cast<const char*>(&v), 8);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      out += type == SQLITE_TEXT ? '\3' : '\4';
      const void* p = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, col))
                                          : sqlite3_column_blob(st, col);
      // The size is asked after the pointer, as SQLite requires. The text "ab" is stored as 03,
      // then 02 00 00 00, then its two bytes. An empty blob may have a null pointer, hence the
      // test of n before the append.
      int n = sqlite3_column_bytes(st, col);
      PutU32(out, static_cast<uint32_t>(n));
      if (n > 0) out.append(static_cast<const char*>(p), static_cast<size_t>(n));
      break;
    }
    default:
      out += '\0';
  }
}
// The inverse of PutValue: reads one value at position at, binds it to the parameter index
// (counted from 1) and moves at behind it. Truncated data or an unknown type byte throws.
void BindValue(sqlite3_stmt* st, int index, const std::string& in, size_t& at) {
  if (at >= in.size()) throw std::runtime_error("云备份数据已损坏");
  char type = in[at++];
  if (type == '\1' || type == '\2') {
    if (at + 8 > in.size()) throw std::runtime_error("云备份数据已损坏");
    if (type == '\1') {
      int64_t v;
      // Copied rather than read through a cast pointer, since a value can begin at any offset,
      // aligned or not.
      std::memcpy(&v, in.data() + at, 8);
      sqlite3_bind_int64(st, index, v);
    } else {
      double v;
      std::memcpy(&v, in.data() + at, 8);
      sqlite3_bind_double(st, index, v);
    }
    at += 8;
  } else if (type == '\3' || type == '\4') {
    std::string bytes = GetBytes(in, at);
    // SQLITE_TRANSIENT makes SQLite take its own copy, as bytes is gone before the statement is
    // stepped. An empty string still has a non-null pointer, so empty text stays distinct from
    // null.
    if (type == '\3')
      sqlite3_bind_text(st, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_blob(st, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  } else if (type == '\0') {
    sqlite3_bind_null(st, index);
  } else {
    throw std::runtime_error("云备份数据已损坏");
  }
}

// Owns a prepared statement, so it is finalized on every way out, exceptions included. When
// preparing fails, st is null and nothing is left to free.
struct Stmt {
  sqlite3_stmt* st = nullptr;
  Stmt(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQL语句执行失败：") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(st); }
  // Binds every value as text; SQLite counts parameters from 1, hence i + 1.
  void Bind(const std::vector<std::string>& binds) {
    for (size_t i = 0; i < binds.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), binds[i].data(), static_cast<int>(binds[i].size()),
                        SQLITE_TRANSIENT);
  }
};

// A ZIP archive in memory from named entries. Only the rows are deflated: the
// short texts beside them (version, digest, table statement) would not shrink.
std::string ZipEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!target) throw std::runtime_error(zip_error_strerror(&err));
  // zip_close gives up the archive's reference to the buffer. This second reference keeps the
  // finished bytes readable afterwards.
  zip_source_keep(target);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &err);
  if (!za) {
    zip_source_free(target);
    throw std::runtime_error(zip_error_strerror(&err));
  }
  // Does not return. The message is copied before zip_discard frees the archive it belongs to.
  auto fail = [&]() {
    std::string e = zip_strerror(za);
    zip_discard(za);
    zip_source_free(target);
    throw std::runtime_error("云备份数据打包失败：" + e);
  };
  for (const auto& [name, data] : entries) {
    // libzip neither copies nor frees the data here and reads it only in zip_close, so entries
    // must stay unchanged until then.
    zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!s) fail();
    zip_int64_t index = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // The archive takes over the source only when the add succeeds; after a failure it still has
    // to be freed here.
    if (index < 0) {
      zip_source_free(s);
      fail();
    }
    if (!name.ends_with(".rows") && zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0)
      fail();
  }
  // The archive is built here. A failed close leaves it open, so fail can still discard it.
  if (zip_close(za) < 0) fail();
  std::string out;
  if (zip_source_open(target) == 0) {
    zip_source_seek(target, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    out.resize(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0 && zip_source_read(target, out.data(), out.size()) != size) out.clear();
    zip_source_close(target);
  }
  zip_source_free(target);
  return out;
}

// The entries of one archive hold at most this much together: more is no backup
// of ours (one month's rows of one company).
constexpr zip_uint64_t kMaxArchiveDataBytes = zip_uint64_t{1} << 30;
// Deflate makes at most 1032 bytes of one; a size declared beyond that is false.
constexpr zip_uint64_t kMaxDeflateRatio = 1032;

// The entries of an archive. What an entry declares is checked before anything
// is allocated for it, and its data is read in pieces, never beyond what it
// declared: a small archive cannot make the reader take gigabytes.
std::map<std::string, std::string> UnzipEntries(const std::string& archive) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
  if (!src) throw std::runtime_error(zip_error_strerror(&err));
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!za) {
    zip_source_free(src);
    throw std::runtime_error("云备份数据已损坏");
  }
  // Closes the archive when any check below throws. It was opened read-only, so closing writes
  // nothing.
  struct Closer {
    zip_t* za;
    ~Closer() { zip_close(za); }
  } closer{za};
  std::map<std::string, std::string> out;
  zip_uint64_t total = 0;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    // libzip marks which fields it could fill in; the checks below need all three.
    const zip_uint64_t need = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || (st.valid & need) != need)
      throw std::runtime_error("云备份数据已损坏");
    const std::string name = st.name;
    // Dividing instead of multiplying avoids an overflow. Ten compressed bytes may declare up to
    // 11351 bytes, as 11351 / 1032 is 10; 11352 is refused.
    if (st.size / kMaxDeflateRatio > st.comp_size)
      throw std::runtime_error("云备份数据已损坏：[" + name + "]声明的大小超出其压缩数据所能容纳的大小");
    // total never exceeds the limit, so the subtraction cannot wrap, whereas adding a huge
    // declared size to total could.
    if (st.size > kMaxArchiveDataBytes - total)
      throw std::runtime_error("云备份数据过大：超过" + std::to_string(kMaxArchiveDataBytes >> 20) + "MB的上限[" +
                               name + "]");
    total += st.size;
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!f) throw std::runtime_error("云备份数据已损坏：[" + name + "]无法读取");
    std::string data;
    char buf[65536];
    zip_int64_t got = 0;
    // A piece too many is noted in ok instead of thrown, so the entry is closed before the
    // exception leaves.
    bool ok = true;
    while (ok && (got = zip_fread(f, buf, sizeof buf)) > 0) {
      ok = data.size() + static_cast<zip_uint64_t>(got) <= st.size;
      if (ok) data.append(buf, static_cast<size_t>(got));
    }
    zip_fclose(f);
    // Refuses an entry that is longer or shorter than declared, and one whose reading failed.
    if (!ok || got < 0 || data.size() != st.size) throw std::runtime_error("云备份数据已损坏");
    out[name] = std::move(data);
  }
  return out;
}

}  // namespace

// Builds the path from the DataSource attribute in the sub-system's DBConfig.xml: "Data\a.db" with
// the number N gives "Data/a_N.db" under the user folder, while an absolute source keeps its own
// folder. The result is empty when the folder, the file or the attribute is lacking. Whether the
// database exists is not checked.
std::string SubAppCompanyDatabase(const std::string& appCode, const std::string& nsrsbh) {
  std::string folder = HostEnv::Get().SubAppUserPath(appCode);
  if (folder.empty()) return {};
  pugi::xml_document doc;
  if (!doc.load_file((folder + "DBConfig.xml").c_str())) return {};
  pugi::xml_node conn =
      doc.find_node([](const pugi::xml_node& n) { return EqualsIgnoreCase(n.name(), "Connection"); });
  std::string source;
  // Without a Connection node conn is a null node with no attributes, so source stays empty.
  for (const pugi::xml_attribute& a : conn.attributes())
    if (EqualsIgnoreCase(a.name(), "DataSource")) source = a.value();
  if (source.empty()) return {};
  // A backslash is an ordinary character in a Linux path; without the replacement the folder would
  // become part of the file name.
  std::replace(source.begin(), source.end(), '\\', '/');
  fs::path p(source);
  std::string file = p.stem().string() + "_" + nsrsbh + p.extension().string();
  fs::path full = p.has_parent_path() ? p.parent_path() / file : fs::path(file);
  return full.is_absolute() ? full.string() : folder + full.string();
}

// "202403" and "2024" are entries of their own; "2024-03", "20243" and an empty period go to
// "full". The month is not checked, so "202413" is an entry too. The patterns in Where repeat this
// rule in SQL and must change with it.
std::string EntryOfPeriod(const std::string& period) {
  if ((period.size() == 6 || period.size() == 4) && AllDigits(period)) return period;
  return "full";
}

CompanyData::CompanyData(const std::string& file, bool create) {
  std::error_code ec;
  // A missing file is no error here: the object stays without a connection, a state that Tables,
  // Entries and Sync test for and answer with empty results.
  if (!create && !fs::exists(file, ec)) return;
  // An error is not looked at here because opening the file in a missing folder fails just below.
  if (create) fs::create_directories(fs::path(file).parent_path(), ec);
  sqlite3* db = nullptr;
  // One thread at a time works with the connection of an object: no mutex of its own.
  int rc = sqlite3_open_v2(file.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0), nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still leaves a handle. It carries the message and must be closed,
    // after the text is copied.
    std::string e = db ? sqlite3_errmsg(db) : "无法打开数据库";
    sqlite3_close(db);
    throw std::runtime_error("企业数据库[" + file + "]打开失败：" + e);
  }
  db_ = db;
  // Waits up to ten seconds for a lock held by another connection before a statement fails as
  // busy.
  sqlite3_busy_timeout(db, 10000);
  // Made on every open, so Sync and SetSync can count on the table in a database that was never
  // synchronized.
  Exec(std::string("create table if not exists ") + kCloudSyncTable +
       " (entry text primary key, version integer, digest text)");
}

CompanyData::~CompanyData() {
  // The kept statement goes first, since sqlite3_close refuses to close a connection that still
  // has one. Both calls accept null.
  sqlite3_finalize(static_cast<sqlite3_stmt*>(set_sync_));
  sqlite3_close(static_cast<sqlite3*>(db_));
}

void CompanyData::Exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(static_cast<sqlite3*>(db_), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string e = err ? err : "";
    sqlite3_free(err);
    throw std::runtime_error("SQL语句执行失败：" + e);
  }
}

namespace {
// Lets a statement do nothing but create the one table it names.
int OnlyCreates(void* table, int action, const char* a, const char*, const char*, const char*) {
  // SQLite asks this while it prepares a statement, once for each action. One denial makes the
  // preparation fail, so nothing of that statement runs and Exec throws.
  if (action == SQLITE_CREATE_TABLE && a && EqualsIgnoreCase(a, *static_cast<const std::string*>(table))) return SQLITE_OK;
  if ((action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_READ) && a &&
      (EqualsIgnoreCase(a, "sqlite_master") || EqualsIgnoreCase(a, "sqlite_schema")))
    return SQLITE_OK;  // the schema's own bookkeeping of the new table
  return SQLITE_DENY;
}
}  // namespace

// The statement an archive keeps beside a table's rows comes from the cloud
// store: it may create that table and nothing else (no other table, no attached
// file, no pragma).
void CompanyData::CreateTableOnly(const std::string& table, const std::string& sql) {
  sqlite3* db = static_cast<sqlite3*>(db_);
  // The authorizer holds for the whole connection and keeps a pointer to table. It is therefore
  // removed on both ways out; left in place, it would deny the deletes and inserts that follow.
  sqlite3_set_authorizer(db, OnlyCreates, const_cast<std::string*>(&table));
  try {
    Exec(sql);
  } catch (...) {
    sqlite3_set_authorizer(db, nullptr, nullptr);
    throw;
  }
  sqlite3_set_authorizer(db, nullptr, nullptr);
}

// Reads the schema once and keeps it. Code that adds or takes back a table must clear
// tables_known_; the next call then refills the vector, which invalidates references into it.
const std::vector<CompanyData::Table>& CompanyData::Tables() {
  if (!db_ || tables_known_) return tables_;
  tables_.clear();
  sqlite3* db = static_cast<sqlite3*>(db_);
  // SQLite's own tables and the sync table are left out, so noting a sync does not alter a digest.
  // The order by name is the order in which DigestOf takes the tables.
  Stmt list(db, "select name, sql from sqlite_master where type='table' and name not like 'sqlite_%' and name<>? "
                "order by name");
  list.Bind({kCloudSyncTable});
  while (sqlite3_step(list.st) == SQLITE_ROW) {
    Table t;
    t.name = reinterpret_cast<const char*>(sqlite3_column_text(list.st, 0));
    if (const unsigned char* sql = sqlite3_column_text(list.st, 1)) t.sql = reinterpret_cast<const char*>(sql);
    Stmt info(db, "select name from pragma_table_info(?)");
    info.Bind({t.name});
    while (sqlite3_step(info.st) == SQLITE_ROW) t.columns.push_back(reinterpret_cast<const char*>(sqlite3_column_text(info.st, 0)));
    // The order of this list decides, not that of the columns: a table with both "ssq" and "sbssq"
    // is divided by "sbssq". A table with none of the three keeps a period column below zero and
    // belongs to "full" as a whole.
    for (const char* p : {"sbssq", "kjny", "ssq"}) {
      auto it = std::find_if(t.columns.begin(), t.columns.end(), [&](const std::string& c) { return EqualsIgnoreCase(c, p); });
      if (it != t.columns.end()) {
        t.period = *it;
        t.periodColumn = static_cast<int>(it - t.columns.begin());
        break;
      }
    }
    std::string cols;
    for (const std::string& c : t.columns) cols += (cols.empty() ? "" : ",") + Quote(c);
    // The columns are named rather than selected by a star, so that periodColumn and the names in
    // the archive match the positions in each row.
    t.select = "select " + cols + " from " + Quote(t.name);
    tables_.push_back(std::move(t));
  }
  tables_known_ = true;
  return tables_;
}

// A row belongs to the entry its period names only when the period is text, as
// Gather sorts rows; a number in the period column makes the row "full".
std::string CompanyData::Where(const Table& t, const std::string& entry, std::vector<std::string>& binds) {
  binds.clear();
  std::string p = Quote(t.period);
  if (entry != "full") {
    // A table without a period column has no rows in a period's entry, so restoring one month
    // leaves it untouched.
    if (t.period.empty()) return " where 0";
    binds.push_back(entry);
    return " where " + p + "=? and typeof(" + p + ")='text'";
  }
  if (t.period.empty()) return "";
  // Selects what no period entry claims: '2024-03', the number 202403 and null, but not the text
  // '202403'. The coalesce makes an unknown comparison count as no match, so such rows stay in
  // "full".
  return " where not coalesce(typeof(" + p + ")='text' and (" + p + " glob '[0-9][0-9][0-9][0-9]' or " + p +
         " glob '[0-9][0-9][0-9][0-9][0-9][0-9]'), 0)";
}

// One table's rows of an entry, encoded one after another in one buffer, and
// where each begins; sorted, the order does not depend on the table's.
struct CompanyData::EntryRows {
  // Rows are kept as offsets because bytes may move in memory while it grows; views are made only
  // when needed. Sorting then swaps small pairs instead of row data.
  struct Of {
    std::string bytes;
    std::vector<std::pair<uint32_t, uint32_t>> rows;  // offset, length
    std::string_view Row(const std::pair<uint32_t, uint32_t>& r) const { return {bytes.data() + r.first, r.second}; }
  };
  std::vector<Of> tables;  // as Tables() has them
};

// Scans each table once and sorts its rows into entries. A null only means every entry, an empty
// set none. An entry appears in the result only if it has at least one row, but then has a slot
// for each table, so that indexes agree with Tables().
std::map<std::string, CompanyData::EntryRows> CompanyData::Gather(const std::set<std::string>* only) {
  std::map<std::string, EntryRows> out;
  const std::vector<Table>& tables = Tables();
  if (only && only->empty()) return out;
  sqlite3* db = static_cast<sqlite3*>(db_);
  // Gives null for an entry that was not asked for. The pointers stay valid while others are
  // added, since a std::map does not move its elements.
  auto entryRows = [&](const std::string& entry) -> EntryRows* {
    if (only && !only->count(entry)) return nullptr;
    EntryRows& e = out[entry];
    e.tables.resize(tables.size());
    return &e;
  };
  bool wantsFull = !only || only->count("full");
  for (size_t ti = 0; ti < tables.size(); ++ti) {
    const Table& t = tables[ti];
    // Such a table has rows for "full" alone, so its scan is saved when that is not wanted.
    if (t.periodColumn < 0 && !wantsFull) continue;
    const int ncols = static_cast<int>(t.columns.size());
    Stmt st(db, t.select);
    // Rows of one period mostly follow each other: the entry of the row before is kept.
    std::string lastPeriod;
    EntryRows* last = nullptr;
    bool haveLast = false;
    EntryRows* full = nullptr;
    bool haveFull = false;
    while (sqlite3_step(st.st) == SQLITE_ROW) {
      EntryRows* into = nullptr;
      if (t.periodColumn >= 0 && sqlite3_column_type(st.st, t.periodColumn) == SQLITE_TEXT) {
        const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st.st, t.periodColumn));
        std::string_view period(v, static_cast<size_t>(sqlite3_column_bytes(st.st, t.periodColumn)));
        // haveLast tells the first row from one whose period is empty, which would equal the
        // initial lastPeriod. A null result is remembered as well, so a run of unwanted rows costs
        // one lookup.
        if (!haveLast || period != lastPeriod) {
          lastPeriod.assign(period);
          last = entryRows(EntryOfPeriod(lastPeriod));
          haveLast = true;
        }
        into = last;
      } else {
        if (!haveFull) {
          full = entryRows("full");
          haveFull = true;
        }
        into = full;
      }
      if (!into) continue;
      EntryRows::Of& of = into->tables[ti];
      size_t at = of.bytes.size();
      for (int i = 0; i < ncols; ++i) PutValue(of.bytes, st.st, i);
      of.rows.emplace_back(static_cast<uint32_t>(at), static_cast<uint32_t>(of.bytes.size() - at));
    }
  }
  // Sorting by the encoded bytes needs no knowledge of the columns. Equal rows stay as often as
  // they occur, so duplicates count in the digest.
  for (auto& [entry, rows] : out)
    for (EntryRows::Of& of : rows.tables)
      std::sort(of.rows.begin(), of.rows.end(), [&](const auto& a, const auto& b) { return of.Row(a) < of.Row(b); });
  return out;
}

// Finds the entries without encoding any rows: one row proves that a table without a period column
// adds to "full", and the others give their distinct periods. The set removes repeats across
// tables and sorts the result.
std::vector<std::string> CompanyData::Entries() {
  std::set<std::string> out;
  if (!db_) return {};
  for (const Table& t : Tables()) {
    if (t.period.empty()) {
      Stmt st(static_cast<sqlite3*>(db_), "select 1 from " + Quote(t.name) + " limit 1");
      if (sqlite3_step(st.st) == SQLITE_ROW) out.insert("full");
      continue;
    }
    Stmt st(static_cast<sqlite3*>(db_), "select distinct " + Quote(t.period) + " from " + Quote(t.name));
    while (sqlite3_step(st.st) == SQLITE_ROW) {
      const unsigned char* v = sqlite3_column_text(st.st, 0);
      out.insert(sqlite3_column_type(st.st, 0) == SQLITE_TEXT ? EntryOfPeriod(reinterpret_cast<const char*>(v))
                                                               : std::string("full"));
    }
  }
  return {out.begin(), out.end()};
}

// The digest covers, per table with rows in Tables() order, its name and its
// sorted rows, each with its length before it ("" when there are none).
std::string CompanyData::DigestOf(const EntryRows& rows) {
  // The lengths keep different contents apart: without them the rows "ab", "c" and "a", "bc" would
  // give the same bytes. Tables without rows are skipped, so an added empty table leaves the
  // digest as it was.
  std::string all;
  const std::vector<Table>& tables = Tables();
  for (size_t ti = 0; ti < tables.size(); ++ti) {
    const EntryRows::Of& of = rows.tables[ti];
    if (of.rows.empty()) continue;
    PutU32(all, static_cast<uint32_t>(tables[ti].name.size()));
    all += tables[ti].name;
    for (const auto& r : of.rows) {
      PutU32(all, r.second);
      all += of.Row(r);
    }
  }
  return all.empty() ? std::string() : HexLower(Sha256(all));
}

// Gather was asked for one entry, so its result holds that entry or nothing; nothing gives the
// same "" as DigestOf without rows.
std::string CompanyData::Digest(const std::string& entry) {
  std::set<std::string> only{entry};
  std::map<std::string, EntryRows> rows = Gather(&only);
  return rows.empty() ? std::string() : DigestOf(rows.begin()->second);
}

std::map<std::string, std::string> CompanyData::Digests() {
  std::map<std::string, std::string> out;
  for (const auto& [entry, rows] : Gather(nullptr)) out[entry] = DigestOf(rows);
  return out;
}

// Writes for each table with rows its create statement and a ".rows" file: the column count, each
// name with its length, the row count, each row with its length. RestoreAll reads in exactly this
// order. The stored names let it insert by name, whatever order the target's columns have.
PackedEntry CompanyData::PackRows(const EntryRows& rows, const std::string& versionLine) {
  std::vector<std::pair<std::string, std::string>> files{{"VERSION", versionLine}};
  const std::vector<Table>& tables = Tables();
  for (size_t ti = 0; ti < tables.size(); ++ti) {
    const Table& t = tables[ti];
    const EntryRows::Of& of = rows.tables[ti];
    if (of.rows.empty()) continue;
    if (!t.sql.empty()) files.emplace_back(t.name + ".sql", t.sql);
    std::string data;
    // Four bytes of length for each row, and a little room for the column names, mostly spare the
    // buffer from growing.
    data.reserve(of.bytes.size() + 4 * of.rows.size() + 64);
    PutU32(data, static_cast<uint32_t>(t.columns.size()));
    for (const std::string& c : t.columns) {
      PutU32(data, static_cast<uint32_t>(c.size()));
      data += c;
    }
    PutU32(data, static_cast<uint32_t>(of.rows.size()));
    for (const auto& r : of.rows) {
      PutU32(data, r.second);
      data += of.Row(r);
    }
    files.emplace_back(t.name + ".rows", std::move(data));
  }
  PackedEntry out;
  out.digest = DigestOf(rows);
  files.emplace_back("DIGEST", out.digest);
  out.archive = ZipEntries(files);
  return out;
}

// at() finds the entry even when it has no rows, because PackMany answers for each one asked for.
PackedEntry CompanyData::Pack(const std::string& entry, const std::string& versionLine) {
  return PackMany({entry}, [&](const std::string&) { return versionLine; }).at(entry);
}

// Packs several entries from a single scan of the tables, where one call of Pack for each would
// scan them again every time. Repeated names are packed once.
std::map<std::string, PackedEntry> CompanyData::PackMany(
    const std::vector<std::string>& entries, const std::function<std::string(const std::string&)>& versionLine) {
  std::set<std::string> only(entries.begin(), entries.end());
  std::map<std::string, EntryRows> rows = Gather(&only);
  std::map<std::string, PackedEntry> out;
  EntryRows none;
  // PackRows indexes by table, so even an entry without rows needs all the slots. Its archive
  // holds just the version line and an empty digest, and restoring it clears the entry.
  none.tables.resize(Tables().size());
  for (const std::string& entry : only) {
    auto it = rows.find(entry);
    out[entry] = PackRows(it == rows.end() ? none : it->second, versionLine(entry));
    if (it != rows.end()) rows.erase(it);  // its rows are not needed again
  }
  return out;
}

// Gives the last recorded version and digest by entry; an entry that is absent was never recorded.
// A null version reads as 0.
std::map<std::string, SyncState> CompanyData::Sync() {
  std::map<std::string, SyncState> out;
  if (!db_) return out;
  Stmt st(static_cast<sqlite3*>(db_), std::string("select entry, version, digest from ") + kCloudSyncTable);
  while (sqlite3_step(st.st) == SQLITE_ROW) {
    SyncState s;
    s.version = sqlite3_column_int(st.st, 1);
    if (const unsigned char* d = sqlite3_column_text(st.st, 2)) s.digest = reinterpret_cast<const char*>(d);
    out[reinterpret_cast<const char*>(sqlite3_column_text(st.st, 0))] = s;
  }
  return out;
}

// The result is ignored: without an open transaction SQLite merely reports an error, so this can
// be called while another failure is handled.
void CompanyData::Rollback() noexcept {
  sqlite3_exec(static_cast<sqlite3*>(db_), "rollback", nullptr, nullptr, nullptr);
}

// Adds or replaces the record of one entry. The statement is prepared on first use and kept for
// the object's life, as a restore calls this once per item.
void CompanyData::SetSync(const std::string& entry, const SyncState& state) {
  sqlite3* db = static_cast<sqlite3*>(db_);
  if (!set_sync_) {
    std::string sql = std::string("insert or replace into ") + kCloudSyncTable + " (entry, version, digest) values (?, ?, ?)";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQL语句执行失败：") + sqlite3_errmsg(db));
    set_sync_ = st;
  }
  sqlite3_stmt* st = static_cast<sqlite3_stmt*>(set_sync_);
  sqlite3_reset(st);
  sqlite3_bind_text(st, 1, entry.data(), static_cast<int>(entry.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, state.version);
  sqlite3_bind_text(st, 3, state.digest.data(), static_cast<int>(state.digest.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st) != SQLITE_DONE) {
    // The message is copied before the reset, which may set the connection's error anew.
    std::string e = sqlite3_errmsg(db);
    sqlite3_reset(st);
    throw std::runtime_error("SQL语句执行失败：" + e);
  }
  sqlite3_reset(st);
}

// Restores all the items or none: any failure, also one thrown by progress, rolls back and is
// passed on.
void CompanyData::RestoreAll(const std::vector<Restore>& items, const std::function<void(size_t)>& progress,
                             int pauseMs) {
  sqlite3* db = static_cast<sqlite3*>(db_);
  // Takes the write lock at the start, so a busy database fails here and not halfway through. It
  // stands before the try because a failed begin leaves nothing to roll back.
  Exec("begin immediate");
  try {
    size_t done = 0;
    for (const Restore& item : items) {
      std::map<std::string, std::string> files = UnzipEntries(item.archive);
      // Tables the archive holds rows of but this database lacks are made first.
      std::set<std::string> have;
      // SQLite compares table names without regard to case, so both sides are lowered; otherwise
      // an existing table would be created again.
      for (const Table& t : Tables()) have.insert(AsciiLower(t.name));
      for (const auto& [name, data] : files) {
        if (!name.ends_with(".rows")) continue;
        // Drops the five characters of ".rows".
        std::string table = name.substr(0, name.size() - 5);
        auto sql = files.find(table + ".sql");
        if (!have.count(AsciiLower(table)) && sql != files.end()) {
          CreateTableOnly(table, sql->second);
          // Makes the loop below read the schema again and so reach the new table.
          tables_known_ = false;
        }
      }
      for (const Table& t : Tables()) {
        std::vector<std::string> binds;
        // Runs for every table, also those the archive has no rows of: the entry is replaced as a
        // whole, and rows that were gone at backup time must not survive.
        Stmt del(db, "delete from " + Quote(t.name) + Where(t, item.entry, binds));
        del.Bind(binds);
        if (sqlite3_step(del.st) != SQLITE_DONE) throw std::runtime_error(std::string("SQL语句执行失败：") + sqlite3_errmsg(db));
        auto it = files.find(t.name + ".rows");
        if (it == files.end()) continue;
        const std::string& data = it->second;
        size_t at = 0;
        uint32_t ncols = GetU32(data, at);
        std::vector<std::string> cols;
        for (uint32_t i = 0; i < ncols; ++i) cols.push_back(GetBytes(data, at));
        std::string names, marks;
        // Two columns a and b give the names "a","b" and the marks ?,?.
        for (const std::string& c : cols) {
          names += (names.empty() ? "" : ",") + Quote(c);
          marks += marks.empty() ? "?" : ",?";
        }
        Stmt ins(db, "insert into " + Quote(t.name) + " (" + names + ") values (" + marks + ")");
        uint32_t nrows = GetU32(data, at);
        for (uint32_t r = 0; r < nrows; ++r) {
          // Each row is cut out by its length first, so a damaged value cannot read on into the
          // next row.
          std::string row = GetBytes(data, at);
          size_t p = 0;
          // A statement that has been stepped refuses new bindings until it is reset.
          sqlite3_reset(ins.st);
          for (uint32_t c = 0; c < ncols; ++c) BindValue(ins.st, static_cast<int>(c + 1), row, p);
          if (sqlite3_step(ins.st) != SQLITE_DONE)
            throw std::runtime_error(std::string("SQL语句执行失败：") + sqlite3_errmsg(db));
        }
      }
      // Written in the same transaction as the rows, so the sync table cannot name a version whose
      // rows were rolled back. The digest is the one the archive carries, or empty if it has none.
      SetSync(item.entry, SyncState{item.state.version, files["DIGEST"]});
      // Reports 1, 2 and so on as items finish, which is before the commit; a later failure still
      // undoes them.
      if (progress) progress(++done);
      // The pause falls inside the transaction, so the write lock stays held meanwhile.
      if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    Exec("commit");
  } catch (...) {
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    tables_known_ = false;  // the rollback takes back the tables the restore made
    throw;
  }
}

// Reads one short text from an archive on disk without unpacking the rest. False means no archive,
// no such entry, a size of 4096 or more, or a failed read; text counts only when the result is
// true.
bool ReadArchiveEntry(const std::string& file, const std::string& name, std::string& text) {
  text.clear();
  int err = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!za) return false;
  zip_stat_t st;
  bool ok = false;
  if (zip_stat(za, name.c_str(), 0, &st) == 0 && st.size < 4096) {
    if (zip_file_t* f = zip_fopen(za, name.c_str(), 0)) {
      text.resize(static_cast<size_t>(st.size));
      ok = zip_fread(f, text.data(), st.size) == static_cast<zip_int64_t>(st.size);
      zip_fclose(f);
    }
  }
  zip_close(za);
  return ok;
}

bool ReadArchiveVersion(const std::string& file, std::string& line) { return ReadArchiveEntry(file, "VERSION", line); }

}  // namespace ktrx::host
