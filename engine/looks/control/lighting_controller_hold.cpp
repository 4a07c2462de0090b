// The continuous hold: the look applied once, then the face watched and one more adjustment pass
// run whenever it drifts. The loop never waits for the operation lock: it takes it only when it is
// free, so every other operation gets it as soon as the hold's current cycle or sample ends.
#include <algorithm>
#include <limits>

#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"
#include "engine/looks/control/hold_cycle_failure.h"
#include "engine/looks/control/lighting_controller.h"

namespace lumora::looks {

namespace {

using namespace std::chrono_literals;

// Runs the hold as one coroutine: StartContinuousAsync applies the look, BeginContinuous registers
// the lights and starts the loop, and RunContinuousAsync alternates watching with adjustment
// cycles. Watch samples and cycles both publish a cancellation source through the gate while they
// hold its lease, and withdraw it before releasing the lease. A value in hold_.Task marks the hold
// as present. EndHold resets it, and then the completion that StopLoopAsync waits for is set. The
// held lights and their subscriptions are shared state, guarded by moved_.Mu.
constexpr char kCategory[] = "lighting";
constexpr char kKeeping[] = "Keeping lighting up to date";
constexpr core::Duration kSampleLimit = 5s;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The list can exist with every entry empty, so its presence alone proves nothing: {none, none}
// gives false, {none, set} gives true.
bool HasTarget(const LightingTarget& target) {
  return target.Regions && std::any_of(target.Regions->begin(), target.Regions->end(),
                                       [](const auto& r) { return r.has_value(); });
}

bool Usable(const FaceSample& sample) {
  return FaceSampleUsability::Assess(sample) == FaceSampleIssue::None;
}

// An exception_ptr cannot be inspected directly, so it is rethrown and caught by type; types
// derived from E match too. The pointer must not be null.
template <class E>
bool Is(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Returns false at once, leaving a current hold alone, when an operation is running or the
// controller is disposed. Otherwise the earlier hold is ended before the new apply begins. True
// means that a hold task was recorded.
core::Task<bool> LightingController::StartContinuousAsync(std::shared_ptr<IFaceSampler> sampler,
                                                          LightingTarget target) {
  if (gate_.Running() || disposed_) co_return false;
  co_await StopKeepActiveAsync();
  // StopContinuousAsync reads this flag to recognise an apply that is starting a hold. It has to
  // be cleared after a failure too, so the exception is stored and rethrown only after the reset.
  hold_.Starting = true;
  bool started = false;
  std::exception_ptr failure;
  try {
    if (co_await ApplyAsync(sampler, std::move(target), /*hold=*/true, {})) {
      BeginContinuous(sampler);
      // BeginContinuous returns silently once disposal has begun, so the recorded task is what
      // shows whether the hold exists.
      started = hold_.Task.has_value();
      if (started && look_.Target && look_.LastSample &&
          WithinDeadbands(*look_.Target, *look_.LastSample) && look_.Health.Count() < 3 &&
          !AppliedColoursOnly()) {
        SetStatus(kKeeping, LightingActivity::Holding, LightingActivityReason::None, true);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  hold_.Starting = false;
  RaiseChanged();
  if (failure) std::rethrow_exception(failure);
  co_return started;
}

// Puts everything the loop relies on in place before releasing it. Without a profile the light
// list is empty, but the hold still starts.
void LightingController::BeginContinuous(std::shared_ptr<IFaceSampler> sampler) {
  if (disposed_ || scope_.IsDisposing()) return;
  const ControllerList lights =
      look_.Profile ? IncludedLights(look_.Profile->Source) : ControllerList{};
  for (const ControllerPtr& light : lights) SetExpected(light->Id(), light->State());
  std::vector<core::Subscription> subscriptions = SubscriptionsFor(lights);
  {
    std::lock_guard lock(moved_.Mu);
    moved_.Hold = lights;
    moved_.HoldSubscriptions = std::move(subscriptions);
  }
  WatchUsage(lights);
  // Disposal ends the loop too.
  const core::CancellationSource hold = core::CancellationSource::Linked({scope_.Token()});
  gate_.SetHold(hold);
  // An unsettled last pass of the apply asked for a cycle now; a new hold begins with a full
  // watch instead.
  hold_watch_.ClearReturnNow();
  // The loop waits for the signal, so the hold task is recorded before any step of it runs.
  const core::Completion<> start;
  // The copy in hold_.Task and the one given to the loop share one signal, so a waiter on the
  // first wakes when the loop completes the second.
  const core::Completion<> done;
  hold_.Task = done;
  if (!scope_.Start(RunContinuousAsync(std::move(sampler), hold.Token(), start, done),
                    "continuous hold")) {
    // Disposal has begun: no loop, so nothing of the hold may stay behind.
    EndHold();
    done.SetResult();
    return;
  }
  if (!start.TrySetResult()) throw std::logic_error("The hold's start signal was already set.");
}

// One pass is watch, checks, lease, cycle, restore, release. A failure in the loop is logged and
// shown as a status instead of reaching whoever waits on done.
core::Task<void> LightingController::RunContinuousAsync(std::shared_ptr<IFaceSampler> sampler,
                                                        core::CancellationToken token,
                                                        core::Completion<> start,
                                                        core::Completion<> done) {
  co_await start.Wait();
  // C++ does not allow co_await inside a catch handler, so failures are stored here and in the
  // loop, and the awaited clean-up runs after the handler.
  std::exception_ptr failure;
  try {
    co_await HoldCameraAsync(sampler, token);
    while (true) {
      co_await WatchAsync(sampler, token);
      if (autotune_ && autotune_()) {
        SetStatus("Autotune is on", LightingActivity::Paused, LightingActivityReason::Autotune,
                  false);
        break;
      }
      // A pending intervention normally sends the loop back to watching. With a return to the look
      // requested it goes on, and CycleAsync then puts the lights back.
      if ((PendingIntervention() && !hold_watch_.ReturnToLookRequested()) || gate_.Running()) {
        continue;
      }
      std::optional<core::AsyncGate::Lease> lease = gate_.TryAcquire();
      if (!lease) continue;
      // The cycle's end releases the lock, also when the cycle failed.
      const core::CancellationSource cycle = core::CancellationSource::Linked({token});
      // Cancelling this source stops the cycle but not the hold, while cancelling token stops
      // both. The failure check below tells them apart by asking token.
      gate_.SetCycle(cycle);
      // Stays true when the cycle throws, so a failure that the verdict tolerates leads to another
      // watch.
      bool go_on = true;
      std::exception_ptr cycle_failure;
      try {
        go_on = co_await CycleAsync(sampler, cycle.Token());
      } catch (...) {
        cycle_failure = std::current_exception();
      }
      // From here the gate can no longer cancel this pass. The restore below takes no token and
      // still runs under the lease, so operations that need the lease cannot interleave with it.
      gate_.ClearCycle();
      std::exception_ptr end_failure;
      try {
        if (PendingIntervention()) co_await RestoreInterventionsAsync();
      } catch (...) {
        end_failure = std::current_exception();
      }
      // Both failures were stored so that this line is reached whatever the cycle or the restore
      // threw.
      lease->Release();
      if (cycle_failure) {
        const HoldCycleVerdict verdict = JudgeHoldCycleFailure(
            cycle_failure, token.IsCancellationRequested(), PendingIntervention().has_value());
        if (verdict.PauseText) {
          SetStatus(*verdict.PauseText, LightingActivity::Paused, verdict.PauseReason, true);
        }
        if (verdict.EndsHold) std::rethrow_exception(cycle_failure);
      }
      // A failed restore ends the hold, whereas a failed cycle ends it only if the verdict says
      // so.
      if (end_failure) std::rethrow_exception(end_failure);
      if (!go_on) break;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Cancellation is an ordinary stop only when the hold's own token was cancelled; an
  // OperationCanceled from anywhere else is reported as a failure.
  if (failure && !(Is<core::OperationCanceled>(failure) && token.IsCancellationRequested())) {
    core::AppLog::Error(kCategory, "Continuous failed: " + core::ExceptionText(failure));
    SetStatus("Continuous stopped: " + core::ExceptionMessage(failure), LightingActivity::Idle,
              LightingActivityReason::None, false);
  }
  // StopKeepActiveAsync clears CameraKept before stopping the loop, so the camera is released
  // here. A stop through StopLoopAsync alone leaves the flag, and with it the camera, as it was.
  if (!run_.CameraKept) {
    try {
      co_await ReleaseCameraAsync();
    } catch (const std::exception& e) {
      core::AppLog::Warning(kCategory, std::string("Camera release failed: ") + e.what());
    }
  }
  // EndHold comes first so that a waiter woken by done finds the task and the gate's hold already
  // cleared.
  EndHold();
  done.SetResult();
}

// Undoes the registration made by BeginContinuous but does not complete the done signal; its
// callers do that afterwards. The subscriptions are swapped out and destroyed after the lock is
// released, because a handler needing moved_.Mu during their teardown could otherwise deadlock.
void LightingController::EndHold() {
  std::vector<core::Subscription> subscriptions;
  {
    std::lock_guard lock(moved_.Mu);
    subscriptions.swap(moved_.HoldSubscriptions);
    moved_.Hold.clear();
  }
  subscriptions.clear();
  UnwatchUsage();
  gate_.ClearHold();
  hold_.Task.reset();
  RaiseChanged();
}

// Runs one pass with the lease already held by the loop. False ends the hold: the profile or
// target is missing, or ValidateCamera rejected the sample. True means keep watching, even when
// the pass only set a status.
core::Task<bool> LightingController::CycleAsync(std::shared_ptr<IFaceSampler> sampler,
                                                core::CancellationToken token) {
  if (hold_watch_.ReturnToLookRequested()) {
    co_await ReturnLightsToPresetAsync(token);
    co_return true;
  }
  if (!look_.Profile || !look_.Target) co_return false;

  // Read; with every light off there is no face to see, so the look goes on without one first.
  std::optional<FaceSample> sample;
  std::exception_ptr no_face;
  try {
    sample = co_await ReadAsync(*sampler, *look_.Profile, 3, token);
  } catch (const NoFaceException&) {
    no_face = std::current_exception();
  }
  if (no_face) {
    const ControllerList controlled = ControlledLights(*look_.Profile);
    // none_of is true for an empty range, so without the first test a look with no controlled
    // lights would count as all off. If even one light is on, the missing face is passed to the
    // loop as a failure.
    const bool all_off =
        !controlled.empty() && std::none_of(controlled.begin(), controlled.end(),
                                            [](const ControllerPtr& l) { return l->State().IsOn; });
    if (!all_off) std::rethrow_exception(no_face);
    sample =
        co_await ApplyWithoutFaceAsync(sampler, controlled, *look_.Target, /*ramp=*/true, token,
                                       /*hold_camera=*/false);
  }

  if (!ValidateCamera(*sample)) co_return false;
  if (HeadTurned(*sample)) {
    SetStatus("Paused: face the camera directly.", LightingActivity::Paused,
              LightingActivityReason::HeadTurned, true);
    co_return true;
  }
  // Asked again because a light may have been changed during the awaits above. Returning here lets
  // the loop restore the interventions before it releases the lease.
  if (PendingIntervention()) co_return true;
  if (look_.Health.Count() >= 3 && !look_.LightingChangedWarning) {
    SetStatus("Your lighting seems to have changed since the last measurement.",
              LightingActivity::CannotReach, LightingActivityReason::ResponseChanged, true);
    co_return true;
  }

  // A working copy: look_.Target is replaced only after the preset or the adjustment has gone
  // through, so an exception or early return leaves it unchanged.
  LightingTarget target = *look_.Target;
  const ControllerList lights = ControlledLights(*look_.Profile);
  const FaceSample followed = FollowModelExposure(target, *sample, lights);
  if (loop_.Stall.Unchanged(followed)) {
    // Adjusting stopped helping and the face has not changed since: only the outcome is renewed.
    ProfilePtr model = CameraModel(look_.Profile, followed);
    model = WithResidual(model, followed, SolutionFromState(*model, lights), std::nullopt);
    const auto outputs = OutputsOf(lights);
    // The solution serves only to word the status; nothing in this branch passes it to the lights.
    const LightingSolution s = LightingSolver::Solve(model, Capped(target), BrightnessOf(lights),
                                                     &outputs, &look_.Tolerances, kInfinity, 0.002);
    SetOutcomeStatus(ObservedOutcome(s, lights), true);
    co_return true;
  }
  // True means that look_.Profile was replaced, so the target is rebuilt and the face read again
  // before the pass goes on.
  if (co_await RecheckUncertainAsync(sampler, target, *sample, token)) {
    target = RebuildEmptyTarget(target);
    sample = co_await ReadAsync(*sampler, *look_.Profile, 3, token);
  }
  // Copied so that the mutex is not held across the co_await below.
  ControllerList hold;
  {
    std::lock_guard lock(moved_.Mu);
    hold = moved_.Hold;
  }
  if (co_await ApplyUnmeasuredPresetAsync(hold, target, sample, /*hold=*/true, token)) {
    look_.Target = target;
    co_return true;
  }
  if (!HasTarget(target)) {
    SetStatus("None of your measured lights reach your face.", LightingActivity::CannotReach,
              LightingActivityReason::NoLightReachesFace, true);
    co_return true;
  }
  co_await AdjustAsync(sampler, lights, target, *sample, /*continuous=*/true, token,
                       /*fresh=*/false);
  look_.Target = target;
  if (look_.LastSample && WithinDeadbands(target, *look_.LastSample) && look_.Health.Count() < 3) {
    SetStatus(kKeeping, LightingActivity::Holding, LightingActivityReason::None, true);
  }
  RaiseChanged();
  co_return true;
}

// Leaves the pacing to hold_watch_ and supplies the way to take one reading. The lambda holds its
// own shared_ptr to the sampler, which keeps it alive during the watch.
core::Task<void> LightingController::WatchAsync(std::shared_ptr<IFaceSampler> sampler,
                                                core::CancellationToken token) {
  co_await hold_watch_.WatchAsync(
      [this, sampler](core::CancellationToken t) { return WatchSampleAsync(sampler, t); },
      std::move(token));
}

// A default WatchSample means that nothing could be judged, for example because the lock was busy,
// the time ran out or the head was turned. That differs from Sampled with Drifted false, which
// reports a steady face.
core::Task<LightingController::WatchSample> LightingController::WatchSampleAsync(
    std::shared_ptr<IFaceSampler> sampler, core::CancellationToken token) {
  if (PendingIntervention() || gate_.Running()) co_return WatchSample{};
  std::optional<core::AsyncGate::Lease> lease = gate_.TryAcquire();
  if (!lease) co_return WatchSample{};
  const core::CancellationSource limit;
  limit.CancelAfter(*clock_, kSampleLimit);
  // The hold's token, the time limit or the gate can each cancel the sample. Only the first may
  // end the watch, so the handler below tests token; linked would be cancelled in all three cases.
  const core::CancellationSource linked = core::CancellationSource::Linked({token, limit.Token()});
  gate_.SetCycle(linked);
  std::optional<FaceSample> sample;
  std::exception_ptr failure;
  try {
    sample = co_await sampler->SampleAsync(linked.Token());
  } catch (const core::OperationCanceled&) {
    // The time limit or a change made elsewhere: a skipped sample.
    if (token.IsCancellationRequested()) failure = std::current_exception();
  } catch (const NoFaceException&) {
    sample.reset();
  } catch (const UnstableFaceException&) {
    sample.reset();
  } catch (...) {
    failure = std::current_exception();
  }
  gate_.ClearCycle();
  lease->Release();
  if (failure) std::rethrow_exception(failure);

  // The look and the interventions are checked after the await because they may have changed while
  // the sample was taken. The test for a missing sample must stay ahead of Usable, which needs a
  // value.
  if (!sample || PendingIntervention() || !Usable(*sample) || !look_.Profile || !look_.Target) {
    co_return WatchSample{};
  }
  std::optional<CameraCaptureIdentity> identity;
  if (sample->Camera) identity = sample->Camera->Identity;
  const LightingTarget target = *look_.Target;
  if (!look_.Profile->MatchesCamera(identity) || HeadTurned(*sample) || !HasTarget(target)) {
    co_return WatchSample{};
  }
  const FaceSample followed =
      FollowModelExposure(target, *sample, ControlledLights(*look_.Profile));
  bool drifted = false;
  // Before anything has settled, the capped target is the reference. A different face counts as
  // drift, since the settled reading says nothing about it. If the lights can bring a face only
  // part of the way, comparing it with the target would start cycle after cycle; comparing it with
  // the settled reading waits for a real change.
  if (!loop_.SettledSample) {
    drifted = !WithinDeadbands(Capped(target), followed);
  } else if (!FaceReadings::AreSameSubject(*loop_.SettledSample, followed)) {
    drifted = true;
  } else {
    // Once settled, the face is compared with how it looked then, not with the target.
    drifted = !WithinDeadbands(LightingTarget::Capture(loop_.SettledSample->Regions), followed);
  }
  co_return WatchSample{.Sampled = true, .Drifted = drifted};
}

// Only files a request, which the loop picks up in its next cycle. Without an active hold it is
// dropped, as no loop would be there to act on it.
void LightingController::ReturnToPreset() {
  if (disposed_ || gate_.Running() || !PendingIntervention()) return;
  if (!gate_.HoldActive()) return;
  hold_watch_.RequestReturnToLook();
}

// Returns once the loop's clean-up has finished. The loop must not await this itself, because it
// would wait for a signal that it sets only at its own end.
core::Task<void> LightingController::StopLoopAsync() {
  hold_watch_.Clear();
  if (!hold_.Task) {
    if (!run_.CameraKept) co_await ReleaseCameraAsync();
    co_return;
  }
  // Copied before cancelling, because EndHold empties hold_.Task while the loop shuts down.
  const core::Completion<> done = *hold_.Task;
  gate_.CancelHold();
  try {
    co_await done.Wait();
  } catch (const core::OperationCanceled&) {
  }
  if (HoldStatus()) {
    SetStatus("", LightingActivity::Idle, LightingActivityReason::None, false);
  }
}

// The flag is cleared first because both the loop's end and StopLoopAsync read it to decide
// whether to release the camera.
core::Task<void> LightingController::StopKeepActiveAsync() {
  run_.CameraKept = false;
  co_await StopLoopAsync();
}

// Cancels a running operation only if it is starting a hold or keeping the camera; other work goes
// on. Either way the loop is then stopped.
core::Task<void> LightingController::StopContinuousAsync() {
  if (gate_.Running() && (hold_.Starting || run_.CameraKept)) {
    // An apply cancelled while starting the hold leaves the lights as they are.
    run_.KeepLights = hold_.Starting;
    run_.CameraKept = false;
    co_await CancelAsync();
  }
  co_await StopKeepActiveAsync();
}

}  // namespace lumora::looks
