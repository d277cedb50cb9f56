// The host's database library over SQLite: one connection object per opened file,
// commands with bound parameters, and data sets that hold the rows a query answered.
#pragma once

#include <string>

#include "ktrx/host/db.h"

namespace ktrx::host {

// How long BeginTrans keeps retrying while another thread or process holds the
// database, and how long any other call waits for another thread's transaction.
inline constexpr int kBeginTransWaitMs = 10000;
inline constexpr int kStatementWaitMs = 30000;
// SQLite's own wait on a locked file (per statement).
inline constexpr int kBusyTimeoutMs = 5000;

// Opens (creating when missing) an SQLite database file in WAL mode with a busy
// timeout. Nil with the reason in error when the file cannot be opened.
ComPtr<IDBConnection> OpenSqliteConnection(const std::string& file, std::string& error);

// The table that holds a database's settings ("VERSION", "VersionHistory").
inline constexpr const char* kSettingsTable = "ktrx_settings";

}  // namespace ktrx::host
