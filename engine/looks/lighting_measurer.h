// Learns how each light changes the face: orders the lights, plans their probes, turns probe
// responses into one influence per light, and puts every light back as it was.
#pragma once

#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/apply_result.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/light_control_state.h"
#include "engine/core/model/light_intent.h"
#include "engine/looks/camera_state.h"
#include "engine/looks/face_readings.h"
#include "engine/looks/face_sample.h"
#include "engine/looks/light_output.h"
#include "engine/looks/lighting_profile.h"

namespace lumora::looks {

struct MeasuringLight {
  std::string Id{};
  std::string Name{};
  std::int32_t Number = 0;  // 1-based place in the measuring order
  std::int32_t Count = 0;
  bool Checking = false;

  friend bool operator==(const MeasuringLight&, const MeasuringLight&) = default;
};

struct MeasureProgress {
  std::string Text{};
  double Fraction = 0;
  std::vector<InfluencePtr> Measured{};
  std::optional<MeasuringLight> Light{};
};

// One probe: the face before the light, the lit reading, and the response it gave.
struct MeasurementProbe {
  FaceSample Before{};
  FaceSample Reading{};
  FaceSample After{};
  LightResponseSample Response{};
  // The recorded instance of Response, which the run's bookkeeping is keyed by.
  SamplePtr Recorded{};
  LightOutput RequestedOutput{};
  bool Rejected = false;
};

class LightingMeasurer {
 public:
  class MeasurementSweep;
  using LightPtr = std::shared_ptr<core::ILightController>;
  // Duration in 100 ns ticks, the resolution estimates are given in.
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

  static constexpr Ticks kSettle{4'000'000};
  static constexpr Ticks kFrame{333'333};
  static constexpr std::chrono::seconds kRestoreTimeout{5};
  static constexpr std::array<double, 4> kBandLevels{30, 40, 99.9, 100};

  // `executor` runs the restore writes; `clock` times them.
  LightingMeasurer(core::Executor executor, std::shared_ptr<core::IClock> clock);
  ~LightingMeasurer();
  LightingMeasurer(const LightingMeasurer&) = delete;
  LightingMeasurer& operator=(const LightingMeasurer&) = delete;
  // Cancels and joins the writes a restore gave up waiting for.
  core::Task<void> DisposeAsync();

  using ProgressSink = std::function<void(const MeasureProgress&)>;

  std::vector<LightPtr> Lights{};
  std::shared_ptr<IFaceSampler> Sampler{};
  const std::shared_ptr<core::IClock> Clock;
  std::vector<std::string> RestoreFailures{};
  std::vector<std::string> IncompleteLightIds{};
  std::vector<int> RegionsWithoutReference{};
  LightingMeasurementOptions Options{};
  FaceSource Source = FaceSource::Camera;

  // Orders the lights, sweeps them and always restores them, also after a failure or
  // cancellation; the restore does not listen to `cancellation`.
  core::Task<ProfilePtr> MeasureAsync(ProgressSink progress, core::CancellationToken cancellation);

  // Measures again only the uncertain lights and merges them into a copy of `profile`; the same
  // profile when nothing is uncertain, the source differs or the camera's response scale cannot
  // be matched. std::logic_error "Camera changed." when the camera is not the profile's.
  core::Task<ProfilePtr> RecheckUncertainAsync(ProfilePtr profile, ProgressSink progress,
                                               core::CancellationToken cancellation);

  // The linear luminance at or above which a predicted highlight clips.
  static double ClipLevel();

  // Estimates.
  static Ticks Estimate(const std::vector<LightPtr>& lights,
                        const std::optional<CameraControlStatus>& exposure);
  static int ProbeCount(const std::vector<LightPtr>& lights);
  static int DetailSteps(const core::ILightController& light);
  static int DetailSteps(const core::LightCapabilities& capabilities);

  // The probe plan.
  static std::vector<LightPtr> OrderLights(const std::vector<LightPtr>& lights,
                                           const LightingMeasurementOptions& options,
                                           core::WallTime now);
  // The nominal outputs; the first is the light's nominal output. Invalid-argument error for a
  // kelvin range whose minimum exceeds its maximum.
  static std::vector<LightOutput> Outputs(const core::LightCapabilities& capabilities);
  static double FirstLevel(const core::LightCapabilities& capabilities);
  static std::optional<double> NextLevel(const core::LightCapabilities& capabilities, double lower,
                                         double upper);
  static double PredictedTop(const MeasurementProbe& probe, double exponent);
  static double Exponent(const LightResponseSample& lower, const LightResponseSample& upper);
  static std::optional<double> MiddleLevel(const LightResponseSample& lower,
                                           const LightResponseSample& upper);
  static double Total(const LightResponseSample& response);
  static bool Detectable(const MeasurementProbe& probe);
  static double ReachThreshold(double peak, double noise);
  static bool SameSubjectAndPose(const FaceSample& reference, const FaceSample& sample);
  static bool FixedControlChanged(const std::optional<CameraControlStatus>& a,
                                  const std::optional<CameraControlStatus>& b);
  static bool FixedControlsChanged(const FaceSample& a, const FaceSample& b);
  // "too bright", "moving" or "no face".
  static std::string Outcome(const std::exception_ptr& failure);

  // Tones.
  static std::optional<core::ToneOption> ToneWith(const core::LightCapabilities& capabilities,
                                                  core::ToneControl control);
  static ColourKind KindOf(const core::LightCapabilities& capabilities);
  static core::LightIntent ColourIntent(const core::LightCapabilities& capabilities,
                                        std::optional<double> value);
  static std::vector<core::LightIntent> RestoreIntents(const core::LightCapabilities& capabilities,
                                                       const core::LightControlState& saved,
                                                       const core::LightControlState& current);

  // Camera checks for re-measuring against an older profile.
  static std::optional<double> TryResponseScale(const std::optional<CameraSampleMetadata>& old,
                                                const std::optional<CameraSampleMetadata>& now);
  static bool CanRecheck(const LightingProfile& profile,
                         const std::optional<CameraSampleMetadata>& camera);

  // Influence estimation.
  static InfluencePtr Influence(const core::ILightController& light,
                                const std::vector<SamplePtr>& responses,
                                LightContribution contribution);
  static InfluencePtr WithNominalLooks(const core::ILightController& light,
                                       const InfluencePtr& influence);
  static std::pair<double, std::optional<LightDirection>> FitDirection(
      const std::array<double, kRegionCount>& peaks);
  static std::optional<std::array<double, 3>> Solve3(const std::array<std::array<double, 3>, 3>& m,
                                                     const std::array<double, 3>& v);
  // Also sets the measurer's RegionsWithoutReference. Empty when a region has no reference.
  static RgbList SubjectReference(LightingMeasurer& measurer,
                                  const std::vector<InfluencePtr>& influences,
                                  const RgbList& fallback, bool use_fallback, double noise);

  // Applies the intent and logs every adjustment the light made to it.
  static core::Task<core::ApplyResult> WriteAsync(LightPtr light, core::LightIntent intent,
                                                  core::CancellationToken cancellation);
  // Puts each light back as saved, giving each five seconds whether or not its driver listens to
  // cancellation: a write still running then is cancelled and left to this measurer's scope, the
  // light counts as failed and the next is restored. Answers the failed lights' names.
  core::Task<std::vector<std::string>> RestoreAsync(std::vector<LightPtr> lights,
                                                    std::vector<core::LightControlState> saved,
                                                    std::shared_ptr<core::IClock> clock);

 private:
  core::TaskScope scope_;
};

}  // namespace lumora::looks
