// The inter-process library on its own: its receivers' threads and its serving
// of several peers at once.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ktrx/host/ipc_lib.h"

namespace ktrx {
namespace {
namespace fs = std::filesystem;

template <class F>
F Entry(const char* name) {
  auto f = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
  EXPECT_TRUE(f) << name;
  return f;
}

char* Echo(void*, const char* receiver, const char* request) {
  std::string answer = std::string(receiver) + ":" + request;
  char* out = static_cast<char*>(std::malloc(answer.size() + 1));
  std::memcpy(out, answer.c_str(), answer.size() + 1);
  return out;
}

class IpcLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ktrx-ipc-" + std::to_string(getpid()));
    fs::remove_all(folder_);
  }
  void TearDown() override {
    if (finish_) finish_();
    fs::remove_all(folder_);
  }
  // The channel started with the receiver "t", answering with Echo.
  void Start() {
    ASSERT_EQ(Entry<IpcInitialzeFn>("IpcInitialze")(folder_.c_str()), 0);
    ASSERT_EQ(Entry<IpcRegisterReceiverFn>("IpcRegisterReceiver")("t", Echo, nullptr), 0);
    ASSERT_EQ(Entry<IpcStartFn>("IpcStart")(), 0);
    finish_ = Entry<IpcFinallizeFn>("IpcFinallize");
  }
  fs::path folder_;
  IpcFinallizeFn finish_ = nullptr;
};

// A program that ends without stopping the channel exits normally: its receivers'
// threads end with it.
TEST_F(IpcLibrary, AProgramThatExitsWithoutStoppingTheChannelExitsNormally) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Start();
    std::exit(::testing::Test::HasFailure() ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "exit status " + std::to_string(WEXITSTATUS(status)));
}

// A peer that connects and sends nothing holds its own connection only: the
// request of another peer is answered while the silent one is still connected.
TEST_F(IpcLibrary, ASilentPeerDelaysNoOtherPeer) {
  Start();
  int silent[3];
  for (int& fd : silent) {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = (folder_ / "t.sock").string();
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  char* reply = nullptr;
  ASSERT_EQ(Entry<IpcSendProgressMessageFn>("IpcSendProgressMessage")("t", "hello", &reply), 0);
  ASSERT_TRUE(reply);
  EXPECT_STREQ(reply, "t:hello");
  std::free(reply);
  for (int fd : silent) {
    // Not yet cut: nothing to read and no hang-up on the silent connections.
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    // Once it sends and shuts its side, it is answered too.
    ASSERT_EQ(send(fd, "late", 4, MSG_NOSIGNAL), 4);
    shutdown(fd, SHUT_WR);
    char buf[64];
    std::string answer;
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(answer, "t:late");
    close(fd);
  }
}

void Ignore(int) {}

// A sender waiting for room in a receiver's full queue and interrupted by signals
// (as a program's timers interrupt it) keeps waiting and delivers its message.
TEST_F(IpcLibrary, ASignalDuringTheConnectDoesNotLoseTheMessage) {
  Start();
  // A receiver of this test's own that accepts nothing yet: its queue is full.
  std::string path = (folder_ / "busy.sock").string();
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> fillers;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(fd);
      break;
    }
    fillers.push_back(fd);
  }
  struct sigaction action {}, old {};
  action.sa_handler = Ignore;  // no SA_RESTART: a blocked call returns EINTR
  sigaction(SIGUSR1, &action, &old);

  std::atomic<bool> done{false};
  int rc = -2;
  char* reply = nullptr;
  std::thread sender([&] {
    rc = Entry<IpcSendProgressMessageFn>("IpcSendProgressMessage")("busy", "m", &reply);
    done = true;
  });
  for (int i = 0; i < 30 && !done; ++i) {
    pthread_kill(sender.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Room at last: the fillers are taken and closed; the sender's request answered.
  for (int fd : fillers) close(fd);
  std::string request;
  while (!done && request.empty()) {
    int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) break;
    char buf[16];
    for (ssize_t n; (n = recv(c, buf, sizeof buf, 0)) > 0;) request.append(buf, static_cast<size_t>(n));
    if (!request.empty()) send(c, "ok", 2, MSG_NOSIGNAL);
    close(c);
  }
  sender.join();
  sigaction(SIGUSR1, &old, nullptr);
  close(listener);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(request, "m");
  EXPECT_STREQ(reply ? reply : "", "ok");
  std::free(reply);
}

}  // namespace
}  // namespace ktrx
