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
  if (!measure_command_)
    measure_command_ = std::make_unique<AsyncCommand>([this] { return MeasureAsync(); });
  return *measure_command_;
}

const AsyncCommand& IntelligentLightingViewModel::CancelMeasureCommand() {
  if (!cancel_measure_command_) {
    cancel_measure_command_ = std::make_unique<AsyncCommand>(
        [controller = controller_]() -> core::Task<void> { co_await controller->CancelAsync(); });
  }
  return *cancel_measure_command_;
}

const IntelligentLightingViewModel::LookCommand&
IntelligentLightingViewModel::SelectPresetCommand() {
  if (!select_preset_command_) {
    select_preset_command_ = std::make_unique<LookCommand>(
        [this](std::string id) { SelectPreset(id, std::nullopt, /*keep_gains=*/true); });
  }
  return *select_preset_command_;
}

const AsyncCommand& IntelligentLightingViewModel::ApplyOnceCommand() {
  if (!apply_once_command_)
    apply_once_command_ =
        std::make_unique<AsyncCommand>([this] { return ApplySelectedAsync(false); });
  return *apply_once_command_;
}

const AsyncCommand& IntelligentLightingViewModel::StartContinuousCommand() {
  if (!start_continuous_command_) {
    start_continuous_command_ =
        std::make_unique<AsyncCommand>([this] { return StartContinuousAsync(); });
  }
  return *start_continuous_command_;
}

const AsyncCommand& IntelligentLightingViewModel::StopKeepActiveCommand() {
  if (!stop_keep_active_command_) {
    stop_keep_active_command_ =
        std::make_unique<AsyncCommand>([this] { return StopKeepActiveAsync(); });
  }
  return *stop_keep_active_command_;
}

const SyncCommand& IntelligentLightingViewModel::ResumeCommand() {
  if (!resume_command_) resume_command_ = std::make_unique<SyncCommand>([this] { Resume(); });
  return *resume_command_;
}

const AsyncCommand& IntelligentLightingViewModel::RefreshReadingsCommand() {
  if (!refresh_readings_command_) {
    refresh_readings_command_ =
        std::make_unique<AsyncCommand>([this] { return RefreshReadingsAsync(); });
  }
  return *refresh_readings_command_;
}

const SyncCommand& IntelligentLightingViewModel::ResetTolerancesCommand() {
  if (!reset_tolerances_command_)
    reset_tolerances_command_ = std::make_unique<SyncCommand>([this] { ResetTolerances(); });
  return *reset_tolerances_command_;
}

void IntelligentLightingViewModel::Resume() {
  if (disposed_ || !IsContinuousPaused()) return;
  SetStatusOverride({});
  controller_->ReturnToPreset();
  Refresh();
}

// Continuous hold.

bool IntelligentLightingViewModel::CanStartContinuous() const {
  return !IsBusy() && !ContinuousLoopPresent() && !NeedsMeasurement();
}

bool IntelligentLightingViewModel::CanStopContinuous() const { return ContinuousLoopPresent(); }

bool IntelligentLightingViewModel::IsContinuousPaused() const {
  return ContinuousLoopPresent() && controller_->PendingIntervention().has_value();
}

bool IntelligentLightingViewModel::CanChangeCameraSettings() const {
  return !IsBusy() && !ContinuousLoopPresent();
}

