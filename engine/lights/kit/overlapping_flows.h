// The state of a pairing page whose flows may overlap (amaran, Godox, Razer): the state the page
// reads whole under one small lock, busy until the last running flow ends, a change announced only
// after the lock is released, and the stop the running steps wait on (kit::FlowStop, renewed on
// Cancel). Whatever else a flow keeps beside the page's state is changed inside the same calls,
// under the same lock.
#pragma once

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/event.h"
#include "engine/lights/kit/flow_stop.h"

namespace lumora::lights::kit {

// `kBusy` is the state's busy mark, set as the page reads it.
template <class State, bool State::*kBusy>
class OverlappingFlows {
 public:
  explicit OverlappingFlows(core::CancellationToken lifetime) : stop_(std::move(lifetime)) {}

  State Read() const {
    std::lock_guard lock(mu_);
    State state = state_;
    state.*kBusy = running_ > 0;
    return state;
  }
  // Answers `look` applied to the state under the lock.
  template <class Look>
  auto View(Look&& look) const {
    std::lock_guard lock(mu_);
    return std::forward<Look>(look)(state_);
  }
  // Applies `change` to the state under the lock, without announcing it.
  template <class Change>
  void Apply(Change&& change) {
    std::lock_guard lock(mu_);
    std::forward<Change>(change)(state_);
  }
  // Applies `change`, then announces it.
  template <class Change>
  void Update(Change&& change) {
    Apply(std::forward<Change>(change));
    changed_.Raise();
  }
  // Counts a flow in and applies `change` (announced when `announce`); answers the stop its steps
  // run under.
  template <class Change>
  core::CancellationToken Begin(Change&& change, bool announce) {
    core::CancellationToken token;
    {
      std::lock_guard lock(mu_);
      ++running_;
      std::forward<Change>(change)(state_);
      token = stop_.Token();
    }
    if (announce) changed_.Raise();
    return token;
  }
  // Counts a flow out and applies `change`, then announces it.
  template <class Change>
  void End(Change&& change) {
    Update([&](State& state) {
      running_ = std::max(0, running_ - 1);
      change(state);
    });
  }

  core::CancellationToken Stop() const { return stop_.Token(); }
  void Cancel() { stop_.Cancel(); }
  core::Event<>& Changed() { return changed_; }

 private:
  mutable std::mutex mu_;
  State state_{};
  int running_ = 0;
  FlowStop stop_;
  core::Event<> changed_;
};

}  // namespace lumora::lights::kit
