// The Looks page's state without a UI: the reading source, the measured profile and the selected
// look, the page's one-line state with its headline and detail line, the tolerances, and the
// calibration state kept in the settings. It owns the page's LightingController. Everything runs
// on the lighting host's owner thread; events from elsewhere come in through InvokeOnOwner.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/settings/settings_service.h"
#include "engine/looks/camera/camera_service.h"
#include "engine/looks/camera_state.h"
#include "engine/looks/control/lighting_controller.h"
#include "engine/looks/face_readings.h"
#include "engine/looks/lighting_target.h"
#include "engine/looks/page/intelligent_light_row.h"
#include "engine/looks/page/light_row_rules.h"
#include "engine/looks/page/look_rules.h"
#include "engine/looks/page/observable_list.h"
#include "engine/looks/page/page_command.h"
#include "engine/looks/page/page_gates.h"
#include "engine/looks/page/page_notices.h"
#include "engine/looks/page/page_rules.h"
#include "engine/looks/page/region_slider_row.h"
#include "engine/looks/simulated_scene.h"
#include "engine/util/lab.h"

namespace lumora::looks {

// Cameras, sources and preview readings: a camera sampler whose release runs in the background
// (the camera face sampler is released so without saying so).
class IAsyncDisposableSampler {
 public:
  virtual ~IAsyncDisposableSampler() = default;
  virtual core::Task<void> DisposeAsync() = 0;
};

class IntelligentLightingViewModel {
 public:
  using Work = std::function<void()>;
  using Dispatcher = std::function<void(Work)>;
  using ControllerPtr = LightingController::ControllerPtr;

  IntelligentLightingViewModel(core::Executor owner,
                               std::shared_ptr<core::ISettingsService> settings,
                               std::shared_ptr<core::LightManager> lights,
                               LightingController::ControllerLookup lookup,
                               std::function<bool()> autotune, std::shared_ptr<core::IClock> clock,
                               std::shared_ptr<ICameraService> cameras, bool allow_simulation,
                               bool mock_lights_requested = false);
  ~IntelligentLightingViewModel();
  IntelligentLightingViewModel(const IntelligentLightingViewModel&) = delete;
  IntelligentLightingViewModel& operator=(const IntelligentLightingViewModel&) = delete;

  // Set by the host; the work runs inline when a dispatcher is absent.
  Dispatcher PostToOwner{};
  Dispatcher InvokeOnOwner{};

  // Announced with the property's name, only on a real change (NaN equal to NaN).
  core::Event<std::string>& PropertyChanging() { return events_.Changing; }
  core::Event<std::string>& PropertyChanged() { return events_.Changed; }

  LightingController& Controller() { return *controller_; }

  // Stored state.
  FaceSource Source() const { return source_; }
  const std::vector<FaceSource>& Sources() const { return sources_; }
  const std::string& SelectedPresetId() const { return look_.PresetId; }
  const std::optional<LightingTarget>& SelectedTarget() const { return look_.SelectedTarget; }
  const std::optional<LightingTarget>& AppliedTarget() const { return look_.AppliedTarget; }
  const ProfilePtr& SavedProfile() const { return look_.SavedProfile; }
  std::optional<LightPosition> KeySide() const { return look_.KeySide; }
  double Intensity() const { return look_.Intensity; }
  const std::string& Status() const { return texts_.Status; }
  const std::string& StatusOverride() const { return texts_.StatusOverride; }
  void SetStatusOverride(std::string text);
  const std::string& MeasurementSummary() const { return texts_.MeasurementSummary; }
  bool HasAppliedLook() const { return look_.HasApplied; }
  void SetHasAppliedLook(bool value);
  bool LightsEdited() const { return look_.LightsEdited; }
  bool OperationRunning() const { return flags_.OperationRunning; }
  bool InclusionChanging() const { return flags_.InclusionChanging; }
  bool IsApplyingLook() const { return look_.Applying; }
  bool IsCameraPreviewOn() const { return flags_.CameraPreviewOn; }
  bool IsCameraFormatVerified() const { return flags_.CameraFormatVerified; }
  bool AccessDenied() const { return flags_.CameraAccessDenied; }
  // Only the camera source can be denied.
  bool IsCameraAccessDenied() const {
    return flags_.CameraAccessDenied && source_ == FaceSource::Camera;
  }
  bool ExposureUnlocked() const { return flags_.ExposureUnlocked; }
  bool IsDisposed() const { return disposed_; }

