// The app's callback slots (change, lights-changed, scenes-changed): plain function pointers,
// replaced by each registration and switched off by a null one. Calls are posted to the facade's
// callback strand, so they run one at a time in the order of the changes and never inside an engine
// lock. A change is announced only when a callback is registered as it happens, and goes to the
// function registered when the call runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/base/runtime/gathering_executor.h"
#include "engine/base/runtime/task.h"
#include "engine/core/log/spin_lock.h"

namespace lumora::capi {

class CallbackSlots {
 public:
  using Change = void (*)(std::int32_t handle, std::int32_t key);
  using Notify = void (*)();

  explicit CallbackSlots(core::Executor strand);

  void SetChange(Change callback);
  void SetLightsChanged(Notify callback);
  void SetScenesChanged(Notify callback);
  bool HasChange() const;

  // Posts one change of `handle`: its keys in order, in one go. False when no change callback is
  // registered, and then nothing is posted.
  bool PostChanges(std::int32_t handle, std::span<const std::int32_t> keys) const;
  bool PostChanges(std::int32_t handle, std::initializer_list<std::int32_t> keys) const {
    return PostChanges(handle, std::span<const std::int32_t>(keys.begin(), keys.size()));
  }
  void PostLightsChanged() const;
  void PostScenesChanged() const;

 private:
  using Calls = std::vector<std::pair<std::int32_t, std::int32_t>>;  // (handle, key), in order

  // Shared with the posted calls, which may run after the slots are gone.
  struct Slots {
    std::atomic<Change> change{nullptr};
    std::atomic<Notify> lights_changed{nullptr};
    std::atomic<Notify> scenes_changed{nullptr};
    // The buffer of the gathered run that ran last, for the next one: made once instead of
    // allocated on an engine thread and freed on the callback thread every group write. On a
    // line of its own: the callback thread writes it, every change reads the slots above.
    alignas(64) core::SpinLock spare_lock;
    Calls spare;
  };

  // The calls of one or more changes handed in one after another, run as one.
  struct ChangeRun {
    ChangeRun(std::shared_ptr<Slots> s, Calls c) : slots(std::move(s)), calls(std::move(c)) {}
    ChangeRun(ChangeRun&&) noexcept = default;
    ChangeRun& operator=(ChangeRun&&) noexcept = default;
    ~ChangeRun();
    void operator()() const;

    std::shared_ptr<Slots> slots;
    Calls calls;
  };

  const std::shared_ptr<Slots> slots_;
  const core::Executor strand_;  // never runs a call inline
  // The facade's callback strand gathers; other strands (tests) get one call per change.
  const core::GatheringExecutor* const gathering_;
};

}  // namespace lumora::capi
