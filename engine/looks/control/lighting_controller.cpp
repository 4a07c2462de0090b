// Construction, loading, status, the operation runner, measuring, applying once, the camera
// checks and hold, the light sets and disposal.
#include "engine/looks/control/lighting_controller.h"

#include <algorithm>

#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_interfaces.h"
#include "engine/looks/control/lighting_observation.h"
#include "engine/looks/lighting_presets.h"

namespace lumora::looks {

namespace {

// Measuring and applying a look follow one path: the public call picks its lights, wraps its work
// in an Operation and hands it to RunAsync. The runner stops the hold loop, takes the operation
// lock, saves the light states, runs the work, then cleans up and turns a failure into a status.
// Both work from the profile in look_, which a successful measurement replaces. The camera checks
// can refuse a profile before lights are moved, and the light-set methods decide which lights may
// take part. A change in the light list can end a run or a hold from outside.
constexpr char kCategory[] = "lighting";
constexpr char kUnknownCamera[] = "Couldn't identify this camera.";
constexpr char kFormatChanged[] = "Camera or video format changed.";
constexpr char kCameraChanged[] = "Camera changed.";

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Regions can be present and still hold no value for any region; that counts as no target, just
// like absent Regions.
bool HasTarget(const LightingTarget& target) {
  if (!target.Regions) return false;
  return std::any_of(target.Regions->begin(), target.Regions->end(),
                     [](const auto& r) { return r.has_value(); });
}

}  // namespace

const core::FlowLocal<bool> LightingController::kOwnWrite{};

// The subscription is made here and not in the constructor, because a weak pointer to the object
// exists only once make_shared has returned.
std::shared_ptr<LightingController> LightingController::Create(
    core::Executor owner, std::shared_ptr<core::LightManager> lights, ControllerLookup lookup,
    std::function<bool()> autotune, std::shared_ptr<core::IClock> clock) {
  auto controller = std::make_shared<LightingController>(Token{}, std::move(owner),
                                                         std::move(lights), std::move(lookup),
                                                         std::move(autotune), std::move(clock));
  // Subscribed through a weak reference: a change delivered during destruction finds nothing.
  std::weak_ptr<LightingController> weak = controller;
  controller->lights_subscription_ =
      controller->lights_->LightsChanged().Subscribe([weak](const core::LightListChange&) {
        if (auto self = weak.lock()) self->OnLightsChanged();
      });
  return controller;
}

// The later members are built from owner_ and clock_, not from the parameters, which have been
// moved from by then. Members are initialised in declaration order, so owner_ and clock_ must stay
// declared ahead of restorer_, scope_, hold_watch_ and writes_.
LightingController::LightingController(Token, core::Executor owner,
                                       std::shared_ptr<core::LightManager> lights,
                                       ControllerLookup lookup, std::function<bool()> autotune,
                                       std::shared_ptr<core::IClock> clock)
    : owner_(std::move(owner)),
      lights_(std::move(lights)),
      lookup_(std::move(lookup)),
      autotune_(std::move(autotune)),
      clock_(std::move(clock)),
      restorer_(owner_, clock_),
      scope_(owner_),
      hold_watch_(clock_),
      writes_(clock_) {}

LightingController::~LightingController() { Dispose(); }

// Drops what was learned or settled under the previous profile, so that no later pass compares a
// new look with an old sample, ceiling or solution. A null profile is accepted and leaves the
// controller unmeasured, which ApplyAsync then reports.
void LightingController::Load(ProfilePtr profile, std::optional<LightingTarget> target) {
  look_.Profile = std::move(profile);
  look_.Target = std::move(target);
  loop_.Ceiling.Forget();
  look_.LightingChangedWarning = false;
  look_.AppliedSolution.reset();
  loop_.SettledSample.reset();
  camera_.CalibrationRequired.reset();
  // Set without touching the status: the requirement is known at load time, but the status text
  // changes only when ValidateCamera checks a real sample.
  if (look_.Profile && look_.Profile->RequiresCameraCalibration())
    camera_.CalibrationRequired = kUnknownCamera;
  RaiseChanged();
}

// Status.

void LightingController::SetStatus(std::string text, LightingActivity activity,
                                   LightingActivityReason reason, bool hold) {
  // ControllerStatus decides whether anything changed and whether it deserves a log line. Setting
  // an identical status again therefore raises no event, which lets callers repeat SetStatus
  // freely.
  const ControllerStatus::Change change = status_.Set(std::move(text), activity, reason, hold);
  if (!change.Changed) return;
  if (change.Log) core::AppLog::Info(kCategory, ToString(activity) + ": " + ToString(reason));
  RaiseChanged();
}

void LightingController::SetAdjusting() {
  if (status_.SetAdjusting()) RaiseChanged();
}

LightingActivity LightingController::Activity() const { return status_.Activity(); }

LightingActivityReason LightingController::ActivityReason() const { return status_.Reason(); }

std::string LightingController::StatusText() const { return status_.Text(); }

bool LightingController::HoldStatus() const { return status_.Hold(); }

std::string LightingController::UnsteadyText(FaceInstability instability) {
  return instability == FaceInstability::TooBright ? "your face is too bright for the camera"
                                                   : "face or camera isn't steady";
}

LightingActivityReason LightingController::UnsteadyReason(FaceInstability instability) {
  return instability == FaceInstability::TooBright ? LightingActivityReason::TooBright
                                                   : LightingActivityReason::NotSteady;
}

// Rethrows the stored exception to sort it by type, so the pointer must not be null. Exceptions
// without a text of their own fall through the empty handler to the last line, which appends their
// message.
std::string LightingController::AppliedCameraCheckStatus(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UnstableFaceException& e) {
    if (e.Reason() == FaceInstability::TooBright) {
      return "Look applied - result may be inaccurate: your face is too bright for the camera.";
    }
    return "Look applied - result may be inaccurate due to camera or lighting instability.";
  } catch (const NoFaceException&) {
    return "Look applied - result may be inaccurate: no face found.";
  } catch (...) {
  }
  return "Look applied - result may be inaccurate: " + core::ExceptionMessage(failure);
}