  // Derived.
  PageGates Gates() const;
  bool ProfileNeedsMeasure() const;
  bool NeedsMeasurement() const;
  std::string CalibrationReason() const;
  bool RecommendsMeasurement() const;
  bool ShowRemeasure() const;
  bool IsBusy() const;
  bool CanApplyOnce() const;
  bool CanAdjustSliders() const;
  bool CanActivatePreset() const;
  bool CanMeasureAgain() const;
  bool CanReopenOnLooks() const;
  bool HoldCameraSettings() const;
  void SetHoldCameraSettings(bool value);
  looks::LineState LineState() const;
  std::string Headline() const;
  bool IsPresetEdited() const;
  // The look's name, or "Custom", with " · Edited" when edited.
  std::string SelectedPresetName() const;
  std::string ActivityStatus() const;
  IntelligentLightingAction StateAction() const;
  std::string StateActionLabel() const;
  std::string PreviewNotice() const;
  std::string HealthStorageKey() const;
  double BrightnessError() const { return controller_->BrightnessError(); }
  double ColourError() const { return controller_->ColourError(); }
  double StructureError() const { return controller_->StructureError(); }

  // Light rows, in the light list's order, then measured lights that have gone.
  using RowPtr = std::shared_ptr<IntelligentLightRow>;
  ObservableList<RowPtr>& LightRows() { return rows_.Rows; }
  const std::vector<std::string>& EligibleLightIds() const { return rows_.EligibleIds; }
  std::size_t IncludedLightCount() const;
  std::optional<bool> AllLightsIncluded() const;
  // Stores the choice per light and keeps the controller's excluded set in step; with
  // switchPower each chosen light is also switched on (included) or off.
  core::Task<void> SetLightsIncludedAsync(std::vector<std::string> ids, bool included,
                                          bool switch_power);
  // A watched light's property change; only a whole-state change refreshes the page.
  void OnLightStateChanged(const std::string& property);

  // Looks. Cards are rebuilt only when one of their inputs changed.
  const std::vector<LightingPresetCard>& PresetCards() const { return cards_.Cards; }
  double PresetIntensity() const;
  LightIdSet ControlledIds(const LightingProfile& profile) const;
  std::optional<LightPosition> KeySideFor(std::string_view preset_id,
                                          std::optional<LightPosition> requested,
                                          const LightingProfile& profile,
                                          const LightIdSet& ids) const;
  // Refuses (true) a built-in look the lights cannot build for that side, saying why; a look
  // that reaches no face region is left to the controller to report.
  bool Refused(std::string_view preset_id, std::optional<LightPosition> key_side);
  void SelectPreset(const std::string& preset_id, std::optional<LightPosition> key_side,
                    bool keep_gains);
  void SaveIntensity(double percent);
  // Ends page edits, the controller's operation and hold, and clears what an applied look left.
  core::Task<void> StopOperationsAsync();
  // Forgets the measurement; false (and nothing changed) while anything runs or edits are queued.
  core::Task<bool> ResetMeasurementAsync();
  bool IntensityWriting() const { return flags_.IntensityWriting; }
  // Sets the look's intensity and writes it while a look is shown: one write at a time, later
  // values only move Intensity and the running loop writes the newest.
  core::Task<void> SetIntensityAsync(core::CancellationToken cancellation, double percent);

  // Measuring, looks and applying
  using LookCommand = PageCommand<void(std::string)>;
  // Made on first use and kept.
  const AsyncCommand& MeasureCommand();
  const AsyncCommand& CancelMeasureCommand();
  const LookCommand& SelectPresetCommand();
  const AsyncCommand& ApplyOnceCommand();
  const AsyncCommand& StartContinuousCommand();
  const AsyncCommand& StopKeepActiveCommand();
  const SyncCommand& ResumeCommand();
  const SyncCommand& ResetTolerancesCommand();
  const AsyncCommand& RefreshReadingsCommand();
  // Asks the paused hold to return to the look.
  void Resume();

