// The business database's schema upgrade: the groups of an upgrade script
// ("scripts" elements with a "version", holding "sql" statements with the optional
// attributes "check" and "allowfail") run in file order up to a version, each group
// once. Applied group versions are kept in the database setting "VersionHistory"
// (joined by ","). The module runs it at start-up; the host's demo agency creates
// its database with it.
#pragma once

#include <functional>
#include <string>

#include "ktrx/host/db.h"

namespace pugi {
class xml_document;
}

namespace ktrx {

// The schema version this module is built for: stored under "VERSION" once the
// upgrade to it has succeeded.
inline constexpr char kModuleVersion[] = "1.1";

// Compares versions part by part ("."-separated): numerically where both parts
// are numbers, otherwise as text without regard to case; a missing part counts as
// 0. Answers <0, 0 or >0.
int CompareVersions(const std::string& a, const std::string& b);

// Where the upgrade reports what it did: a line of the log, as an error or not.
using UpgradeLog = std::function<void(bool error, const std::string& line)>;

// Runs every group of script up to version not yet applied, each group (and its
// history entry) in one transaction. message is "OK" on success, else the failure.
void RunSchemaUpgrade(IDBConnection& db, const pugi::xml_document& script, const std::string& version,
                      std::string& message, const UpgradeLog& log);

// Reads the upgrade script file, runs it up to kModuleVersion and stores
// kModuleVersion under "VERSION" after "OK". A missing script is "OK" and leaves
// "VERSION" as it is. Answers false with message set when anything failed.
bool UpgradeToModuleVersion(IDBConnection& db, const std::string& scriptFile, std::string& message,
                            const UpgradeLog& log);

}  // namespace ktrx
