// The data-management tool beside the module, "svrlib://velmora.ktrx/DataMgrUtil.svr":
// its data tool backs chosen companies up into a folder, one ZIP archive per
// company holding every database file of the company in every sub-system it
// belongs to ("<code>/<file name>"). Each SQLite file is copied with SQLite's
// online backup, so a database in use is copied as one consistent state; the
// archive is written under a temporary name and renamed when complete.
//
// When the archive of a company already exists, the tool asks the page
//   {"type":"confirm","title":"数据备份","message":"…是否覆盖？","nsrsbh":"…","file":"…"}
// and overwrites it only on an answer {"answer":"yes"} (or true, or "是"); any
// other answer, or none, keeps it and writes "<nsrsbh>_<yyyyMMddhhnnss>.zip"
// (with "_<n>" added while that name is taken).
#include <sqlite3.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include <fstream>

#include "host/company/company_store.h"
#include "host/db/db_service.h"
#include "host/host.h"
#include "ktrx/host/data_mgr_util.h"
#include "util/encoding.h"
#include "util/paths.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {
namespace fs = std::filesystem;

// The file of one configured database for a company: "_<nsrsbh>" before the
// extension of the data source, below the sub-system's user folder when relative.
std::string CompanyFileOf(const std::string& dataSource, const std::string& userFolder, const std::string& nsrsbh) {
  // With a data source that comes out as data/kb.db, the user folder /u/ and the number 123, the
  // result is /u/data/kb_123.db. Normalizing works on the text alone, so the file need not exist.
  fs::path p(LocalPath(dataSource));
  if (!IsAbsolutePath(p.string())) p = fs::path(userFolder) / p;
  std::string stem = p.stem().string() + "_" + nsrsbh;
  return (p.parent_path() / (stem + p.extension().string())).lexically_normal().string();
}

// Copies the main database of from into to, page by page. The source is opened read-only, so a
// missing file is an error and is not created.
bool OnlineBackup(const std::string& from, const std::string& to, std::string& error) {
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  bool ok = false;
  if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(src, 5000);
    if (sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main")) {
      int rc;
      // Copies 256 pages per step, so that other connections can write between steps. Busy and
      // locked are passing states: it waits 20 ms and tries again. Any other code ends the loop,
      // and only SQLITE_DONE means a complete copy.
      while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        if (rc != SQLITE_OK) sqlite3_sleep(20);
      sqlite3_backup_finish(b);
      ok = rc == SQLITE_DONE;
    }
    // SQLite records backup errors on the destination connection, so the message is read from dst.
    if (!ok) error = std::string("备份数据库失败") + from + "：" + sqlite3_errmsg(dst);
  } else {
    error = std::string("无法打开数据库") + from + "：" + (src ? sqlite3_errmsg(src) : "");
  }
  // SQLite hands out a connection even when opening fails, so both are closed on every path;
  // closing a null one does nothing.
  sqlite3_close(src);
  sqlite3_close(dst);
  return ok;
}

// Local time as fourteen digits, such as 20240131090507. Two calls within one second give the same
// text, so callers must still look for a taken name.
std::string Stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

bool SaysYes(const std::string& answer) {
  if (answer.empty()) return false;
  // Parsing without exceptions turns malformed text into a discarded value, which is neither
  // object, boolean nor string and so counts as no.
  nlohmann::json a = nlohmann::json::parse(answer, nullptr, false);
  if (a.is_object() && a.contains("answer")) a = a["answer"];
  if (a.is_boolean()) return a.get<bool>();
  if (!a.is_string()) return false;
  std::string s = AsciiLower(a.get<std::string>());
  // Only strings get here: "1" agrees, while the number 1 has already been refused.
  return s == "yes" || s == "y" || s == "true" || s == "1" || s == "是";
}

