// The registry of database mechanisms: named, configured connections that the
// module and the host share (the main connection "KTRXMainCon", the company
// connections "<name>_<nsrsbh>" of the sub-systems).
#pragma once

#include <string>

#include "ktrx/host/db.h"

namespace ktrx::host {

// The connection types a mechanism is made for. "SQLITE" and "SQLITE3" open SQLite
// files; "ADO" and "MSACCESS" (Access databases) exist so that configurations
// naming them load, but connecting answers a clear error.
bool IsSqliteType(const std::string& type);
bool IsAccessType(const std::string& type);

// A new registry (the process-wide one is IDBService's).
ComPtr<IDBMechanisms2> NewMechanismRegistry();

// The text a mechanism of an Access type answers when asked to connect.
std::string AccessUnavailableText(const std::string& file);

}  // namespace ktrx::host
