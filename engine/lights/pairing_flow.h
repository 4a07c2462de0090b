// The pairing contract between a maker and the facade's pairing registry: a flow that can be
// cancelled and announces its changes, the state it publishes whole under its own lock, and the
// registration a maker's factory hands in (the real flow and how to make its mock).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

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
template <class State>
class PairingFlowState {
 public:
  State Read() const {
    std::lock_guard lock(mu_);
    return state_;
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

 private:
  mutable std::mutex mu_;
  State state_{};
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
