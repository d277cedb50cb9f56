/*
 * Gives the fuzz targets their failure check, input splitting, one scratch folder per process and
 * a loopback HTTP server whose replies a target sets before it calls the client under test. One
 * background thread accepts connections and serves them one after another; the replies, the
 * position in them and the served count pass between that thread and the target under one mutex.
 * The folder and the shared server are made on first use and kept for the whole process, so later
 * runs find them ready.
 */
#include "fuzz_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ktrx::fuzz {

void Check(bool cond, const char* what) {
  // Aborting, rather than throwing, keeps a handler in the code under test from swallowing the
  // finding.
  if (cond) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

// N separators give N + 1 parts, so the result is never empty and callers may read parts[0]
// unasked. Empty data gives one empty part. The separator must not be empty, or the position would
// never advance.
std::vector<std::string> SplitInput(std::string_view data, std::string_view sep) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    size_t p = data.find(sep, at);
    if (p == std::string_view::npos) break;
    parts.emplace_back(data.substr(at, p - at));
    at = p + sep.size();
  }
  parts.emplace_back(data.substr(at));
  return parts;
}

namespace {
std::string MakeScratch() {
  // Memory-backed where there is such a folder: the code under test syncs its
  // writes, which would make each run wait for a disk.
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
  std::string tmpl = (base / "ktrx-fuzz-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in place, so tmpl must be a writable buffer.
  if (!mkdtemp(tmpl.data())) std::abort();
  // The exit handler captures nothing and so needs a static. It is constructed before the handler
  // is registered, so it is still alive when the handler runs.
  static std::string keep = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(keep, ec);
  });
  return tmpl + "/";
}
}  // namespace

const std::string& ScratchFolder() {
  static const std::string folder = MakeScratch();
  return folder;
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
  std::string path = ScratchFolder() + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

RawReplyServer::RawReplyServer() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0)
    std::abort();
  // The address was bound with port 0, which lets the kernel pick a free port; only now can it be
  // asked which.
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The thread starts last because Loop uses the listening socket at once.
  thread_ = std::thread([this] { Loop(); });
}

RawReplyServer::~RawReplyServer() {
  // An idle Loop sees the flag within its 50 ms wait. The socket is closed after the join, so the
  // thread never polls a closed descriptor.
  stop_ = true;
  thread_.join();
  close(listen_fd_);
}

void RawReplyServer::SetReplies(std::vector<std::string> replies) {
  std::lock_guard lock(mu_);
  replies_ = std::move(replies);
  next_ = 0;
  served_ = 0;
}

int RawReplyServer::Served() {
  std::lock_guard lock(mu_);
  return served_;
}

namespace {
// Reads the request's head and a body by Content-Length, within a short time.
void ReadRequest(int fd) {
  std::string in;
  char buf[4096];
  size_t need = std::string::npos;
  for (;;) {
    // libFuzzer's timer signal can cut any wait here: it is not the client's doing.
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 2000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    in.append(buf, static_cast<size_t>(n));
    if (need == std::string::npos) {
      size_t end = in.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      size_t body = 0;
      size_t cl = in.find("Content-Length:");
      if (cl == std::string::npos) cl = in.find("content-length:");
      // 15 is the length of "Content-Length:", and strtoul skips the blank after it. With the
      // blank line found at 120 and a length of 30, need becomes 120 + 4 + 30 = 154.
      if (cl != std::string::npos && cl < end) body = std::strtoul(in.c_str() + cl + 15, nullptr, 10);
      need = end + 4 + body;
    }
    if (in.size() >= need) return;
  }
}
}  // namespace

void RawReplyServer::Loop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int c = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // The request is read before the answer: closing a socket with unread input can reset the
    // connection and lose the reply.
    ReadRequest(c);
    std::string reply;
    {
      std::lock_guard lock(mu_);
      if (!replies_.empty()) {
        // With two replies, successive connections get indexes 0, 1, 1 and so on.
        reply = replies_[std::min(next_, replies_.size() - 1)];
        ++next_;
      }
      ++served_;
    }
    size_t at = 0;
    while (at < reply.size()) {
      // MSG_NOSIGNAL turns a client that has hung up into an error return instead of a SIGPIPE
      // that ends the process.
      ssize_t n = send(c, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    shutdown(c, SHUT_WR);
    close(c);
  }
}

void BypassProxies() {
  setenv("no_proxy", "*", 1);
  setenv("NO_PROXY", "*", 1);
}

RawReplyServer& LoopbackServer() {
  // The server is never deleted, so no destructor has to join its thread at exit. The environment
  // is changed before that thread exists.
  static RawReplyServer* server = [] {
    BypassProxies();
    return new RawReplyServer();
  }();
  return *server;
}

const std::string& LoopbackBase() {
  static const std::string base = "http://127.0.0.1:" + std::to_string(LoopbackServer().port());
  return base;
}

std::string OkReply(std::string_view body, std::string_view contentType) {
  std::string r = "HTTP/1.1 200 OK\r\nContent-Type: ";
  r += contentType;
  r += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  r += body;
  return r;
}

}  // namespace ktrx::fuzz
