// The operation side of the Looks page: commands, measuring with its progress, choosing and
// applying looks, activating look cards, the continuous hold, cancelling, and the page edits
// that change a region's colour or one light.
#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/looks/lighting_presets.h"
#include "engine/looks/page/intelligent_lighting_text.h"
#include "engine/looks/page/intelligent_lighting_view_model.h"
#include "engine/util/hue_colour.h"

namespace lumora::looks {

// Commands.

const AsyncCommand& IntelligentLightingViewModel::MeasureCommand() {
  // Each command is built on first request and then kept, so repeated calls return a reference to
  // the same object. The lambdas that capture this need the view model to outlive any run they
  // start.
  if (!commands_.Measure)
    commands_.Measure = std::make_unique<AsyncCommand>([this] { return MeasureAsync(); });
  return *commands_.Measure;
}

const AsyncCommand& IntelligentLightingViewModel::CancelMeasureCommand() {
  if (!commands_.CancelMeasure) {
    // Captures controller_ instead of this and calls the controller directly. The view model's own
    // CancelAsync goes further: it also ends a look being applied and the keep-active hold.
    commands_.CancelMeasure = std::make_unique<AsyncCommand>(
        [controller = controller_]() -> core::Task<void> { co_await controller->CancelAsync(); });
  }
  return *commands_.CancelMeasure;
}

const IntelligentLightingViewModel::LookCommand&
IntelligentLightingViewModel::SelectPresetCommand() {
  if (!commands_.SelectPreset) {
    // Passes no key side and keeps the gains, and it only selects. ActivatePresetAsync is the
    // route that selects with the caller's key side, drops the gains and then applies.
    commands_.SelectPreset = std::make_unique<LookCommand>(
        [this](std::string id) { SelectPreset(id, std::nullopt, /*keep_gains=*/true); });
  }
  return *commands_.SelectPreset;
}

const AsyncCommand& IntelligentLightingViewModel::ApplyOnceCommand() {
  // False is keep_summary, so applying from this command clears the measurement summary.
  if (!commands_.ApplyOnce)
    commands_.ApplyOnce =
        std::make_unique<AsyncCommand>([this] { return ApplySelectedAsync(false); });
  return *commands_.ApplyOnce;
}

const AsyncCommand& IntelligentLightingViewModel::StartContinuousCommand() {
  if (!commands_.StartContinuous) {
    commands_.StartContinuous =
        std::make_unique<AsyncCommand>([this] { return StartContinuousAsync(); });
  }
  return *commands_.StartContinuous;
}

const AsyncCommand& IntelligentLightingViewModel::StopKeepActiveCommand() {
  if (!commands_.StopKeepActive) {
    commands_.StopKeepActive =
        std::make_unique<AsyncCommand>([this] { return StopKeepActiveAsync(); });
  }
  return *commands_.StopKeepActive;
}

const SyncCommand& IntelligentLightingViewModel::ResumeCommand() {
  if (!commands_.Resume) commands_.Resume = std::make_unique<SyncCommand>([this] { Resume(); });
  return *commands_.Resume;
}

const AsyncCommand& IntelligentLightingViewModel::RefreshReadingsCommand() {
  if (!commands_.RefreshReadings) {
    commands_.RefreshReadings =
        std::make_unique<AsyncCommand>([this] { return RefreshReadingsAsync(); });
  }
  return *commands_.RefreshReadings;
}

const SyncCommand& IntelligentLightingViewModel::ResetTolerancesCommand() {
  if (!commands_.ResetTolerances)
    commands_.ResetTolerances = std::make_unique<SyncCommand>([this] { ResetTolerances(); });
  return *commands_.ResetTolerances;
}

void IntelligentLightingViewModel::Resume() {
  // Outside a pause there is no preset to return to, so the call does nothing and leaves the
  // status override alone.
  if (disposed_ || !IsContinuousPaused()) return;
  SetStatusOverride({});
  controller_->ReturnToPreset();
  Refresh();
}

// Continuous hold.

bool IntelligentLightingViewModel::CanStartContinuous() const { return Gates().CanStartContinuous; }

bool IntelligentLightingViewModel::CanStopContinuous() const { return Gates().CanStopContinuous; }

bool IntelligentLightingViewModel::IsContinuousPaused() const { return Gates().IsContinuousPaused; }

bool IntelligentLightingViewModel::CanChangeCameraSettings() const {
  return Gates().CanChangeCameraSettings;
}

// Starts the hold in two stages: synchronous checks that may return without touching any state,
// then an awaited part during which OperationRunning stays true. The flag is lowered on success,
// refusal and exception alike.
core::Task<void> IntelligentLightingViewModel::StartContinuousAsync() {
  ProfilePtr profile;
  // ReadyToApply fills profile and runs last in this condition, so the dereference on the next
  // line is reached only after it has succeeded.
  if (disposed_ || !CanStartContinuous() || !ReadyToApply(profile)) co_return;
  if (Refused(look_.PresetId, HeldKeySide(*profile))) co_return;
  const std::shared_ptr<IFaceSampler> sampler = Sampler();
  if (!sampler) co_return;
  // The stored target is the one before intensity. The scaled version is made separately below, so
  // a later change of intensity starts from the unscaled values again.
  if (!look_.SelectedTarget) look_.SelectedTarget = BuildSelected(profile);
  Set(texts_.MeasurementSummary, std::string(), "MeasurementSummary");
  // Read before the first await. If the number has moved by the time the reading has stopped,
  // another operation has taken over and the hold is not started.
  const std::int64_t generation = apply_.OperationGeneration;
  Set(flags_.OperationRunning, true, "OperationRunning");
  std::exception_ptr failure;
  try {
    co_await StopReadingAsync();
    if (generation == apply_.OperationGeneration) {
      const LightingTarget target =
          LightingTarget::WithIntensity(*look_.SelectedTarget, *profile, look_.Intensity);
      const bool started = co_await controller_->StartContinuousAsync(sampler, target);
      Set(look_.ContinuousRunning, started, "IsContinuousRunning");
      // Both targets are saved, the unscaled selection and the one sent to the lights, and only
      // when the controller reports that the hold started.
      if (started) SaveTarget(*look_.SelectedTarget, target);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  Set(flags_.OperationRunning, false, "OperationRunning");
  Refresh();
  // Rethrown only after the flag is lowered and the page refreshed, so a failure can't leave the
  // page marked as busy.
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> IntelligentLightingViewModel::StopKeepActiveAsync() {
  co_await controller_->StopContinuousAsync();
  Refresh();
}

core::Task<void> IntelligentLightingViewModel::CancelAsync() {
  SetDefaultLookOffered(false);
  // Raised before the waits below, so an activation suspended in ActivatePresetAsync finds a
  // different number when it resumes and gives up instead of applying its look after the cancel.
  ++apply_.ActivationGeneration;
  // Waits until the running apply has cleaned up its own state before the controller is told to
  // cancel and to drop the hold.
  co_await StopPresetApplyAsync();
  co_await controller_->CancelAsync();
  co_await controller_->StopKeepActiveAsync();
  Refresh();
}

// Measuring.

LightingController::ControllerList IntelligentLightingViewModel::MeasurableLights() const {
  LightingController::ControllerList lights = controller_->EligibleLights(source_);
  const LightIdSet& excluded = controller_->Excluded();
  // Starts from the lights eligible for the current source and drops those the user or an earlier
  // measurement excluded. It works on a copy, so the controller's list is unaffected.
  std::erase_if(lights, [&](const ControllerPtr& light) { return excluded.contains(light->Id()); });
  return lights;
}

core::Duration IntelligentLightingViewModel::MeasurementEstimate() const {
  // Worked out afresh on each call, so it follows changes to the exclusions and to the camera's
  // exposure control.
  return LightingMeasurer::Estimate(MeasurableLights(), ExposureControl());
}

double IntelligentLightingViewModel::MeasurementEstimateSeconds() const {
  return std::chrono::duration<double>(MeasurementEstimate()).count();
}

bool IntelligentLightingViewModel::ShouldChooseMeasurementLights() const {
  return PageRules::ShouldChooseLights(IncludedLightCount(), rows_.EligibleIds.size(),
                                       MeasurementEstimate());
}

std::string IntelligentLightingViewModel::MeasurementPlanText() const {
  return IntelligentLightingText::MeasurementPlan(
      static_cast<std::int32_t>(IncludedLightCount()),
      static_cast<std::int32_t>(rows_.EligibleIds.size()),
      IntelligentLightingText::RoundSeconds(MeasurementEstimate()));
}

std::string IntelligentLightingViewModel::MeasuringHeadline() const {
  return IntelligentLightingText::MeasuringHeadline(measuring_.Light);
}

std::string IntelligentLightingViewModel::MeasuringDetail() const {
  return IntelligentLightingText::MeasuringDetail(measuring_.Light, measuring_.RemainingText);
}

// Runs one measurement: stop the reading, set up the progress state, await the controller, clear
// the progress state, then hand the profile to FinishMeasurement. A failure leaves profile null
// and goes through the same clean-up before it is rethrown.
core::Task<void> IntelligentLightingViewModel::MeasureAsync() {
  if (disposed_ || IsBusy()) co_return;
  const std::shared_ptr<IFaceSampler> sampler = Sampler();
  if (!sampler) co_return;
  SetDefaultLookOffered(false);
  // Every new presentation cancels the one before, so an uncancelled token is still the current.
  const std::optional<core::CancellationToken> flyout = FlyoutCancellation();
  const std::int64_t generation = apply_.OperationGeneration;
  Set(flags_.OperationRunning, true, "OperationRunning");
  try {
    co_await StopReadingAsync();
  } catch (...) {
    // Nothing but the running flag has been changed yet, so lowering it is all the clean-up needed
    // here.
    Set(flags_.OperationRunning, false, "OperationRunning");
    throw;
  }
  // The page may have been disposed or another operation begun during the await, so both are
  // checked again before any measuring state is touched.
  if (generation != apply_.OperationGeneration || disposed_) {
    Set(flags_.OperationRunning, false, "OperationRunning");
    co_return;
  }

  SetStatusOverride({});
  SetHasAppliedLook(false);
  measuring_.Lights = MeasurableLights();
  Set(measuring_.Active, true, "IsMeasuring");
  Set(measuring_.ProgressFraction, 0.0, "ProgressFraction");
  Set(texts_.MeasurementSummary, std::string(), "MeasurementSummary");
  // Fixed once for the whole run. Every progress report scales this same figure, so the remaining
  // time doesn't jump if the lights or the exposure control change midway.
  const core::Duration estimate = LightingMeasurer::Estimate(measuring_.Lights, ExposureControl());
  if (Set(measuring_.RemainingText,
          IntelligentLightingText::SecondsLeft(IntelligentLightingText::RoundSeconds(estimate)),
          "MeasurementRemainingText"))
    Announce("MeasuringDetail");
  // Engaged but empty, which lets OnMeasureProgress compare sizes from the first report on. A
  // report with nothing measured yet then causes no refresh.
  measuring_.MeasuredSoFar.emplace();
  Refresh();

  ProfilePtr profile;
  std::exception_ptr failure;
  try {
    // Reports are passed through Invoke, so one may run late. Each carries the generation and
    // estimate it was started with, which lets OnMeasureProgress discard it if it is out of date.
    profile = co_await controller_->MeasureAsync(
        sampler, source_, [this, generation, estimate](const MeasureProgress& report) {
          Invoke([this, report, generation, estimate] {
            OnMeasureProgress(report, generation, estimate);
          });
        });
  } catch (...) {
    failure = std::current_exception();
  }
  Set(flags_.OperationRunning, false, "OperationRunning");
  // Lowered before the rest is cleared, because OnMeasureProgress ignores reports while this is
  // false and so can't refill the fields below.
  Set(measuring_.Active, false, "IsMeasuring");
  measuring_.MeasuredSoFar.reset();
  measuring_.Lights.clear();
  // Headline and detail are both derived from the light, so they have to be announced by hand when
  // it changes. The detail also contains the remaining time and is announced again for that.
  if (Set(measuring_.Light, std::optional<looks::MeasuringLight>(), "MeasuringLight")) {
    Announce("MeasuringHeadline");
    Announce("MeasuringDetail");
  }
  if (Set(measuring_.RemainingText, std::string(), "MeasurementRemainingText"))
    Announce("MeasuringDetail");
  FinishMeasurement(profile, flyout);
  if (failure) std::rethrow_exception(failure);
}

void IntelligentLightingViewModel::OnMeasureProgress(const MeasureProgress& report,
                                                     std::int64_t generation,
                                                     core::Duration estimate) {
  // Drops reports that arrive after disposal, after the run has ended or after a newer operation
  // has begun.
  if (disposed_ || generation != apply_.OperationGeneration || !measuring_.Active) return;
  Set(measuring_.ProgressText, report.Text, "ProgressText");
  Set(measuring_.ProgressFraction, report.Fraction, "ProgressFraction");
  if (Set(measuring_.Light, report.Light, "MeasuringLight")) {
    Announce("MeasuringHeadline");
    Announce("MeasuringDetail");
  }
  // The time left is the unfinished share of the original estimate: with an estimate of 40 seconds
  // and a fraction of 0.25, 40 * 0.75 gives 30 seconds.
  const auto left = std::chrono::duration_cast<core::Duration>(estimate * (1 - report.Fraction));
  if (Set(measuring_.RemainingText,
          IntelligentLightingText::SecondsLeft(IntelligentLightingText::RoundSeconds(left)),
          "MeasurementRemainingText"))
    Announce("MeasuringDetail");
  // Only the number of measured entries is compared, so the full refresh runs when that count
  // changes and not on every report.
  if (!measuring_.MeasuredSoFar || report.Measured.size() != measuring_.MeasuredSoFar->size()) {
    measuring_.MeasuredSoFar = report.Measured;
    Refresh();
  }
}

// Accepts a null profile, which means the measurement gave no result. In that case it clears the
// progress text, refreshes, and neither offers a look nor counts a success.
void IntelligentLightingViewModel::FinishMeasurement(
    const ProfilePtr& profile, const std::optional<core::CancellationToken>& flyout) {
  if (profile) {
    // A measurement with any source other than the camera sets this to false, and
    // CanApplyDefaultPreset then blocks the default look for the camera.
    Set(flags_.CameraFormatVerified, source_ == FaceSource::Camera, "IsCameraFormatVerified");
    settings_->Set(PageRules::kCameraChangedKey, false);
    const auto outcome = PageRules::OutcomeOf(*profile);
    // Lights that turned out silent are excluded twice: in the controller's set for the current
    // session and in the settings, under the key prefix followed by the light's id.
    for (const auto& id : outcome.SilentIds) {
      controller_->Excluded().insert(id);
      settings_->Set(std::string(PageRules::kUseLightKeyPrefix) + id, false);
    }
    Set(texts_.MeasurementSummary,
        IntelligentLightingText::MeasurementSummary(outcome.Reaching, outcome.SilentNames),
        "MeasurementSummary");
  } else {
    Set(measuring_.ProgressText, std::string(), "ProgressText");
  }
  Refresh();
  if (!profile) return;
  // The token was taken when the measurement began. If there was no flyout then, or it has been
  // cancelled since, the default look is not offered.
  const bool flyout_current = flyout && !flyout->IsCancellationRequested();
  SetDefaultLookOffered(flyout_current &&
                        std::any_of(cards_.Cards.begin(), cards_.Cards.end(),
                                    [](const LightingPresetCard& c) { return c.IsAvailable; }));
  // Counted after the offer is settled, so whoever reacts to this number already sees the final
  // offer.
  Set(measuring_.Successful, measuring_.Successful + 1, "SuccessfulMeasurements");
}

// Looks.

std::optional<std::string> IntelligentLightingViewModel::LookName() const {
  if (!LightingPresets::IsPreset(look_.PresetId)) return std::nullopt;
  return LightingPresets::NameOf(look_.PresetId);
}

std::string IntelligentLightingViewModel::SelectedPresetName() const {
  // An id that isn't a preset reads "Custom". The edited mark is added to either kind of name, so
  // "Custom · Edited" is possible.
  std::string name = LookName().value_or("Custom");
  if (IsPresetEdited()) name += " \u00b7 Edited";
  return name;
}

bool IntelligentLightingViewModel::IsPresetSelected() const {
  return LightingPresets::IsPreset(look_.PresetId);
}

LookInputs IntelligentLightingViewModel::LookInputsNow() const {
  LookInputs in;
  in.PresetId = look_.PresetId;
  // These pointers refer into look_ and are null when there is no target. Use the result straight
  // away and don't keep it across an await or a change of the targets.
  in.Selected = look_.SelectedTarget ? &*look_.SelectedTarget : nullptr;
  in.Applied = look_.AppliedTarget ? &*look_.AppliedTarget : nullptr;
  in.HasApplied = look_.HasApplied;
  in.LightsEdited = look_.LightsEdited;
  in.Applying = look_.Applying;
  in.ContinuousRunning = look_.ContinuousRunning;
  in.DefaultOffered = look_.DefaultOffered;
  return in;
}

bool IntelligentLightingViewModel::IsPresetEdited() const {
  return LookRules::IsEdited(LookInputsNow());
}

std::optional<std::string> IntelligentLightingViewModel::AppliedLookPresetId() const {
  const LookInputs in = LookInputsNow();
  // The lights' output is compared only when nothing else rules the look out: it reads every
  // light.
  if (!(in.HasApplied || in.ContinuousRunning) || in.LightsEdited) return std::nullopt;
  const bool paused = controller_->PendingIntervention().has_value();
  // While an intervention is pending, the && stops before ShowsAppliedOutput, so the lights aren't
  // read during a pause either.
  return LookRules::AppliedLookId(in, paused, !paused && controller_->ShowsAppliedOutput());
}

void IntelligentLightingViewModel::NotifyPreset() {
  // These properties are derived from the chosen look and have no stored value to pass through
  // Set, so each is announced by name.
  for (const char* name :
       {"SelectedPresetId", "IsPresetSelected", "SelectedPresetName", "IsPresetEdited", "Headline"})
    Announce(name);
  RefreshCards(controller_->Profile());
}

std::optional<LightPosition> IntelligentLightingViewModel::HeldKeySide(
    const LightingProfile& profile) const {
  // A target already built keeps the side it was built with. Only without one is the side worked
  // out again from the preset and the controlled lights.
  if (look_.SelectedTarget && look_.SelectedTarget->KeySide) return look_.SelectedTarget->KeySide;
  return KeySideFor(look_.PresetId, std::nullopt, profile, ControlledIds(profile));
}

LightingTarget IntelligentLightingViewModel::BuildSelected(const ProfilePtr& profile) const {
  // Dereferences profile, so callers need one that ReadyToApply has accepted. The same set of ids
  // is used for choosing the key side and for building, which keeps the two consistent.
  const LightIdSet ids = ControlledIds(*profile);
  return LightingPresets::Build(look_.PresetId, profile, ids,
                                KeySideFor(look_.PresetId, std::nullopt, *profile, ids),
                                &controller_->Tolerances());
}

void IntelligentLightingViewModel::SetDefaultLookOffered(bool value) {
  Set(look_.DefaultOffered, value, "DefaultLookOffered");
}

std::optional<std::string> IntelligentLightingViewModel::DefaultPresetId() const {
  const PageGates gates = Gates();
  return LookRules::DefaultLookId(LookInputsNow(), gates.CanStopContinuous, gates.NeedsMeasurement,
                                  cards_.Cards);
}

bool IntelligentLightingViewModel::CanApplyDefaultPreset() const {
  // A simulated source needs no camera conditions. For the camera, the preview must be on and its
  // format verified by a measurement.
  return CanActivatePreset() && DefaultPresetId().has_value() &&
         (source_ == FaceSource::Simulated ||
          (flags_.CameraPreviewOn && flags_.CameraFormatVerified));
}

// Applies the selected look once, without holding it. While it runs, apply_ holds a cancellation
// and a completion, through which StopPresetApplyAsync can stop it and wait for its end.
core::Task<void> IntelligentLightingViewModel::ApplySelectedAsync(bool keep_summary) {
  ProfilePtr profile;
  if (disposed_ || IsBusy() || !ReadyToApply(profile)) co_return;
  if (Refused(look_.PresetId, HeldKeySide(*profile))) co_return;
  const std::shared_ptr<IFaceSampler> sampler = Sampler();
  if (!sampler) co_return;
  if (!keep_summary) Set(texts_.MeasurementSummary, std::string(), "MeasurementSummary");

  const std::int64_t generation = apply_.OperationGeneration;
  const core::CancellationSource cancellation;
  const core::Completion<> done;
  // Published before the first await, so a cancel that arrives at any later suspension finds them.
  // The local copies stay usable after the fields are reset below.
  apply_.Cancellation = cancellation;
  apply_.Task = done;
  Set(look_.Applying, true, "IsApplyingLook");
  Set(flags_.OperationRunning, true, "OperationRunning");
  SetHasAppliedLook(false);
  Refresh();

  std::exception_ptr failure;
  try {
    // The hold is ended before the new look is written, so it can't go on driving the lights
    // towards the previous one.
    co_await controller_->StopKeepActiveAsync();
    Set(look_.ContinuousRunning, false, "IsContinuousRunning");
    co_await StopReadingAsync();
    // Two separate signals are checked: the generation shows that another operation took over, the
    // cancellation that StopPresetApplyAsync was called during the waits above.
    if (generation == apply_.OperationGeneration && !cancellation.IsCancellationRequested()) {
      if (!look_.SelectedTarget) look_.SelectedTarget = BuildSelected(profile);
      const LightingTarget applied =
          LightingTarget::WithIntensity(*look_.SelectedTarget, *profile, look_.Intensity);
      if (co_await controller_->ApplyAsync(sampler, applied, /*hold=*/false,
                                           cancellation.Token())) {
        // Cleared at the start and set again only if the controller reports success, so a
        // cancelled or failed apply ends with no applied look.
        Set(look_.HasApplied, true, "HasAppliedLook");
        SaveTarget(*look_.SelectedTarget, applied);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  Set(look_.Applying, false, "IsApplyingLook");
  Set(flags_.OperationRunning, false, "OperationRunning");
  apply_.Cancellation.reset();
  apply_.Task.reset();
  Refresh();
  // Completed after the flags and the fields of apply_ are reset. A waiting ActivatePresetAsync
  // therefore resumes to a page that no longer counts as applying and can pass its checks.
  done.TrySetResult();
  // Only this method's caller gets the exception. Whoever waits on done sees a normal completion,
  // whether the apply succeeded, failed or was cancelled.
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> IntelligentLightingViewModel::StopPresetApplyAsync() {
  if (apply_.Cancellation) apply_.Cancellation->Cancel();
  if (!apply_.Task) co_return;
  // Copied because ApplySelectedAsync resets apply_.Task before it completes it, so the field
  // can't be relied on during the wait.
  const core::Completion<> done = *apply_.Task;
  co_await done.Wait();
}

// Handles a look card being activated: it may interrupt an apply in progress, checks everything
// again after each wait, then selects the look and applies it. The newest activation wins, because
// each takes its own number from ActivationGeneration.
core::Task<void> IntelligentLightingViewModel::ActivatePresetAsync(
    std::string preset_id, std::optional<LightPosition> key_side,
    core::CancellationToken cancellation, bool keep_summary) {
  if (disposed_ || cancellation.IsCancellationRequested() || !LightingPresets::IsPreset(preset_id))
    co_return;
  const bool applying = apply_.Task.has_value();
  // With an apply in progress, only an activation with keep_summary false may interrupt it, so the
  // default look never does. With none in progress, the ordinary gate decides.
  if (applying ? keep_summary : !CanActivatePreset()) co_return;
  SetDefaultLookOffered(false);

  const bool repeat = LookRules::IsRepeat(LookInputsNow(), applying, preset_id, key_side);
  const core::TimePoint now = clock_->Now();
  // Ignores a quick second activation of the same look, such as a double click. A different look
  // is let through at once, and so is the first activation, when no time is stored yet.
  if (repeat && apply_.LastActivation && now - *apply_.LastActivation < kRepeatActivation)
    co_return;
  const std::int64_t activation = ++apply_.ActivationGeneration;
  if (applying) {
    co_await StopPresetApplyAsync();
    // Activating the look that is being applied stops it.
    if (repeat || activation != apply_.ActivationGeneration) co_return;
  }

  ProfilePtr profile;
  // The earlier checks may no longer hold after waiting for the previous apply, so disposal,
  // cancellation and the gate are tested again.
  if (disposed_ || cancellation.IsCancellationRequested() || !CanActivatePreset() ||
      !ReadyToApply(profile))
    co_return;
  const auto side = KeySideFor(preset_id, key_side, *profile, ControlledIds(*profile));
  if (Refused(preset_id, side)) co_return;

  // Stamped only once all the checks have passed, so a refused attempt doesn't start the repeat
  // interval.
  apply_.LastActivation = clock_->Now();
  const std::int64_t generation = apply_.OperationGeneration;
  // Taken before the wait, so the check after it relies on a local token.
  const core::CancellationToken disposal = disposal_.Token();
  Set(flags_.OperationRunning, true, "OperationRunning");
  if (!keep_summary) Set(texts_.MeasurementSummary, std::string(), "MeasurementSummary");
  Refresh();
  std::exception_ptr failure;
  try {
    co_await StopReadingAsync();
  } catch (...) {
    failure = std::current_exception();
  }
  // Lowered before ApplySelectedAsync is called, since that method returns at once on a busy page
  // and raises the flag for itself.
  Set(flags_.OperationRunning, false, "OperationRunning");
  Refresh();
  if (failure) std::rethrow_exception(failure);
  // Any of four events during the wait ends the activation here, before the selection changes: a
  // newer activation, another operation, disposal, or the caller's cancellation.
  if (activation != apply_.ActivationGeneration || generation != apply_.OperationGeneration ||
      disposal.IsCancellationRequested() || cancellation.IsCancellationRequested())
    co_return;

  SelectPreset(preset_id, key_side, /*keep_gains=*/false);
  co_await ApplySelectedAsync(keep_summary);
  // The summary was kept to stand beside the applied look. If the look was not applied after all,
  // it is removed.
  if (keep_summary && !look_.HasApplied)
    Set(texts_.MeasurementSummary, std::string(), "MeasurementSummary");
}

core::Task<void> IntelligentLightingViewModel::ActivateDefaultPresetAsync(
    core::CancellationToken cancellation) {
  if (cancellation.IsCancellationRequested() || !CanApplyDefaultPreset()) co_return;
  const std::optional<std::string> id = DefaultPresetId();
  const std::optional<core::CancellationToken> flyout = FlyoutCancellation();
  // Without a flyout there is no token to tie the default look to, so it isn't applied.
  if (!id || !flyout) co_return;
  // The default look is cancelled when the flyout hides.
  const core::CancellationSource linked = core::CancellationSource::Linked({cancellation, *flyout});
  co_await ActivatePresetAsync(*id, std::nullopt, linked.Token(), /*keep_summary=*/true);
}

// Page edits.

core::Task<void> IntelligentLightingViewModel::SetRegionColourAsync(
    FaceRegion region, core::CancellationToken cancellation, double hue, double saturation) {
  // Rejects NaN and infinite values before they reach the colour conversion.
  if (disposed_ || !CanAdjustSliders() || NeedsMeasurement() || !std::isfinite(hue) ||
      !std::isfinite(saturation))
    co_return;
  LightingController::ControllerList lights;
  // Picks the lights once, before any write. Those that are off or have no hue control are left
  // out, and the change below tests both again when it runs.
  for (const auto& light : RegionLights(region)) {
    if (light->State().IsOn &&
        LightingMeasurer::ToneWith(light->Capabilities(), core::ToneControl::Hue))
      lights.push_back(light);
  }
  auto controller = controller_;
  const core::CancellationSource linked = WithFlyout(cancellation);
  co_await WriteSliderAsync(
      [controller, lights, hue, saturation](core::CancellationToken c) -> core::Task<bool> {
        bool any = false;
        for (const auto& light : lights) {
          const ControllerPtr target = light;
          LightingController::LightChange change =
              [target, hue,
               saturation](core::ILightController& now) -> std::optional<core::LightIntent> {
            // Tests the light at the moment of writing: if it is now a different object or has
            // been switched off, returning nullopt leaves it unchanged.
            if (&now != target.get() || !now.State().IsOn) return std::nullopt;
            const auto caps = now.Capabilities();
            const auto tone = LightingMeasurer::ToneWith(caps, core::ToneControl::Hue);
            if (!tone) return std::nullopt;
            core::LightIntent intent;
            intent.Mode = tone->Id;
            // A light without saturation control gets full saturation. With a requested hue of 200
            // and saturation of 40, it receives 200 and 100, while one with the control receives
            // 200 and 40.
            intent.Colour = util::HueColour::ToColour(hue, caps.HasSaturation ? saturation : 100);
            return intent;
          };
          // The await stands left of ||, so every light is written even after one has succeeded.
          // With any first, the remaining lights would be skipped.
          any = co_await controller->UpdateLightAsync(light->Id(), std::move(change), c) || any;
        }
        co_return any;
      },
      linked.Token());
}

core::Task<void> IntelligentLightingViewModel::EditLightStateAsync(
    ControllerPtr light, LightingController::LightChange change,
    core::CancellationToken cancellation) {
  if (disposed_ || !CanAdjustSliders() || !light) co_return;
  // The id must still lead to this very object. A light that has been replaced under the same id,
  // or is no longer editable, is refused.
  if (EditableLight(light->Id()) != light) co_return;
  auto controller = controller_;
  const std::string id = light->Id();
  const core::CancellationSource linked = WithFlyout(cancellation);
  co_await WriteSliderAsync(
      [controller, id, change = std::move(change)](core::CancellationToken c) -> core::Task<bool> {
        co_return co_await controller->UpdateLightAsync(id, change, std::move(c));
      },
      linked.Token());
}

core::CancellationSource IntelligentLightingViewModel::WithFlyout(
    const core::CancellationToken& cancellation) const {
  // The write ends when either the caller cancels or the flyout's token is cancelled. Without a
  // flyout, only the caller's token counts.
  if (const auto flyout = FlyoutCancellation())
    return core::CancellationSource::Linked({cancellation, *flyout});
  return core::CancellationSource::Linked({cancellation});
}

std::optional<CameraControlStatus> IntelligentLightingViewModel::ExposureControl() const {
  // Based on the latest preview. The result is empty when there are no camera controls, and the
  // estimates pass it on in that form.
  const auto controls = CameraControls(preview_.Latest);
  return controls ? controls->Exposure : std::nullopt;
}

}  // namespace lumora::looks
