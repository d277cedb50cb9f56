// TMaintenaceMgr: the database maintenance of the host's database tools page.
// It lists a company's databases and connections in the sub-systems, backs the
// databases up and cleans them, repairs a company's database from a chosen file
// and changes a company's taxpayer number through the sub-system's own library.
//
// A repair never leaves the company without its database: the chosen file is
// copied to a temporary name in the database's folder and renamed into place, so
// the company's file is at every moment either the old one or the new one; on any
// failure the old one is put back from its backup.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace ktrx {

struct CompanyDatabase;

// What one sub-system keeps for maintenance (codes "56,67,99,84,68").
struct MaintainedSubSystem {
  const char* code;
  const char* backupPattern;  // "%s" is the taxpayer number; "*" any text
  const char* filePrefix;     // "" when the sub-system names none
  const char* mainConnection;  // "" when the sub-system names none
  const char* changerLibrary;  // in "<sub-system folder>SZHYTaxChanger/"
};
// Nil for a code the maintenance does not support.
const MaintainedSubSystem* FindMaintainedSubSystem(const std::string& code);

class TMaintenaceMgr {
 public:
  using Json = nlohmann::ordered_json;

  TMaintenaceMgr();

  // Backs each listed database up in its own folder as
  // "bak_<dbname>_<nsrsbh>_<yyyyMMddhhnnss>", then cleans it (TCleanDbTools with
  // the parameters qysh and nsrsbh). items: an array of objects with "nsrsbh" (or
  // a parameter text "params" holding "qysh="), "appcode" and "dbname". result:
  // one line per database. False when any database was not backed up or cleaned.
  bool BackupBeforeClean(const Json& items, std::string& result);

  // The company's databases of every sub-system it belongs to, one object each:
  // "nsrsbh", "qymc", "oldnsrsbh", "backupfile" (the newest backup of the
  // sub-system's pattern in the database's folder), "appcode", "xtmc", "dbname",
  // "localdb" (the file name), "dbpath" (the file) and "xf" ("修复"). Problems of
  // a sub-system's configuration are logged; false when nothing could be listed
  // and something failed.
  bool GetDatabase(const std::string& nsrsbh, Json& details);

  // The company's main connections "WSSBMainCon_67,WSSBMainCon_56,
  // QYSDSHSQJMainCon,ZZSNsglMainCon" whose file exists: "nsrsbh", "appcode",
  // "dbname", "xtmc", "path", "size" (megabytes, "0.000") and "othercount" (rows
  // of other companies in the database's declaration table).
  bool GetDBConnections(const std::string& nsrsbh, Json& details);

  // params: "appcode", "nsrsbh", "dbpath" (the company's database file),
  // "selectdb" (the chosen file, in the same folder), "action" ("1" repair from
  // the chosen file, "2" number change from "oldnsrsbh" to "nsrsbh"). message:
  // what was done, or why not.
  bool RepairDatabase(const Json& params, std::string& message);

  // Seams: closing the company's connections (default: the application
  // context's), the clock, and a hook called at each step of a repair ("backup",
  // "copy", "companions", "rename", "change") that tests use to fail or stop there.
  std::function<void(const std::string& nsrsbh)> closeConnections;
  std::function<std::chrono::system_clock::time_point()> now;
  std::function<void(const std::string& step)> onStep;

 private:
  bool Repair(const Json& params, std::string& message);
  bool ChangeTaxNum(const MaintainedSubSystem& system, const std::string& dbFile, const std::string& oldNsrsbh,
                    const std::string& newNsrsbh, std::string& message);
  std::string CompanyName(const std::string& nsrsbh);
  void Step(const std::string& step) {
    if (onStep) onStep(step);
  }
};

}  // namespace ktrx
