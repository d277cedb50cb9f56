#include "app/appmgr_housekeeping.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/host/module_lib.h"
#include "ktrx/host/platform_manager.h"
#include "util/encoding.h"
#include "util/ini_file.h"
#include "util/paths.h"
#include "util/strings.h"

namespace ktrx {
namespace fs = std::filesystem;

namespace {

std::string Registry(const std::string& key, const std::string& name) {
  std::string value;
  if (!GetPlatformManager()->ReadRegistryValue(key, name, value)) return {};
  return value;
}

bool FolderOfKeyExists(const std::string& key) {
  std::string folder = Registry(key, "InstalledPath");
  std::error_code ec;
  return !folder.empty() && fs::is_directory(folder, ec);
}

// Processes of the current user started from exactly this executable.
// The pidfd of a process: -1 where the kernel has none (ENOSYS) or the process
// is gone.
int OpenPidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

bool RunsExe(const std::string& base, const std::string& exe) {
  std::error_code ec;
  fs::path target = fs::read_symlink(base + "/exe", ec);
  return !ec && target == exe;
}

// A running process of the user, held by its pidfd (-1 without pidfd support).
struct Process {
  pid_t pid;
  int fd;
};

// The user's processes running exe. Each is held by a pidfd opened after its
// program was matched and checked again after: the pidfd names that process even
// when its pid is reused later.
std::vector<Process> ProcessesOf(const std::string& exe) {
  std::vector<Process> found;
  DIR* dir = opendir("/proc");
  if (!dir) return found;
  uid_t me = getuid();
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == getpid()) continue;
    std::string base = std::string("/proc/") + e->d_name;
    struct stat st {};
    if (stat(base.c_str(), &st) != 0 || st.st_uid != me || !RunsExe(base, exe)) continue;
    int fd = OpenPidFd(static_cast<pid_t>(pid));
    if (fd < 0 && errno != ENOSYS) continue;  // gone meanwhile
    if (fd >= 0 && !RunsExe(base, exe)) {      // the pid was reused in between
      ::close(fd);
      continue;
    }
    found.push_back({static_cast<pid_t>(pid), fd});
  }
  closedir(dir);
  return found;
}

bool Signal(const Process& p, int sig) {
  if (p.fd >= 0) return ::syscall(SYS_pidfd_send_signal, p.fd, sig, nullptr, 0) == 0;
  return kill(p.pid, sig) == 0;
}

// True when the process is gone (or only waits to be reaped): a pidfd turns
// readable when its process ends.
bool Ended(const Process& p) {
  if (p.fd >= 0) {
    pollfd pfd{p.fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0;
  }
  if (kill(p.pid, 0) != 0) return errno == ESRCH;
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(p.pid) + "/exe", ec).empty();
}

bool WaitEnded(const Process& p, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!Ended(p)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

std::string HostPortalInstallFolder() { return Registry("\\Software\\Quillon\\Velmora_GS3.0\\", "GS_InstalledPath"); }

bool AssistantInstalled() { return FolderOfKeyExists("\\Software\\Quillon\\ptwh2.0"); }

bool RegionalTaxClientMissing() {
  std::string region = GetPlatformManager()->GetRegionCode();
  std::string two = region.substr(0, 2), four = region.substr(0, 4);
  // The regional tax clients' product codes name their keys.
  if (two == "13") return !FolderOfKeyExists("Software\\Quillon\\HBSWKHD");
  if (four == "4403") return !FolderOfKeyExists("Software\\Quillon\\SZSWKHD");
  if (two == "44") return !FolderOfKeyExists("Software\\Quillon\\GDSWKHD");
  return true;
}

void AppCenterPreDownload() {
  const char* drive = std::getenv("SYSTEMDRIVE");
  std::string base = WithSlash(drive && *drive ? drive : GetAppPath());
  std::string file = base + "Quillon/Common/AppCenter.ini";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return;
  if (!UpdateIniFile(file, [](IniFile& ini) { ini.Write("PreDownload", "ktrx", "ktrx"); }))
    LogErrorFmt("写入应用中心预下载设置失败：%s", file);
}

namespace {

std::string JoinedPath(const std::vector<std::string>& folders) {
  std::string out;
  for (const std::string& f : folders) out += (out.empty() ? "" : ":") + f;
  return out;
}

}  // namespace

std::vector<std::string> AddSearchPaths(const std::string& appFolder, const std::string& entries) {
  std::vector<std::string> added;
  std::error_code ec;
  fs::path root = fs::weakly_canonical(appFolder, ec);
  std::string rootText = WithSlash(root.string());
  size_t at = 0;
  while (at <= entries.size()) {
    size_t end = entries.find(';', at);
    if (end == std::string::npos) end = entries.size();
    std::string entry = LocalPath(entries.substr(at, end - at));
    at = end + 1;
    if (entry.empty()) continue;
    fs::path folder = fs::weakly_canonical(fs::path(appFolder) / entry, ec);
    std::string f = folder.string();
    if (ec || f.compare(0, rootText.size(), rootText) != 0 || !fs::is_directory(folder, ec)) {
      LogWarningFmt("搜索路径[%s]不是安装目录下的文件夹，未添加。", entry);
      continue;
    }
    added.push_back(f);
  }
  // The environment changes once, with every folder that is not on the path yet:
  // other threads may read it, and a start after Final adds nothing twice.
  const char* path = std::getenv("PATH");
  std::string value = path ? path : "";
  std::vector<std::string> fresh;
  for (const std::string& f : added)
    if (!ListHas(value, f, ":") && !ListHas(JoinedPath(fresh), f, ":")) fresh.push_back(f);
  if (fresh.empty()) return added;
  value += (value.empty() ? "" : ":") + JoinedPath(fresh);
  if (setenv("PATH", value.c_str(), 1) != 0) {
    LogError("SetEnvironmentVariable失败:" + JoinedPath(fresh));
    return {};
  }
  return added;
}

bool KillAllProcessbyFile(const std::string& file, std::string& error) {
  bool result = true;
  std::error_code ec;
  fs::path exe = fs::weakly_canonical(file, ec);
  if (ec || file.empty()) return true;
  std::set<pid_t> failed;
  // A process that would not end is not tried again; three rounds catch the ones
  // that were started while the first were ending.
  for (int round = 0; round < 3; ++round) {
    std::vector<Process> found = ProcessesOf(exe.string());
    bool any = false;
    for (const Process& p : found) {
      if (failed.count(p.pid)) continue;
      any = true;
      if (Signal(p, SIGTERM) || !Ended(p)) {
        if (!WaitEnded(p, std::chrono::milliseconds(5000))) {
          Signal(p, SIGKILL);
          if (!WaitEnded(p, std::chrono::milliseconds(1000))) {
            error = Format("KillAllProcessbyFile [%s] GetLastErr %d ", file, errno);
            result = false;
            failed.insert(p.pid);
          }
        }
      }
    }
    for (const Process& p : found)
      if (p.fd >= 0) ::close(p.fd);
    if (!any) break;
  }
  return result;
}

}  // namespace ktrx