bool LightingController::CanReadPreview() const { return gate_.Idle(); }

bool LightingController::AppliedColoursOnly() const {
  return status_.Is(LightingActivity::CannotReach, LightingActivityReason::NeedsMeasurement);
}

// The operation runner.

core::Task<bool> LightingController::RunAsync(std::string label, ControllerList lights,
                                              std::shared_ptr<IFaceSampler> sampler, bool measuring,
                                              Operation operation, bool hold_camera,
                                              core::CancellationToken cancellation) {
  if (gate_.Running() || cancellation.IsCancellationRequested() || disposed_) {
    co_return false;
  }
  if (autotune_ && autotune_()) {
    // ApplyAsync may already have asked for the camera to stay held. No operation will follow this
    // refusal, so the request must not linger for a later run.
    run_.CameraKept = false;
    SetStatus("Autotune is on", LightingActivity::Paused, LightingActivityReason::Autotune, false);
    co_return false;
  }

  // From here on every step runs.
  const std::optional<core::CancellationToken> begun = gate_.Begin(cancellation);
  if (!begun) co_return false;
  const core::CancellationToken token = *begun;
  run_.RestoreFailures.clear();
  {
    // Registered before the first suspension, so a light that disappears while the loop is
    // stopping or the lock is awaited is already noticed by OnLightsChanged.
    std::lock_guard lock(moved_.Mu);
    moved_.Operation = lights;
  }
  SetStatus(label + "...", measuring ? LightingActivity::Measuring : LightingActivity::Adjusting,
            LightingActivityReason::None, false);
  // The hold's cycles take the same operation lock, so the loop is ended first and the lock
  // acquired afterwards.
  co_await StopLoopAsync();
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();

  std::vector<core::LightControlState> saved;
  saved.reserve(lights.size());
  // Read only once the lock is held, so these are the states left by whoever held it before.
  // saved[i] belongs to lights[i]; the restore further down relies on the two lists keeping the
  // same order.
  for (const ControllerPtr& light : lights) saved.push_back(light->State());
  SetPendingIntervention(std::nullopt);
  {
    std::lock_guard lock(watch_.InterventionMu);
    watch_.Interventions.clear();
  }
  // The expected states and the emptied intervention records must be in place before Subscribe.
  // Otherwise the first change reported would be judged against what an earlier run left behind.
  for (const ControllerPtr& light : lights) SetExpected(light->Id(), light->State());
  Subscribe(lights);
  WatchUsage(lights);
  run_.Measuring = measuring;

  bool succeeded = false;
  std::exception_ptr failure;
  try {
    // A cancellation that arrived during the waits above ends the run here, before the camera is
    // locked or a light is moved.
    token.ThrowIfCancellationRequested();
    if (hold_camera) co_await HoldCameraAsync(sampler, token);
    co_await operation(token);
    succeeded = true;
  } catch (...) {
    // The exception is only stored, because C++ does not allow co_await inside a catch handler and
    // the cleanup below has to await.
    failure = std::current_exception();
  }
  std::exception_ptr escaped;
  if (failure) {
    bool cancelled = false;
    try {
      std::rethrow_exception(failure);
    } catch (const core::OperationCanceled&) {
      cancelled = true;
    } catch (...) {
    }
    // A cancellation that this run's token did not ask for comes from somewhere else. It is passed
    // on to the caller after the cleanup and gets no "cancelled" status. Everything else,
    // including a requested cancellation, becomes a status and a false result.
    if (cancelled && !token.IsCancellationRequested()) {
      escaped = failure;
    } else {
      HandleFailure(label, failure);
    }
  }

  try {
    {
      std::lock_guard lock(moved_.Mu);
      // Dropped before the restore, so that its writes do not reach this run's change handlers and
      // look like somebody else's.
      moved_.OperationSubscriptions.clear();
    }
    // Measuring is left out because the measurer reports its own restore failures, which
    // MeasureOperationAsync collects. KeepLights lets an operation fail without having its lights
    // put back.
    if (!succeeded && !measuring && !run_.KeepLights) {
      // A light the user changed during the run goes back to the user's state, not to the one
      // saved at the start. If a light was saved at 40 % and the user set it to 70 %, the restore
      // writes 70 %.
      const StateMap user = Interventions();
      for (std::size_t i = 0; i < lights.size(); ++i) {
        const auto found = user.find(lights[i]->Id());
        if (found != user.end()) saved[i] = found->second;
      }
      const std::vector<std::string> failed =
          co_await restorer_.RestoreAsync(lights, saved, clock_);
      run_.RestoreFailures.insert(run_.RestoreFailures.end(), failed.begin(), failed.end());
    }
    if (PendingIntervention()) co_await RestoreInterventionsAsync();
    // The exposure stays locked only when the run succeeded and asked for it; a failed apply
    // releases the camera even if a hold was to follow.
    if (!(succeeded && run_.CameraKept)) co_await ReleaseCameraAsync();
  } catch (...) {
    // The first exception wins: trouble during cleanup must not hide the one already on its way to
    // the caller. Catching it here also lets the steps below run, so the lock and the gate are
    // freed in either case.
    if (!escaped) escaped = std::current_exception();
  }

  UnwatchUsage();
  lease.Release();
  // The restore may have moved the lights again, so the expected states are taken afresh from what
  // the lights report now.
  for (const ControllerPtr& light : lights) SetExpected(light->Id(), light->State());
  writes_.Moved();
  if (!run_.RestoreFailures.empty()) {
    // Trailing full stops are removed so that the sentences join neatly: "Stopped: A
    // disconnected." becomes "Stopped: A disconnected. Couldn't restore A." Activity and reason
    // are kept, since only the text gains something.
    std::string text = StatusText();
    while (!text.empty() && text.back() == '.') text.pop_back();
    SetStatus(text + ". Couldn't restore " + Join(run_.RestoreFailures, ", ") + ".", Activity(),
              ActivityReason(), false);
  }
  {
    std::lock_guard lock(moved_.Mu);
    moved_.Operation.clear();
  }
  run_.Measuring = false;
  // Ending the gate yields the completion but does not signal it yet. The flags are reset and
  // listeners told first, so whoever awaits the completion finds the controller ready for another
  // run.
  const core::Completion<> completion = gate_.End();
  run_.CameraKept = false;
  run_.KeepLights = false;
  RaiseChanged();
  completion.SetResult();
  if (escaped) std::rethrow_exception(escaped);
  co_return succeeded;
}

