#include "app/info_generation.h"

#include <atomic>

namespace ktrx {
namespace {

std::atomic<uint64_t> g_generation{0};

}  // namespace

// Release after the change, acquire before the read: a reader that sees a number
// sees every change made before it was bumped to that number.
uint64_t InfoGeneration() { return g_generation.load(std::memory_order_acquire); }
void BumpInfoGeneration() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace ktrx
