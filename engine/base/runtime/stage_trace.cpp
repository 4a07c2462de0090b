/*
 * Keeps one atomic slot per stage, which Mark overwrites and Take reads and zeroes.
 */
#include "engine/base/runtime/stage_trace.h"

#ifdef LUMORA_STAGE_TRACE
#include <atomic>
#include <chrono>

namespace lumora::core::trace {
namespace {
constexpr int kStages = static_cast<int>(Stage::kCount);
std::atomic<std::int64_t> stamps[kStages];
}  // namespace

void Mark(Stage stage) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  stamps[static_cast<int>(stage)].store(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), std::memory_order_relaxed);
}

void Take(std::int64_t (&out)[kStages]) {
  // Each slot is swapped atomically but the set is not, so marks made meanwhile may land in this
  // take or the next.
  for (int i = 0; i < kStages; ++i) out[i] = stamps[i].exchange(0, std::memory_order_relaxed);
}

}  // namespace lumora::core::trace
#endif