  bool IsContinuousRunning() const { return look_.ContinuousRunning; }
  bool CanStartContinuous() const;
  bool CanStopContinuous() const;
  bool IsContinuousPaused() const;
  bool CanChangeCameraSettings() const;

  bool IsMeasuring() const { return measuring_.Active; }
  const std::string& ProgressText() const { return measuring_.ProgressText; }
  double ProgressFraction() const { return measuring_.ProgressFraction; }
  const std::string& MeasurementRemainingText() const { return measuring_.RemainingText; }
  const std::optional<looks::MeasuringLight>& MeasuringLight() const { return measuring_.Light; }
  int SuccessfulMeasurements() const { return measuring_.Successful; }
  const LightingController::ControllerList& MeasuringLights() const { return measuring_.Lights; }
  const std::optional<std::vector<InfluencePtr>>& MeasuredSoFar() const {
    return measuring_.MeasuredSoFar;
  }
  // The eligible lights of the source the user has not left out.
  LightingController::ControllerList MeasurableLights() const;
  core::Duration MeasurementEstimate() const;
  double MeasurementEstimateSeconds() const;
  bool ShouldChooseMeasurementLights() const;
  std::string MeasurementPlanText() const;
  std::string MeasuringHeadline() const;
  std::string MeasuringDetail() const;
  core::Task<void> MeasureAsync();

  std::optional<LightPosition> HeldKeySide(const LightingProfile& profile) const;
  LightingTarget BuildSelected(const ProfilePtr& profile) const;
  bool IsPresetSelected() const;
  // The built-in look the lights show as applied; none once the page edited a light.
  std::optional<std::string> AppliedLookPresetId() const;
  std::optional<std::string> DefaultPresetId() const;
  bool CanApplyDefaultPreset() const;
  bool DefaultLookOffered() const { return look_.DefaultOffered; }
  void SetDefaultLookOffered(bool value);
  std::int64_t OperationGeneration() const { return apply_.OperationGeneration; }
  std::int64_t ActivationGeneration() const { return apply_.ActivationGeneration; }
  void RaiseActivationGeneration() { ++apply_.ActivationGeneration; }
  void NotifyPreset();

  core::Task<void> ApplySelectedAsync(bool keep_summary);
  // A look card's activation; activating the look being applied again stops it, unless it comes
  // within half a second of the last activation.
  core::Task<void> ActivatePresetAsync(std::string preset_id, std::optional<LightPosition> key_side,
                                       core::CancellationToken cancellation, bool keep_summary);
  core::Task<void> ActivateDefaultPresetAsync(core::CancellationToken cancellation);
  // Cancels the apply of the selected look and waits for it to end.
  core::Task<void> StopPresetApplyAsync();
  core::Task<void> StartContinuousAsync();
  core::Task<void> StopKeepActiveAsync();
  core::Task<void> CancelAsync();

  core::Task<void> SetRegionColourAsync(FaceRegion region, core::CancellationToken cancellation,
                                        double hue, double saturation);
  // An edit of one editable light through the page's edit queue.
  core::Task<void> EditLightStateAsync(ControllerPtr light, LightingController::LightChange change,
                                       core::CancellationToken cancellation);

 private:
  static constexpr core::Duration kRepeatActivation = std::chrono::milliseconds(500);
  std::optional<std::string> LookName() const;
  void OnMeasureProgress(const MeasureProgress& report, std::int64_t generation,
                         core::Duration estimate);
  void FinishMeasurement(const ProfilePtr& profile,
                         const std::optional<core::CancellationToken>& flyout);
  std::optional<CameraControlStatus> ExposureControl() const;
  // The edit's cancellation linked with the flyout's, so that hiding the flyout ends the edit.
  core::CancellationSource WithFlyout(const core::CancellationToken& cancellation) const;
  // The first, synchronous steps of disposal.
  void DisposeNow();

