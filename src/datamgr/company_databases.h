// The database files of one company in the sub-systems, as each sub-system's
// database configuration file describes them ("<user folder>/<code>/DBConfig.xml",
// its DATABASE entries), and the file operations that database care shares:
// checked file names, consistent copies, and copies that reach the disk.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "ktrx/host/db.h"

namespace ktrx {

// The sub-systems whose company databases the maintenance knows, in the order it
// handles them.
inline constexpr const char* kMaintainedSubSystems = "56,67,99,84,68";

struct CompanyDatabase {
  std::string appCode;
  std::string connName;        // the entry's connection name ("WSSBMainCon_56", ...)
  std::string connectionType;  // as configured ("SQLITE3", "ADO", ...)
  std::string file;            // the company's database file
  std::string folder;          // the folder of that file, with a trailing "/"
  std::string connectionText;
  std::map<std::string, std::string> params;  // further settings (upper-case keys)
};

// "SQLITE" for the SQLite types, "MSACCESS" for the Access types ("ADO",
// "MSACCESS", "23"), otherwise the type itself in capitals.
std::string DatabaseKind(const std::string& connectionType);

// The company's database entries of one sub-system. False with the message when
// the configuration file is missing, cannot be parsed or holds no DATABASE entry,
// or when the taxpayer number cannot be part of a file name.
bool ReadCompanyDatabases(const std::string& appCode, const std::string& nsrsbh, std::vector<CompanyDatabase>& out,
                          std::string& error);

// A plain file name: not empty, no "/" or "\", not "." or "..".
bool IsPlainFileName(const std::string& name);

// True when path names an existing regular file directly inside folder, after
// both are made canonical (links followed).
bool IsFileInFolder(const std::string& path, const std::string& folder);

// "yyyyMMddhhnnss" of the local time t.
std::string CompactTime(std::chrono::system_clock::time_point t);

// Copies a file to a new file and flushes it to the disk; false with the reason.
// An existing target is replaced only with overwrite.
bool CopyFileDurably(const std::string& from, const std::string& to, bool overwrite, std::string& error);

// Renames a file over another and flushes the folder; false with the reason.
bool RenameDurably(const std::string& from, const std::string& to, std::string& error);

// Moves committed transactions of an SQLite file's write-ahead log into the file
// itself and empties the log, so that the file alone holds the database. True
// when the file is not in use by a writer or has no log.
bool CheckpointDatabaseFile(const std::string& file, std::string& error);

// Opens an SQLite file through the host's database library and checks that it is
// a readable database ("pragma quick_check"); false with the reason.
bool CheckDatabaseFile(const std::string& file, std::string& error);

// Opens a database file through the host's database library; nil with the reason.
ComPtr<IDBConnection> OpenDatabaseFile(const std::string& file, const std::string& kind, std::string& error);

}  // namespace ktrx
