// A process-wide slot through which features find a service that the facade installs at start
// (the session usage collector, the error reporter). Empty until installed; tests reset it.
#pragma once

#include <memory>
#include <mutex>

namespace lumora::core {

template <class T>
class ServiceSlot {
 public:
  std::shared_ptr<T> Current() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void Set(std::shared_ptr<T> value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }
  void Reset() { Set(nullptr); }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<T> value_;
};

}  // namespace lumora::core