 public:
  // Face regions and their sliders.
  using SliderPtr = std::shared_ptr<RegionSliderRow>;
  using RegionArray = std::array<bool, kRegionCount>;
  const RegionArray& InteractiveRegions() const { return regions_.Interactive; }
  std::optional<FaceRegion> SelectedRegion() const { return regions_.Selected; }
  // A region no light serves is not selected; none deselects.
  void SelectRegion(std::optional<FaceRegion> region);
  void SetSelectedRegion(std::optional<FaceRegion> region);
  std::optional<FaceRegion> HoveredRegion() const { return regions_.Hovered; }
  void SetHoveredRegion(std::optional<FaceRegion> region);
  const std::optional<std::string>& HoveredLightId() const { return regions_.HoveredLightId; }
  void SetHoveredLightId(std::optional<std::string> id);
  const std::array<double, kRegionCount>& RegionHighlights() const { return regions_.Highlights; }
  void UpdateHighlights();
  LightingController::ControllerList RegionLights(FaceRegion region) const;
  double GetRegionIntensity(FaceRegion region) const;
  std::optional<LightingTone> GetRegionTone(FaceRegion region) const;
  RegionToneControls GetRegionToneControls(FaceRegion region) const;
  core::Task<void> SetRegionIntensityAsync(FaceRegion region, core::CancellationToken cancellation,
                                           double percent);
  core::Task<void> SetRegionToneAsync(FaceRegion region, LightingTone tone,
                                      core::CancellationToken cancellation);
  ObservableList<SliderPtr>& Sliders() { return regions_.Sliders; }
  void RebuildSliders();

  // Page edits: each is counted while it runs and ends quietly when CancelQueuedEdits or
  // Dispose cancels it; one that writes a light marks the look as edited.
  using EditWrite = std::function<core::Task<bool>(core::CancellationToken)>;
  int QueuedEdits() const { return flags_.QueuedEdits; }
  core::Task<void> WriteSliderAsync(std::string light_id, core::LightIntent intent,
                                    core::CancellationToken cancellation);
  core::Task<void> WriteSliderAsync(EditWrite write, core::CancellationToken cancellation);
  void CancelQueuedEdits();
  core::CancellationToken DisposalCancellation() const { return disposal_.Token(); }
  // The lights the page's editor may change: none until the source is measured.
  LightingController::ControllerList EditableLights() const;
  ControllerPtr EditableLight(std::string_view id) const;

  // Tolerances, as percentages of the controller's fractions.
  double BrightnessTolerancePercent() const;
  void SetBrightnessTolerancePercent(double percent);
  double ColourTolerancePercent() const;
  void SetColourTolerancePercent(double percent);
  void ResetTolerances();

