// TDbUpdate: brings the business database up to the schema the module expects from
// the upgrade script "Configs/Scripts_update.app" (the rules are in
// util/schema_upgrade.h).
#pragma once

#include <memory>
#include <string>

#include "ktrx/host/db.h"
#include "util/schema_upgrade.h"

namespace pugi {
class xml_document;
}

namespace ktrx {

class TDbUpdate {
 public:
  // Loads the script from the configuration folder when it exists.
  explicit TDbUpdate(ComPtr<IDBConnection> db);
  TDbUpdate(ComPtr<IDBConnection> db, const std::string& scriptFile);
  ~TDbUpdate();

  // Runs every group up to version not yet applied, each group (and its history
  // entry) in one transaction. message is "OK" on success, else the failure.
  void Execute(const std::string& version, std::string& message);

 private:
  ComPtr<IDBConnection> db_;
  std::unique_ptr<pugi::xml_document> doc_;
};

// The upgrade's lines in the module's log.
UpgradeLog ModuleUpgradeLog();

}  // namespace ktrx