// Runs while the gate still belongs to the failed run, because the lost light's name is read from
// it. The status set here is the one RunAsync later extends with any restore failures.
void LightingController::HandleFailure(const std::string& label,
                                       const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const core::OperationCanceled&) {
    const std::optional<std::string> lost = gate_.LostLight();
    // Several causes end in the same cancellation exception, so the most specific is looked for
    // first: a change made elsewhere, then a disconnected light, and only then a plain cancel.
    if (const auto name = PendingIntervention()) {
      SetStatus("Paused: " + *name + " was changed elsewhere", LightingActivity::Paused,
                LightingActivityReason::ChangedElsewhere, false);
    } else if (lost) {
      SetStatus("Stopped: " + *lost + " disconnected.", LightingActivity::Idle,
                LightingActivityReason::None, false);
    } else {
      SetStatus(label + " cancelled", LightingActivity::Idle, LightingActivityReason::None, false);
    }
  } catch (const UnstableFaceException& e) {
    SetStatus(label + " stopped: " + UnsteadyText(e.Reason()), LightingActivity::Idle,
              LightingActivityReason::None, false);
  } catch (const NoFaceException&) {
    SetStatus(label + " stopped: couldn't see your face. Face the camera directly.",
              LightingActivity::Idle, LightingActivityReason::None, false);
  } catch (...) {
    const std::string message = core::ExceptionMessage(failure);
    core::AppLog::Error(kCategory, label + " failed: " + core::ExceptionText(failure));
    // An operation that set CannotReach before throwing keeps that activity and its reason; only
    // the text is replaced. Resetting to Idle would lose why the look cannot be reached.
    if (Activity() == LightingActivity::CannotReach) {
      SetStatus(label + " failed: " + message, LightingActivity::CannotReach, ActivityReason(),
                false);
    } else {
      SetStatus(label + " failed: " + message, LightingActivity::Idle, LightingActivityReason::None,
                false);
    }
  }
}