  // Cameras, sources and preview readings
  using CameraPtr = std::shared_ptr<ICamera>;
  using SamplerPtr = std::shared_ptr<IFaceSampler>;
  using SamplerFactory = std::function<SamplerPtr()>;
  // Set by the host: makes the camera face sampler for the active camera; none without one.
  SamplerFactory CreateCameraSampler{};
  ObservableList<CameraPtr>& Cameras() { return camera_.List; }
  const CameraPtr& SelectedCamera() const { return camera_.Selected; }
  const std::shared_ptr<ICameraService>& CameraService() const { return camera_.Service; }
  // Ignores a source that is not offered; a change stops what runs and swaps the samplers.
  void SetSource(FaceSource value);
  core::Task<void> SwitchSourceAsync();
  core::Task<void> LoadCamerasAsync();
  void FollowActiveCamera();
  // Declares the profile's camera changed (or valid again) against this camera.
  void FollowMeasuredCamera(const CameraPtr& camera);
  core::Task<void> SelectCameraAsync(CameraPtr camera);
  // Ends once the latest active-camera switch has been handled.
  core::Task<void> CameraSwitchTask() const;
  std::uint64_t CameraSwitchGeneration() const { return camera_.SwitchGeneration; }
  // Stops everything that uses the camera and waits until its sampler is released.
  core::Task<void> StopUsingCameraAsync();
  // The face sampler of the current source, made when needed; none when there is none.
  SamplerPtr Sampler();
  const SamplerPtr& CameraSampler() const { return camera_.Sampler; }
  const std::optional<std::string>& SamplerCameraId() const { return camera_.SamplerCameraId; }
  // None: not tried or released; false: a camera but no sampler could be made.
  std::optional<bool> CameraSamplerReady() const { return camera_.SamplerReady; }
  // Ends when the last released camera sampler has been disposed.
  core::Task<void> CameraReleaseTask() const;
  bool CameraReleasing() const { return !camera_.Release.IsCompleted(); }
  const std::shared_ptr<SimulatedScene>& Scene() const { return simulation_.Scene; }
  const std::vector<ControllerPtr>& SceneControllers() const { return simulation_.Controllers; }
  const SamplerPtr& SimulatedSampler() const { return simulation_.Sampler; }
  void ReleaseSamplers();
  void ReleaseCameraSampler();
  core::Task<void> ReleaseSamplersAsync();
  void UpdateCameraPreview();
  bool IsPageLoaded() const { return flyout_.PageLoaded; }
  bool IsFlyoutPresented() const { return flyout_.Presented; }
  // The flyout's cancellation while it shows; operations and edits started from it take it.
  std::optional<core::CancellationToken> FlyoutCancellation() const;
  // Applies presentations one after another; the answer ends when this one has been applied.
  core::Task<void> SetFlyoutPresentedAsync(bool presented);
  // The host clears it when the page closes, then calls UpdateCameraPreview and Refresh.
  void SetIsPageLoaded(bool loaded);
  void PageLoaded();
  void ReadCameraAccess();
  core::Task<void> RefreshReadingsAsync();
  core::Task<void> RefreshPreviewAsync();
  core::Task<void> StopReadingAsync();
  bool PreviewReadInFlight() const { return preview_.Read.has_value(); }
  const std::optional<FaceSample>& PreviewSample() const { return preview_.Sample; }
  core::TimePoint PreviewReadAt() const { return preview_.ReadAt; }
  const std::optional<FaceSample>& Sample() const { return preview_.Latest; }
  using LabArray = std::shared_ptr<const std::vector<util::Lab>>;
  // The five region colours the page shows; empty without any.
  const LabArray& RegionColours() const { return preview_.RegionColours; }
  void UpdateDisplayedReading();
  // Exposure and white balance for the measurement estimate: the camera sampler's, else the
  // sample's; none when neither has them.
  std::optional<CameraControlStatusSet> CameraControls(
      const std::optional<FaceSample>& sample) const;

  void Refresh();
  void RefreshOnUi();
  // Persists the profile, its response-health count and the camera-changed flag.
  void SaveCalibration();
  void Dispose();
  // Dispose, then waits for the page's own tasks (slider writes) and the controller.
  core::Task<void> DisposeAsync();

  // Read by the lighting snapshot
  const LightingController& Controller() const { return *controller_; }
  const ObservableList<RowPtr>& LightRows() const { return rows_.Rows; }
  const ObservableList<SliderPtr>& Sliders() const { return regions_.Sliders; }
  const ObservableList<CameraPtr>& Cameras() const { return camera_.List; }
  const core::IClock& Clock() const { return *clock_; }

