// Turns the jittery stream of single-frame face samples into readings Looks can trust: waits for
// the face to settle after a change, takes comparable samples and averages them, and offers the
// comparisons that decide whether two samples show the same face the same way. Stateless: every
// call keeps its own state, and time comes from the clock the caller passes in.
#pragma once

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/looks/face_sample.h"

namespace lumora::looks {

enum class FaceInstability : int { Moving = 0, TooBright = 1 };

std::string ToString(FaceInstability reason);

class NoFaceException : public std::runtime_error {
 public:
  NoFaceException() : std::runtime_error("No face found") {}
};

class UnstableFaceException : public std::runtime_error {
 public:
  explicit UnstableFaceException(FaceInstability reason);
  FaceInstability Reason() const { return reason_; }

 private:
  FaceInstability reason_;
};

// The source of face samples: the next analysed sample, or none when the frame held no face.
class IFaceSampler {
 public:
  virtual ~IFaceSampler() = default;
  virtual core::Task<std::optional<FaceSample>> SampleAsync(
      core::CancellationToken cancellation) = 0;
};

struct StepReading {
  FaceSample Settled{};
  double PeakY = 0;
  double TroughY = 0;

  std::string ToString() const;
  friend bool operator==(const StepReading& a, const StepReading& b);
};

// The highest and lowest mean face luminance of one step's settling and taking.
struct LevelRange {
  double Peak = std::numeric_limits<double>::lowest();
  double Trough = std::numeric_limits<double>::max();

  // Ignores a missing sample and one with issues beyond Motion and Clipping.
  void Record(const std::optional<FaceSample>& sample, FaceSampleIssue issues);
};

struct SettleTimesResult {
  core::Duration QuietTime{};
  core::Duration TimeLimit{};
};

struct NextSample {
  std::optional<FaceSample> Sample{};
  bool TimedOut = false;
};

struct SettleOutcome {
  FaceInstability Reason = FaceInstability::Moving;
  bool Settled = false;
  bool FaceSeen = false;
};

// Lets through only samples stamped at or after a given instant, waiting until then first.
class FreshSampler final : public IFaceSampler {
 public:
  FreshSampler(IFaceSampler& inner, core::IClock& clock, core::TimePoint not_before)
      : inner_(inner), clock_(clock), not_before_(not_before) {}
  core::Task<std::optional<FaceSample>> SampleAsync(core::CancellationToken cancellation) override;

 private:
  IFaceSampler& inner_;
  core::IClock& clock_;
  core::TimePoint not_before_;
};

class FaceReadings {
 public:
  // Appearance flags; the settle loop adds kIncomparable.
  static constexpr int kIncomparable = 1;
  static constexpr int kBrightnessDiffers = 2;
  static constexpr int kChromaDiffers = 4;

  static bool ExposureMayMove(const std::optional<CameraSampleMetadata>& camera);
  static SettleTimesResult SettleTimes(const std::optional<CameraSampleMetadata>& camera);
  static bool SameCameraAndSubject(const FaceSample& a, const FaceSample& b);
  static bool SamePose(const FaceSample& a, const FaceSample& b);
  static bool AreSameSubject(const FaceSample& a, const FaceSample& b);
  static int CompareAppearance(const FaceSample& a, const FaceSample& b, double tolerance);
  static bool AreStable(const FaceSample& a, const FaceSample& b, double tolerance);
  // Invalid-argument errors for an empty list ("samples.Count") and for an unusable or
  // incomparable sample ("samples").
  static FaceSample Average(const std::vector<FaceSample>& samples);
  static double NoiseOf(const std::vector<FaceSample>& samples);

  // The next sample before the deadline. The sampler call runs in `calls`, so a call the wait
  // gave up on stays owned and is joined when the caller disposes that scope.
  static core::Task<NextSample> NextAsync(IFaceSampler& sampler, core::IClock& clock,
                                          core::TimePoint deadline,
                                          core::CancellationToken cancellation,
                                          core::TaskScope& calls);
  // As above with a scope of its own, joined before it answers.
  static core::Task<NextSample> NextAsync(IFaceSampler& sampler, core::IClock& clock,
                                          core::TimePoint deadline,
                                          core::CancellationToken cancellation);

  static core::Task<std::vector<FaceSample>> TakeAsync(IFaceSampler& sampler, core::IClock& clock,
                                                       int count, LevelRange* range,
                                                       core::CancellationToken cancellation);
  static core::Task<SettleOutcome> SettleCoreAsync(IFaceSampler& sampler, core::IClock& clock,
                                                   LevelRange* range,
                                                   core::CancellationToken cancellation,
                                                   double tolerance);
  static core::Task<void> SettleAsync(IFaceSampler& sampler, core::IClock& clock, LevelRange* range,
                                      core::CancellationToken cancellation, double tolerance);
  static core::Task<StepReading> ReadStepAsync(IFaceSampler& sampler, core::IClock& clock,
                                               int count, core::CancellationToken cancellation,
                                               double tolerance);
  static core::Task<FaceSample> ReadAsync(IFaceSampler& sampler, core::IClock& clock, int count,
                                          core::CancellationToken cancellation,
                                          std::optional<core::TimePoint> not_before,
                                          double tolerance);
  static core::Task<FaceSample> ReadForPresetAsync(IFaceSampler& sampler, core::IClock& clock,
                                                   core::CancellationToken cancellation);
};

}  // namespace lumora::looks