core::Task<void> LightingController::CancelAsync() { co_await gate_.CancelAsync(); }

// Measuring.

core::Task<ProfilePtr> LightingController::MeasureAsync(std::shared_ptr<IFaceSampler> sampler,
                                                        FaceSource source, ProgressSink progress) {
  if (gate_.Running()) co_return nullptr;
  run_.CameraKept = false;
  const ControllerList lights = IncludedLights(source);
  // An Operation returns nothing, so the profile travels through this shared slot. It stays null
  // unless the measurement gets to its end.
  auto result = std::make_shared<ProfilePtr>();
  // The lambda is not itself a coroutine. It passes its captures by value into
  // MeasureOperationAsync, whose frame then owns them, so nothing refers back to the lambda once
  // the task is suspended.
  Operation operation = [this, lights, sampler, source, progress,
                         result](core::CancellationToken token) {
    return MeasureOperationAsync(lights, sampler, source, progress, result, token);
  };
  const bool ran = co_await RunAsync("Measuring", lights, sampler, /*measuring=*/true,
                                     std::move(operation), /*hold_camera=*/true, {});
  co_return ran ? *result : nullptr;
}

core::Task<void> LightingController::MeasureOperationAsync(ControllerList lights,
                                                           std::shared_ptr<IFaceSampler> sampler,
                                                           FaceSource source, ProgressSink progress,
                                                           std::shared_ptr<ProfilePtr> result,
                                                           core::CancellationToken token) {
  LightingMeasurementOptions options;
  std::vector<std::string> ids;
  for (const ControllerPtr& light : lights) ids.push_back(light->Id());
  options.IncludedLightIds = ids;
  options.Previous = look_.Profile;
  // The option callbacks hold the controller weakly, so the options never keep it alive. Once it
  // is gone, usage reads as an empty snapshot and signal strength as none.
  std::weak_ptr<LightingController> weak = weak_from_this();
  options.Usage = [weak](const std::string& id) -> std::optional<core::LightUsageSnapshot> {
    const auto self = weak.lock();
    if (!self) return core::LightUsageSnapshot{};
    const auto single = std::dynamic_pointer_cast<core::LightController>(self->Resolve(id));
    if (!single || !single->Usage()) return core::LightUsageSnapshot{};
    return single->Usage()->Read(id);
  };
  options.SignalStrength =
      [weak](const std::string& id) -> std::optional<core::LightSignalStrength> {
    const auto self = weak.lock();
    if (!self) return std::nullopt;
    const core::LightList present = self->OperationLights();
    for (const auto& light : present) {
      if (!light || light->Id() != id) continue;
      // Only lights of this brand that are not connected by USB are asked for a signal strength.
      // Any other light answers none, as does one that does not implement the radio interface.
      if (light->Brand() != core::LightBrand::Elgato ||
          light->Connectivity() == core::Connectivity::Usb) {
        return std::nullopt;
      }
      const auto* radio = dynamic_cast<const core::ILightSignalStrength*>(light.get());
      return radio ? radio->SignalStrength() : std::nullopt;
    }
    return std::nullopt;
  };
  options.ConfiguredLightIds.assign(configured_.begin(), configured_.end());

  LightingMeasurer measurer(owner_, clock_);
  measurer.Lights = lights;
  measurer.Sampler = sampler;
  measurer.Options = std::move(options);
  measurer.Source = source;
  ProfilePtr profile;
  std::exception_ptr failure;
  // The failure is held back so that the restore failures are collected and the measurer is
  // disposed on both paths; awaiting the disposal inside the handler is not possible.
  try {
    profile = co_await measurer.MeasureAsync(std::move(progress), token);
  } catch (...) {
    failure = std::current_exception();
  }
  run_.RestoreFailures.insert(run_.RestoreFailures.end(), measurer.RestoreFailures.begin(),
                              measurer.RestoreFailures.end());
  co_await measurer.DisposeAsync();
  if (failure) std::rethrow_exception(failure);

  // Reached only after a complete measurement, so a failed or cancelled one leaves the previous
  // profile and everything derived from it untouched.
  look_.Profile = profile;
  loop_.SettledSample.reset();
  loop_.Ceiling.Forget();
  look_.Health = CalibrationHealth{};
  look_.LightingChangedWarning = false;
  camera_.CalibrationRequired.reset();
  // A fresh measurement describes the present camera, which also ends a refusal started by
  // InvalidateCamera.
  camera_.Invalidated = false;
  look_.AppliedSolution.reset();
  std::vector<std::string> notes;
  if (!measurer.IncompleteLightIds.empty())
    notes.emplace_back("some light readings are incomplete");
  if (!measurer.RegionsWithoutReference.empty()) {
    notes.emplace_back("neutral colour reference unavailable");
  }
  SetStatus(notes.empty() ? "Measured" : "Measured: " + Join(notes, "; "), LightingActivity::Idle,
            LightingActivityReason::None, false);
  *result = profile;
}

