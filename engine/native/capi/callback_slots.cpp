#include "engine/native/capi/callback_slots.h"

#include <boost/asio/post.hpp>
#include <utility>

namespace lumora::capi {

CallbackSlots::CallbackSlots(core::Executor strand)
    : slots_(std::make_shared<Slots>()), strand_(std::move(strand)) {}

void CallbackSlots::SetChange(Change callback) {
  slots_->change.store(callback, std::memory_order_release);
}

void CallbackSlots::SetLightsChanged(Notify callback) {
  slots_->lights_changed.store(callback, std::memory_order_release);
}

bool CallbackSlots::HasChange() const {
  return slots_->change.load(std::memory_order_acquire) != nullptr;
}

bool CallbackSlots::PostChanges(std::int32_t handle, std::vector<std::int32_t> keys) const {
  if (!HasChange()) return false;
  if (keys.empty()) return true;
  boost::asio::post(strand_, [slots = slots_, handle, keys = std::move(keys)] {
    for (const std::int32_t key : keys) {
      // Read afresh for each key: a callback switched off meanwhile hears nothing more.
      if (const Change fn = slots->change.load(std::memory_order_acquire)) fn(handle, key);
    }
  });
  return true;
}

void CallbackSlots::PostLightsChanged() const {
  if (slots_->lights_changed.load(std::memory_order_acquire) == nullptr) return;
  boost::asio::post(strand_, [slots = slots_] {
    if (const Notify fn = slots->lights_changed.load(std::memory_order_acquire)) fn();
  });
}

}  // namespace lumora::capi
