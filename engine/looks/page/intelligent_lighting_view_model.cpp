/*
 * Holds the state of a lighting page: it restores the stored profile and target, turns controller,
 * light and camera events into one Refresh pass, and carries user edits to the controller and the
 * settings. Decisions are mostly delegated to PageRules, LookRules and LightRowRules, while the
 * code here gathers their inputs and applies their answers. A controller event saves calibration,
 * adopts a target taken elsewhere and then refreshes. Slider and intensity writes mark themselves
 * in flags_ while they run and refresh when they end. Once disposed_ is set, Refresh and
 * OnControllerChanged return at once, and asynchronous teardown continues in scope_.
 */
#include "engine/looks/page/intelligent_lighting_view_model.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "engine/core/model/light_user_actions.h"
#include "engine/core/nav/nav_sync.h"
#include "engine/looks/control/lighting_observation.h"
#include "engine/looks/lighting_measurer.h"
#include "engine/looks/lighting_presets.h"
#include "engine/telemetry/sentry_integration.h"

namespace lumora::looks {
namespace {

constexpr const char* kMeasureFirst = "Measure this source first";

}  // namespace

// Stored state is loaded before the subscriptions are made, so the changes caused by loading do
// not reach OnControllerChanged. The closing SaveCalibration and Refresh then bring settings and
// page into line with what was loaded.
IntelligentLightingViewModel::IntelligentLightingViewModel(
    core::Executor owner, std::shared_ptr<core::ISettingsService> settings,
    std::shared_ptr<core::LightManager> lights, LightingController::ControllerLookup lookup,
    std::function<bool()> autotune, std::shared_ptr<core::IClock> clock,
    std::shared_ptr<ICameraService> cameras, bool allow_simulation, bool mock_lights_requested)
    : settings_(std::move(settings)),
      lights_(std::move(lights)),
      clock_(std::move(clock)),
      lookup_(std::move(lookup)) {
  camera_.Service = std::move(cameras);
  // These start out completed because nothing is in progress yet, so code that awaits one of them
  // goes straight on.
  camera_.Switch.SetResult();
  camera_.Release.SetResult();
  flyout_.Presentation.SetResult();
  // The scope takes a copy of owner and the next statement moves it into the controller, so the
  // two cannot change places. From here on lights_ and lookup_ must be used, as the parameters of
  // the same meaning have been moved from.
  scope_ = std::make_unique<core::TaskScope>(owner);
  controller_ =
      LightingController::Create(std::move(owner), lights_, lookup_, std::move(autotune), clock_);
  LoadTolerances();

  // Without allow_simulation the stored source is not even read, and both sources_ and source_
  // keep their initial values.
  if (allow_simulation) {
    sources_ = {FaceSource::Camera, FaceSource::Simulated};
    source_ = PageRules::ChooseSource(true, settings_->Get(PageRules::kSourceKey, ""),
                                      settings_->Get(PageRules::kMockHardwareKey, false),
                                      mock_lights_requested);
  }

  controller_->Load(LightingProfile::FromJson(settings_->Get(PageRules::kProfileKey, "")),
                    LightingTarget::FromJson(settings_->Get(PageRules::kTargetKey, "")));
  // SavedProfile and AppliedTarget record what is already in the settings. Without them
  // SaveCalibration would write the same profile back, and the loaded target could be taken for
  // one that came from elsewhere.
  look_.SavedProfile = controller_->Profile();
  look_.AppliedTarget = controller_->Target();
  controller_->SetHoldCameraSettings(settings_->Get(PageRules::kHoldCameraKey, true));
  // Has to follow Load, because HealthStorageKey is derived from the profile the controller now
  // holds.
  controller_->Health().SetCount(
      PageRules::ClampHealth(settings_->Get(HealthStorageKey(), std::int64_t{0})));
  if (settings_->Get(PageRules::kCameraChangedKey, false)) controller_->InvalidateCamera();
  FollowMeasuredCamera(camera_.Service ? camera_.Service->ActiveCamera() : nullptr);

  // The base target is the look before the intensity slider is applied to it. If none was stored,
  // the target given to the controller stands in for it.
  look_.SelectedTarget = LightingTarget::FromJson(settings_->Get(PageRules::kBaseTargetKey, ""));
  if (!look_.SelectedTarget) look_.SelectedTarget = controller_->Target();
  look_.PresetId = look_.SelectedTarget && look_.SelectedTarget->PresetId
                       ? *look_.SelectedTarget->PresetId
                       : "daylight";
  look_.KeySide = PageRules::ParseKeySide(settings_->Get(PageRules::kKeySideKey, ""));
  // This matters only when kIntensityKey is absent. A preset then starts at the intensity last
  // remembered for presets, any other look at 100.
  const double intensity_default =
      LightingPresets::IsPreset(look_.PresetId)
          ? settings_->Get(PageRules::kPresetIntensityKey, PageRules::kDefaultPresetIntensity)
          : 100.0;
  look_.Intensity =
      PageRules::ValidIntensity(settings_->Get(PageRules::kIntensityKey, intensity_default));

  // The handlers capture a plain this, so DisposeNow has to reset these subscriptions before the
  // object goes away.
  subscriptions_.Controller =
      controller_->Changed().Subscribe([this] { Invoke([this] { OnControllerChanged(); }); });
  subscriptions_.Lights = lights_->LightsChanged().Subscribe(
      [this](const core::LightListChange&) { Invoke([this] { RefreshOnUi(); }); });
  if (camera_.Service) {
    camera_.ActiveChanged = camera_.Service->ActiveCameraChanged.Subscribe(
        [this] { Invoke([this] { OnActiveCameraChanged(); }); });
    camera_.AccessChanged = camera_.Service->AccessChanged.Subscribe(
        [this] { Invoke([this] { OnCameraAccessChanged(); }); });
  }
  ReadCameraAccess();
  // Writes back whatever loading corrected, for example a health count that ClampHealth changed.
  SaveCalibration();
  Refresh();
}

// Without DisposeAsync the background release cannot run any more: the controller is only
// cancelled.
IntelligentLightingViewModel::~IntelligentLightingViewModel() {
  if (!disposed_) DisposeNow();
  controller_->Dispose();
  ReleaseSamplers();
}

// With no InvokeOnOwner hook the work runs immediately on the calling thread, so a host whose
// events come from other threads has to set the hook.
void IntelligentLightingViewModel::Invoke(Work work) {
  if (InvokeOnOwner)
    InvokeOnOwner(std::move(work));
  else
    work();
}

void IntelligentLightingViewModel::SetStatusOverride(std::string text) {
  Set(texts_.StatusOverride, std::move(text), "StatusOverride");
}

// LightsEdited describes changes made on top of an applied look, so it cannot outlive that look.
// Passing true leaves the mark as it is.
void IntelligentLightingViewModel::SetHasAppliedLook(bool value) {
  Set(look_.HasApplied, value, "HasAppliedLook");
  if (!value) Set(look_.LightsEdited, false, "LightsEdited");
}

// Derived properties.

GateInputs IntelligentLightingViewModel::GateInputsNow() const {
  const auto& profile = controller_->Profile();
  GateInputs in;
  in.ControllerOperation = controller_->OperationRunning();
  in.PageOperation = flags_.OperationRunning;
  in.InclusionChanging = flags_.InclusionChanging;
  in.HasProfile = profile != nullptr;
  // A missing profile gives false here, so this reads as "a profile exists and was measured with
  // the current source".
  in.ProfileFromSource = profile && profile->Source == source_;
  in.CalibrationRequired = controller_->CalibrationRequired().has_value();
  in.CameraPreviewOn = flags_.CameraPreviewOn;
  in.CameraFormatVerified = flags_.CameraFormatVerified;
  in.Applying = look_.Applying;
  in.HasApplied = look_.HasApplied;
  in.LightsEdited = look_.LightsEdited;
  in.HoldPresent = ContinuousLoopPresent();
  // An intervention that is still pending after the hold has gone does not count as a pause.
  in.HoldPaused = in.HoldPresent && controller_->PendingIntervention().has_value();
  return in;
}

// The gate accessors recompute the whole set on each call instead of caching it. Nothing can go
// stale, but two calls on either side of an await may differ.
PageGates IntelligentLightingViewModel::Gates() const { return DecideGates(GateInputsNow()); }

bool IntelligentLightingViewModel::ProfileNeedsMeasure() const {
  return Gates().ProfileNeedsMeasure;
}

bool IntelligentLightingViewModel::NeedsMeasurement() const { return Gates().NeedsMeasurement; }

// The first reason that applies wins: no profile for this source, then a requirement raised by the
// controller, then the health record's own reason.
std::string IntelligentLightingViewModel::CalibrationReason() const {
  const auto& profile = controller_->Profile();
  if (!profile || profile->Source != source_) return kMeasureFirst;
  if (const auto& required = controller_->CalibrationRequired()) return *required;
  return controller_->Health().Reason();
}

// A count of 2 gives no recommendation yet, and 3 is the first that does. This is advice only and
// does not feed into the gates.
bool IntelligentLightingViewModel::RecommendsMeasurement() const {
  return controller_->Health().Count() > 2;
}

bool IntelligentLightingViewModel::ShowRemeasure() const {
  return NeedsMeasurement() || RecommendsMeasurement();
}

bool IntelligentLightingViewModel::IsBusy() const { return Gates().IsBusy; }

bool IntelligentLightingViewModel::CanApplyOnce() const { return Gates().CanApplyOnce; }

bool IntelligentLightingViewModel::CanAdjustSliders() const { return Gates().CanAdjustSliders; }

bool IntelligentLightingViewModel::CanActivatePreset() const { return CanAdjustSliders(); }

bool IntelligentLightingViewModel::CanMeasureAgain() const { return Gates().CanMeasureAgain; }

bool IntelligentLightingViewModel::CanReopenOnLooks() const { return Gates().CanReopenOnLooks; }

bool IntelligentLightingViewModel::HoldCameraSettings() const {
  return controller_->HoldCameraSettings();
}

void IntelligentLightingViewModel::SetHoldCameraSettings(bool value) {
  // A change is refused while the page is busy or the continuous hold runs. An unchanged value
  // stops here too, which saves a settings write and an announcement.
  if (IsBusy() || look_.ContinuousRunning || value == controller_->HoldCameraSettings()) return;
  controller_->SetHoldCameraSettings(value);
  settings_->Set(PageRules::kHoldCameraKey, value);
  Announce("HoldCameraSettings");
}

// Computed afresh from the controller and the gates. texts_.LineState is merely the copy Refresh
// announced last, kept to detect a change.
looks::LineState IntelligentLightingViewModel::LineState() const {
  LineInputs in;
  in.OperationRunning = controller_->OperationRunning();
  in.Activity = controller_->Activity();
  in.ActivityReason = controller_->ActivityReason();
  in.HasProfile = controller_->Profile() != nullptr;
  in.ProfileNeedsMeasure = ProfileNeedsMeasure();
  in.CameraInvalidated = controller_->CameraInvalidated();
  in.CameraAccessDenied = IsCameraAccessDenied();
  in.HasAppliedLook = look_.HasApplied;
  return PageRules::DecideLineState(in);
}

std::string IntelligentLightingViewModel::Headline() const {
  const auto line = LineState();
  return IntelligentLightingText::Headline(line.State, line.Reason, LookName(), IsPresetEdited());
}

NoticeInputs IntelligentLightingViewModel::NoticeInputsNow() const {
  NoticeInputs in;
  in.Line = LineState();
  in.Activity = controller_->Activity();
  in.IsBusy = IsBusy();
  in.StatusOverride = texts_.StatusOverride;
  in.Status = texts_.Status;
  in.MeasurementSummary = texts_.MeasurementSummary;
  // In any other activity the field stays empty, so the notice rules see an intervention only
  // while the controller is paused.
  if (in.Activity == LightingActivity::Paused)
    in.PendingIntervention = controller_->PendingIntervention();
  // Built anew on each call, so only for the states whose rules read it.
  if (in.Line.State == IntelligentLightingState::Applied ||
      in.Activity == LightingActivity::Holding)
    in.HoldingDetail = HoldingDetail();
  in.Reach = ReachOf(controller_->Profile().get());
  in.RecommendsMeasurement = RecommendsMeasurement();
  return in;
}

std::string IntelligentLightingViewModel::ActivityStatus() const {
  return PageNotices::ActivityStatus(NoticeInputsNow());
}

std::string IntelligentLightingViewModel::PreviewNotice() const {
  return PageNotices::PreviewNotice(NoticeInputsNow());
}

IntelligentLightingAction IntelligentLightingViewModel::StateAction() const {
  return PageNotices::StateAction(NoticeInputsNow());
}

std::string IntelligentLightingViewModel::StateActionLabel() const {
  return IntelligentLightingText::ActionLabel(StateAction());
}

// The key follows the current profile. It must be read after a profile is loaded and before that
// profile is dropped, or the count lands under another key.
std::string IntelligentLightingViewModel::HealthStorageKey() const {
  return PageRules::HealthStorageKey(controller_->Profile().get());
}

// Tolerances.

void IntelligentLightingViewModel::LoadTolerances() {
  // Settings and controller hold tolerances as fractions, while the percent accessors multiply and
  // divide by 100 at the page boundary.
  const double brightness = PageRules::ValidTolerance(
      settings_->Get(PageRules::kBrightnessToleranceKey, PageRules::kDefaultTolerance),
      PageRules::kDefaultTolerance);
  const double colour = PageRules::ValidTolerance(
      settings_->Get(PageRules::kColourToleranceKey, PageRules::kDefaultTolerance),
      PageRules::kDefaultTolerance);
  controller_->SetTolerances({brightness, colour});
}

double IntelligentLightingViewModel::BrightnessTolerancePercent() const {
  return controller_->Tolerances().Brightness * 100;
}

double IntelligentLightingViewModel::ColourTolerancePercent() const {
  return controller_->Tolerances().Colour * 100;
}

void IntelligentLightingViewModel::SetBrightnessTolerancePercent(double percent) {
  // An input of 5 is checked as 0.05. The comparison below uses the validated value, so a rejected
  // input that falls back to the current tolerance causes no write and no announcement.
  const double t = PageRules::ValidTolerance(percent / 100, PageRules::kDefaultTolerance);
  auto tolerances = controller_->Tolerances();
  if (t == tolerances.Brightness) return;
  tolerances.Brightness = t;
  controller_->SetTolerances(tolerances);
  settings_->Set(PageRules::kBrightnessToleranceKey, t);
  Announce("BrightnessTolerancePercent");
}

void IntelligentLightingViewModel::SetColourTolerancePercent(double percent) {
  const double t = PageRules::ValidTolerance(percent / 100, PageRules::kDefaultTolerance);
  // The whole pair is copied and handed back, because SetTolerances takes both values and
  // Brightness has to survive a change of Colour.
  auto tolerances = controller_->Tolerances();
  if (t == tolerances.Colour) return;
  tolerances.Colour = t;
  controller_->SetTolerances(tolerances);
  settings_->Set(PageRules::kColourToleranceKey, t);
  Announce("ColourTolerancePercent");
}

// Uses the setters so that a reset reaches the controller, the settings and the page by the same
// path as a typed value.
void IntelligentLightingViewModel::ResetTolerances() {
  SetBrightnessTolerancePercent(PageRules::kDefaultTolerance * 100);
  SetColourTolerancePercent(PageRules::kDefaultTolerance * 100);
}

// Refresh and persistence.

void IntelligentLightingViewModel::RefreshOnUi() {
  if (PostToOwner)
    PostToOwner([this] { Refresh(); });
  else
    Refresh();
}

// Recomputes everything the page shows, and may run at any time and as often as wanted. The order
// counts where later steps read what earlier ones filled: rows come before the inclusion state,
// and interactive regions come before the selection and its sliders.
void IntelligentLightingViewModel::Refresh() {
  // A refresh that was posted before disposal can still arrive afterwards, and it ends here.
  if (disposed_) return;
  // These values are computed on demand and have no stored previous value to compare with, so they
  // are announced on every pass.
  for (const char* name :
       {"NeedsMeasurement", "RecommendsMeasurement", "ShowRemeasure", "CalibrationReason",
        "IsContinuousPaused", "CanStartContinuous", "CanChangeCameraSettings", "CanApplyOnce",
        "CanStopContinuous", "BrightnessError", "ColourError", "StructureError",
        "IsCameraAccessDenied"})
    Announce(name);
  // An empty override means there is none, and the controller's own text shows through.
  Set(texts_.Status,
      texts_.StatusOverride.empty() ? controller_->StatusText() : texts_.StatusOverride, "Status");
  const auto line = LineState();
  if (line != texts_.LineState) {
    // Raised while texts_.LineState still holds the old value. The matching "State" announcement
    // follows in the loop below, which also runs when the line has not changed.
    events_.Changing.Raise(std::string("State"));
    texts_.LineState = line;
  }
  for (const char* name : {"IsBusy", "CanAdjustSliders", "ActivityStatus", "State", "Headline",
                           "IsPresetEdited", "StateAction", "StateActionLabel"})
    Announce(name);
  UpkeepInputs upkeep;
  upkeep.ContinuousRunning = look_.ContinuousRunning;
  upkeep.ControllerOperation = controller_->OperationRunning();
  upkeep.HoldPresent = ContinuousLoopPresent();
  // Queued edits and the intensity loop both count as running writes. Each clears its mark and
  // then calls Refresh, so the upkeep decision is taken again as soon as the last of them ends.
  upkeep.WritesRunning = flags_.IntensityWriting || flags_.QueuedEdits > 0;
  upkeep.PageLoaded = flyout_.PageLoaded;
  upkeep.FlyoutPresented = flyout_.Presented;
  upkeep.PreviewReading = preview_.Read.has_value();
  upkeep.PageOperation = flags_.OperationRunning;
  const PageUpkeep decided = DecideUpkeep(upkeep);
  if (decided.EndContinuous) Set(look_.ContinuousRunning, false, "IsContinuousRunning");
  if (decided.ReleaseSamplers) ReleaseSamplers();
  const auto& profile = controller_->Profile();
  // Must run before AllLightsIncluded is announced, since it refills the eligible ids and updates
  // the excluded set from which that value is computed.
  RefreshRows(profile);
  Announce("AllLightsIncluded");
  RefreshCards(profile);
  for (const char* name :
       {"MeasurementEstimateSeconds", "ShouldChooseMeasurementLights", "MeasurementPlanText"})
    Announce(name);
  // Starts with every region off and stays so without a usable profile. Otherwise a region becomes
  // interactive when at least one light serves it.
  RegionArray interactive{};
  if (profile && !NeedsMeasurement()) {
    for (std::size_t r = 0; r < kRegionCount; ++r)
      interactive[r] = !RegionLights(static_cast<FaceRegion>(r)).empty();
  }
  regions_.Interactive = interactive;
  Announce("InteractiveRegions");
  // A selected region that has lost its last light is deselected. SetSelectedRegion rebuilds the
  // sliders itself, so only the other branch has to do it.
  if (regions_.Selected && !regions_.Interactive[static_cast<std::size_t>(*regions_.Selected)])
    SetSelectedRegion(std::nullopt);
  else
    RebuildSliders();
  UpdateHighlights();
  Set(flags_.ExposureUnlocked, PageRules::ExposureUnlocked(profile.get(), NeedsMeasurement()),
      "ExposureUnlocked");
  UpdateDisplayedReading();
}

// Writes only what differs from the settings, which lets it run on every controller event. Without
// a profile nothing is deleted here; ResetMeasurementAsync does that.
void IntelligentLightingViewModel::SaveCalibration() {
  if (const auto& profile = controller_->Profile()) {
    // This compares the pointers, not the contents: a new profile object is saved even when it
    // equals the old one, and a profile altered in place would go unnoticed.
    if (profile != look_.SavedProfile) {
      settings_->Set(PageRules::kProfileKey, profile->ToJson());
      look_.SavedProfile = profile;
    }
    const auto key = HealthStorageKey();
    const std::int64_t count = controller_->Health().Count();
    // An absent count reads as 0, so a new profile with a clean record writes nothing until its
    // first count.
    if (settings_->Get(key, std::int64_t{0}) != count) settings_->Set(key, count);
  }
  const bool invalidated = controller_->CameraInvalidated();
  if (settings_->Get(PageRules::kCameraChangedKey, false) != invalidated)
    settings_->Set(PageRules::kCameraChangedKey, invalidated);
}

void IntelligentLightingViewModel::OnControllerChanged() {
  if (disposed_) return;
  SaveCalibration();
  if (const LightingTarget* elsewhere =
          LookRules::TakenElsewhere(flags_.OperationRunning, controller_->OperationRunning(),
                                    controller_->Target(), look_.AppliedTarget)) {
    // Copied because elsewhere only points at a target owned by someone else, while SaveTarget
    // below replaces look_.AppliedTarget and Set may run listeners.
    const LightingTarget taken = *elsewhere;
    if (LookRules::SetsFullIntensity(taken)) {
      Set(look_.Intensity, 100.0, "Intensity");
      // Written directly instead of through SaveIntensity, so this step leaves the intensity
      // remembered for presets as it was.
      settings_->Set(PageRules::kIntensityKey, 100.0);
    }
    // The user's own selection is kept as the base if there is one. The taken target fills in only
    // when nothing was selected.
    SaveTarget(look_.SelectedTarget.value_or(taken), taken);
  }
  Refresh();
}

// Dispose puts the release into scope_, so the scope can be disposed only after it. The controller
// comes last because the release still uses it, and since both paths call its DisposeAsync, that
// call has to accept being repeated.
core::Task<void> IntelligentLightingViewModel::DisposeAsync() {
  Dispose();
  co_await StopReadingAsync();
  co_await scope_->DisposeAsync();
  co_await CameraReleaseTask();
  co_await controller_->DisposeAsync();
}

void IntelligentLightingViewModel::Dispose() {
  if (disposed_) return;
  DisposeNow();
  // The release captures this and may still be running when Dispose returns, so the object has to
  // stay alive until it has finished.
  scope_->Start(telemetry::Guarded::RunAsync("release intelligent lighting",
                                             [this]() -> core::Task<void> {
                                               // Operations stop first because StopOperationsAsync
                                               // still cancels work through the controller. The
                                               // samplers are released once nothing is left to read
                                               // from them.
                                               co_await StopOperationsAsync();
                                               co_await controller_->DisposeAsync();
                                               co_await ReleaseSamplersAsync();
                                             }),
                "release intelligent lighting");
}

void IntelligentLightingViewModel::DisposeNow() {
  // Set before anything is cancelled, so that a callback set off by the cancellations below
  // already finds the object disposed.
  disposed_ = true;
  disposal_.Cancel();
  if (flyout_.Cancel) flyout_.Cancel->Cancel();
  if (preview_.Cancel) preview_.Cancel->Cancel();
  flags_.CameraPreviewOn = false;
  subscriptions_.Controller.Reset();
  subscriptions_.Lights.Reset();
  camera_.ActiveChanged.Reset();
  camera_.AccessChanged.Reset();
  // An empty list drops the subscription to each watched light.
  WatchLights({});
}

// Looks.

double IntelligentLightingViewModel::PresetIntensity() const {
  return PageRules::ValidIntensity(
      settings_->Get(PageRules::kPresetIntensityKey, PageRules::kDefaultPresetIntensity));
}

LightIdSet IntelligentLightingViewModel::ControlledIds(const LightingProfile& profile) const {
  LightIdSet ids;
  for (const auto& light : controller_->ControlledLights(profile)) ids.insert(light->Id());
  return ids;
}

std::optional<LightPosition> IntelligentLightingViewModel::KeySideFor(
    std::string_view preset_id, std::optional<LightPosition> requested,
    const LightingProfile& profile, const LightIdSet& ids) const {
  // Passes on both the side asked for now and the one remembered in look_.KeySide, and leaves the
  // choice between them to PageRules.
  return PageRules::KeySideFor(preset_id, requested, look_.KeySide, profile, ids);
}

void IntelligentLightingViewModel::RefreshCards(const ProfilePtr& profile) {
  CardInputs in;
  // Without a usable profile both Profile and Ids stay empty, and the cards are built from that.
  if (!NeedsMeasurement() && profile) {
    in.Profile = profile;
    in.Ids = ControlledIds(*profile);
  }
  // Selected stays empty unless a look is applied or being applied, so a preset that was merely
  // chosen does not show as the current one.
  in.Selected = look_.HasApplied || look_.Applying ? look_.PresetId : std::string();
  if (!in.Selected.empty() && look_.SelectedTarget) in.HeldSide = look_.SelectedTarget->KeySide;
  in.KeySide = look_.KeySide;
  in.Applying = look_.Applying;
  // Everything a card is built from is in CardInputs, so equal inputs would give equal cards and
  // the rebuild is skipped. A new influence on the cards must be added to CardInputs as well, or
  // the page keeps showing the old ones.
  if (cards_.Inputs && *cards_.Inputs == in) return;
  std::vector<LightingPresetCard> cards;
  for (const auto& look : LightingPresets::Looks()) {
    const bool selected = look.Id == in.Selected;
    auto card = PageRules::Card(look, in.Profile.get(), in.Ids, selected,
                                selected ? in.HeldSide : std::nullopt, in.KeySide);
    if (in.Applying && selected) card.IsApplying = true;
    cards.push_back(std::move(card));
  }
  // Moved only after the loop, which still reads the inputs for each card.
  cards_.Inputs = std::move(in);
  cards_.Cards = std::move(cards);
  Announce("PresetCards");
}

// Fills profile even when it returns false. Callers dereference it after true, so NotReadyStatus
// must return a status whenever the profile is null.
bool IntelligentLightingViewModel::ReadyToApply(ProfilePtr& profile) {
  profile = controller_->Profile();
  const PageGates gates = Gates();
  auto status = LookRules::NotReadyStatus(profile.get(), gates.ProfileNeedsMeasure,
                                          profile && profile->Source == source_,
                                          controller_->CalibrationRequired());
  if (!status) return true;
  Set(texts_.Status, std::move(*status), "Status");
  return false;
}

bool IntelligentLightingViewModel::Refused(std::string_view preset_id,
                                           std::optional<LightPosition> key_side) {
  // Clears the message of an earlier refusal first, because the test further down uses a non-empty
  // override as its sign that this request was refused.
  SetStatusOverride({});
  const auto& profile = controller_->Profile();
  if (LightingPresets::IsPreset(preset_id) && !NeedsMeasurement() && profile) {
    const PresetShortfall shortfall =
        LightingPresets::Shortfall(preset_id, *profile, ControlledIds(*profile), key_side);
    // NothingReaches is let through: only the other shortfalls refuse the preset and show a
    // message.
    if (shortfall != PresetShortfall::None && shortfall != PresetShortfall::NothingReaches)
      SetStatusOverride(IntelligentLightingText::PresetUnavailable(shortfall));
  }
  if (texts_.StatusOverride.empty()) return false;
  Set(texts_.Status, texts_.StatusOverride, "Status");
  Set(texts_.MeasurementSummary, std::string(), "MeasurementSummary");
  return true;
}

void IntelligentLightingViewModel::SaveIntensity(double percent) {
  settings_->Set(PageRules::kIntensityKey, percent);
  // Depends on look_.PresetId, so callers that change the preset must set it before saving. The
  // intensity of a look that is not a preset does not disturb the remembered preset value.
  if (LightingPresets::IsPreset(look_.PresetId))
    settings_->Set(PageRules::kPresetIntensityKey, percent);
}

// Chooses and stores a look but sends nothing to the lights. What it leaves behind is
// look_.SelectedTarget and the two stored targets.
void IntelligentLightingViewModel::SelectPreset(const std::string& preset_id,
                                                std::optional<LightPosition> key_side,
                                                bool keep_gains) {
  ProfilePtr profile;
  if (IsBusy() || !ReadyToApply(profile) || !LightingPresets::IsPreset(preset_id)) return;
  const LightIdSet ids = ControlledIds(*profile);
  const auto side = KeySideFor(preset_id, key_side, *profile, ids);
  if (Refused(preset_id, side)) return;
  // Asked before KeySide, PresetId and SelectedTarget change, so that the rule judges the look
  // being left against the one being chosen.
  std::optional<ValueList> gains =
      LookRules::KeptGains(LookInputsNow(), keep_gains, preset_id, side);
  // Only a side the caller asked for is remembered. One that KeySideFor came up with by itself
  // applies to this target alone.
  if (key_side && side) {
    look_.KeySide = side;
    settings_->Set(PageRules::kKeySideKey, side == LightPosition::Left ? "Left" : "Right");
  }
  // PresetId still names the old look here. Coming from a custom look at 100 with 60 remembered
  // for presets, the slider moves to 60; going from one preset to another at 45, it stays at 45.
  if (!LightingPresets::IsPreset(look_.PresetId))
    Set(look_.Intensity, PresetIntensity(), "Intensity");
  Set(look_.PresetId, preset_id, "SelectedPresetId");
  SaveIntensity(look_.Intensity);
  LightingTarget built =
      LightingPresets::Build(preset_id, profile, ids, side, &controller_->Tolerances());
  built.Gains = gains;
  look_.SelectedTarget = built;
  // Two forms are stored: the base without the slider, which the constructor reads into
  // SelectedTarget, and the scaled one, which it loads into the controller.
  settings_->Set(PageRules::kBaseTargetKey, built.ToJson());
  settings_->Set(PageRules::kTargetKey,
                 LightingTarget::WithIntensity(built, *profile, look_.Intensity).ToJson());
  NotifyPreset();
}

std::string IntelligentLightingViewModel::HoldingDetail() const {
  return LightingController::HoldingDetail(controller_->ActivityReason());
}

void IntelligentLightingViewModel::SaveTarget(const LightingTarget& selected,
                                              const LightingTarget& applied) {
  // The controller's own target, where it has one, takes precedence over what the caller believes
  // was applied.
  const LightingTarget& taken = controller_->Target() ? *controller_->Target() : applied;
  const auto& profile = controller_->Profile();
  AdoptedLook adopted = LookRules::Adopt(selected, applied, taken, profile,
                                         profile ? ControlledIds(*profile) : LightIdSet{},
                                         &controller_->Tolerances());
  // The argument selected can refer to look_.SelectedTarget itself, as it does when
  // SetIntensityAsync calls, so it must not be read after this assignment.
  look_.SelectedTarget = std::move(adopted.Selected);
  look_.AppliedTarget = std::move(adopted.Applied);
  const LightingTarget& next = *look_.SelectedTarget;
  const LightingTarget& r = *look_.AppliedTarget;
  // Comes before the intensity because SaveIntensity looks at PresetId. A target without a preset
  // leaves the previous id in place.
  if (next.PresetId) Set(look_.PresetId, *next.PresetId, "SelectedPresetId");
  // The intensity write loop owns Intensity while it runs: a newer slider value must survive.
  if (!flags_.IntensityWriting && Set(look_.Intensity, r.IntensityPercent, "Intensity"))
    SaveIntensity(look_.Intensity);
  NotifyPreset();
  settings_->Set(PageRules::kBaseTargetKey, next.ToJson());
  settings_->Set(PageRules::kTargetKey, r.ToJson());
}

// Several calls share one write loop. The first call runs it, and calls arriving meanwhile only
// change look_.Intensity and return. If 50 is being written while 60 and then 70 arrive, the next
// round writes 70 and 60 is never sent.
core::Task<void> IntelligentLightingViewModel::SetIntensityAsync(
    core::CancellationToken cancellation, double percent) {
  ProfilePtr profile;
  // Non-finite input has to be turned away before the clamp, which would pass NaN through
  // unchanged. A finite 125 is accepted and becomes 100.
  if (disposed_ || IsBusy() || !std::isfinite(percent) || !ReadyToApply(profile)) co_return;
  percent = std::clamp(percent, 0.0, 100.0);
  // Read before Set overwrites it: this is the value the loop starts from and the one to return to
  // on cancellation.
  double last_written = look_.Intensity;
  if (!Set(look_.Intensity, percent, "Intensity")) co_return;
  SaveIntensity(percent);
  // Runs even while another call owns the loop, since that loop reads look_.SelectedTarget again
  // in each round. The rule may answer Rebuild only if a selected target exists, because that case
  // dereferences it.
  switch (LookRules::ForIntensity(LookInputsNow())) {
    case LookRules::IntensityTarget::Rebuild:
      look_.SelectedTarget = LightingPresets::Rebuild(
          *look_.SelectedTarget, profile, ControlledIds(*profile), &controller_->Tolerances());
      break;
    case LookRules::IntensityTarget::Build: {
      const LightIdSet ids = ControlledIds(*profile);
      look_.SelectedTarget = LightingPresets::Build(
          look_.PresetId, profile, ids, KeySideFor(look_.PresetId, std::nullopt, *profile, ids),
          &controller_->Tolerances());
      break;
    }
    case LookRules::IntensityTarget::Keep:
      break;
  }
  // Without a selected target the new intensity is saved, but there is nothing to scale and send.
  if (flags_.IntensityWriting || !look_.SelectedTarget) co_return;

  flags_.IntensityWriting = true;
  const core::CancellationToken queued = disposal_.Token();
  const core::CancellationSource linked = core::CancellationSource::Linked({cancellation, queued});
  std::exception_ptr failure;
  bool cancelled = false;
  try {
    // Checked again after every write, so a newer slider value starts another round, while a
    // controller operation or a lost profile ends the loop.
    while (look_.Intensity != last_written && !controller_->OperationRunning() &&
           controller_->Profile()) {
      const double to = look_.Intensity;
      // Profile and base target are read anew in each round, as both can be replaced while a write
      // is awaited.
      const ProfilePtr now = controller_->Profile();
      const LightingTarget target = LightingTarget::WithIntensity(*look_.SelectedTarget, *now, to);
      if (!co_await controller_->SetMasterBrightnessAsync(target, linked.Token(), {}, last_written,
                                                          to))
        break;
      // The target is adopted only if the controller ended up with exactly this one. If something
      // else replaced it during the write, the saved look is left alone.
      if (controller_->Target() == target) SaveTarget(*look_.SelectedTarget, target);
      last_written = to;
    }
  } catch (const core::OperationCanceled&) {
    // A cancellation requested by the caller or by CancelQueuedEdits is an expected end. One from
    // any other origin is kept as a failure and rethrown.
    if (cancellation.IsCancellationRequested() || queued.IsCancellationRequested())
      cancelled = true;
    else
      failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // With 40 last written and 70 asked for, cancelling during the write returns both the slider and
  // the stored value to 40.
  if (cancelled) {
    // The lights kept the last value they received.
    Set(look_.Intensity, last_written, "Intensity");
    SaveIntensity(last_written);
  }
  // Cleared before Refresh, so that the upkeep decision no longer counts this write. The failure
  // is rethrown only after both, and so a failed write cannot block the next one.
  flags_.IntensityWriting = false;
  Refresh();
  if (failure) std::rethrow_exception(failure);
}

// Face regions and sliders.

LightingController::ControllerList IntelligentLightingViewModel::RegionLights(
    FaceRegion region) const {
  // An empty list is enough to switch a region off: its sliders, its tone controls and its
  // interactive mark all derive from this list.
  if (NeedsMeasurement()) return {};
  return controller_->RegionLights(region);
}

double IntelligentLightingViewModel::GetRegionIntensity(FaceRegion region) const {
  return NeedsMeasurement() ? 0 : controller_->GetRegionIntensity(region);
}

std::optional<LightingTone> IntelligentLightingViewModel::GetRegionTone(FaceRegion region) const {
  std::vector<core::LightCapabilities> capabilities;
  std::vector<std::optional<double>> temperatures;
  for (const auto& light : RegionLights(region)) {
    // Lights that are off or have no colour control say nothing about the visible tone and are
    // left out.
    if (!light->State().IsOn) continue;
    auto caps = light->Capabilities();
    if (LightingMeasurer::KindOf(caps) == ColourKind::None) continue;
    temperatures.push_back(LightingObservation::ActiveOutput(*light).TemperatureK);
    capabilities.push_back(std::move(caps));
  }
  // The outputs point into capabilities, so they are built only once that vector is complete; an
  // earlier push_back could move its elements and leave the pointers dangling. Both vectors were
  // filled together and share their index.
  std::vector<PageRules::WhiteOutput> outputs;
  for (std::size_t i = 0; i < capabilities.size(); ++i)
    outputs.push_back({&capabilities[i], temperatures[i]});
  return PageRules::ToneOf(outputs);
}

RegionToneControls IntelligentLightingViewModel::GetRegionToneControls(FaceRegion region) const {
  RegionToneControls controls;
  for (const auto& light : RegionLights(region)) {
    const core::LightControlState state = light->State();
    // Only a lit light offers its tones.
    if (state.IsOn) PageRules::AddToneControls(controls, state, light->Capabilities());
  }
  return controls;
}

core::Task<void> IntelligentLightingViewModel::SetRegionIntensityAsync(
    FaceRegion region, core::CancellationToken cancellation, double percent) {
  if (disposed_ || !CanAdjustSliders() || NeedsMeasurement() || !std::isfinite(percent)) co_return;
  // The closure holds its own reference to the controller, so the write does not depend on reading
  // the member again after a suspension.
  auto controller = controller_;
  const core::CancellationSource linked = WithFlyout(cancellation);
  co_await WriteSliderAsync(
      [controller, region, percent](core::CancellationToken c) -> core::Task<bool> {
        co_return co_await controller->SetRegionIntensityAsync(region, percent, std::move(c));
      },
      linked.Token());
}

core::Task<void> IntelligentLightingViewModel::SetRegionToneAsync(
    FaceRegion region, LightingTone tone, core::CancellationToken cancellation) {
  if (disposed_ || !CanAdjustSliders() || NeedsMeasurement()) co_return;
  // The lights are chosen before the write starts, so one switched on while it runs is not
  // included.
  LightingController::ControllerList lights;
  for (const auto& light : RegionLights(region)) {
    if (light->State().IsOn && LightingMeasurer::KindOf(light->Capabilities()) != ColourKind::None)
      lights.push_back(light);
  }
  auto controller = controller_;
  const core::CancellationSource linked = WithFlyout(cancellation);
  co_await WriteSliderAsync(
      [controller, lights, tone](core::CancellationToken c) -> core::Task<bool> {
        bool any = false;
        for (const auto& light : lights) {
          const auto caps = light->Capabilities();
          const auto value = PageRules::ToneValue(caps, tone);
          if (!value) continue;
          // The await stands to the left of the || on purpose. With any first, a successful write
          // to the first light would short-circuit the expression and the remaining lights would
          // never be written.
          any = co_await controller->SetLightAsync(
                    light->Id(), LightingMeasurer::ColourIntent(caps, value), c) ||
                any;
        }
        // If no light had a value for this tone, the result is false and the look is not marked as
        // edited.
        co_return any;
      },
      linked.Token());
}

// Guards the choice made on the page. Clearing the selection is always allowed, and
// SetSelectedRegion itself does no check because Refresh uses it to deselect.
void IntelligentLightingViewModel::SelectRegion(std::optional<FaceRegion> region) {
  if (region && !regions_.Interactive[static_cast<std::size_t>(*region)]) return;
  SetSelectedRegion(region);
}

void IntelligentLightingViewModel::SetSelectedRegion(std::optional<FaceRegion> region) {
  if (region == regions_.Selected) return;
  events_.Changing.Raise(std::string("SelectedRegion"));
  regions_.Selected = region;
  // RebuildSliders reuses rows by light id. Clearing the list first gives the new region fresh
  // rows, even for a light that serves both regions.
  regions_.Sliders.clear();
  RebuildSliders();
  Announce("SelectedRegion");
}

void IntelligentLightingViewModel::SetHoveredRegion(std::optional<FaceRegion> region) {
  if (region == regions_.Hovered) return;
  events_.Changing.Raise(std::string("HoveredRegion"));
  regions_.Hovered = region;
  // Done before the announcement, so that listeners to the hover change already find the matching
  // highlights.
  UpdateHighlights();
  Announce("HoveredRegion");
}

void IntelligentLightingViewModel::SetHoveredLightId(std::optional<std::string> id) {
  if (id == regions_.HoveredLightId) return;
  events_.Changing.Raise(std::string("HoveredLightId"));
  regions_.HoveredLightId = std::move(id);
  UpdateHighlights();
  Announce("HoveredLightId");
}

void IntelligentLightingViewModel::UpdateHighlights() {
  // Stays null without a hovered light or a profile, and the highlights then depend on the hovered
  // region alone.
  InfluencePtr hovered;
  if (regions_.HoveredLightId && controller_->Profile())
    hovered = controller_->Profile()->Find(*regions_.HoveredLightId);
  regions_.Highlights = PageRules::Highlights(hovered.get(), regions_.Hovered);
  Announce("RegionHighlights");
}

// Reuses the row object of a light that is already listed and updates only its brightness and
// tone. Without a selected region or a profile, rows stays empty and the sync clears the list.
void IntelligentLightingViewModel::RebuildSliders() {
  std::vector<SliderPtr> rows;
  const auto& profile = controller_->Profile();
  if (regions_.Selected && profile) {
    for (const auto& light : RegionLights(*regions_.Selected)) {
      const std::string id = light->Id();
      SliderPtr row;
      for (const auto& existing : regions_.Sliders)
        if (existing->LightId() == id) row = existing;
      const InfluencePtr influence = profile->Find(id);
      const ColourKind kind = influence ? influence->ColourKind : ColourKind::None;
      if (!row) {
        row = std::make_shared<RegionSliderRow>(
            [this](RegionSliderRow& r, bool brightness, double value) {
              WriteSlider(r, brightness, value);
            },
            id, light->Name(), kind, light->Capabilities());
      }
      const core::LightControlState state = light->State();
      row->Sync(state.Brightness, PageRules::SliderTone(state, kind));
      rows.push_back(std::move(row));
    }
  }
  core::NavSync::Sync(regions_.Sliders, rows);
}

void IntelligentLightingViewModel::WriteSlider(RegionSliderRow& row, bool brightness,
                                               double value) {
  // Checked here as well because a row can report a change after an operation has begun or the
  // profile has gone.
  if (!CanAdjustSliders() || !controller_->Profile()) return;
  const ControllerPtr light = controller_->Resolve(row.LightId());
  if (!light) return;
  core::LightIntent intent;
  if (brightness)
    intent.Brightness = value;
  else
    intent = LightingMeasurer::ColourIntent(light->Capabilities(), value);
  // A row cannot await the write, so it runs in scope_. The stored-id overload is used, which
  // looks the light up again when the write begins.
  scope_->Start(WriteSliderAsync(row.LightId(), std::move(intent), {}), "write a slider");
}

// The generation counters move and queued edits are cancelled before the first await, so that work
// already under way can tell it is outdated. The displayed results are cleared only after the
// awaited work has stopped, or a finishing task could fill them in again.
core::Task<void> IntelligentLightingViewModel::StopOperationsAsync() {
  ++apply_.OperationGeneration;
  CancelQueuedEdits();
  SetDefaultLookOffered(false);
  ++apply_.ActivationGeneration;
  co_await StopPresetApplyAsync();
  co_await controller_->CancelAsync();
  co_await controller_->StopKeepActiveAsync();
  co_await StopReadingAsync();
  SetHasAppliedLook(false);
  Set(preview_.Sample, std::optional<FaceSample>(), "PreviewSample");
  Set(measuring_.ProgressText, std::string(), "ProgressText");
  Set(measuring_.ProgressFraction, 0.0, "ProgressFraction");
  Set(texts_.MeasurementSummary, std::string(), "MeasurementSummary");
  controller_->ForgetSample();
}

// Returns true only if the measurement was really dropped, and false if the call was refused or
// the object was disposed during the stop.
core::Task<bool> IntelligentLightingViewModel::ResetMeasurementAsync() {
  if (disposed_ || IsBusy() || flags_.IntensityWriting || flags_.QueuedEdits > 0) co_return false;
  Set(flags_.OperationRunning, true, "OperationRunning");
  bool forgotten = false;
  std::exception_ptr failure;
  try {
    co_await StopOperationsAsync();
    // Disposal can happen while StopOperationsAsync is awaited, and the stored measurement is then
    // kept.
    if (!disposed_) {
      // Keyed by the profile's measurement time, so taken before the profile goes.
      const std::string health_key = HealthStorageKey();
      SetDefaultLookOffered(false);
      SetStatusOverride({});
      Set(flags_.CameraFormatVerified, false, "IsCameraFormatVerified");
      controller_->Health().SetCount(0);
      controller_->RestoreCamera();
      // Forgotten together with the stored JSON, so that SaveCalibration writes the next profile
      // whatever object it is.
      look_.SavedProfile.reset();
      // Only the profile is dropped. The current target is handed back, so the chosen look
      // survives a reset of the measurement.
      controller_->Load(nullptr, controller_->Target());
      settings_->Delete(PageRules::kProfileKey);
      settings_->Delete(PageRules::kCameraChangedKey);
      settings_->Delete(health_key);
      settings_->Flush();
      forgotten = true;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached after a failure too, since the exception is held back until the page has been released
  // and refreshed.
  Set(flags_.OperationRunning, false, "OperationRunning");
  Refresh();
  if (failure) std::rethrow_exception(failure);
  co_return forgotten;
}

// Page edits.

LightingController::ControllerList IntelligentLightingViewModel::EditableLights() const {
  // The empty result also covers edits by id: EditableLight then finds nothing and the write
  // reports false.
  const auto& profile = controller_->Profile();
  if (!profile || NeedsMeasurement()) return {};
  return controller_->ControlledLights(*profile);
}

IntelligentLightingViewModel::ControllerPtr IntelligentLightingViewModel::EditableLight(
    std::string_view id) const {
  for (const auto& light : EditableLights())
    if (light->Id() == id) return light;
  return nullptr;
}

core::Task<void> IntelligentLightingViewModel::WriteSliderAsync(
    std::string light_id, core::LightIntent intent, core::CancellationToken cancellation) {
  EditWrite write = [this, light_id = std::move(light_id),
                     intent = std::move(intent)](core::CancellationToken c) -> core::Task<bool> {
    // Looked up when the write runs, not when it was requested, as the light may have been
    // excluded or the profile lost in between. Returning false leaves LightsEdited untouched.
    if (!EditableLight(light_id)) co_return false;
    co_return co_await controller_->SetLightAsync(light_id, intent, std::move(c));
  };
  co_await WriteSliderAsync(std::move(write), std::move(cancellation));
}

// The closure is taken by value so that this coroutine's frame keeps it and its captures alive
// while the write is suspended.
core::Task<void> IntelligentLightingViewModel::WriteSliderAsync(
    EditWrite write, core::CancellationToken cancellation) {
  // A counter and not a flag, because edits can overlap: with two running, the first to finish
  // leaves 1 and Refresh still sees a write in progress.
  ++flags_.QueuedEdits;
  // Taken now, so that a later CancelQueuedEdits reaches this edit.
  const core::CancellationToken queued = disposal_.Token();
  const core::CancellationSource linked = core::CancellationSource::Linked({cancellation, queued});
  std::exception_ptr failure;
  try {
    const bool written = co_await write(linked.Token());
    if (written) Set(look_.LightsEdited, true, "LightsEdited");
  } catch (const core::OperationCanceled&) {
    if (!cancellation.IsCancellationRequested() && !queued.IsCancellationRequested())
      failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  --flags_.QueuedEdits;
  Refresh();
  if (failure) std::rethrow_exception(failure);
}

void IntelligentLightingViewModel::CancelQueuedEdits() {
  // After disposal the source must stay cancelled. Replacing it here would hand a live token to an
  // edit that starts too late.
  if (disposed_) return;
  // The fresh source is in place before the old one is cancelled, so an edit started in response
  // to the cancellation gets a usable token.
  const core::CancellationSource old = std::exchange(disposal_, core::CancellationSource());
  old.Cancel();
}

// Light rows.

IntelligentLightingViewModel::RowPtr IntelligentLightingViewModel::RowFor(
    const std::string& id) const {
  // Returning the existing object keeps a row's identity across refreshes. A new row enters the
  // list only through the sync in RefreshRows.
  for (const auto& row : rows_.Rows)
    if (row->Id() == id) return row;
  return std::make_shared<IntelligentLightRow>(id);
}

std::optional<bool> IntelligentLightingViewModel::StoredInclusion(std::string_view id) const {
  const std::string key = std::string(PageRules::kUseLightKeyPrefix) + std::string(id);
  // A stored false reads as false both times and is returned. An absent key reads as true here and
  // false below, and the mismatch means that no choice was made.
  const bool if_absent_on = settings_->Get(key, true);
  // Both defaults come back only when the choice was never stored (or cannot be read).
  if (if_absent_on != settings_->Get(key, false)) return std::nullopt;
  return if_absent_on;
}

void IntelligentLightingViewModel::RefreshRows(const ProfilePtr& profile) {
  // Both are references to the controller's own sets, so changes here take effect directly. The
  // configured set is rebuilt from nothing, whereas the excluded set is adjusted only for lights
  // that are present, and a light that has gone keeps its exclusion.
  auto& configured = controller_->Configured();
  auto& excluded = controller_->Excluded();
  configured.clear();
  rows_.EligibleIds.clear();
  static const std::vector<InfluencePtr> kNone;
  // A running measurement shows what it has found so far.
  const auto& influences = measuring_.MeasuredSoFar     ? *measuring_.MeasuredSoFar
                           : profile && profile->Lights ? *profile->Lights
                                                        : kNone;
  const auto present = lights_->Snapshot();
  std::vector<PresentLight> seen;
  std::vector<ControllerPtr> controllers;
  for (const auto& light : *present) {
    PresentLight entry{.Id = light->Id(), .Brand = light->Brand()};
    // A light without a controller is still passed to the rules with its id and brand, but it has
    // no state and is not watched.
    if (ControllerPtr controller = lookup_ ? lookup_(light) : nullptr) {
      entry.HasController = true;
      entry.Name = controller->Name();
      entry.State = controller->State();
      entry.Capabilities = controller->Capabilities();
      entry.StoredInclusion = StoredInclusion(entry.Id);
      controllers.push_back(std::move(controller));
    }
    seen.push_back(std::move(entry));
  }
  // Runs parallel to influences by index. Only measured lights that are no longer present are
  // looked up, and the other entries stay empty.
  std::vector<std::optional<bool>> measured_inclusion(influences.size());
  for (const std::size_t i : LightRowRules::Gone(seen, influences))
    measured_inclusion[i] = StoredInclusion(influences[i]->LightId);
  LightRowInputs in;
  in.Present = seen;
  in.Measured = influences;
  in.Source = source_;
  in.ProfileNeedsMeasure = ProfileNeedsMeasure();
  in.Busy = IsBusy();
  in.MeasuredInclusion = measured_inclusion;

  std::vector<RowPtr> rows;
  for (auto& facts : LightRowRules::Rows(in)) {
    RowPtr row = RowFor(facts.Id);
    row->SetName(std::move(facts.Name));
    row->SetAffectsFace(facts.AffectsFace);
    row->SetIsMeasured(facts.IsMeasured);
    row->SetDirection(facts.Direction);
    row->SetPrimaryRegion(facts.PrimaryRegion);
    row->SetIsIncluded(facts.IsIncluded);
    if (facts.Present) {
      if (facts.ChosenByUser) configured.insert(facts.Id);
      if (facts.IsIncluded)
        excluded.erase(facts.Id);
      else
        excluded.insert(facts.Id);
      if (facts.Eligible) rows_.EligibleIds.push_back(facts.Id);
    }
    row->SetCanControl(facts.CanControl);
    // When no colour is given, the row keeps the one it showed before.
    if (facts.DisplayColour) row->SetDisplayColour(*facts.DisplayColour);
    row->SetMark(std::move(facts.Mark));
    rows.push_back(std::move(row));
  }
  core::NavSync::Sync(rows_.Rows, rows);
  WatchLights(controllers);
}

void IntelligentLightingViewModel::WatchLights(const std::vector<ControllerPtr>& controllers) {
  // The old subscriptions go before the list that holds their controllers is replaced.
  rows_.WatchedSubscriptions.clear();
  rows_.Watched = controllers;
  for (const auto& controller : rows_.Watched) {
    rows_.WatchedSubscriptions.push_back(
        controller->PropertyChanged().Subscribe([this](const std::string& property) {
          Invoke([this, property] { OnLightStateChanged(property); });
        }));
  }
}

void IntelligentLightingViewModel::OnLightStateChanged(const std::string& property) {
  // An empty property name is treated like a change of "State". Other properties do not trigger a
  // refresh.
  if (property.empty() || property == "State") RefreshOnUi();
}

// Ids that are unknown, belong to another source or are not eligible are skipped silently. If none
// remains, the applied look and the hold are left untouched.
core::Task<void> IntelligentLightingViewModel::SetLightsIncludedAsync(std::vector<std::string> ids,
                                                                      bool included,
                                                                      bool switch_power) {
  if (IsBusy()) co_return;
  std::vector<std::shared_ptr<core::ILight>> chosen;
  // Held here: the manager may replace its list while the loop runs.
  const auto present = lights_->Snapshot();
  for (const auto& light : *present) {
    if (std::find(ids.begin(), ids.end(), light->Id()) == ids.end()) continue;
    if (!LightRowRules::InSource(source_, light->Brand())) continue;
    const ControllerPtr controller = lookup_ ? lookup_(light) : nullptr;
    if (!controller ||
        !LightRowRules::Eligible(source_, light->Brand(), controller->State().Availability))
      continue;
    chosen.push_back(light);
  }
  if (chosen.empty()) co_return;
  SetStatusOverride({});
  SetHasAppliedLook(false);
  // Set and then refreshed before the first await, so that the page shows itself as busy while the
  // change is made.
  Set(flags_.InclusionChanging, true, "InclusionChanging");
  Refresh();
  std::exception_ptr failure;
  try {
    // The hold is stopped before the excluded set changes, so it does not keep working on a
    // selection that is being altered.
    co_await controller_->StopKeepActiveAsync();
    for (const auto& light : chosen) {
      if (included)
        controller_->Excluded().erase(light->Id());
      else
        controller_->Excluded().insert(light->Id());
      // All choices are stored before any power is switched, so a failure while switching does not
      // lose them.
      settings_->Set(std::string(PageRules::kUseLightKeyPrefix) + light->Id(), included);
    }
    if (switch_power) {
      for (const auto& light : chosen) {
        // Resolved again because a light may have left during an earlier await. The comparison
        // below relies on the enum listing the states short of Ready before it.
        const ControllerPtr controller = controller_->Resolve(light->Id());
        if (!controller || controller->State().Availability < core::LightAvailability::Ready)
          continue;
        co_await core::LightUserActions::ApplyAsync(
            controller, core::LightIntent{.Power = included}, false, {});
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  Set(flags_.InclusionChanging, false, "InclusionChanging");
  Refresh();
  if (failure) std::rethrow_exception(failure);
}

// Counts the eligible ids from the last RefreshRows against the controller's current exclusions:
// three eligible lights with one excluded give 2, and AllLightsIncluded then judges 2 out of 3.
std::size_t IntelligentLightingViewModel::IncludedLightCount() const {
  const auto& excluded = controller_->Excluded();
  return static_cast<std::size_t>(
      std::count_if(rows_.EligibleIds.begin(), rows_.EligibleIds.end(),
                    [&](const std::string& id) { return excluded.find(id) == excluded.end(); }));
}

std::optional<bool> IntelligentLightingViewModel::AllLightsIncluded() const {
  return PageRules::AllLightsIncluded(IncludedLightCount(), rows_.EligibleIds.size());
}

}  // namespace lumora::looks
