#include "datamgr/db_clean.h"

#include <filesystem>

#include <pugixml.hpp>

#include "datamgr/company_databases.h"
#include "datamgr/conditions.h"
#include "frame/env.h"
#include "frame/log.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace fs = std::filesystem;
namespace {

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// name=value lines; the first entry of a name wins.
std::string ParamValue(const std::string& params, const std::string& name) {
  for (const std::string& line : SplitLines(params)) {
    size_t eq = line.find('=');
    if (eq != std::string::npos && EqualsIgnoreCase(Trim(line.substr(0, eq)), name)) return line.substr(eq + 1);
  }
  return {};
}

pugi::xml_node FindSubApp(const pugi::xml_document& doc, const std::string& appid) {
  for (pugi::xpath_node n : doc.select_nodes("//subapp"))
    if (n.node().attribute("appid").value() == appid) return n.node();
  return {};
}

pugi::xml_node FindDatabase(const pugi::xml_node& subapp, const std::string& dbName) {
  for (pugi::xml_node c : subapp.children())
    if (c.type() == pugi::node_element && EqualsIgnoreCase(c.attribute("dbname").value(), dbName)) return c;
  return {};
}

}  // namespace

std::vector<std::string> NamedParameters(const std::string& sql) {
  std::vector<std::string> names;
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      quote = c;
      continue;
    }
    if (c == '[') {
      quote = ']';
      continue;
    }
    if ((c == ':' || c == '@' || c == '$') && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
      size_t j = i + 1;
      while (j < sql.size() && IsNameChar(sql[j])) ++j;
      std::string name = sql.substr(i + 1, j - i - 1);
      bool seen = false;
      for (const std::string& n : names) seen = seen || EqualsIgnoreCase(n, name);
      if (!seen) names.push_back(name);
      i = j - 1;
    }
  }
  return names;
}

TCleanDbTools::TCleanDbTools() : TCleanDbTools(CurrentEnv().AppFolder() + "config/") {}

TCleanDbTools::TCleanDbTools(std::string configFolder) : config_folder_(std::move(configFolder)) {}

int32_t TCleanDbTools::CleanDatabase(const std::string& aQysh, const std::string& aAppid, const std::string& aDbName,
                                     const std::string& aScriptFile, const std::string& aParams,
                                     const std::string& aBackupSystem, std::string& errorMsg) {
  LogMsgFmt("CleanDatabase.aQysh=%s, aAppid=%s, aDbName=%s, aScriptFile=%s,aParams=%s, aBackupSystem=%s", aQysh,
            aAppid, aDbName, aScriptFile, aParams, aBackupSystem);
  errorMsg.clear();
  std::set<std::string> visited;
  try {
    return Execute(aQysh, aAppid, aDbName, aScriptFile.empty() ? "CleanDbScripts.xml" : aScriptFile, aParams,
                   aBackupSystem, visited, errorMsg);
  } catch (const std::exception& e) {
    errorMsg = e.what();
    LogError("[TCleanDbTools.CleanDatabase]" + errorMsg);
    return -1;
  }
}