// Applying a look once.

core::Task<bool> LightingController::ApplyAsync(std::shared_ptr<IFaceSampler> sampler,
                                                LightingTarget target, bool hold,
                                                core::CancellationToken cancellation) {
  if (gate_.Running()) co_return false;
  if (!look_.Profile) {
    SetStatus("Your lights haven't been measured yet.", LightingActivity::CannotReach,
              LightingActivityReason::NeedsMeasurement, false);
    co_return false;
  }
  // This set is wider than the one being adjusted: RunAsync saves and watches all included lights,
  // while ApplyOperationAsync moves the ControlledLights among them once the profile is settled.
  const ControllerList lights = IncludedLights(look_.Profile->Source);
  if (lights.empty()) {
    SetStatus("No measured lights are available", LightingActivity::CannotReach,
              LightingActivityReason::NoLightReachesFace, false);
    co_return false;
  }
  target = RebuildEmptyTarget(target);
  // Tells RunAsync to leave the exposure locked after a success, so that the hold that follows
  // goes on with the same camera settings.
  run_.CameraKept = hold;
  look_.LightingChangedWarning = true;
  loop_.Stall.Reset();
  loop_.SettledSample.reset();
  look_.Rechecked = false;
  // The recheck may replace look_.Profile while the operation runs. This copy keeps the starting
  // profile alive for the first reading, which uses it by reference.
  const ProfilePtr at_start = look_.Profile;
  Operation operation = [this, sampler, target, hold, at_start](core::CancellationToken token) {
    return ApplyOperationAsync(sampler, target, hold, at_start, token);
  };
  co_return co_await RunAsync("Applying", lights, sampler, /*measuring=*/false,
                              std::move(operation), /*hold_camera=*/true, cancellation);
}

