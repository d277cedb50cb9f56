#include "workers/lmbk_queue.h"

#include <mutex>

namespace ktrx {
namespace {

std::mutex g_mu;
std::vector<std::string>& Waiting() {
  static std::vector<std::string> v;
  return v;
}

}  // namespace

void QueueLmbkRequest(const std::string& json) {
  std::lock_guard lock(g_mu);
  Waiting().push_back(json);
}

std::vector<std::string> TakeLmbkRequests() {
  std::lock_guard lock(g_mu);
  std::vector<std::string> out;
  out.swap(Waiting());
  return out;
}

}  // namespace ktrx
