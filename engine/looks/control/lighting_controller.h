// The engine of Looks: measures how each light falls on the face, applies a look, writes and
// ramps the lights, and notices when the user changes one of them elsewhere. One operation moves
// the lights at a time. Created and called on its owner executor; the change handlers run on
// whichever thread reports a change and touch only the parts guarded for that.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/flow.h"
#include "engine/base/runtime/snapshot_holder.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_usage.h"
#include "engine/looks/calibration_health.h"
#include "engine/looks/camera/camera_face_sampler.h"
#include "engine/looks/control/closed_loop_adjuster.h"
#include "engine/looks/control/closed_loop_record.h"
#include "engine/looks/control/controller_status.h"
#include "engine/looks/control/hold_watch.h"
#include "engine/looks/control/lighting_activity.h"
#include "engine/looks/control/operation_gate.h"
#include "engine/looks/control/profile_learning.h"
#include "engine/looks/control/region_edits.h"
#include "engine/looks/control/write_pacing.h"
#include "engine/looks/face_readings.h"
#include "engine/looks/lighting_measurer.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/lighting_solver.h"
#include "engine/looks/lighting_target.h"

namespace lumora::looks {

class LightingController : public std::enable_shared_from_this<LightingController> {
 public:
  using ControllerPtr = std::shared_ptr<core::ILightController>;
  using ControllerList = std::vector<ControllerPtr>;
  using ControllerLookup = std::function<ControllerPtr(const std::shared_ptr<core::ILight>&)>;
  using ProgressSink = LightingMeasurer::ProgressSink;
  using LightChange = std::function<std::optional<core::LightIntent>(core::ILightController&)>;

  static constexpr core::Duration kWriteSpacing = WritePacing::kSpacing;
  static constexpr core::Duration kRampStep = std::chrono::milliseconds(250);

  // A light planned into a ramp: its state when planned and where it must end.
  struct RampItem {
    ControllerPtr Controller{};
    core::LightControlState From{};
    core::LightIntent Target{};
  };

  // Subscribes to the light manager's changes; the lookup must give the same controller object
  // for one light until the list is rebuilt. The clock times every wait.
  static std::shared_ptr<LightingController> Create(core::Executor owner,
                                                    std::shared_ptr<core::LightManager> lights,
                                                    ControllerLookup lookup,
                                                    std::function<bool()> autotune,
                                                    std::shared_ptr<core::IClock> clock);
  ~LightingController();
  LightingController(const LightingController&) = delete;
  LightingController& operator=(const LightingController&) = delete;

  // Loading.
  void Load(ProfilePtr profile, std::optional<LightingTarget> target);
  core::Event<>& Changed() { return changed_; }

  // Operations; each answers false or none at once while another runs.
  core::Task<ProfilePtr> MeasureAsync(std::shared_ptr<IFaceSampler> sampler, FaceSource source,
                                      ProgressSink progress);
  core::Task<bool> ApplyAsync(std::shared_ptr<IFaceSampler> sampler, LightingTarget target,
                              bool hold, core::CancellationToken cancellation);
  core::Task<bool> SetLightAsync(std::string light_id, core::LightIntent intent,
                                 core::CancellationToken cancellation);
  core::Task<bool> UpdateLightAsync(std::string light_id, LightChange change,
                                    core::CancellationToken cancellation);
  core::Task<void> CancelAsync();

  // Camera checks and hold.
  bool ValidateCamera(const FaceSample& sample);
  void InvalidateCamera();
  void RestoreCamera();
  core::Task<void> HoldCameraAsync(std::shared_ptr<IFaceSampler> sampler,
                                   core::CancellationToken cancellation);
  core::Task<void> ReleaseCameraAsync();
  void ForgetSample();

  core::Task<void> DisposeAsync();
  void Dispose();

  // Light sets, read from the present lights on every call.
  ControllerList EligibleLights(FaceSource source) const;
  ControllerList IncludedLights(FaceSource source) const;
  ControllerList ControlledLights(const LightingProfile& profile) const;
  core::LightList OperationLights() const;
  ControllerPtr Resolve(std::string_view light_id) const;
  std::optional<std::string> Lost(const ControllerList& lights) const;

  // Status.
  void SetStatus(std::string text, LightingActivity activity, LightingActivityReason reason,
                 bool hold);
  void SetAdjusting();
  static std::string AppliedCameraCheckStatus(const std::exception_ptr& failure);
  static std::string UnsteadyText(FaceInstability instability);
  static LightingActivityReason UnsteadyReason(FaceInstability instability);

