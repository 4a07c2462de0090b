/*
 * Computes the face a camera would report from ambient light, a window and the recorded states of
 * the lights. Change notices append timestamped states to the history in the shared Core; Sample
 * looks up the states of 0.2 s ago, adds up the light on each region and then applies region
 * gains, exposure, noise, white balance and optional clipping. Core's mutex guards the history,
 * the random generator and the remembered exposure, because notices can arrive on another thread.
 * The sampler puts a frame's wait and an optional latency queue in front of Sample.
 */
#include "engine/looks/simulated_scene.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <random>

#include "engine/base/runtime/delay.h"
#include "engine/util/hue_colour.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {

namespace {

using core::TimePoint;
using util::LinearRgb;

double Dot(const Point3f& a, const Point3f& b) {
  return static_cast<double>(a.X) * b.X + static_cast<double>(a.Y) * b.Y +
         static_cast<double>(a.Z) * b.Z;
}

LinearRgb Times(const LinearRgb& a, const LinearRgb& b) {
  return {a.R * b.R, a.G * b.G, a.B * b.B};
}

double Largest(const LinearRgb& c) { return std::max({c.R, c.G, c.B}); }

}  // namespace

// Shared so that a notice already running can finish its Record after the scene itself is
// destroyed; the subscriptions hold it only weakly.
struct SimulatedScene::Core {
  mutable std::mutex mu;
  std::map<std::string, std::vector<std::pair<core::LightControlState, TimePoint>>> history;
  std::mt19937_64 generator;
  bool has_exposure = false;
  double last_gain = 0;
  TimePoint last_update{};

  explicit Core(std::uint64_t seed) : generator(seed) {}

  void Record(const std::string& id, core::LightControlState state, TimePoint now) {
    std::lock_guard lock(mu);
    auto& entries = history[id];
    entries.emplace_back(std::move(state), now);
    // Keep the entry in force at now - delay and everything newer.
    const TimePoint horizon = now - kResponseDelay;
    // The last entry at or before the horizon wins. With entries at 0, 90 and 320 ms and now at
    // 320 ms, the horizon is 120 ms: the entry at 90 ms is still in force there and stays, the one
    // at 0 goes. If none is old enough, nothing is erased.
    std::size_t keep_from = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].second <= horizon) keep_from = i;
    }
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(keep_from));
  }

  // Draws under the caller's lock.
  double Gaussian() {
    // Box-Muller transform of two uniform draws. They come from [0, 1), so 1 - u1 stays above zero
    // and the logarithm finite.
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double u1 = uniform(generator);
    const double u2 = uniform(generator);
    return std::sqrt(-2 * std::log(1 - u1)) * std::cos(2 * std::numbers::pi * u2);
  }
};

const std::map<std::string, SimulatedLightProfile>& SimulatedScene::MockProfiles() {
  static const std::map<std::string, SimulatedLightProfile> profiles = [] {
    // Scales the rounded directions to length 1, because Sample uses their dot product with a
    // region's normal as the cosine of the angle between them.
    auto unit = [](double x, double y, double z) {
      const double l = std::sqrt(x * x + y * y + z * z);
      return Point3f{static_cast<float>(x / l), static_cast<float>(y / l),
                     static_cast<float>(z / l)};
    };
    return std::map<std::string, SimulatedLightProfile>{
        {"mock-dimmer", {0.3, 0.3, unit(-0.6, 0.2, 0.77)}},
        {"mock-warm-panel", {0.25, 0.3, unit(0.6, 0.2, 0.77)}},
        {"mock-rgbww", {0.2, 0.3, unit(0, 0.6, 0.8)}},
        {"mock-mixer", {0.3, 0.3, unit(0, 0.3, -0.95)}},
    };
  }();
  return profiles;
}

double SimulatedScene::BrightClipLevel() { return util::LightingColour::DecodeTable()[250]; }
double SimulatedScene::DarkClipLevel() { return util::LightingColour::DecodeTable()[3]; }

SimulatedScene::SimulatedScene(std::vector<std::shared_ptr<core::ILightController>> lights,
                               core::IClock& time, std::uint64_t seed,
                               SimulatedSceneOptions options)
    : lights_(std::move(lights)),
      time_(time),
      options_(std::move(options)),
      core_(std::make_shared<Core>(seed)) {
  // The starting states carry the zero time, so StateAt finds them for instants before the first
  // recorded change. This loop runs before any subscription exists and therefore needs no lock.
  for (const auto& light : lights_) {
    if (!light) continue;
    core_->history[light->Id()].emplace_back(light->State(), TimePoint{});
  }
  for (const auto& light : lights_) {
    if (!light) continue;
    // A strong reference to the light would keep it alive through its own event, and one to the
    // core would keep the history alive as long as the light. The clock is a plain pointer and
    // must outlive any notice still running.
    std::weak_ptr<Core> weak = core_;
    std::weak_ptr<core::ILightController> controller = light;
    core::IClock* clock = &time_;
    subscriptions_.push_back(
        light->PropertyChanged().Subscribe([weak, controller, clock](const std::string& property) {
          if (!property.empty() && property != "State") return;
          const auto scene = weak.lock();
          const auto source = controller.lock();
          if (!scene || !source) return;
          scene->Record(source->Id(), source->State(), clock->Now());
        }));
  }
}

