// The XML files the module reads from its folders: the first byte of an input
// chooses the reader, the rest is the file. 0: the schema upgrade script, run on
// a fresh database; 1: a migration script of an import; 2: the declaration-state
// map; 3: a code dictionary; 4: a statement's named parameters (a cleaning
// script's statements).
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/sbzt_lists.h"
#include "datamgr/db_clean.h"
#include "datamgr/db_import.h"
#include "fuzz_support.h"
#include "host/db/sqlite_db.h"
#include "rest/rest_tax_company_info_gsds.h"
#include "util/encoding.h"
#include "util/schema_upgrade.h"
#include "util/strings.h"

using ktrx::fuzz::Check;

namespace {

// Statements that reach outside the database or can run without end are no part
// of what a script file tests here.
bool HarmlessSql(const pugi::xml_document& doc) {
  for (pugi::xpath_node n : doc.select_nodes("//*")) {
    std::string text = ktrx::AsciiLower(n.node().text().as_string());
    for (pugi::xml_attribute a : n.node().attributes()) text += " " + ktrx::AsciiLower(a.value());
    for (const char* word : {"attach", "recursive", "zeroblob", "randomblob", "vacuum", "pragma", "load_extension",
                             "printf", "replicate", "join"})
      if (text.find(word) != std::string::npos) return false;
  }
  return true;
}

void SchemaUpgrade(const std::string& text) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size()) || !HarmlessSql(doc)) return;
  std::string error;
  ktrx::ComPtr<ktrx::IDBConnection> db = ktrx::host::OpenSqliteConnection(":memory:", error);
  Check(db != nullptr, "an in-memory database opens");
  std::string message;
  ktrx::RunSchemaUpgrade(*db, doc, "99", message, [](bool, const std::string&) {});
  // A second run applies nothing new and so cannot fail where the first passed.
  if (message == "OK") {
    ktrx::RunSchemaUpgrade(*db, doc, "99", message, [](bool, const std::string&) {});
    Check(message == "OK", "a finished upgrade runs again cleanly");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      SchemaUpgrade(text);
      break;
    case 1: {
      std::string file = ktrx::fuzz::WriteScratchFile("scripts.xml", text), error;
      ktrx::TDataImport::Scripts scripts;
      if (ktrx::TDataImport::GetAllScriptsFromXML(file, "WSSBMainCon_56", scripts, error))
        ktrx::TDataImport::AddSqlNotInScripts({"sb56_sbb", "qy_xxb"}, scripts);
      break;
    }
    case 2: {
      std::string file = ktrx::fuzz::WriteScratchFile("SBZTMaps.xml", text), error;
      auto list = ktrx::MakeComAs<ktrx::IKTRXSBZTMapInfoList, ktrx::TKTRXSBZTMapInfoList>();
      if (ktrx::LoadSBZTMaps(file, list.get(), error)) {
        for (int32_t i = 0; i < list->Count(); ++i) {
          auto item = list->Items(i);
          Check(list->Find(item->GetAppCode(), item->GetCode()) != nullptr, "a loaded entry is found");
        }
      }
      break;
    }
    case 3: {
      pugi::xml_document doc;
      if (doc.load_buffer(text.data(), text.size())) {
        for (pugi::xml_node kind : doc.document_element().children())
          for (pugi::xml_node item : kind.children())
            ktrx::LookupCode(doc, kind.name(), item.attribute("dm").as_string());
        ktrx::LookupCode(doc, "", "");
      }
      break;
    }
    case 4:
      ktrx::NamedParameters(text);
      break;
  }
  return 0;
}
