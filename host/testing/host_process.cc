#include "host/testing/host_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "host/rest/bridge.h"
#include "host/testing/test_root.h"

namespace ktrx::testing {

using namespace std::chrono_literals;

HostProcess::HostProcess(const std::string& root, const std::string& module,
                         const std::vector<std::string>& extraArgs) {
  // The arguments are built before the fork: the child only calls exec.
  std::string host = HostPath();
  std::vector<std::string> args = {host, "serve", "--root", root, "--port", "0"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    setenv("KTRX_MODULE", module.c_str(), 1);
    execv(host.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  out_ = out[0];
  // Wait for "serving http://127.0.0.1:<port>/".
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + 90s;  // sanitized builds on a busy machine start slowly
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    size_t at = text.find("127.0.0.1:");
    if (at != std::string::npos && text.find('/', at) != std::string::npos) {
      port_ = std::stoi(text.substr(at + 10));
      break;
    }
  }
  std::ifstream in(root + host::kTokenFileName);
  std::getline(in, token_);
}

HostProcess::~HostProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

int HostProcess::Terminate(std::chrono::milliseconds within) {
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

httplib::Client HostProcess::Client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(10, 0);
  return c;
}

httplib::Headers HostProcess::Auth() const { return {{host::kTokenHeader, token_}}; }

host::Json HostProcess::Call(const std::string& verb, const std::string& path, const host::Json& body,
                             int* status) const {
  httplib::Client c = Client();
  c.set_read_timeout(60, 0);
  httplib::Request req;
  req.method = verb == "NOTIFY" || verb == "EXTRA" ? "POST" : verb;
  req.path = path;
  req.headers = Auth();
  if (req.method != verb) req.headers.emplace(host::kVerbHeader, verb);
  if (!body.is_null()) {
    req.body = body.dump();
    req.headers.emplace("Content-Type", "application/json");
  }
  auto res = c.send(req);
  if (status) *status = res ? res->status : -1;
  if (!res) return host::Json();
  return host::Json::parse(res->body, nullptr, false);
}

}  // namespace ktrx::testing
