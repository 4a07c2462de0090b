// A face sampler that answers from a script: each call takes the next step (a sample or none,
// after a delay on the given clock), so settling and reading run on virtual time.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/looks/face_readings.h"

namespace lumora::testing {

class ScriptedFaceSampler final : public looks::IFaceSampler {
 public:
  struct Step {
    std::optional<looks::FaceSample> Sample{};
    core::Duration Delay{};
    // A sampler that keeps the caller waiting whatever its cancellation.
    bool IgnoresCancellation = false;
  };
  // Step for the call of the given number (0 first) at the given time.
  using Script = std::function<Step(int call, core::TimePoint now)>;

  // Answered samples are stamped with the clock's time unless keep_timestamps.
  ScriptedFaceSampler(core::IClock& clock, Script script, bool keep_timestamps = false);
  // The steps in order, the last one repeated.
  ScriptedFaceSampler(core::IClock& clock, std::vector<Step> steps, bool keep_timestamps = false);

  core::Task<std::optional<looks::FaceSample>> SampleAsync(
      core::CancellationToken cancellation) override;

  int Calls() const { return calls_.load(); }
  int Answered() const { return answered_.load(); }

 private:
  core::IClock& clock_;
  Script script_;
  bool keep_timestamps_;
  std::atomic<int> calls_{0};
  std::atomic<int> answered_{0};
};

}  // namespace lumora::testing
