// The stop of a flow's running steps: Cancel stops them and arms a fresh stop for the steps that
// follow, each linked to the flow's lifetime, so the engine's end stops every step.
#pragma once

#include <mutex>

#include "engine/base/runtime/cancellation.h"

namespace lumora::lights::kit {

class FlowStop {
 public:
  explicit FlowStop(core::CancellationToken lifetime);

  // What the next step runs under.
  core::CancellationToken Token() const;
  // Cancels outside the lock: cancelling runs the steps' callbacks.
  void Cancel();

 private:
  const core::CancellationToken lifetime_;
  mutable std::mutex mu_;
  core::CancellationSource stop_;
};

}  // namespace lumora::lights::kit
