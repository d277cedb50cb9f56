#include "host/service_lib/launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "host/host.h"
#include "util/paths.h"

extern char** environ;

namespace ktrx::host {
namespace fs = std::filesystem;

std::string ConfiguredProgram(const std::string& name) {
  if (!HostEnv::IsOpen() || name.empty()) return {};
  return HostEnv::Get().Setting("Programs", name);
}

LaunchResult LaunchProgram(const std::string& name, const std::vector<std::string>& args, std::string& error,
                           pid_t* pid) {
  std::string path = ConfiguredProgram(name);
  if (path.empty()) {
    error = "程序[" + name + "]未配置。";
    return LaunchResult::kNotConfigured;
  }
  if (path.front() != '/') {
    error = "程序[" + name + "]的路径不是绝对路径：" + path;
    return LaunchResult::kFailed;
  }
  std::error_code ec;
  fs::path program = fs::weakly_canonical(path, ec);
  fs::path root = fs::weakly_canonical(HostEnv::Get().root(), ec);
  std::string p = program.string(), r = WithSlash(root.string());
  if (ec || p.compare(0, r.size(), r) != 0) {
    error = "程序[" + name + "]不在安装目录下：" + path;
    return LaunchResult::kFailed;
  }
  if (!fs::is_regular_file(program, ec) || ::access(p.c_str(), X_OK) != 0) {
    error = "程序[" + name + "]不存在或不可执行：" + path;
    return LaunchResult::kFailed;
  }
  std::vector<std::string> argv_s{p};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The program outlives neither a terminal signal of ours nor our process group.
  posix_spawnattr_setpgroup(&attr, 0);
  // ktrx-host serve blocks SIGINT and SIGTERM in all its threads; the program starts
  // with nothing blocked and the default actions, so that it can be ended.
  sigset_t none, shutdown;
  sigemptyset(&none);
  sigemptyset(&shutdown);
  sigaddset(&shutdown, SIGINT);
  sigaddset(&shutdown, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &shutdown);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  int rc = posix_spawn(&child, p.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    error = "启动程序[" + name + "]失败：" + std::strerror(rc);
    return LaunchResult::kFailed;
  }
  if (pid) *pid = child;
  // Reap the child when it ends so that it leaves no zombie behind.
  std::thread([child] {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return LaunchResult::kStarted;
}

}  // namespace ktrx::host