  // Usage watch and interventions.
  void WatchUsage(const ControllerList& lights);
  void UnwatchUsage();
  void OnUsageRecorded(const std::string& light_id);
  void OnControlledLightChanged(const ControllerPtr& sender, const std::string& property);
  void Intervene(const core::ILightController& light, const std::string& reason,
                 const std::optional<core::LightControlState>& expected,
                 const core::LightControlState& observed);
  static bool SameOutput(const core::LightControlState& expected,
                         const core::LightControlState& observed);
  core::Task<void> RestoreInterventionsAsync();
  bool ShowsAppliedOutput() const;

  // Writing and ramping.
  core::Task<void> WaitForWriteSpacingAsync(core::CancellationToken cancellation);
  core::Task<void> WriteAsync(ControllerPtr light, core::LightIntent intent,
                              core::CancellationToken cancellation, bool cap);
  core::Task<void> WriteUserActionAsync(ControllerPtr light, core::LightIntent intent, bool cap);
  core::Task<void> WriteSolutionAsync(ControllerList lights, LightingSolution solution,
                                      core::CancellationToken cancellation);
  core::Task<void> RampSolutionAsync(ControllerList lights, LightingSolution solution,
                                     core::CancellationToken cancellation);
  core::Task<void> RampLightsAsync(std::vector<RampItem> items,
                                   core::CancellationToken cancellation);
  core::Task<void> ReturnLightsToPresetAsync(core::CancellationToken cancellation);
  static core::LightIntent RampIntent(const core::LightControlState& from,
                                      const core::LightIntent& target, double fraction);
  // `only` limits the lines to those lights when given.
  static void LogWrites(const ControllerList& lights, const LightingSolution& solution,
                        const std::set<const core::ILightController*>* only);

  // The model of the lights as they are now. Every light must be in the profile.
  static LightingSolution SolutionFromState(const LightingProfile& profile,
                                            const ControllerList& lights);
  // Whether writing the setting would visibly change its light; std::logic_error ("no matching
  // element") when no light has the setting's id.
  static bool SettingChanges(const ControllerList& lights, const LightSetting& setting);

  // Learning from what a move did to the face: the learned profile replaces the controller's,
  // and only while the controller still has the profile learned from.
  void LearnResponse(const ProfilePtr& profile, const FaceSample& before, const FaceSample& after,
                     const LightingSolution& state, const LightingSolution& moved);
  void LearnColour(const std::string& light_id, const LightOutput& output, double gain);

  // The camera model: what the camera's own exposure and white balance hide or scale.
  static bool ResponseStateKnown(const LightingProfile& profile, const FaceSample& sample);
  static ProfilePtr CameraModel(const ProfilePtr& profile, const FaceSample& sample);
  // The sample as a camera with fixed exposure and white balance would have seen it.
  FaceSample FollowModelExposure(const LightingTarget& target, const FaceSample& sample,
                                 const ControllerList& lights) const;

