// Helpers the fuzz targets share: splitting one input into parts, a scratch
// folder of the process's own, and a loopback server that answers each
// connection with bytes the target chooses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ktrx::fuzz {

// Aborts (a finding) when cond is false: the invariants the targets check.
void Check(bool cond, const char* what);

// The input cut at each occurrence of sep (the parts without it).
std::vector<std::string> SplitInput(std::string_view data, std::string_view sep);

// A private folder for this process (made once, removed at exit), with a
// trailing "/".
const std::string& ScratchFolder();
// Writes bytes to a file of the scratch folder and answers its path.
std::string WriteScratchFile(const std::string& name, std::string_view bytes);

// A server on 127.0.0.1 that reads each request's head (and a body by
// Content-Length), then writes the next of the replies set by SetReplies (raw
// bytes, the whole HTTP reply), and closes the connection. After the last reply
// it repeats the last one; with no replies it closes at once.
class RawReplyServer {
 public:
  RawReplyServer();
  ~RawReplyServer();
  int port() const { return port_; }
  void SetReplies(std::vector<std::string> replies);
  // How many connections were answered since SetReplies.
  int Served();

 private:
  void Loop();
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> replies_;
  size_t next_ = 0;
  int served_ = 0;
  std::thread thread_;
};

// Clients go straight to 127.0.0.1, whatever proxy the environment names.
void BypassProxies();
// The process's one reply server, started on first use (proxies bypassed), and
// its base URL "http://127.0.0.1:<port>".
RawReplyServer& LoopbackServer();
const std::string& LoopbackBase();

// A reply of status 200 with body (and its Content-Length).
std::string OkReply(std::string_view body, std::string_view contentType = "application/json");

}  // namespace ktrx::fuzz
