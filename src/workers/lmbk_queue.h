// The requests waiting for the upload workers, first in first out: those of the
// bookkeeping-platform synchronisation worker ("upload_hdxx" JSON texts) and the
// declaration data of the declaration-data upload worker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace ktrx {

class TRequestQueue {
 public:
  void Push(const std::string& request);
  // Takes every waiting request, oldest first.
  std::vector<std::string> TakeAll();
  // Waits until a request waits (true), the time-out passed or a stop was asked.
  bool Wait(std::stop_token st, std::chrono::milliseconds timeout);

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::deque<std::string> items_;
};

// The bookkeeping-platform queue.
TRequestQueue& LmbkQueue();
void QueueLmbkRequest(const std::string& json);
std::vector<std::string> TakeLmbkRequests();

// The declaration-data queue: {"nsrsbh","jsonData"} texts.
TRequestQueue& SbDataQueue();

}  // namespace ktrx