 private:
  GateInputs GateInputsNow() const;
  NoticeInputs NoticeInputsNow() const;
  LookInputs LookInputsNow() const;
  void LoadTolerances();
  void RefreshRows(const ProfilePtr& profile);
  std::optional<bool> StoredInclusion(std::string_view id) const;
  void RefreshCards(const ProfilePtr& profile);
  bool ReadyToApply(ProfilePtr& profile);
  RowPtr RowFor(const std::string& id) const;
  void WatchLights(const std::vector<ControllerPtr>& controllers);
  void OnControllerChanged();
  void Invoke(Work work);
  void Announce(const char* name) { events_.Changed.Raise(std::string(name)); }
  // Announces changing and changed, only on a real change (two NaNs are equal).
  template <class T>
  bool Set(T& field, T value, const char* name) {
    if constexpr (std::is_floating_point_v<T>) {
      if (field == value || (std::isnan(field) && std::isnan(value))) return false;
    } else {
      if (field == value) return false;
    }
    events_.Changing.Raise(std::string(name));
    field = std::move(value);
    events_.Changed.Raise(std::string(name));
    return true;
  }
  // The controller's detail while holding a look.
  std::string HoldingDetail() const;
  // A hold is running or being started.
  bool ContinuousLoopPresent() const {
    return controller_->HoldRunning() || controller_->Starting();
  }
  void SaveTarget(const LightingTarget& selected, const LightingTarget& applied);
  void WriteSlider(RegionSliderRow& row, bool brightness, double value);

  std::shared_ptr<core::ISettingsService> settings_;
  std::shared_ptr<core::LightManager> lights_;
  std::shared_ptr<core::IClock> clock_;
  LightingController::ControllerLookup lookup_;
  // The light rows, the ids they were built from and the lights whose changes they follow.
  struct RowState {
    ObservableList<RowPtr> Rows;
    std::vector<std::string> EligibleIds{};
    std::vector<ControllerPtr> Watched{};
    std::vector<core::Subscription> WatchedSubscriptions{};
  };
  RowState rows_;
  std::shared_ptr<LightingController> controller_;
  // The controller's and the light list's changes the page follows.
  struct Subscriptions {
    core::Subscription Controller;
    core::Subscription Lights;
  };
  Subscriptions subscriptions_;
  // The page's property announcements.
  struct PropertyEvents {
    core::Event<std::string> Changing;
    core::Event<std::string> Changed;
  };
  PropertyEvents events_;

  FaceSource source_ = FaceSource::Camera;
  std::vector<FaceSource> sources_{FaceSource::Camera};
  bool disposed_ = false;
  std::unique_ptr<core::TaskScope> scope_;
  struct CardInputs {
    ProfilePtr Profile{};
    LightIdSet Ids{};
    std::string Selected{};
    std::optional<LightPosition> HeldSide{};
    std::optional<LightPosition> KeySide{};
    bool Applying = false;
    friend bool operator==(const CardInputs&, const CardInputs&) = default;
  };
  core::CancellationSource disposal_{};