// Backup checks the request as a whole and then hands the companies one by one to BackupCompany.
// Both answer 0 on success and -1 on failure, with the reason in message.
class TDataTool : public Implements<ComObject, IDataTool> {
 public:
  void SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& list) override {
    list.clear();
    // Pieces are trimmed and blank ones dropped: " a ; ;b" split at the semicolon gives "a" and
    // "b".
    for (const std::string& piece : SplitToList(text, separator))
      if (std::string t = Trim(piece); !t.empty()) list.push_back(t);
  }

  int32_t Backup(const std::string& qylist, const std::string& targetFolder, int32_t, int32_t, std::string& message,
                 DataToolBaseFuncProc, DataToolAskPageProc askPage, bool, bool) override {
    message.clear();
    try {
      std::error_code ec;
      if (!IsAbsolutePath(targetFolder) || !fs::is_directory(targetFolder, ec)) {
        message = "备份目录不存在：" + targetFolder;
        return -1;
      }
      std::vector<std::string> companies;
      SplitText(qylist, ";", companies);
      if (companies.empty()) {
        message = "没有选择要备份的企业。";
        return -1;
      }
      // All numbers are checked before the first archive is written, so a bad one late in the list
      // leaves nothing half done. The number also becomes part of file names further on.
      for (const std::string& n : companies)
        if (!IsValidTaxNumber(n)) {
          message = "纳税人识别号[" + n + "]格式不正确。";
          return -1;
        }
      // The first failure ends the run; archives of companies before it stay in the folder.
      for (const std::string& n : companies)
        if (int32_t rc = BackupCompany(n, targetFolder, askPage, message); rc != 0) return rc;
      message = "备份完成。";
      return 0;
    } catch (const std::exception& e) {
      // Exceptions from the file system, JSON or store code become an ordinary failure here and do
      // not reach the caller.
      message = e.what();
      return -1;
    }
  }

 private:
  int32_t BackupCompany(const std::string& nsrsbh, const std::string& folder, DataToolAskPageProc askPage,
                        std::string& message) {
    HostEnv& env = HostEnv::Get();
    CompanyStore store(CompanyStore::PathFor(env.root()));
    StoredCompany company;
    if (!store.Get(nsrsbh, company)) {
      message = "企业[" + nsrsbh + "]不存在。";
      return -1;
    }
    // The list is complete before anything is written, so a company without files fails without
    // asking the page or creating a folder.
    std::vector<std::pair<std::string, std::string>> files;  // entry name, file
    for (const std::string& code : company.subApps) {
      std::vector<DBConfigEntry> entries;
      std::string error;
      // A sub-system whose configuration cannot be read is passed over; the others are still
      // backed up.
      if (!DBService()->GetConfigReader()->Parse(env.SubAppUserPath(code) + "DBConfig.xml", entries, error)) continue;
      for (const DBConfigEntry& e : entries) {
        std::string file = CompanyFileOf(e.dataSource, env.SubAppUserPath(code), nsrsbh);
        std::error_code ec;
        // A configured database need not exist for each company, so missing files are skipped. The
        // code in front keeps files of the same name from two sub-systems apart in the archive.
        if (fs::is_regular_file(file, ec)) files.emplace_back(code + "/" + fs::path(file).filename().string(), file);
      }
    }
    if (files.empty()) {
      message = "企业[" + nsrsbh + "]没有可备份的数据库文件。";
      return -1;
    }
    std::string archive = folder + nsrsbh + ".zip";
    std::error_code ec;
    if (fs::exists(archive, ec)) {
      std::string answer;
      // Without a page to ask, the answer stays empty. SaysYes takes that as no, so the existing
      // archive is kept.
      if (askPage) {
        nlohmann::json q = {{"type", "confirm"},
                  {"title", "数据备份"},
                  {"message", "企业[" + nsrsbh + "]的备份文件已存在：" + archive + "，是否覆盖？"},
                  {"nsrsbh", nsrsbh},
                  {"file", archive}};
        askPage(q.dump(), answer);
      }
      if (!SaysYes(answer)) {
        std::string base = folder + nsrsbh + "_" + Stamp();
        archive = base + ".zip";
        // Tries the plain stamped name first, then the same with _1, _2 and so on until one is
        // free.
        for (int n = 1; fs::exists(archive, ec); ++n) archive = base + "_" + std::to_string(n) + ".zip";
      }
    }
    // The work folder lies beside the archive, on the same file system, so that the final rename
    // needs no copying. The process id keeps two running hosts apart.
    std::string work = folder + "." + nsrsbh + "." + std::to_string(::getpid()) + ".backup-tmp";
    // Removes what a run with the same process id may have left behind.
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    // Removes the work folder on every way out, including exceptions. The error code overload is
    // used because a destructor must not throw.
    struct Cleanup {
      std::string dir;
      ~Cleanup() {
        std::error_code e;
        fs::remove_all(dir, e);
      }
    } cleanup{work};
    std::string zipTmp = work + "/archive.zip";
    int zerr = 0;
    zip_t* z = zip_open(zipTmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (!z) {
      message = "无法创建备份文件：" + archive;
      return -1;
    }
    int i = 0;
    for (const auto& [entry, file] : files) {
      // Copies are numbered, 0.db, 1.db and so on, since files of different sub-systems may share
      // a name.
      std::string copy = work + "/" + std::to_string(i++) + ".db";
      std::string error;
      bool sqlite = false;
      {
        // The block closes the file again before it is copied.
        std::ifstream in(file, std::ios::binary);
        char head[16] = {0};
        in.read(head, sizeof head);
        // A file shorter than this leaves zeros in head, does not match and is copied as plain
        // bytes.
        sqlite = std::string(head, 15) == "SQLite format 3";
      }
      // Both branches are true on failure. Only OnlineBackup fills error, so an empty one below
      // points to the plain copy.
      if (sqlite ? !OnlineBackup(file, copy, error) : !fs::copy_file(file, copy, ec)) {
        zip_discard(z);
        message = error.empty() ? "复制文件失败：" + file : error;
        return -1;
      }
      // libzip does not read the copy until zip_close, so the copies must stay in place for the
      // whole loop and the close.
      zip_source_t* src = zip_source_file(z, copy.c_str(), 0, -1);
      // Once added, the source belongs to the archive; after a failed add it is still ours to
      // free. The overwrite flag lets a file that is configured twice replace its own entry where
      // adding it again would fail.
      if (!src || zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        if (src) zip_source_free(src);
        zip_discard(z);
        message = "写入备份文件失败：" + archive;
        return -1;
      }
    }
    // The archive is really written here. A failed close leaves the handle open, so it has to be
    // discarded.
    if (zip_close(z) != 0) {
      zip_discard(z);
      message = "写入备份文件失败：" + archive;
      return -1;
    }
    // Replaces an existing archive in one step; until then the old one is untouched, whatever
    // failed before.
    fs::rename(zipTmp, archive, ec);
    if (ec) {
      message = "写入备份文件失败：" + archive + "：" + ec.message();
      return -1;
    }
    return 0;
  }
};

class TDataMgrUtil : public Implements<ComObject, IDataMgrUtil> {
 public:
  ComPtr<IDataTool> CreateDataTool(int32_t, const std::string&, const std::string&, int32_t) override {
    return ComPtr<IDataTool>::Adopt(new TDataTool);
  }
};

// The global object below registers the service from its constructor, during static
// initialization. Each request gets a new TDataMgrUtil.
struct Setup {
  Setup() {
    RegisterBesideModuleService("velmora.ktrx", "DataMgrUtil.svr", [](const std::string&) -> ComPtr<IInterface> {
      return ComPtr<IInterface>::Adopt(static_cast<IDataMgrUtil*>(new TDataMgrUtil));
    });
  }
} g_setup;

}  // namespace
}  // namespace ktrx::host