SimulatedScene::~SimulatedScene() { Dispose(); }

void SimulatedScene::Dispose() {
  subscriptions_.clear();
  // A notice raised before the unsubscription may still be running; it holds the core itself.
}

core::LightControlState SimulatedScene::StateAt(const std::string& id, TimePoint t) const {
  std::lock_guard lock(core_->mu);
  const auto found = core_->history.find(id);
  if (found == core_->history.end() || found->second.empty()) return {};
  const auto& entries = found->second;
  const core::LightControlState* state = &entries.front().first;
  for (const auto& [s, at] : entries) {
    if (at <= t) state = &s;
  }
  // The copy is made while the lock is still held; a later Record may erase the entry this points
  // to.
  return *state;
}

// Gives the colour of the light without its brightness, which Sample multiplies in separately. A
// state without a mode, or with a mode the light does not offer, counts as neutral white.
LinearRgb SimulatedScene::EmittedChroma(const core::LightCapabilities& capabilities,
                                        const core::LightControlState& state) {
  if (state.Mode) {
    for (const core::ToneOption& tone : capabilities.Tones()) {
      if (tone.Id != *state.Mode) continue;
      LinearRgb chroma;
      switch (tone.Control) {
        case core::ToneControl::Temperature: {
          const LinearRgb k = util::LightingColour::Kelvin(state.TemperatureK);
          // Tint moves red and green by the same fraction in opposite directions and leaves blue
          // alone.
          chroma = {k.R * (1 + state.Tint / 300), k.G * (1 - state.Tint / 300), k.B};
          break;
        }
        case core::ToneControl::Rgbw:
          chroma = {state.Rgbw.Red + state.Rgbw.White, state.Rgbw.Green + state.Rgbw.White,
                    state.Rgbw.Blue + state.Rgbw.White};
          break;
        case core::ToneControl::Hue: {
          // A hue set explicitly wins; without one it is derived from the stored colour.
          const double hue = state.HueDegrees.value_or(util::HueColour::FromColour(state.Colour));
          chroma = util::LightingColour::ToLinear(util::HueColour::ToColour(hue, 100));
          break;
        }
      }
      return util::LightingColour::NormaliseY(chroma);
    }
  }
  return {1, 1, 1};
}

// From 0.8 to 1.2 with a level of 0.9 the share is 0.3 / 0.4 = 0.75. Equal ends leave no width to
// divide by, so the answer is then all or nothing.
double SimulatedScene::ShareAtOrAbove(double low, double high, double level) {
  if (low < high) return std::clamp((high - level) / (high - low), 0.0, 1.0);
  return low >= level ? 1 : 0;
}

LinearRgb SimulatedScene::Saturate(const LinearRgb& colour) {
  return {std::min(colour.R, 1.0), std::min(colour.G, 1.0), std::min(colour.B, 1.0)};
}

RegionReading SimulatedScene::Clip(const RegionReading& reading) {
  if (!reading.Statistics) return reading;
  RegionReading out = reading;
  RegionStatistics& s = *out.Statistics;
  // The largest channel decides, since a coloured light can fill one channel while its luminance
  // is still low. The mean stands for the median, so scaling by ShadowY / e and HighlightY / e
  // gives that channel at both ends of the region. The floor on e keeps a black region from
  // dividing by zero.
  const double g = Largest(reading.Mean);
  const double e = std::max(s.MedianY, 1e-9);
  const double low = g * s.ShadowY / e;
  const double high = g * s.HighlightY / e;
  const double bright = ShareAtOrAbove(low, high, BrightClipLevel());
  const double above_dark = ShareAtOrAbove(low, high, DarkClipLevel());
  // Cutting channels at 1 changes the colour as well as the luminance, so the three luminances are
  // computed again from the cut colours. A mean of {1.2, 0.6, 0.6} becomes {1, 0.6, 0.6}.
  if (bright > 0) {
    const LinearRgb& mean = reading.Mean;
    s.ShadowY = Saturate(mean * (s.ShadowY / e)).Y();
    s.MedianY = Saturate(mean).Y();
    s.HighlightY = Saturate(mean * (reading.Statistics->HighlightY / e)).Y();
    out.Mean = Saturate(mean);
  }
  s.DarkClippedFraction = 1 - above_dark;
  s.BrightClippedFraction = bright;
  return out;
}

