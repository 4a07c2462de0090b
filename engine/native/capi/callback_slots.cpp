#include "engine/native/capi/callback_slots.h"

#include <algorithm>
#include <boost/asio/execution/blocking.hpp>
#include <boost/asio/require.hpp>
#include <cstddef>
#include <mutex>
#include <utility>

namespace lumora::capi {
namespace {

constexpr std::size_t kGatheredCalls = 128;

}  // namespace

// The never-blocking executor is made once: a post would make it again for every call, a change
// of each light of a group write.
CallbackSlots::CallbackSlots(core::Executor strand)
    : slots_(std::make_shared<Slots>()),
      strand_(boost::asio::require(std::move(strand), boost::asio::execution::blocking.never)),
      gathering_(strand_.target<core::GatheringExecutor>()) {}

void CallbackSlots::SetChange(Change callback) {
  slots_->change.store(callback, std::memory_order_release);
}

void CallbackSlots::SetLightsChanged(Notify callback) {
  slots_->lights_changed.store(callback, std::memory_order_release);
}

void CallbackSlots::SetScenesChanged(Notify callback) {
  slots_->scenes_changed.store(callback, std::memory_order_release);
}

bool CallbackSlots::HasChange() const {
  return slots_->change.load(std::memory_order_acquire) != nullptr;
}

CallbackSlots::ChangeRun::~ChangeRun() {
  // Only a gathered run's buffer is worth keeping; one is enough.
  if (!slots || calls.capacity() < kGatheredCalls) return;
  calls.clear();
  std::lock_guard lock(slots->spare_lock);
  if (slots->spare.capacity() == 0) slots->spare.swap(calls);
}

void CallbackSlots::ChangeRun::operator()() const {
  for (const auto& [handle, key] : calls) {
    // Read afresh for each key: a callback switched off meanwhile hears nothing more.
    if (const Change fn = slots->change.load(std::memory_order_acquire)) fn(handle, key);
  }
}

bool CallbackSlots::PostChanges(std::int32_t handle, std::span<const std::int32_t> keys) const {
  if (!HasChange()) return false;
  if (keys.empty()) return true;
  const auto append = [&](ChangeRun& run) {
    for (const std::int32_t key : keys) run.calls.emplace_back(handle, key);
  };
  const auto make = [&] {
    ChangeRun run(slots_, {});
    if (gathering_ != nullptr) {
      // A gathered run takes the changes of every light of a group write: room for a group of
      // fifty up front, not grown in steps, in the buffer of the run before when it is back.
      {
        std::lock_guard lock(slots_->spare_lock);
        run.calls.swap(slots_->spare);
      }
      run.calls.reserve(std::max(keys.size(), kGatheredCalls));
    } else {
      run.calls.reserve(keys.size());
    }
    append(run);
    return run;
  };
  if (gathering_ == nullptr) {
    strand_.execute(make());
    return true;
  }
  // The changes of one engine step (every light of a group write) join the run still waiting
  // before them, unless something else was handed to the strand in between.
  gathering_->ExecuteOrMerge<ChangeRun>(
      [&](ChangeRun& run) {
        if (run.slots != slots_) return false;
        append(run);
        return true;
      },
      make);
  return true;
}

namespace {

void PostNotify(const core::Executor& strand, std::shared_ptr<const void> keep,
                const std::atomic<CallbackSlots::Notify>& slot) {
  if (slot.load(std::memory_order_acquire) == nullptr) return;
  strand.execute([keep = std::move(keep), &slot] {
    if (const CallbackSlots::Notify fn = slot.load(std::memory_order_acquire)) fn();
  });
}

}  // namespace

void CallbackSlots::PostLightsChanged() const {
  PostNotify(strand_, slots_, slots_->lights_changed);
}

void CallbackSlots::PostScenesChanged() const {
  PostNotify(strand_, slots_, slots_->scenes_changed);
}

}  // namespace lumora::capi