int32_t TCleanDbTools::Execute(const std::string& qysh, const std::string& appid, const std::string& dbName,
                               const std::string& scriptFile, const std::string& params,
                               const std::string& backupSystem, std::set<std::string>& visited,
                               std::string& errorMsg) {
  MethodTrace trace("TCleanDbTools.Execute");
  int32_t result = -1;
  std::string failure;
  std::string jumpFile;
  std::string current;
  try {
    if (!IsPlainFileName(scriptFile)) {
      failure = Format("脚本文件名[%s]无效：只能是配置目录中的文件名。", scriptFile);
    } else if (!visited.insert(AsciiLower(scriptFile)).second) {
      failure = Format("脚本文件[%s]被重复跳转，已停止。", scriptFile);
    } else if (static_cast<int>(visited.size()) > kMaxChain) {
      failure = Format("脚本跳转超过%d层，已停止：%s", kMaxChain, scriptFile);
    }
    std::string path = config_folder_ + scriptFile;
    pugi::xml_document doc;
    pugi::xml_node database;
    std::error_code ec;
    if (failure.empty()) {
      if (!fs::is_regular_file(path, ec)) {
        failure = path + "不存在。";
      } else if (pugi::xml_parse_result r = doc.load_file(path.c_str()); !r) {
        failure = Format("脚本文件[%s]解析失败：%s", path, std::string(r.description()));
      } else if (pugi::xml_node subapp = FindSubApp(doc, appid); !subapp) {
        failure = Format("%s不存在%s的配置。", scriptFile, appid);
      } else if (database = FindDatabase(subapp, dbName); !database) {
        failure = Format("%s不存在%s的配置。", scriptFile, dbName);
      }
    }
    CompanyDatabase target;
    if (failure.empty()) {
      std::vector<CompanyDatabase> dbs;
      std::string error;
      bool found = false;
      if (ReadCompanyDatabases(appid, qysh, dbs, error))
        for (const CompanyDatabase& d : dbs)
          if (!found && EqualsIgnoreCase(d.connName, dbName)) {
            target = d;
            found = true;
          }
      if (!found) failure = Format("%s不存在%s的db连接信息。", appid, dbName) + (error.empty() ? "" : error);
      else if (!fs::exists(target.file, ec)) failure = target.file + "不存在。";
    }
    if (failure.empty()) {
      jumpFile = Trim(database.attribute("jumpfile").value());
      std::string system = backupSystem.empty() ? Trim(database.child_value("backupsystem")) : backupSystem;
      if (!system.empty()) LogMsgFmt("清理数据库[%s]，备份系统：%s", target.file, system);
      std::string kind = DatabaseKind(target.connectionType);
      std::string openError;
      ComPtr<IDBConnection> con = OpenDatabaseFile(target.file, kind, openError);
      std::vector<std::string> failed;
      if (!con) {
        failed.push_back(openError);
      } else {
        for (pugi::xml_node s : database.child("scripts").children("script")) {
          current = Trim(s.child_value());
          if (current.empty()) continue;
          DBParams bound;
          for (const std::string& name : NamedParameters(current)) bound.push_back({name, ParamValue(params, name)});
          if (!con->ExecSQL(current, bound)) {
            std::string error;
            con->GetLastError(error);
            LogErrorFmt("数据库脚本执行失败[%s]：%s", current, error);
            failed.push_back(Format("数据库脚本执行失败[%s]：%s", current, error));
          }
        }
        current.clear();
      }
      if (kind == "SQLITE" && con) {
        if (con->ExecSQL("VACUUM", {})) {
          LogMsg("SQLITE数据库压缩成功:" + target.file);
        } else {
          std::string error;
          con->GetLastError(error);
          LogError("SQLITE数据库压缩失败:" + target.file);
          failed.push_back("SQLITE数据库压缩失败:" + target.file + ";error:" + error);
        }
      } else if (kind == "MSACCESS") {
        // The Jet engine's compaction does not exist here; the file stays as it was.
        std::string text = "ACCESS数据库压缩失败:" + target.file + ";error:Access数据库在本系统中不可用";
        LogError(text);
        failed.push_back(text);
      }
      for (const std::string& f : failed) failure += (failure.empty() ? "" : "\r\n") + f;
      result = failed.empty() ? 0 : -1;
    }
  } catch (const std::exception& e) {
    failure = Format("数据库脚本执行失败[%s]", current) + e.what();
    jumpFile.clear();
    result = -1;
  }
  if (!failure.empty()) result = -1;
  errorMsg = failure;
  if (!jumpFile.empty()) {
    LogMsgFmt("跳转到脚本：%s", jumpFile);
    std::string chained;
    int32_t next = Execute(qysh, appid, dbName, jumpFile, params, backupSystem, visited, chained);
    if (next != 0) {
      result = -1;
      errorMsg += (errorMsg.empty() ? "" : "\r\n") + chained;
    }
  }
  LogMsgFmt("TCleanDbTools.Execute.Result=%d,aErrorMsg=%s", result, errorMsg);
  return result;
}

}  // namespace ktrx
