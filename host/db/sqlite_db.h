// The host's database library over SQLite: connection objects over database files,
// commands with bound parameters, and data sets that hold the rows a query answered.
#pragma once

#include <string>

#include "ktrx/host/db.h"

namespace ktrx::host {

// How long a writer waits for another connection's or thread's write
// transaction before it fails with SQLite's message (the busy time-out).
inline constexpr int kBusyTimeoutMs = 10000;

// Opens (creating when missing) an SQLite database file in WAL mode. The object
// gives each calling thread a handle of its own (see IDBConnection). Nil with the
// reason in error when the file cannot be opened.
ComPtr<IDBConnection> OpenSqliteConnection(const std::string& file, std::string& error,
                                           int busyTimeoutMs = kBusyTimeoutMs);

// The table that holds a database's settings ("VERSION", "VersionHistory").
inline constexpr const char* kSettingsTable = "ktrx_settings";

}  // namespace ktrx::host
