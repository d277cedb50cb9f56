// Demo data: the business database "Data/Data.db" of a new agency root, created
// from the module's upgrade script "Configs/Scripts_update.app" (copied there from
// the product's files), as an installation ships it.
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "host/db/sqlite_db.h"
#include "host/program/demo.h"
#include "util/schema_upgrade.h"

namespace ktrx::host {
namespace {

void CreateBusinessDatabase(const std::string& root, const DemoOptions&) {
  namespace fs = std::filesystem;
  fs::path script = fs::path(root) / "Configs" / "Scripts_update.app";
  if (!fs::exists(script)) return;
  std::string error;
  ComPtr<IDBConnection> db = OpenSqliteConnection((fs::path(root) / "Data" / "Data.db").string(), error);
  if (!db) throw std::runtime_error(error);
  // The module's own upgrade, as its start-up runs it on an older database: a
  // fresh one runs every group up to the module's version.
  std::vector<std::string> failures;
  auto log = [&](bool isError, const std::string& line) {
    if (isError) failures.push_back(line);
  };
  if (!UpgradeToModuleVersion(*db, script.string(), error, log)) {
    for (const std::string& f : failures) error += "\n" + f;
    throw std::runtime_error("业务数据库创建失败：" + error);
  }
}

[[maybe_unused]] const bool kRegistered = (RegisterDemoStep(20, "business database", CreateBusinessDatabase), true);

}  // namespace
}  // namespace ktrx::host
