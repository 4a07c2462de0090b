// The pairing contract between a maker and the facade's pairing registry: a flow that can be
// cancelled and announces its changes, the state it publishes whole under its own lock, and the
// registration a maker's factory hands in (the real flow and how to make its mock).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"

namespace lumora::lights {

class IPairingFlow {
 public:
  virtual ~IPairingFlow() = default;
  // Stops the running step; the flow goes back to idle and announces it.
  virtual void Cancel() = 0;
  // Raised after every change of the flow's state, outside the flow's lock.
  virtual core::Event<>& Changed() = 0;
};

// A flow's published state (step, message, candidates, paired name): written and read whole
// under the flow's own lock, so a reader never sees half of a change. Changed runs after the lock
// is released.
//
// It also keeps the flow's running step: every step begins by cancelling the one before it, and a
// step's later changes show only while it is still the current one, so a cancelled step's late
// result never shows. The step functions need a State with `State` (the step) and `Message`.
template <class State>
class PairingFlowState {
 public:
  State Read() const {
    std::lock_guard lock(mu_);
    return state_;
  }
  // Answers `look` applied to the state under the lock, without copying it.
  template <class Look>
  auto View(Look&& look) const {
    std::lock_guard lock(mu_);
    return std::forward<Look>(look)(state_);
  }
  // Applies `change` to the state under the lock, then announces it.
  template <class Change>
  void Update(Change&& change) {
    {
      std::lock_guard lock(mu_);
      std::forward<Change>(change)(state_);
    }
    changed_.Raise();
  }
  core::Event<>& Changed() { return changed_; }

  // Begins a step with its state and message; the step before it is cancelled. The answer is the
  // new step's cancellation, which its work runs under.
  template <class Step>
  core::CancellationSource Begin(Step step, std::string message) {
    core::CancellationSource next;
    std::optional<core::CancellationSource> previous;
    {
      std::lock_guard lock(mu_);
      previous = std::exchange(step_, next);
      state_.State = step;
      state_.Message = std::move(message);
    }
    if (previous) previous->Cancel();
    changed_.Raise();
    return next;
  }

  // Moves the flow on (and applies `extra` under the lock) while `current` is still the running
  // step; after a cancel or a newer step it changes nothing.
  template <class Step>
  void Set(const core::CancellationSource& current, Step step, std::string message,
           const std::function<void(State&)>& extra = {}) {
    {
      std::lock_guard lock(mu_);
      if (current.IsCancellationRequested()) return;
      if (extra) extra(state_);
      state_.State = step;
      state_.Message = std::move(message);
    }
    changed_.Raise();
  }

  // Cancels the running step and goes back to `idle` without a message; `reset` clears whatever
  // else the flow drops then.
  template <class Step>
  void Cancel(Step idle, const std::function<void(State&)>& reset = {}) {
    std::optional<core::CancellationSource> previous;
    {
      std::lock_guard lock(mu_);
      previous = std::exchange(step_, std::nullopt);
      state_.State = idle;
      state_.Message.clear();
      if (reset) reset(state_);
    }
    if (previous) previous->Cancel();
    changed_.Raise();
  }

 private:
  mutable std::mutex mu_;
  State state_{};
  std::optional<core::CancellationSource> step_;
  core::Event<> changed_;
};

struct PairingFlowRegistration {
  // The family the C exports name it by ("Hue"); one flow per family.
  std::string family;
  // The beginning of the trace line of a step that faulted: "[Hue]".
  std::string fault_tag;
  std::shared_ptr<IPairingFlow> real;
  // Makes the mock flow the first time "Debug_MockPairing" is on at a search or begin.
  std::function<std::shared_ptr<IPairingFlow>()> make_mock;
  // Called around the engine's switch of "Debug_MockPairing" with the new value: before the
  // setting changes and after it changed. Either may be empty.
  std::function<void(bool on)> before_mock_switch;
  std::function<void(bool on)> after_mock_switch;
};

}  // namespace lumora::lights
