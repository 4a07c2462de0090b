// The app's callback slots: plain function pointers, read afresh at every call, replaced by each
// registration and switched off by a null one.
#pragma once

#include <atomic>
#include <cstdint>

namespace lumora::capi {

struct CallbackSlots {
  using Change = void (*)(std::int32_t handle, std::int32_t key);
  using Notify = void (*)();

  std::atomic<Change> change{nullptr};
  std::atomic<Notify> lights_changed{nullptr};

  // Calls the change callback if one is registered now; answers whether one was.
  bool CallChange(std::int32_t handle, std::int32_t key) const {
    const Change fn = change.load(std::memory_order_acquire);
    if (fn == nullptr) return false;
    fn(handle, key);
    return true;
  }
  void CallLightsChanged() const {
    if (const Notify fn = lights_changed.load(std::memory_order_acquire)) fn();
  }
};

}  // namespace lumora::capi
