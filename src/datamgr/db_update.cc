/*
 * Loads an upgrade script at construction and, when Execute is called, passes it with the
 * connection to RunSchemaUpgrade. If the script is absent or does not parse, doc_ stays null, and
 * Execute then answers "OK" without touching the database.
 */
#include "datamgr/db_update.h"

#include <filesystem>

#include <pugixml.hpp>

#include "frame/env.h"
#include "frame/log.h"

namespace ktrx {

TDbUpdate::TDbUpdate(ComPtr<IDBConnection> db)
    : TDbUpdate(std::move(db), CurrentEnv().ConfigFolder() + "Scripts_update.app") {}

TDbUpdate::TDbUpdate(ComPtr<IDBConnection> db, const std::string& scriptFile) : db_(std::move(db)) {
  if (!std::filesystem::is_regular_file(scriptFile)) return;
  auto doc = std::make_unique<pugi::xml_document>();
  pugi::xml_parse_result r = doc->load_file(scriptFile.c_str());
  if (r) doc_ = std::move(doc);
  else LogError("数据库升级脚本解析失败：" + scriptFile + " " + r.description());
}

// Defined here because the header only forward-declares pugi::xml_document, and unique_ptr needs
// the complete type to delete it.
TDbUpdate::~TDbUpdate() = default;

void TDbUpdate::Execute(const std::string& version, std::string& message) {
  if (!doc_) {
    message = "OK";
    return;
  }
  MethodTrace trace("TDbUpdate.Execute");
  LogMsg("TDbUpdate.Execute开始，CurVersion:" + version);
  RunSchemaUpgrade(*db_, *doc_, version, message, ModuleUpgradeLog());
}

UpgradeLog ModuleUpgradeLog() {
  return [](bool error, const std::string& line) { error ? LogError(line) : LogMsg(line); };
}

}  // namespace ktrx
