/*
 * Answers each call from a script function given the call's number and the clock's time; a list of
 * steps is wrapped into such a function.
 */
#include "testing/looks/scripted_face_sampler.h"

#include <stdexcept>

#include "engine/base/runtime/delay.h"

namespace lumora::testing {

ScriptedFaceSampler::ScriptedFaceSampler(core::IClock& clock, Script script, bool keep_timestamps)
    : clock_(clock), script_(std::move(script)), keep_timestamps_(keep_timestamps) {}

ScriptedFaceSampler::ScriptedFaceSampler(core::IClock& clock, std::vector<Step> steps,
                                         bool keep_timestamps)
    : ScriptedFaceSampler(
          clock,
          [steps = std::move(steps)](int call, core::TimePoint) {
            if (steps.empty()) throw std::logic_error("an empty face script");
            // Two steps answer calls 0, 1 and 2 with steps 0, 1 and 1.
            return steps[std::min(static_cast<std::size_t>(call), steps.size() - 1)];
          },
          keep_timestamps) {}

core::Task<std::optional<looks::FaceSample>> ScriptedFaceSampler::SampleAsync(
    core::CancellationToken cancellation) {
  // Counted before the delay, so Calls() runs ahead of Answered() while an answer is pending.
  const int call = calls_.fetch_add(1);
  Step step = script_(call, clock_.Now());
  if (step.Delay > core::Duration::zero()) {
    co_await core::Delay(clock_, step.Delay,
                         step.IgnoresCancellation ? core::CancellationToken{} : cancellation);
  }
  // Stamped after the delay, so the time is that of the answer, not of the call.
  if (step.Sample && !keep_timestamps_) step.Sample->Timestamp = clock_.Now();
  answered_.fetch_add(1);
  co_return step.Sample;
}

}  // namespace lumora::testing
