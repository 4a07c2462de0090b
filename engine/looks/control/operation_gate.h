// One operation moves the lights at a time. The gate holds the lights' lock and the cancellations
// of what runs under it: the operation run, the hold and the hold's current cycle or sample. The
// run's flag, cancellation and completion change together under one mutex, so a change handler on
// another thread sees a run either wholly begun or wholly ended. Cancelling happens outside the
// mutex, as a cancelled task's callbacks may ask the gate again.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::looks {

class OperationGate {
 public:
  using Lease = core::AsyncGate::Lease;

  // Begins a run that `cancellation` also cancels, forgetting the light lost by the last one;
  // none while a run is under way.
  std::optional<core::CancellationToken> Begin(const core::CancellationToken& cancellation);
  // Ends the run. The answer completes the run for those waiting in CancelAsync: set it once the
  // run's cleanup is done.
  core::Completion<> End();
  bool Running() const { return running_.load(); }
  // Cancels the run and waits until its cleanup is done; at once when none runs.
  core::Task<void> CancelAsync();
  void CancelRun();

  // The lights' lock: waiters get it in arrival order.
  core::Task<Lease> AcquireAsync(core::CancellationToken token = {});
  // The lock when it is free now; never waits in the queue.
  std::optional<Lease> TryAcquire();

  // A light of the run disconnected: remembered for the run's status, and the run cancelled.
  void LoseLight(const std::string& name);
  std::optional<std::string> LostLight() const;

  // The hold's cancellation, present while its loop runs.
  void SetHold(const core::CancellationSource& hold);
  void ClearHold();
  // A hold runs and has not been asked to end.
  bool HoldActive() const;
  void CancelHold();

  // The hold's cycle or watch sample under way, which a change made elsewhere cancels.
  void SetCycle(const core::CancellationSource& cycle);
  void ClearCycle();
  // Cancels the run and the hold's current cycle.
  void CancelRunAndCycle();
  // Cancels the run and the hold.
  void CancelRunAndHold();
  // Neither a run nor a cycle holds the camera's frames.
  bool Idle() const;

 private:
  using Source = std::optional<core::CancellationSource>;
  // A copy taken under the mutex, to be cancelled outside it.
  Source Copy(Source OperationGate::*source) const;
  void CancelBoth(Source OperationGate::*first, Source OperationGate::*second);
  static void Cancel(const Source& source);

  core::AsyncGate lock_{};
  mutable std::mutex mu_;
  std::atomic<bool> running_{false};
  Source run_{};
  std::optional<core::Completion<>> completion_{};
  std::optional<std::string> lost_light_{};
  Source hold_{};
  Source cycle_{};
};

}  // namespace lumora::looks
