#include "workers/lmbk_queue.h"

namespace ktrx {

void TRequestQueue::Push(const std::string& request) {
  {
    std::lock_guard lock(mu_);
    items_.push_back(request);
  }
  cv_.notify_all();
}

std::vector<std::string> TRequestQueue::TakeAll() {
  std::lock_guard lock(mu_);
  std::vector<std::string> out(items_.begin(), items_.end());
  items_.clear();
  return out;
}

bool TRequestQueue::Wait(std::stop_token st, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, st, timeout, [&] { return !items_.empty(); });
}

TRequestQueue& LmbkQueue() {
  static TRequestQueue q;
  return q;
}

void QueueLmbkRequest(const std::string& json) { LmbkQueue().Push(json); }
std::vector<std::string> TakeLmbkRequests() { return LmbkQueue().TakeAll(); }

TRequestQueue& SbDataQueue() {
  static TRequestQueue q;
  return q;
}

}  // namespace ktrx