// Tries to read a face first and chooses its route from the outcome: a measured adjustment, a
// built-in look written at unmeasured colours, or an open-loop start without a face. Throwing
// makes RunAsync put the lights back, while returning keeps them, so each early exit below also
// decides what happens to the lights.
core::Task<void> LightingController::ApplyOperationAsync(std::shared_ptr<IFaceSampler> sampler,
                                                         LightingTarget target, bool hold,
                                                         ProfilePtr at_start,
                                                         core::CancellationToken token) {
  std::optional<FaceSample> sample;
  bool preset_read = false;
  const bool is_preset = LightingPresets::IsPreset(target.PresetId.value_or(std::string()));
  try {
    sample = co_await ReadAsync(*sampler, *at_start, 3, token);
    if (!ValidateCamera(*sample)) {
      // ValidateCamera has already set CannotReach with its reason, and HandleFailure preserves
      // both when this exception arrives.
      throw std::logic_error(camera_.CalibrationRequired.value_or(std::string()));
    }
    // A true answer means the profile was replaced. The target is then rebuilt and the face read
    // again, because both were made with the old one.
    if (co_await RecheckUncertainAsync(sampler, target, *sample, token)) {
      target = RebuildEmptyTarget(target);
      sample = co_await ReadAsync(*sampler, *look_.Profile, 3, token);
    }
  } catch (const UnstableFaceException&) {
    // An unsteady face stops a custom look, but a built-in one gets a second, separate reading
    // below. The flag carries that decision out of the handler, where awaiting is not allowed.
    if (!is_preset) throw;
    preset_read = true;
  } catch (const NoFaceException&) {
    // With no sample and no camera problem, a missing face is no error and the open-loop start
    // takes over. If a sample exists, the face was lost during the recheck or the second reading,
    // and the apply fails.
    if (sample || camera_.CalibrationRequired) throw;
  }
  if (preset_read) {
    sample = co_await FaceReadings::ReadForPresetAsync(*sampler, *clock_, token);
    if (!ValidateCamera(*sample)) {
      throw std::logic_error(camera_.CalibrationRequired.value_or(std::string()));
    }
  }
  if (co_await ApplyUnmeasuredPresetAsync(IncludedLights(at_start->Source), target, sample, hold,
                                          token)) {
    look_.Target = target;
    co_return;
  }
  if (!HasTarget(target)) {
    // The status goes first and the exception second: HandleFailure sees CannotReach and keeps the
    // NoLightReachesFace reason, which the exception alone could not carry.
    SetStatus("None of your measured lights reach your face.", LightingActivity::CannotReach,
              LightingActivityReason::NoLightReachesFace, false);
    throw std::logic_error("None of your measured lights reach your face.");
  }
  const bool no_face = !sample;
  if (no_face) {
    // Without a hold, an exposure locked while no face was visible is released before the lights
    // move. The flag passed below tells ApplyWithoutFaceAsync that this happened.
    const bool release_camera = !hold && camera_.HeldSampler != nullptr;
    if (release_camera) co_await ReleaseCameraAsync();
    std::exception_ptr missed;
    try {
      sample = co_await ApplyWithoutFaceAsync(sampler, ControlledLights(*look_.Profile), target,
                                              /*ramp=*/false, token, release_camera);
    } catch (const NoFaceException&) {
      missed = std::current_exception();
    } catch (const UnstableFaceException&) {
      missed = std::current_exception();
    }
    // The lights have been set but the check reading failed. Returning instead of throwing makes
    // the run a success, so the look stays on and the status says the result is uncertain.
    if (missed) {
      look_.Target = target;
      LightingActivityReason reason = LightingActivityReason::None;
      // Only a hold needs a reason for its pause. NoFace is the default, replaced by TooBright or
      // NotSteady when the reading was unstable.
      if (hold) {
        reason = LightingActivityReason::NoFace;
        try {
          std::rethrow_exception(missed);
        } catch (const UnstableFaceException& e) {
          reason = UnsteadyReason(e.Reason());
        } catch (...) {
        }
      }
      SetStatus(AppliedCameraCheckStatus(missed),
                hold ? LightingActivity::Paused : LightingActivity::Idle, reason, false);
      co_return;
    }
    if (!ValidateCamera(*sample)) {
      throw std::logic_error(camera_.CalibrationRequired.value_or(std::string()));
    }
  }
  // One pass before a hold, which takes over from there; up to four otherwise.
  bool more = co_await AdjustAsync(sampler, ControlledLights(*look_.Profile), target, *sample, hold,
                                   token, is_preset || no_face);
  // Counts the pass just made, so the loop body can run at 1, 2 and 3, and ends sooner once a pass
  // reports that the look has settled.
  int rounds = 1;
  while (more && !hold && rounds < 4) {
    std::exception_ptr failure;
    try {
      sample = co_await ReadAsync(*sampler, *look_.Profile, 3, token);
      more = co_await AdjustAsync(sampler, ControlledLights(*look_.Profile), target, *sample, false,
                                  token, false);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // Any error thrown after a cancel request counts as the cancellation, whatever its type. It
      // must leave the loop as an exception so that RunAsync restores the lights.
      bool cancelled = token.IsCancellationRequested();
      try {
        std::rethrow_exception(failure);
      } catch (const core::OperationCanceled&) {
        cancelled = true;
      } catch (...) {
      }
      if (cancelled) std::rethrow_exception(failure);
      // A later pass only makes the result less exact.
      SetStatus(AppliedCameraCheckStatus(failure), LightingActivity::Idle,
                LightingActivityReason::None, false);
      break;
    }
    ++rounds;
  }
  // A cancel that arrives after the last pass still fails the run, and look_.Target keeps its
  // earlier value.
  token.ThrowIfCancellationRequested();
  look_.Target = target;
}

core::Task<FaceSample> LightingController::ReadAsync(IFaceSampler& sampler,
                                                     const LightingProfile& profile, int count,
                                                     core::CancellationToken token) {
  double ambient = 0;
  if (profile.Ambient) {
    for (const util::LinearRgb& a : *profile.Ambient) ambient += a.Y();
  }
  const double m = ambient / 5;
  // Noise relative to the mean ambient luminance, never below 0.002. With luminances adding up to
  // 0.5, m is 0.1: noise of 0.0005 gives 0.005, while 0.0001 gives 0.001 and is raised to 0.002.
  // The 1e-6 prevents a division by zero when the profile has no ambient light.
  const double relative_noise = std::max(0.002, profile.Noise / std::max(m, 1e-6));
  std::optional<FaceSample> read;
  std::exception_ptr unstable;
  try {
    read = co_await FaceReadings::ReadAsync(sampler, *clock_, count, token, writes_.NotBefore(),
                                            relative_noise);
  } catch (const UnstableFaceException&) {
    unstable = std::current_exception();
  }
  if (unstable) {
    // One direct look tells a turned head from a restless one.
    const std::optional<FaceSample> direct = co_await sampler.SampleAsync(token);
    if (!direct) throw NoFaceException();
    // The angles are compared with the pose during the measurement, not with straight ahead. If
    // that was 5 degrees of yaw, a face at 21 differs by 16 and counts as turned, while one at 20
    // does not. Only a usable sample is judged this way.
    if (FaceSampleUsability::Assess(*direct) == FaceSampleIssue::None &&
        (std::abs(direct->YawDegrees - profile.HeadYawDegrees) > 15 ||
         std::abs(direct->PitchDegrees - profile.HeadPitchDegrees) > 15)) {
      SetStatus("Paused: face the camera directly.", LightingActivity::Paused,
                LightingActivityReason::HeadTurned, true);
    }
    std::rethrow_exception(unstable);
  }
  FaceSample s = std::move(*read);
  // Stored only after a successful reading, so LastSample keeps the previous good face when a
  // reading fails.
  look_.LastSample = s;
  RaiseChanged();
  co_return s;
}

