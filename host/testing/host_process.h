// Test support: a running `ktrx-host serve --port 0` on an agency root, and calls
// of its REST services over HTTP with the root's token.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/rest/json_value.h"

namespace ktrx::testing {

class HostProcess {
 public:
  // Starts the built ktrx-host on root (with a trailing "/") with module as the
  // module (KTRX_MODULE) and waits for it to serve; extraArgs follow serve's own.
  HostProcess(const std::string& root, const std::string& module, const std::vector<std::string>& extraArgs = {});
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Sends SIGTERM and waits up to `within` for the exit status; -1 when it did not end.
  int Terminate(std::chrono::milliseconds within);

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& token() const { return token_; }
  httplib::Client Client() const;
  httplib::Headers Auth() const;

  // One request with the token: verb as sent on the wire (NOTIFY and EXTRA travel
  // as POST with X-Ktrx-Verb), path "/<library>/<Name>.svr?<query>", an optional
  // JSON body. status: the HTTP status; the reply's JSON is returned (null when
  // no reply came).
  host::Json Call(const std::string& verb, const std::string& path, const host::Json& body, int* status = nullptr) const;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  bool reaped_ = false;
  std::string token_;
};

}  // namespace ktrx::testing