  // The closed loop: one call of AdjustAsync is one adjustment pass; true when the look is not
  // settled yet and the caller may run another.
  core::Task<bool> AdjustAsync(std::shared_ptr<IFaceSampler> sampler, ControllerList lights,
                               LightingTarget target, FaceSample sample, bool continuous,
                               core::CancellationToken token, bool fresh);
  // The open-loop start when no face has been read yet; the face read after it.
  core::Task<FaceSample> ApplyWithoutFaceAsync(std::shared_ptr<IFaceSampler> sampler,
                                               ControllerList lights, LightingTarget target,
                                               bool ramp, core::CancellationToken token,
                                               bool hold_camera);
  core::Task<void> MoveLightsAsync(ControllerList lights, LightingSolution solution, bool ramp,
                                   core::CancellationToken token);
  bool WithinDeadbands(const LightingTarget& target, const FaceSample& sample) const;
  void UpdateErrors(const LightingTarget& target, const FaceSample& sample);
  static LightBrightnessMap BrightnessOf(const ControllerList& lights);
  static std::map<std::string, LightOutput, std::less<>> OutputsOf(const ControllerList& lights);
  bool ImprovesAppearance(const LightingTarget& target, const FaceSample& before,
                          const FaceSample& after, double minimum_gain) const;
  static double ProgressNoise(const LightingProfile& profile, const LightingTarget& target,
                              const FaceSample& before, const FaceSample& after);
  LightingTarget Capped(const LightingTarget& target) const;
  void LowerCeiling(const LightingTarget& target, const std::vector<FaceSample>& samples);
  static LightingSolution Dimmed(const LightingProfile& profile, const ControllerList& lights);
  static LightingSolution MoonlightBrightnessStep(const LightingProfile& profile,
                                                  LightPosition key_side,
                                                  const LightingSolution& from,
                                                  const LightingSolution& to, bool up);
  static LightingOutcome ObservedOutcome(const LightingSolution& solution,
                                         const ControllerList& lights);
  static bool AtBound(const LightSetting& setting, const ControllerList& lights);
  void SetOutcomeStatus(LightingOutcome outcome, bool holding);
  static std::string HoldingDetail(LightingActivityReason reason);
  bool HeadTurned(const FaceSample& sample) const;
  void LogAdjustment(const LightingTarget& target, const std::optional<FaceSample>& sample,
                     const ControllerList& lights, LightingOutcome outcome, int writes,
                     double gain) const;
  // The model corrected so that it predicts exactly the face it sees.
  static ProfilePtr WithResidual(const ProfilePtr& profile, const FaceSample& sample,
                                 const LightingSolution& solution,
                                 const std::optional<LightingTarget>& target);
  struct ColourGain {
    bool Found = false;
    std::string LightId{};
    LightOutput Output{};
    double Gain = 0;
  };
  static ColourGain ColourMoveGain(const LightingProfile& profile, const LightingTarget& target,
                                   const FaceSample& before, const FaceSample& after,
                                   const LightingSolution& state, const LightingSolution& moved);
  static bool AtMeasuredLook(const LightInfluence& influence, const LightSetting& setting);
  static bool AtMeasuredLooks(const LightingProfile& profile, const LightingSolution& state,
                              const LightingSolution& moved);
  double BrightnessError() const { return loop_.BrightnessError; }
  double ColourError() const { return loop_.ColourError; }
  double StructureError() const { return loop_.StructureError; }
  LightingOutcome Outcome() const { return loop_.Outcome; }
  int StallCount() const { return loop_.Stall.Count(); }

  // Measures the uncertain lights again, at most once per applied look, when the look cannot be
  // reached with the certain ones alone; true when the profile changed.
  bool ShouldRecheck(const LightingTarget& target, const FaceSample& sample) const;
  core::Task<bool> RecheckUncertainAsync(std::shared_ptr<IFaceSampler> sampler,
                                         LightingTarget target, FaceSample sample,
                                         core::CancellationToken token);
  bool Rechecked() const { return look_.Rechecked; }

  // A built-in look asking a light for a kind of colour it was never measured at: its colours
  // written at the lights' brightness, and the user told. False when every light was measured.
  core::Task<bool> ApplyUnmeasuredPresetAsync(ControllerList lights, LightingTarget target,
                                              std::optional<FaceSample> sample, bool hold,
                                              core::CancellationToken cancellation);
  static bool MeasuredFor(const LightInfluence& influence, const LookColour& colour);

  // Region intensity and master brightness: direct brightness writes under the operation lock,
  // with remembered bases so that a slider moved back and forth returns the lights exactly.
  ControllerList RegionLights(FaceRegion region) const;
  double GetRegionIntensity(FaceRegion region) const;
  static double RegionIntensity(const ControllerList& lights, const LightingProfile& profile);
  static double MaxBrightnessOf(const LightingProfile& profile,
                                const core::ILightController& light);
  core::Task<bool> SetRegionIntensityAsync(FaceRegion region, double percent,
                                           core::CancellationToken token);
  core::Task<bool> SetMasterBrightnessAsync(LightingTarget target, core::CancellationToken token,
                                            std::function<void()> on_start, double previous_percent,
                                            double percent);
  // A built-in look built without region targets, built again for the controlled lights.
  LightingTarget RebuildEmptyTarget(const LightingTarget& target) const;

