/*
 * Finds a company's database files through each sub-system's configuration and lists, cleans or
 * replaces them. Listing only reads. Cleaning and repairing close the company's connections first,
 * then checkpoint the file so that a copy of it is complete, and change it only once that copy
 * exists. A repair checks its whole request before it touches the disk; after its backups are
 * made, a failure leads to one handler that puts the files back. The public bool methods run
 * inside RunFrame, whose failure handler makes the result false.
 */
#include "datamgr/db_maintenance.h"

#include <dlfcn.h>
#include <fnmatch.h>

#include <filesystem>
#include <stdexcept>

#include "app/app_context.h"
#include "datamgr/company_databases.h"
#include "datamgr/db_clean.h"
#include "frame/env.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/host/plat_company_manager.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/tax_num_changer.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx {
namespace fs = std::filesystem;
namespace {

// The order of the rows is the order in which a company's sub-systems are listed. In a pattern the
// number replaces %s and the rest is a shell glob: for number 123, "taxdb_%s_*.backup" accepts
// taxdb_123_a.backup but not taxdb_123.backup, while "taxdb_%s*.backup" accepts both.
const MaintainedSubSystem kSubSystems[] = {
    {"56", "Data_%s.backup", "data_", "WSSBMainCon_56", "TaxNumModify_TYSB.so"},
    {"67", "taxdb_%s_*.backup", "taxdb_", "WSSBMainCon_67", "TaxNumModify_67.so"},
    {"99", "SDSData_%s.backup", "sdsdata_", "QYSDSHSQJMainCon", "TaxNumModify_99.so"},
    {"84", "ZZSNsgl_%s.backup", "zzsnsgl_", "ZZSNsglMainCon", "TaxNumModify_84.so"},
    {"68", "taxdb_%s*.backup", "", "", "TaxNumModify_B1.so"},
};

// The declaration table whose rows of other companies show that a database is
// shared, by main connection.
struct SharedTable {
  const char* connName;
  // Goes into the SQL text between double quotes, so it must not contain one.
  const char* table;
};
const SharedTable kConnections[] = {{"WSSBMainCon_67", "sb67_sbb"},
                                    {"WSSBMainCon_56", "sb56_sbb"},
                                    {"QYSDSHSQJMainCon", "SB99_sbb"},
                                    {"ZZSNsglMainCon", "zzs_ng_sbb"}};

// A missing key, a null and a value that is no object all give "". Other types give their JSON
// text, so a numeric action 1 reads the same as "1".
std::string Text(const nlohmann::ordered_json& o, const char* name) {
  if (!o.is_object()) return {};
  auto it = o.find(name);
  if (it == o.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// The name is for display only, so a failed lookup leaves it empty and the listing goes on.
std::string SubSystemName(const std::string& code) {
  try {
    return GetPlatformManager()->GetSubAppName(code);
  } catch (const std::exception&) {
    return {};
  }
}

// The codes the company belongs to, in the maintenance's order.
std::vector<std::string> CompanySubSystems(const std::string& nsrsbh) {
  std::vector<std::string> own;
  try {
    own = GetPlatCompanyManager()->GetCompanySubApps(nsrsbh);
  } catch (const std::exception& e) {
    LogError(std::string("[TMaintenaceMgr.CompanySubSystems]") + e.what());
  }
  std::vector<std::string> codes;
  // The fixed table drives the outer loop, which gives its order and drops unknown codes: {"67",
  // "23", "56"} becomes {"56", "67"}. Every code returned therefore has an entry in kSubSystems.
  for (const MaintainedSubSystem& s : kSubSystems)
    for (const std::string& c : own)
      if (c == s.code) codes.push_back(c);
  return codes;
}

// Looks at the folder's own regular files, not at subfolders, and ignores case in names. A folder
// that cannot be read yields no entries and so "".
std::string NewestBackup(const std::string& folder, const std::string& pattern, const std::string& nsrsbh) {
  std::string glob = StrReplace(pattern, "%s", nsrsbh);
  std::error_code ec;
  std::string best;
  fs::file_time_type bestTime{};
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    if (!e.is_regular_file(ec)) continue;
    std::string name = e.path().filename().string();
    if (fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    fs::file_time_type t = e.last_write_time(ec);
    // The epoch of file_time_type is unspecified, so a default value is not sure to be older than
    // a real file; the empty check takes the first match whatever its time. On equal times the
    // first one found stays.
    if (best.empty() || t > bestTime) {
      best = e.path().string();
      bestTime = t;
    }
  }
  return best;
}

// Works on the text alone: "/a/./b" and "/a/x/../b" both become "/a/b". Links are not followed and
// the file need not exist.
std::string Normal(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// False means either an unreadable configuration or no such connection; the reason is dropped, and
// out is left as it was.
bool FindEntry(const std::string& appCode, const std::string& nsrsbh, const std::string& connName,
               CompanyDatabase& out) {
  std::vector<CompanyDatabase> dbs;
  std::string error;
  if (!ReadCompanyDatabases(appCode, nsrsbh, dbs, error)) return false;
  for (const CompanyDatabase& d : dbs)
    if (EqualsIgnoreCase(d.connName, connName)) {
      out = d;
      return true;
    }
  return false;
}

// SQLite keeps its write-ahead log and shared memory beside the database. Left next to a different
// file of the same name, they would no longer belong to it. Call this only after a checkpoint, as
// the log may hold committed rows. A companion that does not exist is no error.
void RemoveCompanions(const std::string& file) {
  for (const char* companion : {"-wal", "-shm"}) {
    std::error_code ec;
    fs::remove(file + companion, ec);
    if (ec) throw std::runtime_error("删除企业数据库失败-" + file + companion + "：" + ec.message());
  }
}

// Puts backup in place of file through a temporary copy, so that file is always
// a whole database.
bool PutBack(const std::string& backup, const std::string& file, std::string& error) {
  std::string tmp = file + ".restore-tmp";
  if (!CopyFileDurably(backup, tmp, true, error)) return false;
  try {
    // Done after the copy has succeeded and before the rename, so the restored file never stands
    // beside the log of the one it replaces.
    RemoveCompanions(file);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return RenameDurably(tmp, file, error);
}

}  // namespace

// The pointer leads into a static table, so it stays valid and nobody has to free it.
const MaintainedSubSystem* FindMaintainedSubSystem(const std::string& code) {
  for (const MaintainedSubSystem& s : kSubSystems)
    if (code == s.code) return &s;
  return nullptr;
}

TMaintenaceMgr::TMaintenaceMgr() {
  closeConnections = [](const std::string& nsrsbh) {
    try {
      GetAppContext()->CloseMechanismsByNsrsbh(nsrsbh, false);
    } catch (const std::exception& e) {
      // A failure to close is logged and goes no further; the caller gets no sign of it.
      LogError(std::string("[TMaintenaceMgr.CloseConnections]") + e.what());
    }
  };
  now = [] { return CurrentEnv().Now(); };
}

std::string TMaintenaceMgr::CompanyName(const std::string& nsrsbh) {
  try {
    for (const CompanyBrief& c : CurrentEnv().Companies())
      if (EqualsIgnoreCase(c.nsrsbh, nsrsbh)) return c.qymc;
  } catch (const std::exception& e) {
    LogError(std::string("[TMaintenaceMgr.CompanyName]") + e.what());
  }
  return {};
}

// The items are independent: a failure adds its line, makes the final result false and moves on to
// the next item. A database is cleaned only after its own backup succeeded.
bool TMaintenaceMgr::BackupBeforeClean(const Json& items, std::string& result) {
  result.clear();
  bool ok = true;
  // Puts the break before each line but the first, so the result has no trailing one.
  auto line = [&](const std::string& text) { result += (result.empty() ? "" : "\r\n") + text; };
  return RunFrame({.method = "TMaintenaceMgr.BackupBeforeClean", .log = FrameLog::kNone}, [&] {
    if (!items.is_array()) {
      line("清理数据库的参数应为数组。");
      return false;
    }
    for (const Json& item : items) {
      std::string nsrsbh = Text(item, "nsrsbh");
      // An item may carry its number only in the parameter text, as in "qysh=123;".
      if (nsrsbh.empty()) nsrsbh = GetParamValue(Text(item, "params"), "qysh");
      std::string appcode = Text(item, "appcode"), dbname = Text(item, "dbname");
      CompanyDatabase db;
      if (!FindEntry(appcode, nsrsbh, dbname, db)) {
        line(Format("[%s]%s：%s不存在%s的db连接信息。", nsrsbh, dbname, appcode, dbname));
        ok = false;
        continue;
      }
      std::error_code ec;
      if (!fs::exists(db.file, ec)) {
        line(db.file + "不存在。");
        ok = false;
        continue;
      }
      closeConnections(nsrsbh);
      std::string backup = db.folder + "bak_" + dbname + "_" + nsrsbh + "_" + CompactTime(now());
      std::string error;
      // The checkpoint moves committed rows from the log into the main file, the only one copied;
      // without it the backup could lack the latest changes. The name is exact to the second, and
      // a name already taken makes the copy fail, so that item stays uncleaned.
      if (!CheckpointDatabaseFile(db.file, error) || !CopyFileDurably(db.file, backup, false, error)) {
        LogError("清理数据前备份数据库原文件失败-" + db.file + "：" + error);
        line(Format("[%s]%s备份失败，未清理：%s", nsrsbh, dbname, error));
        ok = false;
        continue;
      }
      LogMsgFmt("清理数据前备份数据库原文件-%s,备份后文件-%s", db.file, backup);
      std::string msg;
      std::string params = "qysh=" + nsrsbh + "\nnsrsbh=" + nsrsbh;
      // Zero means success. The number is passed under both names so that a cleaning script can
      // bind either.
      if (TCleanDbTools().CleanDatabase(nsrsbh, appcode, dbname, "", params, "", msg) == 0) {
        line(Format("[%s]%s清理完成，备份文件：%s", nsrsbh, dbname, backup));
      } else {
        line(Format("[%s]%s清理失败：%s", nsrsbh, dbname, msg));
        ok = false;
      }
    }
    return ok;
  }, [&](const std::string& text) {
    LogErrorFmt("TMaintenaceMgr.CleanDataBase发生异常-%s", text);
    // Lines of earlier items are kept, so the caller still sees what was done before the
    // exception.
    line(text);
    return false;
  });
}

bool TMaintenaceMgr::GetDatabase(const std::string& nsrsbh, Json& details) {
  return RunFrame({.method = "TMaintenaceMgr.GetDatabase"}, [&]() -> bool {
    bool failed = false;
    std::string qymc = CompanyName(nsrsbh);
    for (const std::string& code : CompanySubSystems(nsrsbh)) {
      std::vector<CompanyDatabase> dbs;
      std::string error;
      if (!ReadCompanyDatabases(code, nsrsbh, dbs, error)) {
        LogError(error);
        failed = true;
        continue;
      }
      // Cannot be null, because CompanySubSystems returns only codes found in the same table.
      const MaintainedSubSystem* system = FindMaintainedSubSystem(code);
      for (const CompanyDatabase& d : dbs) {
        Json row;
        row["nsrsbh"] = nsrsbh;
        row["qymc"] = qymc;
        // Left blank in a listing; Repair reads this key when the number is to be changed.
        row["oldnsrsbh"] = "";
        row["backupfile"] = NewestBackup(d.folder, system->backupPattern, nsrsbh);
        row["appcode"] = code;
        row["xtmc"] = SubSystemName(code);
        row["dbname"] = d.connName;
        row["localdb"] = fs::path(d.file).filename().string();
        row["dbpath"] = d.file;
        row["xf"] = "修复";
        details.push_back(std::move(row));
      }
    }
    // One readable sub-system is enough for true, and so is a company with no databases when
    // nothing failed. Rows already in details on entry count as listed.
    return !(failed && details.empty());
  }, [](const std::string&) { return false; });
}

bool TMaintenaceMgr::GetDBConnections(const std::string& nsrsbh, Json& details) {
  return RunFrame({.method = "TMaintenaceMgr.GetDBConnections"}, [&]() -> bool {
    std::vector<std::string> codes = CompanySubSystems(nsrsbh);
    for (const SharedTable& c : kConnections) {
      for (const std::string& code : codes) {
        CompanyDatabase d;
        std::error_code ec;
        if (!FindEntry(code, nsrsbh, c.connName, d) || !fs::is_regular_file(d.file, ec)) continue;
        Json row;
        row["nsrsbh"] = nsrsbh;
        row["appcode"] = code;
        row["dbname"] = d.connName;
        row["xtmc"] = SubSystemName(code);
        row["path"] = d.file;
        // In units of 1024 * 1024 bytes: a file of 1572864 bytes shows as "1.500".
        row["size"] = Format("%.3f", double(fs::file_size(d.file, ec)) / (1024.0 * 1024.0));
        // Stays 0 also when the file cannot be opened or lacks the table, so 0 does not prove that
        // the rows were counted.
        int64_t others = 0;
        std::string error;
        if (ComPtr<IDBConnection> con = OpenDatabaseFile(d.file, "SQLITE", error)) {
          ComPtr<IDBDataSet> ds;
          // Asks for the table first, as counting in a missing one would be an SQL error. SQLite
          // ignores case in table names but not in this comparison of text, hence the collation.
          if (con->OpenQueryParams("select count(1) as n from sqlite_master where type = 'table' and name = ? "
                                   "collate nocase",
                                   {{"", std::string(c.table)}}, ds) &&
              ds && ds->AsInteger("n") > 0 &&
              con->OpenQueryParams(std::string("select count(1) as n from \"") + c.table + "\" where nsrsbh <> ?",
                                   {{"", nsrsbh}}, ds) &&
              ds)
            others = ds->AsInteger("n");
        }
        row["othercount"] = others;
        details.push_back(std::move(row));
      }
    }
    return true;
  }, [](const std::string&) { return false; });
}

bool TMaintenaceMgr::RepairDatabase(const Json& params, std::string& message) {
  return RunFrame(
      {.method = "TMaintenaceMgr.RepairDatabase"},
      [&] {
        // Repair handles failures of its later steps itself; what escapes it, such as an exception
        // from the "backup" step hook, ends in the handler below.
        message.clear();
        return Repair(params, message);
      },
      [&](const std::string& text) {
        message = text;
        return false;
      });
}

// Works in four stages: check the request, close connections and back up both files, swap the
// chosen file in, then change the number if asked. Each refusal in the first stage returns before
// connections are closed or a file is written.
bool TMaintenaceMgr::Repair(const Json& params, std::string& message) {
  std::string appcode = Text(params, "appcode"), nsrsbh = Text(params, "nsrsbh");
  std::string dbpath = Text(params, "dbpath"), selectdb = Text(params, "selectdb");
  std::string action = Text(params, "action"), oldnsrsbh = Text(params, "oldnsrsbh");
  const MaintainedSubSystem* system = FindMaintainedSubSystem(appcode);
  if (!system) {
    message = "不支持的系统。";
    return false;
  }
  if (action != "1" && action != "2") {
    message = Format("不支持的操作[%s]。", action);
    return false;
  }
  if (action == "2" && (!IsValidTaxNumber(oldnsrsbh) || EqualsIgnoreCase(oldnsrsbh, nsrsbh))) {
    message = Format("原纳税人识别号[%s]不正确。", oldnsrsbh);
    return false;
  }
  std::vector<CompanyDatabase> dbs;
  if (!ReadCompanyDatabases(appcode, nsrsbh, dbs, message)) return false;
  const CompanyDatabase* entry = nullptr;
  // dbpath only picks an entry. The path written to later comes from the configuration, not from
  // the request.
  for (const CompanyDatabase& d : dbs)
    if (!dbpath.empty() && Normal(d.file) == Normal(dbpath)) entry = &d;
  if (!entry) {
    message = Format("数据库文件[%s]不是该企业在[%s]系统中的数据库。", dbpath, appcode);
    return false;
  }
  const std::string target = entry->file, folder = entry->folder;
  std::error_code ec;
  if (!IsFileInFolder(selectdb, folder)) {
    message = Format("所选文件[%s]不在该企业的数据目录中：%s", selectdb, folder);
    return false;
  }
  // Compares the files themselves, so another spelling of the path or a hard link to the same file
  // is caught too.
  if (fs::exists(target, ec) && fs::equivalent(selectdb, target, ec)) {
    message = "所选文件就是企业当前的数据库文件。";
    return false;
  }
  if (DatabaseKind(entry->connectionType) != "SQLITE") {
    message = "Access数据库在本系统中不可用：" + target;
    return false;
  }
  if (!CheckDatabaseFile(selectdb, message)) return false;

  // One stamp serves all the names of this repair, which lets the files it leaves be matched with
  // each other.
  const std::string time = CompactTime(now());
  const std::string tmp = target + ".repair-tmp";
  fs::remove(tmp, ec);  // what an interrupted repair left
  closeConnections(nsrsbh);
  LogMsg("断开数据库连接。");
  // After a change of number the company may not have a file yet. Then there is nothing to back
  // up, and undoing means removing the new file.
  bool hadOriginal = fs::exists(target, ec);
  std::string error;
  if (hadOriginal && !CheckpointDatabaseFile(target, error)) {
    message = "备份企业数据库文件失败。" + error;
    return false;
  }
  Step("backup");
  // Fails if the name is taken, so a second repair within the same second stops here, before the
  // company's file is replaced.
  if (!CopyFileDurably(selectdb, folder + "目标文件_" + time, false, error)) {
    LogError(error);
    message = "备份选定的文件失败。";
    return false;
  }
  const std::string original = folder + "原企业文件_" + time;
  if (hadOriginal && !CopyFileDurably(target, original, false, error)) {
    LogError(error);
    message = "备份企业数据库文件失败。";
    return false;
  }
  // Both stay empty until the old number's file is to be moved; the handler reads a non-empty
  // oldRenamed as a move to be undone.
  std::string oldFile, oldRenamed;
  try {
    // The temporary file lies in the same folder as the target, so the rename can replace it in
    // one step instead of writing into it.
    if (!CopyFileDurably(selectdb, tmp, true, error)) {
      LogError(error);
      throw std::runtime_error(Format("从%s复制文件至%s失败。", selectdb, target));
    }
    Step("copy");
    LogMsgFmt("修复企业数据库，从%s复制一份：%s", selectdb, target);
    RemoveCompanions(target);
    Step("companions");
    if (!RenameDurably(tmp, target, error)) {
      LogError(error);
      throw std::runtime_error(Format("从%s复制文件至%s失败。", selectdb, target));
    }
    Step("rename");
    LogMsg("备份数据库完成。");
    if (action == "1") {
      message = "修复成功。";
      return true;
    }
    CompanyDatabase old;
    // The old number may have no database of its own, or share the very file just replaced. In
    // both cases nothing is moved aside and only the target is changed.
    if (FindEntry(appcode, oldnsrsbh, entry->connName, old) && fs::exists(old.file, ec) &&
        !fs::equivalent(old.file, target, ec)) {
      closeConnections(oldnsrsbh);
      oldRenamed = folder + "原换证备份文件_" + time;
      if (!CheckpointDatabaseFile(old.file, error) || !RenameDurably(old.file, oldRenamed, error)) {
        LogError(error);
        // The move did not succeed, so the handler must not try to reverse it.
        oldRenamed.clear();
        throw std::runtime_error("旧税号文件重命名失败。");
      }
      oldFile = old.file;
      RemoveCompanions(oldFile);
    }
    Step("change");
    if (!ChangeTaxNum(*system, target, oldnsrsbh, nsrsbh, message)) throw std::runtime_error(message);
    return true;
  } catch (const std::exception& e) {
    // The first cause stays the caller's message; failures while restoring are only logged. The
    // original is copied back, not moved, so its backup remains.
    message = e.what();
    LogError(message);
    fs::remove(tmp, ec);
    std::string restoreError;
    if (hadOriginal) {
      if (!PutBack(original, target, restoreError))
        LogErrorFmt("恢复企业数据库失败-%s：%s", target, restoreError);
    } else {
      fs::remove(target, ec);
    }
    if (!oldRenamed.empty() && !RenameDurably(oldRenamed, oldFile, restoreError))
      LogErrorFmt("恢复旧税号文件失败-%s：%s", oldFile, restoreError);
    return false;
  }
}

// Loads the sub-system's library for this one call. Each outcome ends in message, with false for
// anything but a return code of 0.
bool TMaintenaceMgr::ChangeTaxNum(const MaintainedSubSystem& system, const std::string& dbFile,
                                  const std::string& oldNsrsbh, const std::string& newNsrsbh,
                                  std::string& message) {
  std::string library;
  try {
    library = GetPlatformManager()->GetSubAppPath(system.code) + "SZHYTaxChanger/" + system.changerLibrary;
    std::error_code ec;
    // dlopen searches the system's library folders for a name without a slash; requiring an
    // absolute path to a regular file ties the load to this one.
    if (library.empty() || library[0] != '/' || !fs::is_regular_file(library, ec)) {
      message = Format("ChangeTaxNum 换证失败,换证接口库不存在：%s", library);
      LogError(message);
      return false;
    }
    // RTLD_NOW resolves symbols here, so a missing one shows before the database is touched, not
    // in the middle of the change. RTLD_LOCAL keeps the library's symbols out of later lookups.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      message = Format("ChangeTaxNum 换证失败,换证接口库加载失败：%s", std::string(why ? why : library));
      LogError(message);
      return false;
    }
    // Unloads the library on every way out, the exceptions included.
    struct Close {
      void* h;
      ~Close() { dlclose(h); }
    } close{handle};
    auto proc = reinterpret_cast<DoTaxNumModifyProc>(dlsym(handle, kDoTaxNumModify));
    if (!proc) {
      message = Format("%s中未找到换证接口函数%s。", system.changerLibrary, std::string(kDoTaxNumModify));
      LogError(message);
      return false;
    }
    char buffer[1024] = {0};
    int32_t rc = proc(dbFile.c_str(), oldNsrsbh.c_str(), newNsrsbh.c_str(), buffer, int32_t(sizeof buffer));
    // If the library fills all 1024 bytes without a terminator, the text still ends inside the
    // buffer.
    buffer[sizeof buffer - 1] = 0;
    message = Format(rc == 0 ? "ChangeTaxNum 成功,%s" : "ChangeTaxNum 换证失败,%s", std::string(buffer));
    if (rc == 0) LogMsg(message);
    else LogError(message);
    return rc == 0;
  } catch (const std::exception& e) {
    message = Format("ChangeTaxNum发生异常-%s", std::string(e.what()));
    LogError(message);
    return false;
  }
}

}  // namespace ktrx
