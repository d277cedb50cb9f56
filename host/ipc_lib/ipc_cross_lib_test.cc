// The inter-process library on its own: its receivers' threads and its serving
// of several peers at once.
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace ktrx