// Camera checks and hold.

bool LightingController::ValidateCamera(const FaceSample& sample) {
  // Only profiles measured with a camera are tied to one; without a profile, or with a simulated
  // one, every sample passes. After InvalidateCamera no sample passes, even from a matching
  // camera, until RestoreCamera or a new measurement clears the flag.
  if (!look_.Profile || look_.Profile->Source != FaceSource::Camera) return true;
  if (camera_.Invalidated) return false;
  const std::optional<std::string> old = camera_.CalibrationRequired;
  std::optional<CameraCaptureIdentity> profile_id;
  if (look_.Profile->Camera) profile_id = look_.Profile->Camera->Identity;
  std::optional<CameraCaptureIdentity> sample_id;
  if (sample.Camera) sample_id = sample.Camera->Identity;
  std::optional<std::string> problem;
  if (!profile_id || !sample_id) {
    problem = kUnknownCamera;
  } else if (!look_.Profile->MatchesCamera(sample_id)) {
    problem = kFormatChanged;
  }
  camera_.CalibrationRequired = problem;
  if (problem) {
    SetStatus(*problem, LightingActivity::CannotReach,
              profile_id && sample_id ? LightingActivityReason::CameraChanged
                                      : LightingActivityReason::NeedsMeasurement,
              false);
  } else if (old && StatusText() == *old) {
    SetStatus("", hold_.Task ? LightingActivity::Holding : LightingActivity::Idle,
              LightingActivityReason::None, false);
  }
  return !camera_.CalibrationRequired;
}

void LightingController::InvalidateCamera() {
  if (!look_.Profile || look_.Profile->Source != FaceSource::Camera) return;
  camera_.Invalidated = true;
  camera_.CalibrationRequired = kCameraChanged;
  SetStatus(kCameraChanged, LightingActivity::CannotReach, LightingActivityReason::CameraChanged,
            false);
}

void LightingController::RestoreCamera() {
  if (!camera_.Invalidated) return;
  camera_.Invalidated = false;
  const std::optional<std::string> old = camera_.CalibrationRequired;
  camera_.CalibrationRequired.reset();
  if (old && StatusText() == *old) {
    SetStatus("", LightingActivity::Idle, LightingActivityReason::None, false);
  } else {
    // SetStatus raises the event in the other branch. Here the status is left alone, but listeners
    // still have to learn that the requirement is gone.
    RaiseChanged();
  }
}

core::Task<void> LightingController::HoldCameraAsync(std::shared_ptr<IFaceSampler> sampler,
                                                     core::CancellationToken cancellation) {
  if (!camera_.HoldSettings || camera_.HeldSampler) co_return;
  auto camera = std::dynamic_pointer_cast<IExposureLockingSampler>(sampler);
  if (!camera) co_return;
  // Remembered before the lock is attempted, so that ReleaseCameraAsync also unlocks after an
  // attempt that failed or was cancelled halfway.
  camera_.HeldSampler = camera;
  std::string warning;
  try {
    co_await camera->LockExposureAsync(cancellation);
  } catch (const core::OperationCanceled&) {
    throw;
  } catch (const std::exception& e) {
    // A camera that cannot lock its exposure does not stop the operation; it goes on with a logged
    // warning. Only a cancellation is passed on.
    warning = e.what();
  }
  if (!warning.empty()) core::AppLog::Warning(kCategory, "Camera hold unavailable: " + warning);
}

core::Task<void> LightingController::ReleaseCameraAsync() {
  if (!camera_.HeldSampler) co_return;
  const std::shared_ptr<IExposureLockingSampler> held = camera_.HeldSampler;
  co_await held->UnlockExposureAsync();
  // Forgotten only after the unlock has finished. If unlocking throws, the sampler is still
  // remembered and a later release can try again.
  camera_.HeldSampler.reset();
}

