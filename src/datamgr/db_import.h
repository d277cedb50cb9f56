// TDataImport: copies one company's data from an old database file into a
// sub-application's current database, table by table, as the sub-application's
// migration script "<sub-application folder>config/<code>_DBScripts.xml" says:
//
//   <root><scripts>
//     <subapp dbname="WSSBMainCon_56" execTime="beforeInsert" execOnDestConn="1">
//       <script tablename="">delete from sb56_sbb</script>
//     </subapp>
//     <subapp dbname="WSSBMainCon_56">
//       <script tablename="sb56_sbb">select * from sb56_sbb where nsrsbh &lt;&gt; ''</script>
//     </subapp>
//   </scripts></root>
//
// A source table no script names is copied whole ("select * from <table>"). The
// rows a script selects go into the destination table of the same name, into the
// columns both have; names come from the databases' own catalogues and are
// quoted, values are bound (NULL as NULL, blobs from memory). The destination is
// written in one transaction, each table in a nested one, so an interrupted import
// leaves it as it was. Every statement that can run, runs; the import fails when
// any failed, with the list in LastError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ktrx/host/db.h"

namespace ktrx {

class TDataImport {
 public:
  // The process-wide instance, made on first use.
  static TDataImport& Instance();
  TDataImport();

  // Stores the keys and the script path and opens nothing yet but the
  // connections: kind 0 SQLite, 2 none, any other Access. key is the company's
  // taxpayer number (with appCode it selects the destination's connections).
  void SetConn(const std::string& appCode, const std::string& key, const std::string& destDbName,
               const std::string& sourceFile, const std::string& list, int32_t dbKind);
  // Runs one import with what SetConn left; true when everything was copied.
  bool ImportData();
  const std::string& LastError() const { return last_error_; }
  const std::string& ScriptFile() const { return script_file_; }

  // What the migration script holds for one database.
  struct Scripts {
    std::vector<std::string> beforeOnSource, beforeOnDest, afterOnDest, afterOnSource;
    std::vector<std::pair<std::string, std::string>> inserts;  // table, SQL
  };
  // Reads the scripts of destDbName from file; false with the reason.
  static bool GetAllScriptsFromXML(const std::string& file, const std::string& destDbName, Scripts& scripts,
                                   std::string& error);
  // Adds "select * from <table>" for each source table no insert script names.
  static void AddSqlNotInScripts(const std::vector<std::string>& sourceTables, Scripts& scripts);

  // Seams: the registry of named connections (default: the application
  // context's), the destination connection of (appCode, key, destDbName)
  // (default: the context's connections of that company), the sub-application
  // folder of a code (default: the platform manager's, with a trailing "/"), and
  // a hook called after each table ("table:<name>"), before the final commit
  // ("commit") and after it ("committed"), where tests fail or stop.
  std::function<ComPtr<IDBMechanisms>()> registry;
  std::function<ComPtr<IDBMechanism>(const std::string&, const std::string&, const std::string&)> destination;
  std::function<std::string(const std::string&)> subAppFolder;
  std::function<void(const std::string& step)> onStep;

 private:
  ComPtr<IDBMechanism> CreateConnection(int32_t kind, const std::string& name, const std::string& file);
  bool DoImport(IDBConnection* source, IDBConnection* dest, const Scripts& scripts);
  void DoExecSQL(const std::vector<std::string>& sqls, IDBConnection* con, const std::string& name);
  void ImportTableWithSQL(IDBConnection* source, IDBConnection* dest, const std::string& table,
                          const std::string& sql);
  void Fail(const std::string& text);

  std::string app_code_, key_, dest_db_name_, source_file_, script_file_, source_name_;
  std::vector<std::string> list_;
  std::vector<std::string> source_tables_;
  ComPtr<IDBMechanism> source_, dest_;
  std::string last_error_;
};

}  // namespace ktrx