  // Cameras, sources and preview readings
  void OnCameraAccessChanged();
  void OnActiveCameraChanged();
  core::Task<void> MoveToCameraAsync(core::Completion<void> previous, core::Completion<void> done,
                                     std::uint64_t generation);
  core::Task<void> ShowPreviewAsync();
  core::Task<void> ChangeFlyoutPresentationAsync(core::Completion<void> previous, bool presented);
  core::Task<void> PresentAsync(core::Completion<void> previous, core::Completion<void> done,
                                bool presented);
  core::Task<void> ReadPreviewAsync(bool refresh);
  core::Task<void> ReadForPreviewAsync(SamplerPtr sampler, bool refresh,
                                       core::CancellationToken cancellation);
  void SetCameraSamplerReady(std::optional<bool> ready);
  // A measurement is delivering samples.
  bool MeasuringNow() const { return measuring_.Active; }
  // Background work that logs and reports its failure; dropped once the page is disposing.
  bool StartGuarded(const char* what, std::function<core::Task<void>()> work);
  // A measurement from the page: its progress and what it has measured so far.
  struct MeasuringState {
    bool Active = false;
    std::string ProgressText{};
    double ProgressFraction = 0;
    std::string RemainingText{};
    std::optional<looks::MeasuringLight> Light{};
    int Successful = 0;
    LightingController::ControllerList Lights{};
    std::optional<std::vector<InfluencePtr>> MeasuredSoFar{};
  };
  MeasuringState measuring_;
  // Applying looks from the page: the generations long operations check, and the running apply.
  struct ApplyState {
    std::int64_t OperationGeneration = 0;
    std::int64_t ActivationGeneration = 0;
    std::optional<core::CancellationSource> Cancellation{};
    std::optional<core::Completion<>> Task{};
    std::optional<core::TimePoint> LastActivation{};
  };
  ApplyState apply_;
  // The camera service, its list and choice, and the camera face sampler.
  struct CameraPageState {
    std::shared_ptr<ICameraService> Service;
    core::Subscription ActiveChanged;
    core::Subscription AccessChanged;
    ObservableList<CameraPtr> List;
    CameraPtr Selected{};
    core::Completion<void> Switch{};
    std::uint64_t SwitchGeneration = 0;
    SamplerPtr Sampler{};
    std::optional<std::string> SamplerCameraId{};
    std::optional<bool> SamplerReady{};
    core::Completion<void> Release{};
  };
  CameraPageState camera_;
  // The simulated face over the mock lights.
  struct SimulationState {
    std::shared_ptr<SimulatedScene> Scene{};
    std::vector<ControllerPtr> Controllers{};
    SamplerPtr Sampler{};
  };
  SimulationState simulation_;
  // The page in the flyout: loaded, presented, and the flyout's cancellation.
  struct FlyoutState {
    bool PageLoaded = false;
    bool Presented = false;
    std::optional<core::CancellationSource> Cancel{};
    core::Completion<void> Presentation{};
  };
  FlyoutState flyout_;
  // Preview readings: the last face read and the region colours shown from it.
  struct PreviewState {
    std::optional<FaceSample> Sample{};
    core::TimePoint ReadAt{};
    std::optional<core::CancellationSource> Cancel{};
    std::optional<core::Completion<void>> Read{};
    std::optional<FaceSample> Latest{};
    LabArray RegionColours = std::make_shared<const std::vector<util::Lab>>();
  };
  PreviewState preview_;
  // The look chosen on the page, the look applied, and the profile saved with them.
  struct LookChoice {
    std::string PresetId = "daylight";
    std::optional<LightingTarget> SelectedTarget{};
    std::optional<LightingTarget> AppliedTarget{};
    ProfilePtr SavedProfile{};
    std::optional<LightPosition> KeySide{};
    double Intensity = 100;
    bool HasApplied = false;
    bool LightsEdited = false;
    bool Applying = false;
    bool DefaultOffered = false;
    bool ContinuousRunning = false;
  };
  LookChoice look_;
  // The page's status, its override, the measurement summary and the one-line state.
  struct PageTexts {
    std::string Status{};
    std::string StatusOverride{};
    std::string MeasurementSummary{};
    looks::LineState LineState{};
  };
  PageTexts texts_;
  // What the page is doing now and what the camera allows.
  struct PageFlags {
    bool OperationRunning = false;
    bool InclusionChanging = false;
    bool CameraPreviewOn = false;
    bool CameraFormatVerified = false;
    bool CameraAccessDenied = false;
    bool ExposureUnlocked = false;
    int QueuedEdits = 0;
    bool IntensityWriting = false;
  };
  PageFlags flags_;
  // The face regions: which are interactive, selected and hovered, their highlights, and the
  // selected region's slider rows.
  struct RegionChoice {
    ObservableList<SliderPtr> Sliders;
    RegionArray Interactive{};
    std::optional<FaceRegion> Selected{};
    std::optional<FaceRegion> Hovered{};
    std::optional<std::string> HoveredLightId{};
    std::array<double, kRegionCount> Highlights{};
  };
  RegionChoice regions_;
  // The page's commands.
  struct Commands {
    std::unique_ptr<AsyncCommand> Measure, CancelMeasure, ApplyOnce, StartContinuous,
        StopKeepActive, RefreshReadings;
    std::unique_ptr<LookCommand> SelectPreset;
    std::unique_ptr<SyncCommand> Resume, ResetTolerances;
  };
  Commands commands_;
  // The look cards and the inputs they were last built from.
  struct LookCards {
    std::vector<LightingPresetCard> Cards{};
    std::optional<CardInputs> Inputs{};
  };
  LookCards cards_;
};

}  // namespace lumora::looks
