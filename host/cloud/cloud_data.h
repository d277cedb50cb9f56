// What a sub-system's cloud backup moves: the rows of a company database grouped
// by entry ("yyyyMM", "yyyy" or "full"), packed into ZIP archives with libzip.
//
// A table's period column is the first of "sbssq", "kjny", "ssq" it has; a row
// belongs to the month or year its period names (six or four digits) and to "full"
// otherwise, as does every row of a table without a period column. The table
// "quillon_cloud_sync" of the same database records, per entry, the version the
// company last agreed on with the cloud and the digest of its rows then.
//
// An archive holds "VERSION" ("<entry>|<version>|<time>"), "DIGEST" and, per table with
// rows of the entry, "<table>.rows" (the rows) and "<table>.sql" (the statement
// that makes the table where it is missing).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ktrx::host {

inline constexpr const char* kCloudSyncTable = "quillon_cloud_sync";

// The company database of a sub-system: the first connection of its DBConfig.xml
// with "_<nsrsbh>" before the extension, below the sub-system's user folder.
std::string SubAppCompanyDatabase(const std::string& appCode, const std::string& nsrsbh);

// "yyyyMM" / "yyyy" / "full" for a period value.
std::string EntryOfPeriod(const std::string& period);

// One entry's rows, packed.
struct PackedEntry {
  std::string archive;  // the ZIP bytes (with a VERSION line to fill in)
  std::string digest;   // hex SHA-256 of the rows, independent of their order
};

struct SyncState {
  int32_t version = 0;
  std::string digest;
};

// A company database opened for the cloud's work. Throws std::runtime_error with
// SQLite's message on failure.
class CompanyData {
 public:
  // A missing file opens as empty (create: it is made, for a restore).
  CompanyData(const std::string& file, bool create);
  ~CompanyData();
  CompanyData(const CompanyData&) = delete;
  CompanyData& operator=(const CompanyData&) = delete;

  bool exists() const { return db_ != nullptr; }
  // Every entry with rows, each once (unsorted).
  std::vector<std::string> Entries();
  // The digest of an entry's rows ("" when it has none).
  std::string Digest(const std::string& entry);
  // The digest of every entry with rows, in one pass over each table.
  std::map<std::string, std::string> Digests();
  PackedEntry Pack(const std::string& entry, const std::string& versionLine);
  // Several entries packed from one pass over each table, each archive with the
  // VERSION line versionLine(entry); an entry without rows packs as Pack packs it.
  std::map<std::string, PackedEntry> PackMany(const std::vector<std::string>& entries,
                                              const std::function<std::string(const std::string&)>& versionLine);
  std::map<std::string, SyncState> Sync();
  // One write transaction around several SetSync calls.
  void Begin() { Exec("begin immediate"); }
  void Commit() { Exec("commit"); }
  void Rollback() noexcept;
  void SetSync(const std::string& entry, const SyncState& state);

  // Replaces the entries' rows by the archives' in one transaction and records
  // each entry's version (state.version) with the archive's digest; pauseMs is a
  // pause after each entry, inside the transaction (a test's delay).
  struct Restore {
    std::string entry;
    std::string archive;
    SyncState state;
  };
  void RestoreAll(const std::vector<Restore>& items, const std::function<void(size_t done)>& progress,
                  int pauseMs);

 private:
  struct Table {
    std::string name, period;  // period column, "" when none
    std::vector<std::string> columns;
    std::string select;  // the statement reading its columns
    std::string sql;     // the statement that made it
    int periodColumn = -1;
  };
  struct EntryRows;  // one entry's rows, per table
  const std::vector<Table>& Tables();
  std::string Where(const Table& t, const std::string& entry, std::vector<std::string>& binds);
  // The rows of the entries named in only (of every entry when null), each
  // table read once.
  std::map<std::string, EntryRows> Gather(const std::set<std::string>* only);
  std::string DigestOf(const EntryRows& rows);
  PackedEntry PackRows(const EntryRows& rows, const std::string& versionLine);
  void Exec(const std::string& sql);
  void CreateTableOnly(const std::string& table, const std::string& sql);

  void* db_ = nullptr;  // sqlite3*
  void* set_sync_ = nullptr;  // sqlite3_stmt* of SetSync, prepared once
  std::vector<Table> tables_;  // Tables(), until a restore makes one
  bool tables_known_ = false;
};

// The VERSION line of an archive file; false when it is no archive of ours.
bool ReadArchiveVersion(const std::string& file, std::string& line);
// A small entry of an archive file ("VERSION", "DIGEST").
bool ReadArchiveEntry(const std::string& file, const std::string& name, std::string& text);

}  // namespace ktrx::host
