// TCleanDbTools: cleans one database of a sub-system for one company. The
// statements come from a script file in the module's "config/" folder
// ("CleanDbScripts.xml" unless the caller names another):
//
//   <cleandb>
//     <subapp appid="56">
//       <database dbname="WSSBMainCon_56" jumpfile="CleanDbScripts_2.xml">
//         <backupsystem>56</backupsystem>
//         <scripts>
//           <script>delete from sb56_sbb where nsrsbh = :qysh and sbssq &lt; :sbssq</script>
//         </scripts>
//       </database>
//     </subapp>
//   </cleandb>
//
// Each statement's named parameters (":name", "@name", "$name") are bound from the
// caller's parameter text (name=value lines; a missing name binds empty text).
// After the statements the database is compacted: SQLite by "VACUUM"; Access
// databases cannot be opened here, so their cleaning fails with the host's
// message and their compaction with its own. A "jumpfile" names a further script
// file of the same folder, run afterwards with the same arguments.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ktrx {

class TCleanDbTools {
 public:
  // configFolder: the folder of the script files, with a trailing "/"; by default
  // "config/" under the module's application folder.
  TCleanDbTools();
  explicit TCleanDbTools(std::string configFolder);

  // 0 when every statement and the compaction succeeded. Otherwise -1 with
  // errorMsg: the reason the run could not start, or the failed statements one a
  // line. The statements that can run, run.
  int32_t CleanDatabase(const std::string& aQysh, const std::string& aAppid, const std::string& aDbName,
                        const std::string& aScriptFile, const std::string& aParams, const std::string& aBackupSystem,
                        std::string& errorMsg);

  // How many script files one run may chain through "jumpfile".
  static constexpr int kMaxChain = 8;

 private:
  int32_t Execute(const std::string& qysh, const std::string& appid, const std::string& dbName,
                  const std::string& scriptFile, const std::string& params, const std::string& backupSystem,
                  std::set<std::string>& visited, std::string& errorMsg);

  std::string config_folder_;
};

// The names of the named parameters of a statement, in order of first use and
// without their prefix; text inside quotes is skipped.
std::vector<std::string> NamedParameters(const std::string& sql);

}  // namespace ktrx
