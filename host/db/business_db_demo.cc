// Demo data: the business database "Data/Data.db" of a new agency root, created
// from the module's upgrade script "Configs/Scripts_update.app" (copied there from
// the product's files), as an installation ships it.
#include <filesystem>
#include <stdexcept>

#include <pugixml.hpp>

#include "host/db/sqlite_db.h"
#include "host/demo.h"
#include "util/encoding.h"

namespace ktrx::host {
namespace {

void CreateBusinessDatabase(const std::string& root, const DemoOptions&) {
  namespace fs = std::filesystem;
  fs::path script = fs::path(root) / "Configs" / "Scripts_update.app";
  if (!fs::exists(script)) return;
  pugi::xml_document doc;
  if (!doc.load_file(script.c_str())) throw std::runtime_error("升级脚本解析失败：" + script.string());
  std::string error;
  ComPtr<IDBConnection> db = OpenSqliteConnection((fs::path(root) / "Data" / "Data.db").string(), error);
  if (!db) throw std::runtime_error(error);
  // Every group runs, as a fresh database needs; the history and version are
  // written the way the module's upgrade keeps them (versions joined by ",").
  std::string history, version;
  for (const pugi::xml_node& group : doc.document_element().children()) {
    if (group.type() != pugi::node_element || !EqualsIgnoreCase(group.name(), "scripts")) continue;
    if (!db->BeginTrans()) throw std::runtime_error("开始事务失败");
    for (const pugi::xml_node& sql : group.children()) {
      if (!EqualsIgnoreCase(sql.name(), "sql") || std::string(sql.text().get()).empty()) continue;
      if (!db->ExecSQL(sql.text().get(), {}) && !EqualsIgnoreCase(sql.attribute("allowfail").value(), "true")) {
        db->GetLastError(error);
        db->RollbackTrans();
        throw std::runtime_error("业务数据库创建失败：" + error);
      }
    }
    db->CommitTrans();
    version = group.attribute("version").value();
    history += (history.empty() ? "" : ",") + version;
  }
  db->WriteSetting("VersionHistory", history);
  db->WriteSetting("VERSION", version);
}

[[maybe_unused]] const bool kRegistered = (RegisterDemoStep(20, "business database", CreateBusinessDatabase), true);

}  // namespace
}  // namespace ktrx::host