void LightingController::ForgetSample() {
  // A running operation works with these samples and owns the status, so the request is ignored
  // until none runs.
  if (gate_.Running()) return;
  look_.LastSample.reset();
  loop_.SettledSample.reset();
  SetStatus("", LightingActivity::Idle, LightingActivityReason::None, false);
}

// Light sets.

core::LightList LightingController::OperationLights() const {
  // Answers a copy of the list, so callers loop over a stable set even if the manager publishes
  // another one meanwhile. No snapshot counts as no lights.
  const std::shared_ptr<const core::LightList> snapshot = lights_->Snapshot();
  return snapshot ? *snapshot : core::LightList{};
}

LightingController::ControllerList LightingController::EligibleLights(FaceSource source) const {
  ControllerList out;
  for (const auto& light : OperationLights()) {
    if (!light) continue;
    // A simulated face can only respond to mock lights, so real ones are kept out of simulated
    // runs.
    if (source == FaceSource::Simulated && light->Brand() != core::LightBrand::Mock) continue;
    ControllerPtr controller = lookup_(light);
    if (!controller || controller->State().Availability != core::LightAvailability::Ready) {
      continue;
    }
    out.push_back(std::move(controller));
  }
  return out;
}

LightingController::ControllerList LightingController::IncludedLights(FaceSource source) const {
  ControllerList out = EligibleLights(source);
  std::erase_if(out, [this](const ControllerPtr& c) { return excluded_.contains(c->Id()); });
  return out;
}

LightingController::ControllerList LightingController::ControlledLights(
    const LightingProfile& profile) const {
  ControllerList out;
  for (const auto& light : OperationLights()) {
    if (!light) continue;
    if (profile.Source == FaceSource::Simulated && light->Brand() != core::LightBrand::Mock) {
      continue;
    }
    const std::string id = light->Id();
    if (excluded_.contains(id)) continue;
    const InfluencePtr influence = profile.Find(id);
    // A light missing from the profile, or measured as not reaching the face, gives the solver
    // nothing to work with.
    if (!influence || !influence->AffectsFace) continue;
    ControllerPtr controller = lookup_(light);
    if (!controller || controller->State().Availability != core::LightAvailability::Ready) {
      continue;
    }
    // The measured response holds only for the capabilities the light had then. If they differ
    // now, the light is left out until it is measured again.
    if (!influence->Capabilities ||
        !LightingProfile::SameCapabilities(*influence->Capabilities, controller->Capabilities())) {
      continue;
    }
    out.push_back(std::move(controller));
  }
  return out;
}

LightingController::ControllerPtr LightingController::Resolve(std::string_view light_id) const {
  for (const auto& light : OperationLights()) {
    if (light && light->Id() == light_id) return lookup_(light);
  }
  return nullptr;
}

std::optional<std::string> LightingController::Lost(const ControllerList& lights) const {
  const core::LightList present = OperationLights();
  for (const ControllerPtr& controller : lights) {
    const std::string id = controller->Id();
    const auto found = std::find_if(present.begin(), present.end(),
                                    [&](const auto& light) { return light && light->Id() == id; });
    // Compares the controller object as well as the id. A light that left and came back under the
    // same id with a new controller is lost to this run, because the run still holds the old
    // object.
    if (found == present.end() || lookup_(*found) != controller) return controller->Name();
  }
  return std::nullopt;
}

void LightingController::OnLightsChanged() {
  ControllerList operation, hold;
  {
    // The lists are copied and the lock let go before Lost runs, since that calls the lookup and
    // reads the light manager.
    std::lock_guard lock(moved_.Mu);
    operation = moved_.Operation;
    hold = moved_.Hold;
  }
  if (const auto lost = Lost(operation)) {
    // No status is set here: the name is left with the gate, and HandleFailure turns it into
    // "Stopped: ... disconnected." when the run ends. A hold has no such runner, so its status is
    // set directly below.
    gate_.LoseLight(*lost);
  }
  if (const auto lost = Lost(hold)) {
    gate_.CancelHold();
    SetStatus("Stopped: " + *lost + " disconnected.", LightingActivity::Idle,
              LightingActivityReason::None, false);
  }
}

// Disposal.

core::Task<void> LightingController::DisposeAsync() {
  // The running work is ended before Dispose and the joins come last, so the scope and the
  // restorer are not waited for while an operation or hold still has reason to use them.
  co_await CancelAsync();
  co_await StopKeepActiveAsync();
  Dispose();
  co_await scope_.DisposeAsync();
  co_await restorer_.DisposeAsync();
}

void LightingController::Dispose() {
  // RunAsync refuses new work from here on. The destructor calls Dispose again after DisposeAsync,
  // so every step in it must bear being repeated.
  disposed_ = true;
  lights_subscription_.Reset();
  gate_.CancelRunAndHold();
}

}  // namespace lumora::looks
