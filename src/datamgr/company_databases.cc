#include "datamgr/company_databases.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/app_context.h"
#include "frame/services.h"
#include "ktrx/format.h"
#include "ktrx/host/platform_manager.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace fs = std::filesystem;

std::string DatabaseKind(const std::string& connectionType) {
  std::string t = AsciiUpper(connectionType);
  if (t == "SQLITE" || t == "SQLITE3") return "SQLITE";
  if (t == "ADO" || t == "MSACCESS" || t == "23") return "MSACCESS";
  return t;
}

bool ReadCompanyDatabases(const std::string& appCode, const std::string& nsrsbh, std::vector<CompanyDatabase>& out,
                          std::string& error) {
  out.clear();
  error.clear();
  if (!IsValidTaxNumber(nsrsbh)) {
    error = Format("纳税人识别号[%s]格式不正确。", nsrsbh);
    return false;
  }
  SubSystemDBConfig config;
  if (!ReadSubSystemDBConfig(appCode, config, error)) return false;
  std::string userFolder = GetPlatformManager()->GetSubAppUserPath(appCode);
  for (const DBConfigEntry& e : config.entries) {
    CompanyDatabase d;
    d.appCode = appCode;
    d.connName = e.name;
    d.connectionType = e.connectionType;
    std::string source = e.connectionType == "23" ? JetConnectionOf(e, userFolder, nsrsbh).dataSource : e.dataSource;
    d.file = CompanyDataSourcePath(source, userFolder, nsrsbh);
    if (d.file.empty()) continue;
    d.folder = fs::path(d.file).parent_path().string() + "/";
    d.connectionText = e.connectionText;
    d.params = e.params;
    out.push_back(std::move(d));
  }
  return true;
}

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsFileInFolder(const std::string& path, const std::string& folder) {
  std::error_code ec;
  if (path.empty() || folder.empty() || !fs::is_regular_file(path, ec)) return false;
  fs::path file = fs::canonical(path, ec);
  if (ec) return false;
  fs::path dir = fs::canonical(folder, ec);
  if (ec) return false;
  return file.parent_path() == dir;
}

std::string CompactTime(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
  return buf;
}

namespace {

std::string ErrnoText(const std::string& what) { return what + "：" + std::strerror(errno); }

bool SyncFolderOf(const std::string& file) {
  std::string dir = fs::path(file).parent_path().string();
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool CopyFileDurably(const std::string& from, const std::string& to, bool overwrite, std::string& error) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = ErrnoText("无法打开文件" + from);
    return false;
  }
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL);
  int out = ::open(to.c_str(), flags, 0644);
  if (out < 0) {
    error = ErrnoText("无法创建文件" + to);
    ::close(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = ErrnoText("读取文件失败" + from);
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = ErrnoText("写入文件失败" + to);
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0) {
    error = ErrnoText("写入文件失败" + to);
    ok = false;
  }
  ::close(in);
  if (::close(out) != 0 && ok) {
    error = ErrnoText("写入文件失败" + to);
    ok = false;
  }
  if (!ok) {
    std::error_code ec;
    fs::remove(to, ec);
    return false;
  }
  SyncFolderOf(to);
  return true;
}

bool RenameDurably(const std::string& from, const std::string& to, std::string& error) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    error = ErrnoText("文件改名失败" + from + " -> " + to);
    return false;
  }
  SyncFolderOf(to);
  return true;
}

ComPtr<IDBConnection> OpenDatabaseFile(const std::string& file, const std::string& kind, std::string& error) {
  error.clear();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    error = file + "不存在。";
    return nullptr;
  }
  ComPtr<IDBService> service = GetService<IDBService>(HostServiceUrl("DBService.svr"));
  ComPtr<IDBConnection> con = service->OpenDatabase(file, kind, error);
  if (!con && error.empty()) error = "无法打开数据库：" + file;
  return con;
}

bool CheckpointDatabaseFile(const std::string& file, std::string& error) {
  std::error_code ec;
  if (!fs::exists(file + "-wal", ec)) return true;
  ComPtr<IDBConnection> con = OpenDatabaseFile(file, "SQLITE", error);
  if (!con) return false;
  ComPtr<IDBDataSet> ds;
  if (!con->OpenQuery("pragma wal_checkpoint(TRUNCATE)", ds) || !ds || ds->Eof()) {
    con->GetLastError(error);
    return false;
  }
  if (ds->AsInteger(ds->FieldName(0)) != 0) {
    error = "数据库正在使用中，无法整理日志：" + file;
    return false;
  }
  return true;
}

bool CheckDatabaseFile(const std::string& file, std::string& error) {
  ComPtr<IDBConnection> con = OpenDatabaseFile(file, "SQLITE", error);
  if (!con) return false;
  ComPtr<IDBDataSet> ds;
  if (!con->OpenQuery("pragma quick_check", ds) || !ds) {
    con->GetLastError(error);
    error = file + "不是有效的数据库文件：" + error;
    return false;
  }
  if (ds->Eof() || ds->AsString(ds->FieldName(0)) != "ok") {
    error = file + "不是有效的数据库文件：" + (ds->Eof() ? std::string() : ds->AsString(ds->FieldName(0)));
    return false;
  }
  return true;
}

}  // namespace ktrx
