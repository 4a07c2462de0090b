// Counts the sends of a light's writer that are still in progress, so the writer can tell values
// that are on their way from values the device reported.
#pragma once

#include <atomic>
#include <cstdint>

namespace lumora::core {

class InFlightIntent {
 public:
  // One entered send; leaves it when disposed or destroyed, once however often disposed.
  class Scope {
   public:
    Scope() = default;
    Scope(Scope&& o) noexcept : counter_(o.counter_) {
      disposed_.store(o.disposed_.exchange(true));
      o.counter_ = nullptr;
    }
    Scope& operator=(Scope&& o) noexcept;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { Dispose(); }
    void Dispose();

   private:
    friend class InFlightIntent;
    explicit Scope(std::atomic<std::int32_t>* counter) : counter_(counter), disposed_(false) {}
    std::atomic<std::int32_t>* counter_ = nullptr;
    std::atomic<bool> disposed_{true};
  };

  [[nodiscard]] Scope Enter();
  std::int32_t Count() const { return count_.load(); }
  bool Active() const { return Count() > 0; }

 private:
  std::atomic<std::int32_t> count_{0};
};

}  // namespace lumora::core