core::Task<void> IntelligentLightingViewModel::StartContinuousAsync() {
  ProfilePtr profile;
  if (disposed_ || !CanStartContinuous() || !ReadyToApply(profile)) co_return;
  if (Refused(selected_preset_id_, HeldKeySide(*profile))) co_return;
  const std::shared_ptr<IFaceSampler> sampler = Sampler();
  if (!sampler) co_return;
  if (!selected_target_) selected_target_ = BuildSelected(profile);
  Set(measurement_summary_, std::string(), "MeasurementSummary");
  const std::int64_t generation = apply_.OperationGeneration;
  Set(operation_running_, true, "OperationRunning");
  std::exception_ptr failure;
  try {
    co_await StopReadingAsync();
    if (generation == apply_.OperationGeneration) {
      const LightingTarget target =
          LightingTarget::WithIntensity(*selected_target_, *profile, intensity_);
      const bool started = co_await controller_->StartContinuousAsync(sampler, target);
      Set(is_continuous_running_, started, "IsContinuousRunning");
      if (started) SaveTarget(*selected_target_, target);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  Set(operation_running_, false, "OperationRunning");
  Refresh();
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> IntelligentLightingViewModel::StopKeepActiveAsync() {
  co_await controller_->StopContinuousAsync();
  Refresh();
}

core::Task<void> IntelligentLightingViewModel::CancelAsync() {
  SetDefaultLookOffered(false);
  ++apply_.ActivationGeneration;
  co_await StopPresetApplyAsync();
  co_await controller_->CancelAsync();
  co_await controller_->StopKeepActiveAsync();
  Refresh();
}

// Measuring.

LightingController::ControllerList IntelligentLightingViewModel::MeasurableLights() const {
  LightingController::ControllerList lights = controller_->EligibleLights(source_);
  const LightIdSet& excluded = controller_->Excluded();
  std::erase_if(lights, [&](const ControllerPtr& light) { return excluded.contains(light->Id()); });
  return lights;
}

core::Duration IntelligentLightingViewModel::MeasurementEstimate() const {
  return LightingMeasurer::Estimate(MeasurableLights(), ExposureControl());
}

double IntelligentLightingViewModel::MeasurementEstimateSeconds() const {
  return std::chrono::duration<double>(MeasurementEstimate()).count();
}

bool IntelligentLightingViewModel::ShouldChooseMeasurementLights() const {
  if (!eligible_ids_.empty() && IncludedLightCount() == 0) return true;
  return MeasurementEstimate() > std::chrono::seconds(150);
}

std::string IntelligentLightingViewModel::MeasurementPlanText() const {
  return IntelligentLightingText::MeasurementPlan(
      static_cast<std::int32_t>(IncludedLightCount()),
      static_cast<std::int32_t>(eligible_ids_.size()),
      IntelligentLightingText::RoundSeconds(MeasurementEstimate()));
}

std::string IntelligentLightingViewModel::MeasuringHeadline() const {
  return IntelligentLightingText::MeasuringHeadline(measuring_.Light);
}

std::string IntelligentLightingViewModel::MeasuringDetail() const {
  return IntelligentLightingText::MeasuringDetail(measuring_.Light, measuring_.RemainingText);
}

core::Task<void> IntelligentLightingViewModel::MeasureAsync() {
  if (disposed_ || IsBusy()) co_return;
  const std::shared_ptr<IFaceSampler> sampler = Sampler();
  if (!sampler) co_return;
  SetDefaultLookOffered(false);
  // Every new presentation cancels the one before, so an uncancelled token is still the current.
  const std::optional<core::CancellationToken> flyout = FlyoutCancellation();
  const std::int64_t generation = apply_.OperationGeneration;
  Set(operation_running_, true, "OperationRunning");
  try {
    co_await StopReadingAsync();
  } catch (...) {
    Set(operation_running_, false, "OperationRunning");
    throw;
  }
  if (generation != apply_.OperationGeneration || disposed_) {
    Set(operation_running_, false, "OperationRunning");
    co_return;
  }

  SetStatusOverride({});
  SetHasAppliedLook(false);
  measuring_.Lights = MeasurableLights();
  Set(measuring_.Active, true, "IsMeasuring");
  Set(measuring_.ProgressFraction, 0.0, "ProgressFraction");
  Set(measurement_summary_, std::string(), "MeasurementSummary");
  const core::Duration estimate = LightingMeasurer::Estimate(measuring_.Lights, ExposureControl());
  if (Set(measuring_.RemainingText,
          IntelligentLightingText::SecondsLeft(IntelligentLightingText::RoundSeconds(estimate)),
          "MeasurementRemainingText"))
    Announce("MeasuringDetail");
  measuring_.MeasuredSoFar.emplace();
  Refresh();

  ProfilePtr profile;
  std::exception_ptr failure;
  try {
    profile = co_await controller_->MeasureAsync(
        sampler, source_, [this, generation, estimate](const MeasureProgress& report) {
          Invoke([this, report, generation, estimate] {
            OnMeasureProgress(report, generation, estimate);
          });
        });
  } catch (...) {
    failure = std::current_exception();
  }
  Set(operation_running_, false, "OperationRunning");
  Set(measuring_.Active, false, "IsMeasuring");
  measuring_.MeasuredSoFar.reset();
  measuring_.Lights.clear();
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
  if (disposed_ || generation != apply_.OperationGeneration || !measuring_.Active) return;
  Set(measuring_.ProgressText, report.Text, "ProgressText");
  Set(measuring_.ProgressFraction, report.Fraction, "ProgressFraction");
  if (Set(measuring_.Light, report.Light, "MeasuringLight")) {
    Announce("MeasuringHeadline");
    Announce("MeasuringDetail");
  }
  const auto left = std::chrono::duration_cast<core::Duration>(estimate * (1 - report.Fraction));
  if (Set(measuring_.RemainingText,
          IntelligentLightingText::SecondsLeft(IntelligentLightingText::RoundSeconds(left)),
          "MeasurementRemainingText"))
    Announce("MeasuringDetail");
  if (!measuring_.MeasuredSoFar || report.Measured.size() != measuring_.MeasuredSoFar->size()) {
    measuring_.MeasuredSoFar = report.Measured;
    Refresh();
  }
}

void IntelligentLightingViewModel::FinishMeasurement(
    const ProfilePtr& profile, const std::optional<core::CancellationToken>& flyout) {
  if (profile) {
    Set(camera_format_verified_, source_ == FaceSource::Camera, "IsCameraFormatVerified");
    settings_->Set(PageRules::kCameraChangedKey, false);
    std::int32_t reaching = 0;
    std::vector<std::string> silent;
    if (profile->Lights) {
      for (const auto& light : *profile->Lights) {
        if (!light) continue;
        if (light->AffectsFace) ++reaching;
        if (light->Contribution != LightContribution::Noncontributing) continue;
        controller_->Excluded().insert(light->LightId);
        settings_->Set(std::string(PageRules::kUseLightKeyPrefix) + light->LightId, false);
        silent.push_back(light->Name.value_or(light->LightId));
      }
    }
    Set(measurement_summary_, IntelligentLightingText::MeasurementSummary(reaching, silent),
        "MeasurementSummary");
  } else {
    Set(measuring_.ProgressText, std::string(), "ProgressText");
  }
  Refresh();
  if (!profile) return;
  const bool flyout_current = flyout && !flyout->IsCancellationRequested();
  SetDefaultLookOffered(flyout_current &&
                        std::any_of(cards_.begin(), cards_.end(),
                                    [](const LightingPresetCard& c) { return c.IsAvailable; }));
  Set(measuring_.Successful, measuring_.Successful + 1, "SuccessfulMeasurements");
}

// Looks.

std::optional<std::string> IntelligentLightingViewModel::LookName() const {
  if (!LightingPresets::IsPreset(selected_preset_id_)) return std::nullopt;
  return LightingPresets::NameOf(selected_preset_id_);
}

std::string IntelligentLightingViewModel::SelectedPresetName() const {
  std::string name = LookName().value_or("Custom");
  if (IsPresetEdited()) name += " \u00b7 Edited";
  return name;
}

bool IntelligentLightingViewModel::IsPresetSelected() const {
  return LightingPresets::IsPreset(selected_preset_id_);
}

bool IntelligentLightingViewModel::IsPresetEdited() const {
  if (!LightingPresets::IsPreset(selected_preset_id_)) return false;
  if (lights_edited_) return true;
  return selected_target_ && selected_target_->Gains &&
         std::any_of(selected_target_->Gains->begin(), selected_target_->Gains->end(),
                     [](double gain) { return gain != 1.0; });
}

std::optional<std::string> IntelligentLightingViewModel::AppliedLookPresetId() const {
  if (!(has_applied_look_ || is_continuous_running_) || lights_edited_ ||
      controller_->PendingIntervention() || !controller_->ShowsAppliedOutput())
    return std::nullopt;
  if (!applied_target_ || !applied_target_->PresetId ||
      !LightingPresets::IsPreset(*applied_target_->PresetId))
    return std::nullopt;
  return applied_target_->PresetId;
}

void IntelligentLightingViewModel::NotifyPreset() {
  for (const char* name :
       {"SelectedPresetId", "IsPresetSelected", "SelectedPresetName", "IsPresetEdited", "Headline"})
    Announce(name);
  RefreshCards(controller_->Profile());
}

std::optional<LightPosition> IntelligentLightingViewModel::HeldKeySide(
    const LightingProfile& profile) const {
  if (selected_target_ && selected_target_->KeySide) return selected_target_->KeySide;
  return KeySideFor(selected_preset_id_, std::nullopt, profile, ControlledIds(profile));
}

LightingTarget IntelligentLightingViewModel::BuildSelected(const ProfilePtr& profile) const {
  const LightIdSet ids = ControlledIds(*profile);
  return LightingPresets::Build(selected_preset_id_, profile, ids,
                                KeySideFor(selected_preset_id_, std::nullopt, *profile, ids),
                                &controller_->Tolerances());
}

void IntelligentLightingViewModel::SetDefaultLookOffered(bool value) {
  Set(default_look_offered_, value, "DefaultLookOffered");
}

std::optional<std::string> IntelligentLightingViewModel::DefaultPresetId() const {
  if (!default_look_offered_ || has_applied_look_ || is_applying_look_ || is_continuous_running_)
    return std::nullopt;
  if (ContinuousLoopPresent() || NeedsMeasurement()) return std::nullopt;
  for (const auto& card : cards_)
    if (card.IsAvailable) return card.Id;
  return std::nullopt;
}

bool IntelligentLightingViewModel::CanApplyDefaultPreset() const {
  return CanActivatePreset() && DefaultPresetId().has_value() &&
         (source_ == FaceSource::Simulated || (camera_preview_on_ && camera_format_verified_));
}

core::Task<void> IntelligentLightingViewModel::ApplySelectedAsync(bool keep_summary) {
  ProfilePtr profile;
  if (disposed_ || IsBusy() || !ReadyToApply(profile)) co_return;
  if (Refused(selected_preset_id_, HeldKeySide(*profile))) co_return;
  const std::shared_ptr<IFaceSampler> sampler = Sampler();
  if (!sampler) co_return;
  if (!keep_summary) Set(measurement_summary_, std::string(), "MeasurementSummary");

  const std::int64_t generation = apply_.OperationGeneration;
  const core::CancellationSource cancellation;
  const core::Completion<> done;
  apply_.Cancellation = cancellation;
  apply_.Task = done;
  Set(is_applying_look_, true, "IsApplyingLook");
  Set(operation_running_, true, "OperationRunning");
  SetHasAppliedLook(false);
  Refresh();

  std::exception_ptr failure;
  try {
    co_await controller_->StopKeepActiveAsync();
    Set(is_continuous_running_, false, "IsContinuousRunning");
    co_await StopReadingAsync();
    if (generation == apply_.OperationGeneration && !cancellation.IsCancellationRequested()) {
      if (!selected_target_) selected_target_ = BuildSelected(profile);
      const LightingTarget applied =
          LightingTarget::WithIntensity(*selected_target_, *profile, intensity_);
      if (co_await controller_->ApplyAsync(sampler, applied, /*hold=*/false,
                                           cancellation.Token())) {
        Set(has_applied_look_, true, "HasAppliedLook");
        SaveTarget(*selected_target_, applied);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  Set(is_applying_look_, false, "IsApplyingLook");
  Set(operation_running_, false, "OperationRunning");
  apply_.Cancellation.reset();
  apply_.Task.reset();
  Refresh();
  done.TrySetResult();
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> IntelligentLightingViewModel::StopPresetApplyAsync() {
  if (apply_.Cancellation) apply_.Cancellation->Cancel();
  if (!apply_.Task) co_return;
  const core::Completion<> done = *apply_.Task;
  co_await done.Wait();
}

core::Task<void> IntelligentLightingViewModel::ActivatePresetAsync(
    std::string preset_id, std::optional<LightPosition> key_side,
    core::CancellationToken cancellation, bool keep_summary) {
  if (disposed_ || cancellation.IsCancellationRequested() || !LightingPresets::IsPreset(preset_id))
    co_return;
  const bool applying = apply_.Task.has_value();
  if (applying ? keep_summary : !CanActivatePreset()) co_return;
  SetDefaultLookOffered(false);

  const bool repeat = applying && preset_id == selected_preset_id_ &&
                      (!key_side || (selected_target_ && selected_target_->KeySide == key_side));
  const core::TimePoint now = clock_->Now();
  if (repeat && apply_.LastActivation && now - *apply_.LastActivation < kRepeatActivation)
    co_return;
  const std::int64_t activation = ++apply_.ActivationGeneration;
  if (applying) {
    co_await StopPresetApplyAsync();
    // Activating the look that is being applied stops it.
    if (repeat || activation != apply_.ActivationGeneration) co_return;
  }

  ProfilePtr profile;
  if (disposed_ || cancellation.IsCancellationRequested() || !CanActivatePreset() ||
      !ReadyToApply(profile))
    co_return;
  const auto side = KeySideFor(preset_id, key_side, *profile, ControlledIds(*profile));
  if (Refused(preset_id, side)) co_return;

  apply_.LastActivation = clock_->Now();
  const std::int64_t generation = apply_.OperationGeneration;
  const core::CancellationToken disposal = disposal_.Token();
  Set(operation_running_, true, "OperationRunning");
  if (!keep_summary) Set(measurement_summary_, std::string(), "MeasurementSummary");
  Refresh();
  std::exception_ptr failure;
  try {
    co_await StopReadingAsync();
  } catch (...) {
    failure = std::current_exception();
  }
  Set(operation_running_, false, "OperationRunning");
  Refresh();
  if (failure) std::rethrow_exception(failure);
  if (activation != apply_.ActivationGeneration || generation != apply_.OperationGeneration ||
      disposal.IsCancellationRequested() || cancellation.IsCancellationRequested())
    co_return;

  SelectPreset(preset_id, key_side, /*keep_gains=*/false);
  co_await ApplySelectedAsync(keep_summary);
  if (keep_summary && !has_applied_look_)
    Set(measurement_summary_, std::string(), "MeasurementSummary");
}

core::Task<void> IntelligentLightingViewModel::ActivateDefaultPresetAsync(
    core::CancellationToken cancellation) {
  if (cancellation.IsCancellationRequested() || !CanApplyDefaultPreset()) co_return;
  const std::optional<std::string> id = DefaultPresetId();
  const std::optional<core::CancellationToken> flyout = FlyoutCancellation();
  if (!id || !flyout) co_return;
  // The default look is cancelled when the flyout hides.
  const core::CancellationSource linked = core::CancellationSource::Linked({cancellation, *flyout});
  co_await ActivatePresetAsync(*id, std::nullopt, linked.Token(), /*keep_summary=*/true);
}

// Page edits.

core::Task<void> IntelligentLightingViewModel::SetRegionColourAsync(
    FaceRegion region, core::CancellationToken cancellation, double hue, double saturation) {
  if (disposed_ || !CanAdjustSliders() || NeedsMeasurement() || !std::isfinite(hue) ||
      !std::isfinite(saturation))
    co_return;
  LightingController::ControllerList lights;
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
            if (&now != target.get() || !now.State().IsOn) return std::nullopt;
            const auto caps = now.Capabilities();
            const auto tone = LightingMeasurer::ToneWith(caps, core::ToneControl::Hue);
            if (!tone) return std::nullopt;
            core::LightIntent intent;
            intent.Mode = tone->Id;
            intent.Colour = util::HueColour::ToColour(hue, caps.HasSaturation ? saturation : 100);
            return intent;
          };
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
  if (const auto flyout = FlyoutCancellation())
    return core::CancellationSource::Linked({cancellation, *flyout});
  return core::CancellationSource::Linked({cancellation});
}

std::optional<CameraControlStatus> IntelligentLightingViewModel::ExposureControl() const {
  const auto controls = CameraControls(preview_.Latest);
  return controls ? controls->Exposure : std::nullopt;
}

}  // namespace lumora::looks
