// Test support: a request to a running ktrx-host read as a Server-Sent Events
// stream on a thread of its own, with the frames as they arrive.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/rest/bridge.h"
#include "host/testing/host_process.h"

namespace ktrx::testing {

class EventStream {
 public:
  struct Frame {
    std::string event;
    host::Json data;
  };

  // A GET of path.
  EventStream(const HostProcess& host, const std::string& path) : EventStream(host, "GET", path, {}) {}
  // A request of method with a JSON body (none when empty).
  EventStream(const HostProcess& host, const std::string& method, const std::string& path, const std::string& body) {
    thread_ = std::thread([this, &host, method, path, body] {
      httplib::Client c = host.Client();
      c.set_read_timeout(30, 0);
      httplib::Request req;
      req.method = method;
      req.path = path;
      req.headers = {{host::kTokenHeader, host.token()}, {"Accept", "text/event-stream"}};
      if (!body.empty()) {
        req.body = body;
        req.headers.emplace("Content-Type", "application/json");
      }
      req.content_receiver = [this](const char* data, size_t n, uint64_t, uint64_t) {
        std::lock_guard lock(mu_);
        text_.append(data, n);
        for (size_t end; (end = text_.find("\n\n")) != std::string::npos;) {
          std::string block = text_.substr(0, end);
          text_.erase(0, end + 2);
          Frame f;
          size_t nl = block.find('\n');
          f.event = block.substr(7, nl - 7);                   // "event: X"
          f.data = host::Json::parse(block.substr(nl + 7));  // "data: {...}"
          frames_.push_back(std::move(f));
        }
        cv_.notify_all();
        return true;
      };
      auto r = c.send(req);
      std::lock_guard lock(mu_);
      status_ = r ? r->status : -1;
      type_ = r ? r->get_header_value("Content-Type") : "";
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~EventStream() { thread_.join(); }

  // The frame at index, once it has arrived (an empty frame after 10 s or the end).
  Frame At(size_t index) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_.size() > index || ended_; });
    return frames_.size() > index ? frames_[index] : Frame{};
  }
  // Waits for the end of the stream; its HTTP status and content type.
  std::pair<int, std::string> End() {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(20), [&] { return ended_; });
    return {status_, type_};
  }
  size_t Count() {
    std::lock_guard lock(mu_);
    return frames_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
  std::vector<Frame> frames_;
  bool ended_ = false;
  int status_ = 0;
  std::string type_;
  std::thread thread_;
};

}  // namespace ktrx::testing
