// A computed face for running Looks on mock lights: a room with ambient light, up to four mock
// lights at fixed directions, the five face regions with their orientation, and a camera with
// gain, automatic exposure, white balance, noise and clipping. The scene follows the lights
// through their controllers' change notices and shows each change 0.2 s later, as a real camera
// would.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/core/model/i_light_controller.h"
#include "engine/looks/face_readings.h"
#include "engine/looks/face_sample.h"

namespace lumora::looks {

struct SimulatedLightProfile {
  double Intensity = 0;
  double Spread = 0.3;
  Point3f TowardsLight{};  // unit vector from the face towards the light; z towards the camera
};

// What the scene is made with; none of it changes afterwards.
struct SimulatedSceneOptions {
  std::function<util::LinearRgb(core::TimePoint)> AmbientAt{};
  util::LinearRgb AmbientColour{0.085, 0.085, 0.085};
  double WindowStrength = 0;
  Point3f WindowDirection{1, 0, 0};
  std::array<double, kRegionCount> RegionGains{1, 1, 1, 1, 1};
  std::string CameraId = "simulation";
  std::function<util::LinearRgb(const core::LightCapabilities&, const core::LightControlState&,
                                const util::LinearRgb&)>
      ChromaOverride{};
  std::function<double(const core::LightCapabilities&, double hue)> ToneGain{};
  double ExposureGain = 1.0;
  double FrameNoise = 0.01;
  double MinimumY = 0;
  double TargetY = 0.18;
  double HeadYaw = 0;
  double HeadPitch = 0;
  bool AutoExposure = false;
  bool Clipping = false;
  bool FacePresent = true;
  util::LinearRgb WhiteBalance{1, 1, 1};
  core::Duration AutoExposureTimeConstant{};
  std::optional<CameraControlState> ExposureStateOverride{};
  Point2f FaceOffset{};
};

class SimulatedScene {
 public:
  static constexpr core::Duration kResponseDelay = std::chrono::milliseconds(200);
  static constexpr util::LinearRgb kDefaultAmbient{0.085, 0.085, 0.085};

  // Mock light id -> intensity and direction (spread 0.3).
  static const std::map<std::string, SimulatedLightProfile>& MockProfiles();
  // The decoded values of the 8-bit codes 250 and 3.
  static double BrightClipLevel();
  static double DarkClipLevel();

  SimulatedScene(std::vector<std::shared_ptr<core::ILightController>> lights, core::IClock& time,
                 std::uint64_t seed, SimulatedSceneOptions options = {});
  ~SimulatedScene();
  SimulatedScene(const SimulatedScene&) = delete;
  SimulatedScene& operator=(const SimulatedScene&) = delete;

  // The face as the camera sees it now; none without a face or below the minimum luminance.
  std::optional<FaceSample> Sample();
  // Stops following the lights. A notice already on its way finds the scene gone and does
  // nothing.
  void Dispose();

  // The state in force at `t`: the last one recorded at or before it, else the first.
  core::LightControlState StateAt(const std::string& id, core::TimePoint t) const;

  const SimulatedSceneOptions& Options() const { return options_; }
  core::IClock& Time() const { return time_; }

  static util::LinearRgb EmittedChroma(const core::LightCapabilities& capabilities,
                                       const core::LightControlState& state);
  // Share of a uniform spread from low to high at or above level.
  static double ShareAtOrAbove(double low, double high, double level);
  static util::LinearRgb Saturate(const util::LinearRgb& colour);
  static RegionReading Clip(const RegionReading& reading);
  static std::int32_t PixelCount(FaceRegion region, const LandmarkList& landmarks);

 private:
  struct Core;

  std::vector<std::shared_ptr<core::ILightController>> lights_;
  core::IClock& time_;
  SimulatedSceneOptions options_;
  std::shared_ptr<Core> core_;
  std::vector<core::Subscription> subscriptions_;
};

// The face sampler over a simulated scene: each request waits one frame (33 ms on the scene's
// clock) and answers the scene's face; with a latency, the face of that long ago.
class SimulatedFaceSampler final : public IFaceSampler {
 public:
  static constexpr core::Duration kFrameTime = std::chrono::milliseconds(33);

  explicit SimulatedFaceSampler(std::shared_ptr<SimulatedScene> scene,
                                core::Duration latency = core::Duration::zero());
  core::Task<std::optional<FaceSample>> SampleAsync(core::CancellationToken cancellation) override;
  const std::shared_ptr<SimulatedScene>& Scene() const { return scene_; }

 private:
  std::shared_ptr<SimulatedScene> scene_;
  core::Duration latency_;
  // Only the one reader touches it.
  std::deque<std::pair<std::optional<FaceSample>, core::TimePoint>> queue_;
};

}  // namespace lumora::looks
