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
  MeasurementSweep(LightingMeasurer& measurer, std::vector<LightPtr> lights, IFaceSampler& sampler,
                   core::IClock& time, FaceSource source, ProgressSink progress,
                   core::CancellationToken cancellation);

  LightingMeasurer& Measurer;
  const std::vector<LightPtr> Lights;
  IFaceSampler* Sampler = nullptr;
  core::IClock* Time = nullptr;
  FaceSource Source = FaceSource::Camera;
  ProgressSink Progress{};
  core::CancellationToken Cancellation{};

  std::map<std::string, int> ProbeCounts{};
  std::map<std::string, double> Ceilings{};
  std::optional<FaceSample> PendingBefore{};
  std::vector<LightPtr> Order{};
  // The steps of the run done, of the total, and the probes within the current step.
  struct StepCount {
    int Done = 0;
    int ProbesInStep = 0;
    int Total = 0;
  };
  StepCount Steps{};
  // Probes that saw the camera's exposure re-adjust, that detected a change, and that could only
  // read the step pattern; whether the exposure re-adjusted after the lights went off.
  struct ExposureCount {
    int ReadjustedProbes = 0;
    int DetectableProbes = 0;
    int PatternProbes = 0;
    bool Readjusted = false;
  };
  ExposureCount Exposure{};
  // The light that keeps the face visible while the others are off, as it was lit.
  struct SweepBase {
    LightPtr Light{};
    std::optional<LightOutput> Output{};
    double Brightness = 0;
  };
  SweepBase Base{};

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

  core::Task<ProfilePtr> RunAsync();
  // The run's steps, in order.
  using Checks = std::map<std::string, MeasurementProbe>;
  std::vector<LightPtr> LightsButBase() const;
  core::Task<std::optional<FaceSample>> OpeningAsync();
  core::Task<bool> LightsOffReferenceAsync();
  core::Task<void> NoiseAsync(const std::optional<FaceSample>& opening);
  core::Task<Checks> FirstChecksAsync();
  core::Task<void> LevelsOfAllAsync(Checks& checks);
  core::Task<bool> HandOverBaseAsync(LightPtr light, Checks& checks);
  void NotDetected(const core::ILightController& light, const MeasurementProbe& check);
  ExposureBasis Basis() const;
  StatisticsList ReferenceStatistics(const SweepBase& opening,
                                     const RgbList& opening_ambient) const;
  RgbList SubjectReferenceFor(const SweepBase& opening, bool closed, const RgbList& ambient) const;
  void LogCameraRun(const SweepBase& opening, bool readjusted_at_lights_off,
                    ExposureBasis basis) const;
  ProfilePtr MakeProfile(RgbList ambient, RgbList reference, StatisticsList statistics,
                         ExposureBasis basis) const;
  core::Task<std::optional<FaceSample>> FindReferenceAsync();
  void Report(const std::string& text, const LightPtr& light, bool checking);

  core::Task<MeasurementProbe> Measure(LightPtr light, LightOutput output, bool checking,
                                       bool retried, double level);
  core::Task<std::optional<MeasurementProbe>> TryProbe(LightPtr light, LightOutput output,
                                                       bool checking, double level);
  core::Task<std::optional<MeasurementProbe>> SearchAsync(LightPtr light, LightOutput output);
  core::Task<std::optional<MeasurementProbe>> CheckAsync(LightPtr light);
  core::Task<std::vector<SamplePtr>> LevelsAsync(LightPtr light, MeasurementProbe check);
  core::Task<std::vector<SamplePtr>> PresetHuesAsync(LightPtr light, LightOutput output,
                                                     std::vector<double> levels);
  // A reading of the room at the end, or none when none came within 10 s.
  core::Task<std::optional<FaceSample>> ReadClosingAsync();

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

  // How a probe's output reads in progress texts and notes.
  static std::string Describe(const LightOutput& output);
  // "0.#": levels.
  static std::string Level(double value);
};

}  // namespace lumora::looks