  // The continuous hold: applies the look, then watches the face and runs one more adjustment
  // pass whenever it drifts. True when the hold started.
  core::Task<bool> StartContinuousAsync(std::shared_ptr<IFaceSampler> sampler,
                                        LightingTarget target);
  // Ends the hold, cancelling an apply that is starting one.
  core::Task<void> StopContinuousAsync();
  // Ends the hold and leaves the lights as they are.
  core::Task<void> StopKeepActiveAsync();
  // Ends the loop only; the operation runner calls it before every operation.
  core::Task<void> StopLoopAsync();
  // The user's request to go back to the look after a pause for a change made elsewhere.
  void ReturnToPreset();
  // Waits until an adjustment is due: at most 30 s, earlier after three drifted samples in a row
  // or at once when asked to return now (the hold's watch over WatchSampleAsync).
  core::Task<void> WatchAsync(std::shared_ptr<IFaceSampler> sampler, core::CancellationToken token);
  using WatchSample = HoldWatch::Sample;
  // One face sample of the watch, taken only while the operation lock is free.
  core::Task<WatchSample> WatchSampleAsync(std::shared_ptr<IFaceSampler> sampler,
                                           core::CancellationToken token);
  // A hold runs (its loop was started and has not ended).
  bool HoldRunning() const { return hold_.Task.has_value(); }
  // StartContinuousAsync is applying the look.
  bool Starting() const { return hold_.Starting; }

  // Read-outs.
  ProfilePtr Profile() const { return look_.Profile; }
  const std::optional<LightingTarget>& Target() const { return look_.Target; }
  LightingActivity Activity() const;
  LightingActivityReason ActivityReason() const;
  std::string StatusText() const;
  bool HoldStatus() const;
  bool OperationRunning() const { return gate_.Running(); }
  bool Measuring() const { return run_.Measuring.load(); }
  std::optional<std::string> PendingIntervention() const;
  bool CanReadPreview() const;
  bool AppliedColoursOnly() const;
  const std::optional<std::string>& CalibrationRequired() const {
    return camera_.CalibrationRequired;
  }
  bool CameraInvalidated() const { return camera_.Invalidated; }
  CalibrationHealth& Health() { return look_.Health; }
  std::optional<core::LightControlState> ExpectedState(std::string_view light_id) const;
  std::map<std::string, core::LightControlState, std::less<>> Interventions() const;
  const std::optional<LightingSolution>& AppliedSolution() const { return look_.AppliedSolution; }
  const std::optional<FaceSample>& LastSample() const { return look_.LastSample; }
  const std::vector<std::string>& RestoreFailures() const { return run_.RestoreFailures; }
  std::optional<core::TimePoint> NotBefore() const { return writes_.NotBefore(); }
  bool HoldsCamera() const { return camera_.HeldSampler != nullptr; }

  // Settings the view model keeps in line.
  LightIdSet& Excluded() { return excluded_; }
  LightIdSet& Configured() { return configured_; }
  const LightingTolerances& Tolerances() const { return look_.Tolerances; }
  void SetTolerances(const LightingTolerances& tolerances) { look_.Tolerances = tolerances; }
  bool HoldCameraSettings() const { return camera_.HoldSettings; }
  void SetHoldCameraSettings(bool hold) { camera_.HoldSettings = hold; }

 private:
  friend class ClosedLoopAdjuster;
  struct Token {};

 public:
  LightingController(Token, core::Executor owner, std::shared_ptr<core::LightManager> lights,
                     ControllerLookup lookup, std::function<bool()> autotune,
                     std::shared_ptr<core::IClock> clock);

 private:
  using Operation = std::function<core::Task<void>(core::CancellationToken)>;
  using StateMap = std::map<std::string, core::LightControlState, std::less<>>;

  core::Task<bool> RunAsync(std::string label, ControllerList lights,
                            std::shared_ptr<IFaceSampler> sampler, bool measuring,
                            Operation operation, bool hold_camera,
                            core::CancellationToken cancellation);
  // The failure of the operation, turned into its final status.
  void HandleFailure(const std::string& label, const std::exception_ptr& failure);
  core::Task<void> MeasureOperationAsync(ControllerList lights,
                                         std::shared_ptr<IFaceSampler> sampler, FaceSource source,
                                         ProgressSink progress, std::shared_ptr<ProfilePtr> result,
                                         core::CancellationToken token);
  core::Task<void> ApplyOperationAsync(std::shared_ptr<IFaceSampler> sampler, LightingTarget target,
                                       bool hold, ProfilePtr at_start,
                                       core::CancellationToken token);
  core::Task<FaceSample> ReadAsync(IFaceSampler& sampler, const LightingProfile& profile, int count,
                                   core::CancellationToken token);

