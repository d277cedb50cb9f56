// libIpcCross.so: the inter-process messaging library beside the module, over
// Unix-domain sockets in a folder of the user's own (see ktrx/host/ipc_lib.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ktrx/host/ipc_lib.h"

#define KTRX_LIB_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kIoTimeoutSeconds = 10;

struct Receiver {
  IpcReceiverProc proc = nullptr;
  void* context = nullptr;
  int fd = -1;
  std::string path;
  std::thread thread;
};

std::mutex g_mu;
std::string g_folder;
bool g_started = false;
int g_stop = -1;  // eventfd: readable once stopping
uid_t g_peer_uid = geteuid();
std::map<std::string, std::unique_ptr<Receiver>> g_receivers;

bool ValidName(const char* name) {
  if (!name || !*name || std::strlen(name) > 64 || name[0] == '.') return false;
  for (const char* p = name; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '_' && *p != '-') return false;
  return true;
}

std::string SocketPath(const std::string& folder, const std::string& name) { return folder + "/" + name + ".sock"; }

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

void SetTimeouts(int fd) {
  timeval tv{kIoTimeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool PeerIsUser(int fd, uid_t expected) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == expected;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads until the peer shuts its side; false on an error, a time-out or more
// than the limit.
bool ReadAll(int fd, std::string& out) {
  char buf[8192];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (static_cast<int64_t>(out.size()) + n > kIpcMaxRequestBytes) return false;
    out.append(buf, static_cast<size_t>(n));
  }
}

void Serve(Receiver* r, std::string name, int stopFd) {
  for (;;) {
    pollfd fds[2] = {{r->fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int c = accept4(r->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0 && errno == EINVAL) return;  // shut by IpcUnRegisterReceiver
    if (c < 0) continue;
    SetTimeouts(c);
    std::string request;
    uid_t expected;
    {
      std::lock_guard lock(g_mu);
      expected = g_peer_uid;
    }
    // Another user's program gets nothing, not even an answer.
    if (PeerIsUser(c, expected) && ReadAll(c, request)) {
      char* answer = r->proc(r->context, name.c_str(), request.c_str());
      if (answer) {
        WriteAll(c, answer, std::strlen(answer));
        std::free(answer);
      }
    }
    close(c);
  }
}

int Listen(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  struct stat st;
  // A socket left by an earlier run goes; anything else at the path stays.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return -1;
    unlink(path.c_str());
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Locked: opens and serves one receiver.
int32_t StartReceiver(const std::string& name, Receiver& r) {
  r.path = SocketPath(g_folder, name);
  r.fd = Listen(r.path);
  if (r.fd < 0) return -1;
  r.thread = std::thread(Serve, &r, name, g_stop);
  return 0;
}

// Locked by the caller's lock, released while the thread ends.
void StopReceiver(std::unique_lock<std::mutex>& lock, Receiver& r) {
  std::thread t = std::move(r.thread);
  lock.unlock();
  if (t.joinable()) t.join();
  lock.lock();
  if (r.fd >= 0) {
    close(r.fd);
    unlink(r.path.c_str());
    r.fd = -1;
  }
}

}  // namespace

KTRX_LIB_API int32_t IpcInitialze(const char* folder) {
  std::lock_guard lock(g_mu);
  if (!folder || !*folder) return -1;
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (mkdir(f.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  struct stat st;
  if (lstat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return -1;
  if ((st.st_mode & 077) != 0 && chmod(f.c_str(), 0700) != 0) return -1;
  g_folder = f;
  return 0;
}

KTRX_LIB_API int32_t IpcStart() {
  std::lock_guard lock(g_mu);
  if (g_folder.empty()) return -1;
  if (g_started) return 0;
  g_stop = eventfd(0, EFD_CLOEXEC);
  if (g_stop < 0) return -1;
  g_started = true;
  int32_t rc = 0;
  for (auto& [name, r] : g_receivers)
    if (StartReceiver(name, *r) != 0) rc = -1;
  return rc;
}

KTRX_LIB_API int32_t IpcStop() {
  std::unique_lock lock(g_mu);
  if (!g_started) return 0;
  uint64_t one = 1;
  if (write(g_stop, &one, sizeof one) < 0) return -1;
  std::vector<Receiver*> all;
  for (auto& [name, r] : g_receivers) all.push_back(r.get());
  for (Receiver* r : all) StopReceiver(lock, *r);
  close(g_stop);
  g_stop = -1;
  g_started = false;
  return 0;
}

KTRX_LIB_API void IpcFinallize() {
  IpcStop();
  std::lock_guard lock(g_mu);
  g_receivers.clear();
  g_folder.clear();
  g_peer_uid = geteuid();
}

KTRX_LIB_API int32_t IpcRegisterReceiver(const char* receiver, IpcReceiverProc proc, void* context) {
  std::unique_lock lock(g_mu);
  if (!ValidName(receiver) || !proc || g_receivers.count(receiver)) return -1;
  auto r = std::make_unique<Receiver>();
  r->proc = proc;
  r->context = context;
  if (g_started && StartReceiver(receiver, *r) != 0) return -1;
  g_receivers[receiver] = std::move(r);
  return 0;
}

KTRX_LIB_API int32_t IpcUnRegisterReceiver(const char* receiver) {
  std::unique_lock lock(g_mu);
  auto it = receiver ? g_receivers.find(receiver) : g_receivers.end();
  if (it == g_receivers.end()) return -1;
  std::unique_ptr<Receiver> r = std::move(it->second);
  g_receivers.erase(it);
  if (r->fd >= 0) {
    // Its thread waits on the shared stop signal: closing the socket ends its poll.
    shutdown(r->fd, SHUT_RDWR);
    StopReceiver(lock, *r);
  }
  return 0;
}

KTRX_LIB_API int32_t IpcSendProgressMessage(const char* receiver, const char* message, char** reply) {
  if (reply) *reply = nullptr;
  std::string path;
  uid_t expected;
  {
    std::lock_guard lock(g_mu);
    if (g_folder.empty() || !ValidName(receiver) || !message) return -1;
    path = SocketPath(g_folder, receiver);
    expected = g_peer_uid;
  }
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  SetTimeouts(fd);
  std::string answer;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && PeerIsUser(fd, expected) &&
            WriteAll(fd, message, std::strlen(message)) && shutdown(fd, SHUT_WR) == 0 && ReadAll(fd, answer);
  close(fd);
  if (!ok) return -1;
  if (reply) {
    *reply = static_cast<char*>(std::malloc(answer.size() + 1));
    if (!*reply) return -1;
    std::memcpy(*reply, answer.c_str(), answer.size() + 1);
  }
  return 0;
}

// For the tests of the peer check: the user id peers must run as (default: this
// process's own).
KTRX_LIB_API void IpcExpectPeerUid(int64_t uid) {
  std::lock_guard lock(g_mu);
  g_peer_uid = static_cast<uid_t>(uid);
}
