// The number-change library of the host's sub-system stand-ins, as a sub-system
// ships it in "SZHYTaxChanger/": it replaces the old taxpayer number by the new
// one in every table of the database that has a column "nsrsbh", in one
// transaction. It fails (and changes nothing) when no row holds the old number.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ktrx/tax_num_changer.h"

namespace {

int32_t Fail(char* message, int32_t size, const std::string& text) {
  if (message && size > 0) std::snprintf(message, size_t(size), "%s", text.c_str());
  return -1;
}

std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t DoTaxNumModify(const char* dbFile, const char* oldNsrsbh,
                                                                         const char* newNsrsbh, char* message,
                                                                         int32_t messageSize) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbFile, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return Fail(message, messageSize, std::string("无法打开数据库：") + why);
  }
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "select m.name from sqlite_master m, pragma_table_info(m.name) c "
                     "where m.type = 'table' and c.name = 'nsrsbh' collate nocase",
                     -1, &st, nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
  int changed = 0;
  std::string error;
  for (const std::string& t : tables) {
    std::string sql = "update " + Quoted(t) + " set nsrsbh = ?1 where nsrsbh = ?2";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db);
      break;
    }
    sqlite3_bind_text(st, 1, newNsrsbh, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, oldNsrsbh, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) error = sqlite3_errmsg(db);
    changed += sqlite3_changes(db);
    sqlite3_finalize(st);
    if (!error.empty()) break;
  }
  if (error.empty() && changed == 0) error = std::string("数据库中没有税号") + oldNsrsbh + "的数据";
  if (!error.empty()) {
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return Fail(message, messageSize, error);
  }
  bool ok = sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) error = sqlite3_errmsg(db);
  sqlite3_close(db);
  if (!ok) return Fail(message, messageSize, error);
  if (message && messageSize > 0)
    std::snprintf(message, size_t(messageSize), "已将%d行的税号%s改为%s", changed, oldNsrsbh, newNsrsbh);
  return 0;
}
