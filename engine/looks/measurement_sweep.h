// The state of one measuring run and the operations that turn raw probe readings into
// comparable responses: exposure correction within a probe, the room's ambient light per region,
// the choice between corrected and plain responses, and the run's notes and incomplete lights.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/looks/face_readings.h"
#include "engine/looks/lighting_measurer.h"

namespace lumora::looks {

// What an exposure move within one probe did and the factor that undoes it.
struct ExposureResult {
  std::optional<std::string> Text{};
  double Scale = 1;
  bool Moved = false;
  bool PatternLow = false;  // the step pattern estimate fell clearly below the region estimate

  friend bool operator==(const ExposureResult&, const ExposureResult&) = default;
};

class LightingMeasurer::MeasurementSweep {
 public:
  MeasurementSweep(LightingMeasurer& measurer, std::vector<LightPtr> lights);

  LightingMeasurer& Measurer;
  const std::vector<LightPtr> Lights;

  double Noise = 1e-6;
  double RelativeNoise = 0.002;
  FaceSample Reference{};
  std::map<std::string, InfluencePtr> Influences{};
  // Keyed by the recorded response: the baseline mean luminance, and the uncorrected twin.
  std::map<const LightResponseSample*, double> ResponseScales{};
  std::map<const LightResponseSample*, SamplePtr> PlainResponses{};
  SamplePtr Substitute{};
  std::set<std::string> IncompleteIds{};
  std::map<std::string, std::vector<std::string>> Notes{};

  ExposureResult ExposureOf(const FaceSample& before, const StepReading& lit,
                            const StepReading& after, const RgbList& baseline, double x) const;
  // The sample's region colours without the given light's predicted share, floored at 0.
  RgbList AmbientOf(const FaceSample& sample, const LightPtr& light,
                    const std::optional<LightOutput>& output, double brightness) const;
  void UsePlainResponses();
  void RescaleToOpening(const LightPtr& base_light, const std::optional<LightOutput>& base_output,
                        double base_brightness);
  void Incomplete(const core::ILightController& light);
  void Note(const core::ILightController& light, std::string text);

  // What the light did: the lit colours at `scale` less the time-weighted baseline.
  static LightResponseSample ResponseAt(const FaceSample& before, const FaceSample& lit,
                                        const FaceSample& after, const RgbList& baseline,
                                        double weight, double scale, bool changed);

  // "0.#": levels.
  static std::string Level(double value);
};

}  // namespace lumora::looks
