// A generation count for requests that replace earlier ones: a writer advances it for every
// superseding request and compares a value it read before to learn whether a newer one came in.
#pragma once

#include <atomic>
#include <cstdint>

namespace lumora::core {

class SupersessionCounter {
 public:
  // The new generation.
  std::uint64_t Advance() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  std::uint64_t Read() const { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

}  // namespace lumora::core
