// libIpcCross.so: the inter-process messaging library beside the module, over
// Unix-domain sockets in a folder of the user's own (see ktrx/host/ipc_lib.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
// Connections of one receiver read and written at once; more wait to be accepted.
constexpr size_t kMaxPeers = 16;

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
// The receivers live as long as the process: a program that exits without
// IpcStop still has their threads running, and destroying a running thread's
// object at exit would abort the program.
std::map<std::string, std::unique_ptr<Receiver>>& g_receivers = *new std::map<std::string, std::unique_ptr<Receiver>>;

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

// Connects, waiting at most the socket's send time-out while the receiver's
// queue is full; a signal that cuts the wait short does not end it.
bool Connect(int fd, const sockaddr_un& addr) {
  for (;;) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 || errno == EISCONN) return true;
    if (errno != EINTR) return false;
  }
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

// A connection being served: its request as far as read, then its answer as far
// as sent; it is cut when it has not finished by its deadline.
struct Peer {
  int fd = -1;
  std::string request, answer;
  size_t sent = 0;
  bool answering = false;
  std::chrono::steady_clock::time_point deadline;
};

// Reads what the peer has sent; true once it has shut its side (the request is
// whole), false with `drop` on an error or more than the limit.
bool ReadSome(Peer& p, bool& drop) {
  char buf[8192];
  for (;;) {
    ssize_t n = recv(p.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      drop = errno != EAGAIN && errno != EWOULDBLOCK;
      return false;
    }
    if (n == 0) return true;
    if (static_cast<int64_t>(p.request.size()) + n > kIpcMaxRequestBytes) {
      drop = true;
      return false;
    }
    p.request.append(buf, static_cast<size_t>(n));
  }
}

// Sends what the socket takes of the answer; true once all of it is sent, false
// with `drop` on an error.
bool SendSome(Peer& p, bool& drop) {
  while (p.sent < p.answer.size()) {
    ssize_t n = send(p.fd, p.answer.data() + p.sent, p.answer.size() - p.sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      drop = errno != EAGAIN && errno != EWOULDBLOCK;
      return false;
    }
    p.sent += static_cast<size_t>(n);
  }
  return true;
}

// Serves a receiver: up to kMaxPeers connections are read and written at once,
// each within kIoTimeoutSeconds, so that a slow or silent peer delays no other;
// the receiver's procedure answers one whole request at a time, on this thread.
void Serve(Receiver* r, std::string name, int stopFd) {
  using Clock = std::chrono::steady_clock;
  std::vector<Peer> peers;
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({r->fd, static_cast<short>(peers.size() < kMaxPeers ? POLLIN : 0), 0});
    fds.push_back({stopFd, POLLIN, 0});
    int timeout = -1;
    const Clock::time_point now = Clock::now();
    for (const Peer& p : peers) {
      fds.push_back({p.fd, static_cast<short>(p.answering ? POLLOUT : POLLIN), 0});
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count() + 1;
      int ms = static_cast<int>(std::clamp<int64_t>(left, 0, 60000));
      if (timeout < 0 || ms < timeout) timeout = ms;
    }
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) break;
    // Peers from the last, so that dropping one leaves the others' places in fds.
    for (size_t i = peers.size(); i-- > 0;) {
      Peer& p = peers[i];
      const short ev = fds[2 + i].revents;
      bool drop = (ev & POLLNVAL) != 0, done = false;
      if (!drop && !p.answering && (ev & (POLLIN | POLLHUP | POLLERR)) && ReadSome(p, drop)) {
        char* answer = r->proc(r->context, name.c_str(), p.request.c_str());
        if (answer) {
          p.answer = answer;
          std::free(answer);
        }
        p.answering = true;
        p.deadline = Clock::now() + std::chrono::seconds(kIoTimeoutSeconds);
        done = SendSome(p, drop);
      } else if (!drop && p.answering && (ev & (POLLOUT | POLLHUP | POLLERR))) {
        done = SendSome(p, drop);
      }
      if (done || drop || Clock::now() >= p.deadline) {
        close(p.fd);
        peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (!(fds[0].revents & POLLIN)) continue;
    uid_t expected;
    {
      std::lock_guard lock(g_mu);
      expected = g_peer_uid;
    }
    bool shut = false;
    while (peers.size() < kMaxPeers) {
      int c = accept4(r->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c < 0) {
        shut = errno == EINVAL;  // shut by IpcUnRegisterReceiver
        break;
      }
      // Another user's program gets nothing, not even an answer.
      if (!PeerIsUser(c, expected)) {
        close(c);
        continue;
      }
      Peer p;
      p.fd = c;
      p.deadline = Clock::now() + std::chrono::seconds(kIoTimeoutSeconds);
      peers.push_back(std::move(p));
    }
    if (shut) break;
  }
  for (Peer& p : peers) close(p.fd);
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
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
  bool ok = Connect(fd, addr) && PeerIsUser(fd, expected) &&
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