  void OnLightsChanged();
  void BeginContinuous(std::shared_ptr<IFaceSampler> sampler);
  core::Task<void> RunContinuousAsync(std::shared_ptr<IFaceSampler> sampler,
                                      core::CancellationToken token, core::Completion<> start,
                                      core::Completion<> done);
  // One cycle of the hold, holding the operation lock; false when the loop must end.
  core::Task<bool> CycleAsync(std::shared_ptr<IFaceSampler> sampler, core::CancellationToken token);
  void EndHold();
  std::vector<core::Subscription> SubscriptionsFor(const ControllerList& lights);
  void SetExpected(const std::string& id, const core::LightControlState& state);
  void Subscribe(const ControllerList& lights);
  void RaiseChanged() { changed_.Raise(); }
  void SetPendingIntervention(std::optional<std::string> name);
  bool IsWriting(const std::string& id) const;

  const core::Executor owner_;
  const std::shared_ptr<core::LightManager> lights_;
  const ControllerLookup lookup_;
  const std::function<bool()> autotune_;
  const std::shared_ptr<core::IClock> clock_;
  // Restores lights after an operation and after an intervened write; joined on disposal.
  LightingMeasurer restorer_;
  core::Subscription lights_subscription_;
  core::Event<> changed_;
  // Runs the hold's loop; joined on disposal.
  core::TaskScope scope_;

  LightIdSet excluded_;
  LightIdSet configured_;

  // One operation moves the lights at a time; the gate also holds the run's, the hold's and the
  // current cycle's cancellations and the run's lost light, which the change handlers touch.
  OperationGate gate_;
  // What the present run keeps between its steps (owner thread, but the measuring flag).
  struct RunState {
    std::vector<std::string> RestoreFailures{};
    bool KeepLights = false;
    std::atomic<bool> Measuring{false};
    bool CameraKept = false;
  };
  RunState run_;

  // Watching for changes made elsewhere: touched by the change handlers on other threads, so
  // every map has its lock and the pending intervention is read atomically.
  struct WatchState {
    mutable std::mutex ExpectedMu;
    StateMap Expected{};
    std::set<std::string, std::less<>> Writing{};
    mutable std::mutex InterventionMu;
    StateMap Interventions{};
    core::SnapshotHolder<std::string> PendingIntervention{};
    mutable std::mutex UsageMu;
    std::map<core::LightUsage*, std::pair<std::shared_ptr<core::LightUsage>, core::Subscription>>
        WatchedUsages{};
  };
  // The operation's and the hold's lights with their change subscriptions: read by the change
  // handlers, so under their lock.
  struct MovedLights {
    mutable std::mutex Mu;
    ControllerList Operation{};
    ControllerList Hold{};
    std::vector<core::Subscription> OperationSubscriptions{};
    std::vector<core::Subscription> HoldSubscriptions{};
  };
  MovedLights moved_;
  WatchState watch_;
  // The hold (owner thread): present while the loop runs; completed when it has ended.
  struct HoldState {
    std::optional<core::Completion<>> Task{};
    bool Starting = false;
  };
  HoldState hold_;
  // The hold's watch, with the requests to return now and to return to the look.
  HoldWatch hold_watch_;
  static const core::FlowLocal<bool> kOwnWrite;

  // Camera: whether operations hold its exposure, the sampler held now, and its checks.
  struct CameraState {
    bool HoldSettings = true;
    // The camera sampler whose exposure is locked.
    std::shared_ptr<IExposureLockingSampler> HeldSampler{};
    bool Invalidated = false;
    std::optional<std::string> CalibrationRequired{};
  };
  CameraState camera_;

  // The measured lights and the look: the profile, the target and its tolerances, the last face
  // and the solution applied, and what tells the lighting has changed since the measurement.
  struct LookState {
    ProfilePtr Profile{};
    std::optional<LightingTarget> Target{};
    LightingTolerances Tolerances = LightingTolerances::Default();
    std::optional<FaceSample> LastSample{};
    std::optional<LightingSolution> AppliedSolution{};
    bool LightingChangedWarning = false;
    bool Rechecked = false;
    CalibrationHealth Health{};
  };
  LookState look_;

  // Writes and ramps: when the lights were last written, and the first instant a face reading
  // may use after that.
  WritePacing writes_;

  // The closed loop's bookkeeping, and its passes.
  ClosedLoopRecord loop_;
  ClosedLoopAdjuster adjuster_{*this};
  const LightingTolerances& ActiveTolerances() const {
    return loop_.ToleranceSnapshot ? *loop_.ToleranceSnapshot : look_.Tolerances;
  }

  // Region intensity and master brightness: the newest request per region and the remembered
  // bases.
  RegionEdits regions_;

  // Changed is raised after the status has taken a change.
  ControllerStatus status_;
  std::atomic<bool> disposed_{false};
};

}  // namespace lumora::looks