// Adds up the projected triangles, each half the cross product of two edges. The absolute value
// makes the winding order irrelevant, so triangles turned away from the camera count as well.
std::int32_t SimulatedScene::PixelCount(FaceRegion region, const LandmarkList& landmarks) {
  const auto& triangles = CanonicalFaceMesh::Triangles();
  double area = 0;
  for (int n : FaceRegions::Triangles()[static_cast<std::size_t>(region)]) {
    const Triangle& t = triangles[static_cast<std::size_t>(n)];
    const Point3f &a = landmarks.at(t[0]), &b = landmarks.at(t[1]), &c = landmarks.at(t[2]);
    area += std::abs((static_cast<double>(b.X) - a.X) * (static_cast<double>(c.Y) - a.Y) -
                     (static_cast<double>(b.Y) - a.Y) * (static_cast<double>(c.X) - a.X)) /
            2;
  }
  return static_cast<std::int32_t>(std::nearbyint(area));
}

std::optional<FaceSample> SimulatedScene::Sample() {
  const SimulatedSceneOptions& o = options_;
  if (!o.FacePresent) return std::nullopt;
  const TimePoint now = time_.Now();
  // The face is centred on 320, 240, the middle of the 640 by 480 frame reported in the identity
  // below, and then shifted by the offset.
  const MeshCamera camera{
      static_cast<float>(o.HeadYaw), static_cast<float>(o.HeadPitch), 60, 600, 320 + o.FaceOffset.X,
      240 + o.FaceOffset.Y};
  const LinearRgb ambient = o.AmbientAt ? o.AmbientAt(now) : o.AmbientColour;
  std::array<Point3f, kRegionCount> normals;
  std::array<LinearRgb, kRegionCount> colour;
  std::array<double, kRegionCount> shadow{}, highlight{};
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const Point3f& n = FaceRegions::Normals()[i];
    normals[i] = camera.Rotate(n.X, n.Y, n.Z);
    // A region facing away from the window has a negative cosine; cutting it at 0 keeps the window
    // from taking light away.
    const double w = o.WindowStrength * std::max(Dot(normals[i], o.WindowDirection), 0.0);
    colour[i] = ambient + LinearRgb{w, w, w};
    // Ambient and window light vary by 10 percent either way within a region. Each lamp adds its
    // own spread further down.
    shadow[i] = 0.9 * colour[i].Y();
    highlight[i] = 1.1 * colour[i].Y();
  }
  const auto& profiles = MockProfiles();
  for (const auto& light : lights_) {
    if (!light) continue;
    const std::string id = light->Id();
    const auto profile = profiles.find(id);
    if (profile == profiles.end()) continue;
    const core::LightControlState state = StateAt(id, now - kResponseDelay);
    if (!state.IsOn) continue;
    const core::LightCapabilities capabilities = light->Capabilities();
    LinearRgb chroma = EmittedChroma(capabilities, state);
    if (o.ChromaOverride) chroma = o.ChromaOverride(capabilities, state, chroma);
    double e = profile->second.Intensity * state.Brightness / 100;
    if (o.ToneGain && state.Mode) {
      for (const core::ToneOption& tone : capabilities.Tones()) {
        if (tone.Id == *state.Mode && tone.Control == core::ToneControl::Hue) {
          e *= o.ToneGain(capabilities,
                          state.HueDegrees.value_or(util::HueColour::FromColour(state.Colour)));
          break;
        }
      }
    }
    for (std::size_t i = 0; i < kRegionCount; ++i) {
      const double j = e * std::max(Dot(normals[i], profile->second.TowardsLight), 0.0);
      const LinearRgb contribution = chroma * j;
      colour[i] = colour[i] + contribution;
      // With a spread of 0.3, a contribution of luminance 0.1 adds 0.07 to the shadow, 0.1 to the
      // mean and 0.13 to the highlight.
      shadow[i] += contribution.Y() * (1 - profile->second.Spread);
      highlight[i] += contribution.Y() * (1 + profile->second.Spread);
    }
  }
  double mean_y = 0;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    colour[i] = colour[i] * o.RegionGains[i];
    shadow[i] *= o.RegionGains[i];
    highlight[i] *= o.RegionGains[i];
    mean_y += colour[i].Y();
  }
  mean_y /= kRegionCount;
  // Decided on the light before exposure, so a high gain cannot rescue a dark face. Returning here
  // also leaves the remembered exposure untouched.
  if (mean_y < o.MinimumY) return std::nullopt;

  auto landmarks = std::make_shared<LandmarkList>(CanonicalFaceMesh::Project(camera));
  FaceSample sample;
  sample.Regions.resize(kRegionCount);
  double gain = o.ExposureGain;
  {
    // StateAt takes this same non-recursive mutex, so the loop over the lights has to be finished
    // before the lock is taken.
    std::lock_guard lock(core_->mu);
    if (o.AutoExposure) {
      const double wanted = o.TargetY / std::max(mean_y, 1e-6);
      double g = wanted;
      // The first frame takes the wanted gain at once. After that the remaining distance shrinks
      // by exp(-elapsed / constant): from 2 towards 1, one time constant later the gain is about
      // 1.37.
      if (core_->has_exposure && o.AutoExposureTimeConstant > core::Duration::zero()) {
        const double k =
            std::exp(-std::chrono::duration<double>(now - core_->last_update).count() /
                     std::chrono::duration<double>(o.AutoExposureTimeConstant).count());
        g = (1 - k) * (wanted - core_->last_gain) + core_->last_gain;
      }
      core_->has_exposure = true;
      core_->last_gain = g;
      core_->last_update = now;
      gain = g * o.ExposureGain;
    } else {
      core_->has_exposure = false;
    }
    for (std::size_t i = 0; i < kRegionCount; ++i) {
      // One factor per region scales all its values, so noise leaves the ratios between shadow,
      // median and highlight alone. The cut at 0 keeps an extreme draw from producing negative
      // light.
      const double k = std::max(o.FrameNoise * core_->Gaussian() + 1, 0.0);
      const LinearRgb wb = Times(colour[i], o.WhiteBalance);
      // Shadow and highlight exist only as luminances, so white balance reaches them as the ratio
      // of balanced to unbalanced luminance.
      const double ratio = wb.Y() / std::max(colour[i].Y(), 1e-9);
      RegionStatistics statistics;
      statistics.ShadowY = shadow[i] * gain * k * ratio;
      statistics.MedianY = wb.Y() * gain * k;
      statistics.HighlightY = highlight[i] * gain * k * ratio;
      statistics.Coverage = 1;
      RegionReading reading{wb * (gain * k), PixelCount(static_cast<FaceRegion>(i), *landmarks),
                            statistics};
      sample.Regions[i] = o.Clipping ? Clip(reading) : reading;
    }
  }
  const CameraControlStatus exposure{
      o.ExposureStateOverride.value_or(o.AutoExposure ? CameraControlState::Automatic
                                                      : CameraControlState::VerifiedManual),
      gain, std::string("gain")};
  const CameraControlStatus white_balance{CameraControlState::VerifiedManual, std::nullopt,
                                          std::nullopt};
  // Moved only now, because PixelCount in the loop above still reads the landmarks.
  sample.Landmarks = std::move(landmarks);
  sample.Confidence = 1;
  sample.YawDegrees = o.HeadYaw;
  sample.PitchDegrees = o.HeadPitch;
  sample.Timestamp = now;
  sample.ExposureLocked = exposure.IsFixed();
  sample.Quality = FaceSampleQuality{FaceSampleIssue::None, 0, std::string("simulated-subject")};
  CameraCaptureIdentity identity;
  identity.CameraId = o.CameraId;
  identity.Width = 640;
  identity.Height = 480;
  identity.PixelFormat = "linear-rgb";
  sample.Camera = CameraSampleMetadata{identity, CameraControlStatusSet{exposure, white_balance}};
  return sample;
}

SimulatedFaceSampler::SimulatedFaceSampler(std::shared_ptr<SimulatedScene> scene,
                                           core::Duration latency)
    : scene_(std::move(scene)), latency_(latency) {}

core::Task<std::optional<FaceSample>> SimulatedFaceSampler::SampleAsync(
    core::CancellationToken cancellation) {
  core::IClock& clock = scene_->Time();
  co_await core::Delay(clock, kFrameTime, cancellation);
  const TimePoint now = clock.Now();
  std::optional<FaceSample> sample = scene_->Sample();
  if (latency_ <= core::Duration::zero()) co_return sample;
  // Samples without a face are queued too, so a face that goes missing shows up with the same
  // latency as any other change.
  queue_.emplace_back(std::move(sample), now);
  // At most one sample leaves per call. With a latency of 50 ms and calls ending at 33, 66 and 99
  // ms, the third is the first to be answered, with the face of 33 ms. Until then the caller gets
  // none, just as it does without a face.
  if (queue_.front().second <= now - latency_) {
    std::optional<FaceSample> oldest = std::move(queue_.front().first);
    queue_.pop_front();
    co_return oldest;
  }
  co_return std::nullopt;
}

}  // namespace lumora::looks
