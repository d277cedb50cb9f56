// TDbUpdate: brings the business database up to the schema the module expects from
// the upgrade script "Configs/Scripts_update.app". Applied group versions are kept
// in the database setting "VersionHistory" (joined by ",").
#pragma once

#include <memory>
#include <string>

#include "ktrx/host/db.h"

namespace pugi {
class xml_document;
}

namespace ktrx {

// Compares versions part by part ("."-separated): numerically where both parts
// are numbers, otherwise as text without regard to case; a missing part counts as
// 0. Answers <0, 0 or >0.
int CompareVersions(const std::string& a, const std::string& b);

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

}  // namespace ktrx
