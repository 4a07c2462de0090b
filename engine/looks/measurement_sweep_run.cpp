// The measuring run: reference and noise readings, each light's check and levels, the choice of
// exposure basis and the profile; and the single probe with the operations that choose probes.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/app_log.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/measurement_sweep.h"
#include "engine/util/hue_colour.h"

namespace lumora::looks {
namespace {

using Sweep = LightingMeasurer::MeasurementSweep;
using util::LinearRgb;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

core::LightIntent Off() { return core::LightIntent{.Power = false}; }

// Picks out the failures a run can carry on after. Anything else, such as cancellation or a driver
// error, gives false, and the callers then rethrow it.
bool IsFaceFailure(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const NoFaceException&) {
    return true;
  } catch (const UnstableFaceException&) {
    return true;
  } catch (...) {
    return false;
  }
}

// A missing face has no reason to give, so it yields no value and compares unequal to both Moving
// and TooBright where callers test for those.
std::optional<FaceInstability> InstabilityOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const UnstableFaceException& u) {
    return u.Reason();
  } catch (...) {
    return std::nullopt;
  }
}

// A state value the driver reported, or the asked-for one when the driver reported nonsense.
double Finite(double reported, double fallback) {
  return std::isfinite(reported) ? reported : fallback;
}

double Seconds(core::TimePoint from, core::TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

// The sampler and the clock are kept as pointers and must outlive the sweep. RunAsync needs this
// constructor, because the two-argument one leaves both pointers null.
Sweep::MeasurementSweep(LightingMeasurer& measurer, std::vector<LightPtr> lights,
                        IFaceSampler& sampler, core::IClock& time, FaceSource source,
                        ProgressSink progress, core::CancellationToken cancellation)
    : Measurer(measurer),
      Lights(std::move(lights)),
      Sampler(&sampler),
      Time(&time),
      Source(source),
      Progress(std::move(progress)),
      Cancellation(std::move(cancellation)) {}

// The first field present decides the text, so an output that carries nothing but a mode reads as
// white.
std::string Sweep::Describe(const LightOutput& o) {
  if (o.TemperatureK) return fmt::format("white {:.0f} K", *o.TemperatureK);
  if (o.HueDegrees) return fmt::format("colour {:.0f}°", *o.HueDegrees);
  if (o.Rgbw) {
    return fmt::format("RGBW {:.0f}/{:.0f}/{:.0f}/{:.0f}", o.Rgbw->Red, o.Rgbw->Green, o.Rgbw->Blue,
                       o.Rgbw->White);
  }
  return "white";
}

void Sweep::Report(const std::string& text, const LightPtr& light, bool checking) {
  if (!Progress) return;
  MeasureProgress p;
  p.Text = text;
  const double c = Steps.ProbesInStep;
  // Probes within a step creep towards the next step without reaching it, as their number is not
  // known ahead. With 3 of 10 steps done, one probe gives 3.5 / 10 = 0.35 and two give about
  // 0.367.
  p.Fraction = Steps.Total > 0 ? (Steps.Done + c / (c + 1)) / Steps.Total : 0;
  for (const auto& l : Lights) {
    auto it = Influences.find(l->Id());
    if (it != Influences.end()) p.Measured.push_back(it->second);
  }
  if (light) {
    MeasuringLight m;
    m.Id = light->Id();
    m.Name = light->Name();
    for (std::size_t i = 0; i < Order.size(); ++i) {
      if (Order[i]->Id() == light->Id()) m.Number = static_cast<std::int32_t>(i) + 1;
    }
    m.Count = static_cast<std::int32_t>(Order.size());
    m.Checking = checking;
    p.Light = m;
  }
  // Called with no lock held; the sink is the caller's.
  Progress(p);
}

// One probe reads the face with the light off, on and off again, and takes the difference between
// the lit reading and the two unlit ones as the light's response. The closing unlit reading is
// kept in PendingBefore to open the next probe, which saves a reading. Throws when the face moved
// between readings; a shifted camera control instead marks the probe as rejected.
core::Task<MeasurementProbe> Sweep::Measure(LightPtr light, LightOutput output, bool checking,
                                            bool retried, double level) {
  const std::string id = light->Id();
  const int n = ++ProbeCounts[id];
  Steps.ProbesInStep += 1;
  const std::string description = Describe(output);
  Report(fmt::format("{} {}: {}, brightness {}% (probe {})...", checking ? "Checking" : "Measuring",
                     light->Name(), description, Level(level), n),
         light, checking);

  const bool reused = PendingBefore.has_value();
  FaceSample before;
  if (reused) {
    before = std::move(*PendingBefore);
    // Cleared before the next await, so a probe that throws leaves nothing behind and the one
    // after it starts from a fresh unlit reading.
    PendingBefore.reset();
  } else {
    co_await LightingMeasurer::WriteAsync(light, Off(), Cancellation);
    before = co_await FaceReadings::ReadAsync(*Sampler, *Time, 3, Cancellation, std::nullopt,
                                              RelativeNoise);
  }
  co_await LightingMeasurer::WriteAsync(light, output.Intent(level), Cancellation);
  // The state is taken while the light is still on; after the next write it would describe the
  // light switched off.
  const core::LightControlState state = light->State();
  const StepReading lit =
      co_await FaceReadings::ReadStepAsync(*Sampler, *Time, 3, Cancellation, RelativeNoise);
  co_await LightingMeasurer::WriteAsync(light, Off(), Cancellation);
  const StepReading after =
      co_await FaceReadings::ReadStepAsync(*Sampler, *Time, 3, Cancellation, RelativeNoise);

  auto pair_ok = [](const FaceSample& a, const FaceSample& b) {
    return FaceReadings::AreSameSubject(a, b) && FaceReadings::SamePose(a, b);
  };
  // Each reading is held against the run's reference and also against the other two, so a slow
  // drift that stays close to the reference in each step can still be caught.
  const bool same = LightingMeasurer::SameSubjectAndPose(Reference, before) &&
                    LightingMeasurer::SameSubjectAndPose(Reference, lit.Settled) &&
                    LightingMeasurer::SameSubjectAndPose(Reference, after.Settled) &&
                    pair_ok(before, lit.Settled) && pair_ok(before, after.Settled) &&
                    pair_ok(lit.Settled, after.Settled);
  if (!same) {
    // A stale "before" from the previous probe may be what moved: try once from a fresh one.
    if (reused && !retried && LightingMeasurer::SameSubjectAndPose(Reference, after.Settled)) {
      PendingBefore = after.Settled;
      // Passing true for retried limits this to one repeat. The repeat counts as a probe of its
      // own in the progress text.
      co_return co_await Measure(light, output, checking, true, level);
    }
    throw UnstableFaceException(FaceInstability::Moving);
  }
  PendingBefore = after.Settled;

  const double r = Seconds(before.Timestamp, after.Settled.Timestamp);
  // The baseline is the unlit light at the moment of the lit reading, on a straight line between
  // the two unlit ones. With readings at 0, 2 and 5 seconds the weight is 0.4, so before counts
  // 60% and after 40%. Equal timestamps fall back to one half.
  const double weight =
      r > 0 ? std::clamp(Seconds(before.Timestamp, lit.Settled.Timestamp) / r, 0.0, 1.0) : 0.5;
  RgbList baseline;
  double x = 0;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const LinearRgb b = i < before.Regions.size() ? before.Regions[i].Mean : LinearRgb{};
    const LinearRgb a =
        i < after.Settled.Regions.size() ? after.Settled.Regions[i].Mean : LinearRgb{};
    baseline.push_back(b * (1 - weight) + a * weight);
    x += baseline.back().Y();
  }
  x /= static_cast<double>(kRegionCount);
  // Needs the baseline and its mean x from the loop above, because the exposure estimate is a
  // ratio to the unlit face.
  const ExposureResult exposure = ExposureOf(before, lit, after, baseline, x);
  const bool changed = LightingMeasurer::FixedControlsChanged(Reference, before) ||
                       LightingMeasurer::FixedControlsChanged(before, lit.Settled) ||
                       LightingMeasurer::FixedControlsChanged(before, after.Settled);
  if (changed) Incomplete(*light);

  const core::LightCapabilities caps = light->Capabilities();
  // The response is filed under what the light reports it did, which may differ from what was
  // asked, for instance when a driver rounds the level.
  const double brightness = Finite(state.Brightness, level);
  const int band = LightResponseSample::BrightnessBand(caps, brightness);
  LightOutput actual;
  if (output.Mode) actual.Mode = state.Mode ? state.Mode : output.Mode;
  if (output.TemperatureK) actual.TemperatureK = Finite(state.TemperatureK, *output.TemperatureK);
  if (output.HueDegrees) {
    // A light that reports no hue has it worked out from its reported colour.
    const double hue =
        state.HueDegrees ? *state.HueDegrees : util::HueColour::FromColour(state.Colour);
    actual.HueDegrees = Finite(hue, *output.HueDegrees);
  }
  if (output.Tint) actual.Tint = Finite(state.Tint, *output.Tint);
  if (output.Rgbw) {
    const core::RgbwLevels& s = state.Rgbw;
    const core::RgbwLevels& o = *output.Rgbw;
    actual.Rgbw = core::RgbwLevels{Finite(s.Red, o.Red), Finite(s.Green, o.Green),
                                   Finite(s.Blue, o.Blue), Finite(s.White, o.White)};
  }
  auto finish = [&](LightResponseSample sample) {
    sample.Output = actual;
    sample.Brightness = brightness;
    sample.Band = band;
    sample.Noise = Noise;
    return sample;
  };
  auto recorded = std::make_shared<const LightResponseSample>(finish(Sweep::ResponseAt(
      before, lit.Settled, after.Settled, baseline, weight, exposure.Scale, changed)));
  if (exposure.Moved) {
    // A corrected sample gets an uncorrected twin, because whether the corrections hold is decided
    // for the whole run in Basis, long after this probe. The key is the address of the recorded
    // object, so a copy of the sample would not be found.
    PlainResponses[recorded.get()] = std::make_shared<const LightResponseSample>(finish(
        Sweep::ResponseAt(before, lit.Settled, after.Settled, baseline, weight, 1, changed)));
  }
  // RescaleToOpening divides by this baseline mean later, so it is stored for each recorded
  // sample, corrected or not.
  ResponseScales[recorded.get()] = x;

  MeasurementProbe probe;
  probe.Before = before;
  probe.Reading = lit.Settled;
  probe.After = after.Settled;
  probe.Response = *recorded;
  probe.Recorded = recorded;
  probe.Rejected = changed;
  probe.RequestedOutput = output;

  std::string label = Level(brightness) + "%";
  // The light's first output is noted by level alone; other outputs put their description in
  // front.
  if (!(output == LightingMeasurer::Outputs(caps).front())) label = description + " " + label;
  if (changed) {
    Note(*light, label + " camera setting moved");
  } else {
    std::string note = label + fmt::format(" {:.3f}", FaceSample::MeanY(lit.Settled));
    if (exposure.Moved) note += " (re-adjusted: " + exposure.Text.value_or("") + ")";
    Note(*light, std::move(note));
    // Set even when the light itself was too weak to detect, since NotDetected must then answer
    // uncertain. The counters below take detectable probes alone, as Basis compares them with each
    // other.
    if (exposure.Moved) Exposure.Readjusted = true;
    if (LightingMeasurer::Detectable(probe)) {
      Exposure.DetectableProbes += 1;
      if (exposure.Moved) Exposure.ReadjustedProbes += 1;
      if (exposure.PatternLow) Exposure.PatternProbes += 1;
    }
  }
  co_return probe;
}

// Wraps Measure so that face failures and rejected probes come back as no value while other errors
// pass through. Apart from a moved face, such a result also lowers the light's ceiling, which
// keeps LevelsAsync from asking for that level or a higher one again.
core::Task<std::optional<MeasurementProbe>> Sweep::TryProbe(LightPtr light, LightOutput output,
                                                            bool checking, double level) {
  // The exception is carried out of the handler because co_await is not allowed inside a catch
  // block, and the light still has to be switched off.
  std::exception_ptr failure;
  try {
    MeasurementProbe probe = co_await Measure(light, output, checking, false, level);
    if (!probe.Rejected) co_return probe;
  } catch (...) {
    failure = std::current_exception();
    if (!IsFaceFailure(failure)) throw;
  }
  if (failure) {
    Incomplete(*light);
    Note(*light, Level(level) + "% " + LightingMeasurer::Outcome(failure));
    co_await LightingMeasurer::WriteAsync(light, Off(), Cancellation);
    // Movement says nothing about the level, so the ceiling stays where it was and the same level
    // may be tried again.
    if (InstabilityOf(failure) == FaceInstability::Moving) co_return std::nullopt;
  }
  auto it = Ceilings.find(light->Id());
  // The ceiling can only fall: failures at 60 and then 40 leave 40, and a later one at 50 does not
  // raise it.
  Ceilings[light->Id()] = std::min(level, it != Ceilings.end() ? it->second : kInfinity);
  co_return std::nullopt;
}

// Looks for a level at which the light shows clearly, in at most three probes. A readable probe
// without a clear change raises the lower bound and a failed one sets the upper bound. Returns the
// first detectable probe, else the last readable one, else nothing.
core::Task<std::optional<MeasurementProbe>> Sweep::SearchAsync(LightPtr light, LightOutput output) {
  const core::LightCapabilities caps = light->Capabilities();
  double low = 0, high = kInfinity;
  std::optional<MeasurementProbe> best;
  std::optional<double> level = LightingMeasurer::FirstLevel(caps);
  for (int attempt = 0; attempt < 3 && level; ++attempt) {
    auto probe = co_await TryProbe(light, output, true, *level);
    if (probe && LightingMeasurer::Detectable(*probe)) co_return probe;
    if (probe) {
      best = std::move(probe);
      low = *level;
    } else {
      high = *level;
    }
    level = LightingMeasurer::NextLevel(caps, low, high);
  }
  // The light was unseen at a readable level, yet some level failed, so it might have shown in
  // between. The mark makes NotDetected answer uncertain rather than noncontributing.
  if (best && std::isfinite(high)) best->Rejected = true;
  co_return best;
}

// When the first output gives no clear change, one output of each further mode is tried, in case
// the light is stronger there. A rejected or missing result skips this, because it leaves no sound
// level to compare at.
core::Task<std::optional<MeasurementProbe>> Sweep::CheckAsync(LightPtr light) {
  const auto outputs = LightingMeasurer::Outputs(light->Capabilities());
  auto current = co_await SearchAsync(light, outputs.front());
  if (current && !current->Rejected && !LightingMeasurer::Detectable(*current)) {
    std::vector<std::optional<std::string>> modes{outputs.front().Mode};
    // The other modes are tried at the level the first one was read at, so the totals compared
    // below belong to about the same brightness.
    const double level = current->Response.Brightness;
    for (std::size_t i = 1; i < outputs.size(); ++i) {
      if (std::find(modes.begin(), modes.end(), outputs[i].Mode) != modes.end()) continue;
      modes.push_back(outputs[i].Mode);
      auto probe = co_await TryProbe(light, outputs[i], true, level);
      // A tie keeps the earlier output, so the first one wins unless another mode is really
      // stronger.
      if (probe &&
          LightingMeasurer::Total(probe->Response) > LightingMeasurer::Total(current->Response)) {
        current = std::move(probe);
      }
      if (LightingMeasurer::Detectable(*current)) break;
    }
  }
  co_return current;
}

// Extends a successful check to several brightness levels of the same output. Lights with banded
// brightness get one probe per remaining band level; others get up to three levels spread upwards
// from the check, followed by the preset hues.
core::Task<std::vector<SamplePtr>> Sweep::LevelsAsync(LightPtr light, MeasurementProbe check) {
  const core::LightCapabilities caps = light->Capabilities();
  const LightOutput output = check.RequestedOutput;
  // Looked up afresh at each use, because any TryProbe in between may have lowered it.
  auto ceiling = [&] {
    auto it = Ceilings.find(light->Id());
    return it != Ceilings.end() ? it->second : kInfinity;
  };
  std::vector<MeasurementProbe> probes{check};
  auto responses_of = [](const std::vector<MeasurementProbe>& ps) {
    std::vector<SamplePtr> out;
    for (const auto& p : ps) out.push_back(p.Recorded);
    return out;
  };
  if (caps.HasBandedBrightness) {
    for (std::size_t i = 1; i < kBandLevels.size(); ++i) {
      const double level = kBandLevels[i];
      if (level != check.Response.Brightness && level < ceiling()) {
        if (auto p = co_await TryProbe(light, output, false, level)) probes.push_back(*p);
      }
      // Skipped and failed levels count as done too; otherwise the progress would fall short of
      // its total.
      Steps.Done += 1;
      Steps.ProbesInStep = 0;
    }
    co_return responses_of(probes);
  }
  double exponent = 1.3;
  int failures = 0;
  while (probes.size() < 3 && failures < 2) {
    const MeasurementProbe last = probes.back();
    double top = LightingMeasurer::PredictedTop(last, exponent);
    const double c = ceiling();
    // At or over the ceiling, the geometric mean of the last level and the ceiling is taken
    // instead: 20 under a ceiling of 80 gives 40.
    if (top >= c) top = std::floor(std::sqrt(last.Response.Brightness * c));
    // A level too close to the last one adds little, so the next must be at least 25% higher, or
    // 10% when it is the full 100. From 20 the search goes on at 25 or more; from 85 it still
    // tries 100, since 93.5 is enough.
    const double f = top == 100 ? 1.1 : 1.25;
    if (top < f * last.Response.Brightness) break;
    if (auto p = co_await TryProbe(light, output, false, top)) {
      // The first guess gives way to the exponent measured between the last two levels, so the
      // next prediction follows this light.
      exponent = LightingMeasurer::Exponent(last.Response, p->Response);
      probes.push_back(*p);
    } else {
      // After a failure that lowered the ceiling the next round aims lower; after movement it
      // repeats the same level. The second failure ends the loop.
      failures += 1;
    }
  }
  // With just two levels read, one between them is added. It is inserted in the middle so that the
  // probes stay ordered as they were, from the check upwards.
  if (probes.size() == 2) {
    const auto m = LightingMeasurer::MiddleLevel(probes[0].Response, probes[1].Response);
    if (m && *m < ceiling()) {
      if (auto p = co_await TryProbe(light, output, false, *m)) {
        probes.insert(probes.begin() + 1, *p);
      }
    }
  }
  Steps.Done += 1;
  Steps.ProbesInStep = 0;
  std::vector<double> levels;
  for (const auto& p : probes) levels.push_back(p.Response.Brightness);
  // Highest first, because PresetHuesAsync takes the first level at which a hue can be read.
  std::sort(levels.begin(), levels.end(), std::greater<>());
  auto out = responses_of(probes);
  auto hues = co_await PresetHuesAsync(light, output, levels);
  out.insert(out.end(), hues.begin(), hues.end());
  co_return out;
}

// Adds one response per preset hue for lights with a hue control and returns an empty list for the
// others. A hue is tried from the brightest level down, and moves to the next level only after a
// reading that was too bright.
core::Task<std::vector<SamplePtr>> Sweep::PresetHuesAsync(LightPtr light, LightOutput output,
                                                          std::vector<double> levels) {
  std::vector<SamplePtr> out;
  const auto tone = LightingMeasurer::ToneWith(light->Capabilities(), core::ToneControl::Hue);
  if (!tone) co_return out;
  for (double hue : LightingPresets::Hues()) {
    LightOutput o;
    o.Mode = tone->Id;
    o.HueDegrees = hue;
    // The hue the levels were measured with needs no second probe, but its step is still counted
    // below.
    if (!(o == output)) {
      for (double level : levels) {
        std::exception_ptr failure;
        try {
          // Measure is called directly rather than through TryProbe, so a hue that fails does not
          // lower the light's ceiling or mark the light as incomplete.
          MeasurementProbe p = co_await Measure(light, o, false, false, level);
          if (!p.Rejected) out.push_back(p.Recorded);
          // A completed probe ends the hue even if it was rejected; then the hue simply adds no
          // response.
          break;
        } catch (...) {
          failure = std::current_exception();
          if (!IsFaceFailure(failure)) throw;
        }
        // Too bright: try the next lower level; any other face failure ends this hue.
        if (InstabilityOf(failure) != FaceInstability::TooBright) break;
      }
    }
    Steps.Done += 1;
    Steps.ProbesInStep = 0;
  }
  co_return out;
}

core::Task<std::optional<FaceSample>> Sweep::ReadClosingAsync() {
  auto timer = core::CancellationSource::Linked({Cancellation});
  // The linked source fires on the run's own cancellation or after ten seconds, whichever comes
  // first.
  timer.CancelAfter(*Time, std::chrono::seconds(10));
  // Bounded by the timer; the count only guards against a sampler that never waits.
  for (int attempt = 0; attempt < 100000; ++attempt) {
    try {
      FaceSample reading = co_await FaceReadings::ReadAsync(*Sampler, *Time, 5, timer.Token(),
                                                            std::nullopt, RelativeNoise);
      // A reading of a face that has moved away from the reference is dropped and another is
      // taken.
      if (LightingMeasurer::SameSubjectAndPose(Reference, reading)) co_return reading;
    } catch (const NoFaceException&) {
    } catch (const UnstableFaceException&) {
    } catch (const core::OperationCanceled&) {
      // Both causes arrive as the same exception, so the run's own token is asked. A user's
      // cancellation goes on up, while the timeout just means there is no closing reading.
      if (Cancellation.IsCancellationRequested()) throw;
      co_return std::nullopt;
    }
    // Face failures are swallowed above, so a timer that ran out during one of them is noticed
    // here.
    if (timer.IsCancellationRequested()) {
      Cancellation.ThrowIfCancellationRequested();
      co_return std::nullopt;
    }
  }
  co_return std::nullopt;
}

// Lights one lamp after another until the face can be read, and leaves the successful one on as
// the base light for the run. No value means that no ready light helped; each light tried has then
// been switched off again.
core::Task<std::optional<FaceSample>> Sweep::FindReferenceAsync() {
  for (const auto& light : Lights) {
    if (light->State().Availability != core::LightAvailability::Ready) continue;
    const core::LightCapabilities caps = light->Capabilities();
    const LightOutput output = LightingMeasurer::Outputs(caps).front();
    // A reading that is too bright sets the upper bound and any other face failure the lower one,
    // so a face not found at 20 sends the search above 20.
    double low = 0, high = kInfinity;
    std::optional<double> level = LightingMeasurer::FirstLevel(caps);
    for (int attempt = 0; attempt < 3 && level; ++attempt) {
      co_await LightingMeasurer::WriteAsync(light, output.Intent(*level), Cancellation);
      std::exception_ptr failure;
      try {
        FaceSample reading =
            co_await FaceReadings::ReadAsync(*Sampler, *Time, 5, Cancellation, std::nullopt, 0.02);
        Base.Light = light;
        Base.Output = output;
        // The level is taken from the light's state rather than from the request, as AmbientOf
        // later subtracts the share for this brightness.
        Base.Brightness = light->State().Brightness;
        Note(*light, fmt::format("base {}% {:.3f}", Level(*level), FaceSample::MeanY(reading)));
        co_return reading;
      } catch (...) {
        failure = std::current_exception();
        if (!IsFaceFailure(failure)) throw;
      }
      (InstabilityOf(failure) == FaceInstability::TooBright ? high : low) = *level;
      Note(*light, "base " + Level(*level) + "% " + LightingMeasurer::Outcome(failure));
      level = LightingMeasurer::NextLevel(caps, low, high);
    }
    co_await LightingMeasurer::WriteAsync(light, Off(), Cancellation);
  }
  co_return std::nullopt;
}

}  // namespace lumora::looks

namespace lumora::looks {

std::vector<LightingMeasurer::LightPtr> Sweep::LightsButBase() const {
  std::vector<LightPtr> out;
  for (const auto& l : Lights) {
    // Without a base light the list is complete.
    if (!Base.Light || l->Id() != Base.Light->Id()) out.push_back(l);
  }
  return out;
}

// Steps 1 to 3: the face before anything changes, then every light off.
core::Task<std::optional<FaceSample>> Sweep::OpeningAsync() {
  std::optional<FaceSample> opening;
  // A face that cannot be read yet is no reason to stop: opening stays empty and NoiseAsync skips
  // its comparison. Cancellation and other errors do pass through.
  try {
    opening =
        co_await FaceReadings::ReadAsync(*Sampler, *Time, 5, Cancellation, std::nullopt, 0.02);
  } catch (const NoFaceException&) {
  } catch (const UnstableFaceException&) {
  }
  Report("Measuring room lighting with the lights off...", nullptr, false);
  for (const auto& light : Lights)
    co_await LightingMeasurer::WriteAsync(light, Off(), Cancellation);
  co_return opening;
}

// Step 4: the lights-off reference, or a base light that keeps the face visible; true when the
// camera's exposure re-adjusted after the lights went off.
core::Task<bool> Sweep::LightsOffReferenceAsync() {
  std::exception_ptr dark_failure;
  std::optional<StepReading> step;
  try {
    step = co_await FaceReadings::ReadStepAsync(*Sampler, *Time, 5, Cancellation, 0.02);
  } catch (...) {
    dark_failure = std::current_exception();
    if (!IsFaceFailure(dark_failure)) throw;
  }
  if (!step) {
    auto found = co_await FindReferenceAsync();
    // If no light makes the face readable, the caller gets the first reading's failure, which
    // explains more than an empty search. An empty step implies that this exception was stored.
    if (!found) std::rethrow_exception(dark_failure);
    Reference = std::move(*found);
    co_return false;
  }
  Reference = step->Settled;
  const double mean = FaceSample::MeanY(step->Settled);
  // The mean must have climbed over 3% above its trough and by more than a fifth of the fall. Peak
  // 0.5, trough 0.1 and settled 0.2 pass, as 0.08 < 0.1; settled at 0.15 does not, as 0.08 > 0.05.
  const bool readjusted = FaceReadings::ExposureMayMove(step->Settled.Camera) &&
                          mean > 1.03 * step->TroughY &&
                          (step->PeakY - step->TroughY) * 0.2 < mean - step->TroughY;
  if (readjusted) {
    // A base light is preferred once the exposure has moved. When none is found the lights-off
    // reading stays the reference, and the result is true either way.
    if (auto found = co_await FindReferenceAsync()) Reference = std::move(*found);
  }
  co_return readjusted;
}

// Steps 5 and 6: the same face as at the opening; the noise of a reading.
core::Task<void> Sweep::NoiseAsync(const std::optional<FaceSample>& opening) {
  // Compared after the lights went off, so someone who moved during the opening steps ends the run
  // before any light is probed.
  if (opening && !LightingMeasurer::SameSubjectAndPose(*opening, Reference)) {
    throw UnstableFaceException(FaceInstability::Moving);
  }
  const auto samples = co_await FaceReadings::TakeAsync(*Sampler, *Time, 5, nullptr, Cancellation);
  Noise = std::max(FaceReadings::NoiseOf(samples), 1e-6);
  // Relative to the reference mean: noise of 0.001 on a mean of 0.1 gives 0.01. The lower limits
  // keep a nearly black face from dividing by zero and a very steady one from demanding impossible
  // precision. The probes pass this value to their readings, so it has to be set before the first
  // check.
  RelativeNoise = std::max(Noise / std::max(FaceSample::MeanY(Reference), 0.001), 0.002);
  Steps.Done += 1;
  Steps.ProbesInStep = 0;
}

// Step 7: a first look at every light but the base light.
core::Task<Sweep::Checks> Sweep::FirstChecksAsync() {
  Checks checks;
  // Report takes a light's number and the count from this list, so it is set before the first
  // progress text.
  Order = LightsButBase();
  for (const auto& light : Order) {
    Report("Checking " + light->Name() + "...", light, true);
    if (auto check = co_await CheckAsync(light)) {
      checks[light->Id()] = *check;
    } else {
      // A light with no usable check gets its entry at once, so the progress reports from here on
      // include it.
      Influences[light->Id()] =
          LightingMeasurer::Influence(*light, {}, LightContribution::Uncertain);
    }
    Steps.Done += 1;
    Steps.ProbesInStep = 0;
  }
  co_return checks;
}

// Step 8 for the base light: another light already measured, lit near the reference brightness,
// keeps the face visible while the base light is checked; false when there is none.
core::Task<bool> Sweep::HandOverBaseAsync(LightPtr light, Checks& checks) {
  using M = LightingMeasurer;
  const std::string id = light->Id();
  LightPtr substitute;
  // Takes the first other light, in run order, whose check was detectable. This works because the
  // base light is handled last, when the others already have their levels.
  for (const auto& other : Lights) {
    auto it = checks.find(other->Id());
    if (other->Id() != id && it != checks.end() && M::Detectable(it->second)) {
      substitute = other;
      break;
    }
  }
  auto sub_influence = substitute ? Influences.find(substitute->Id()) : Influences.end();
  if (sub_influence == Influences.end() || !sub_influence->second->Responses ||
      sub_influence->second->Responses->empty()) {
    Incomplete(*light);
    Influences[id] = M::Influence(*light, {}, LightContribution::Uncertain);
    // The steps for the levels are counted as done along with the one for the check, as neither
    // will run.
    Steps.Done += M::DetailSteps(*light) + 1;
    Steps.ProbesInStep = 0;
    co_return false;
  }
  const double target = std::max(FaceSample::MeanY(Reference), 1e-6);
  const auto& responses = *sub_influence->second->Responses;
  const auto first_output = responses.front()->Output;
  SamplePtr best;
  double best_miss = kInfinity;
  for (const auto& r : responses) {
    // Limited to the output of the first response, so the preset hues added after the levels are
    // passed over.
    if (r->Output != first_output) continue;
    double mean = 0;
    for (std::size_t i = 0; i < kRegionCount; ++i) mean += (*r->Delta)[i].Y();
    mean /= static_cast<double>(kRegionCount);
    // The miss is a ratio, so half and double the target are equally far off: for 0.1, both 0.05
    // and 0.2 miss by about 0.693.
    const double miss = std::abs(std::log(std::max(mean, 1e-6) / target));
    if (miss < best_miss) {
      best_miss = miss;
      best = r;
    }
  }
  // RescaleToOpening needs this exact sample to work out the baseline the base light was measured
  // over.
  Substitute = best;
  Base.Output = best->Output;
  Base.Brightness = best->Brightness;
  // The substitute comes on before the base light goes off, so the face is not left dark in
  // between.
  co_await M::WriteAsync(substitute, best->Output.value_or(LightOutput{}).Intent(best->Brightness),
                         Cancellation);
  co_await M::WriteAsync(light, Off(), Cancellation);
  // The kept unlit reading was taken under the old base light and would be wrong as the start of
  // the next probe.
  PendingBefore.reset();
  Base.Light = substitute;
  // Without a check the light has no entry in checks, and LevelsOfAllAsync then records it as
  // uncertain.
  if (auto check = co_await CheckAsync(light)) checks[id] = *check;
  Steps.Done += 1;
  Steps.ProbesInStep = 0;
  co_return true;
}

// A light whose check showed no clear change: whether it does not reach the face or the run
// cannot tell.
void Sweep::NotDetected(const core::ILightController& light, const MeasurementProbe& check) {
  // Noncontributing is a firm statement, so it needs a quiet run. A rejected check, an exposure
  // that moved anywhere in the run, high noise or an already bright face each make the answer
  // uncertain.
  bool uncertain = check.Rejected || Exposure.Readjusted || Noise > 0.005 ||
                   FaceSample::MeanY(check.Before) > 0.4;
  const auto& camera = check.Reading.Camera;
  if (camera && camera->Controls && camera->Controls->Exposure &&
      camera->Controls->Exposure->State == CameraControlState::Automatic) {
    // An automatic exposure may have cancelled out the light's effect even though no move was
    // seen.
    uncertain = true;
  }
  for (std::size_t i = 0; i < kRegionCount && check.Response.Delta; ++i) {
    // One region above twice the noise is enough to doubt that the light misses the face, even if
    // the check as a whole was not detectable.
    if ((*check.Response.Delta)[i].Y() > 2 * Noise) uncertain = true;
  }
  std::vector<SamplePtr> alone;
  // A sound probe is kept with the influence even though it showed no clear change; a rejected one
  // is not.
  if (!check.Rejected) alone.push_back(check.Recorded);
  Influences[light.Id()] = LightingMeasurer::Influence(
      light, alone, uncertain ? LightContribution::Uncertain : LightContribution::Noncontributing);
  // No levels will be measured for this light, so their steps are counted as done here.
  Steps.Done += LightingMeasurer::DetailSteps(light);
  Steps.ProbesInStep = 0;
}

// Step 8: levels, the base light last.
core::Task<void> Sweep::LevelsOfAllAsync(Checks& checks) {
  using M = LightingMeasurer;
  Order = LightsButBase();
  // The base light comes last because it can be switched off only when another measured light is
  // able to take its place.
  if (Base.Light) Order.push_back(Base.Light);
  const std::vector<LightPtr> order = Order;
  for (const auto& light : order) {
    const std::string id = light->Id();
    if (Base.Light && id == Base.Light->Id()) {
      // On false the hand-over has already stored the influence and counted the steps, so nothing
      // is left to do for this light.
      if (!co_await HandOverBaseAsync(light, checks)) continue;
    }
    auto c = checks.find(id);
    if (c == checks.end()) {
      Influences[id] = M::Influence(*light, {}, LightContribution::Uncertain);
      Steps.Done += M::DetailSteps(*light);
      Steps.ProbesInStep = 0;
      continue;
    }
    const MeasurementProbe& check = c->second;
    if (!M::Detectable(check)) {
      NotDetected(*light, check);
      continue;
    }
    auto responses = co_await LevelsAsync(light, check);
    // One response with a confidence of 0.5 or more is enough; if all fall below, the light keeps
    // its responses but counts as uncertain.
    const bool confident = std::any_of(responses.begin(), responses.end(),
                                       [](const SamplePtr& r) { return r->Confidence >= 0.5; });
    Influences[id] =
        M::Influence(*light, responses,
                     confident ? LightContribution::Contributing : LightContribution::Uncertain);
  }
}

// Step 9: how far the responses can be trusted against the camera's exposure.
ExposureBasis Sweep::Basis() const {
  // Corrections are trusted when at least two probes re-adjusted and they make up half or more of
  // the detectable ones. Two of four qualify, as 4 < 4 is false; two of five do not and give
  // Fixed.
  if (Exposure.ReadjustedProbes >= 2 &&
      !(2 * Exposure.ReadjustedProbes < Exposure.DetectableProbes)) {
    // More than half of the detectable probes must have had a low step pattern: with five
    // detectable, three give PatternOnly and two give StepScaled.
    return Exposure.DetectableProbes < 2 * Exposure.PatternProbes ? ExposureBasis::PatternOnly
                                                                  : ExposureBasis::StepScaled;
  }
  return ExposureBasis::Fixed;
}

// The reference's region statistics without the opening base light's share.
StatisticsList Sweep::ReferenceStatistics(const SweepBase& opening,
                                          const RgbList& opening_ambient) const {
  InfluencePtr opening_influence;
  if (opening.Light) {
    auto it = Influences.find(opening.Light->Id());
    if (it != Influences.end()) opening_influence = it->second;
  }
  LightResponseBracket bracket;
  if (opening_influence && opening.Output) {
    // Uses the output and brightness the base light had when the reference was taken, not those of
    // a later substitute.
    bracket = opening_influence->ResponseBracket(*opening.Output, std::nullopt, opening.Brightness);
  }
  StatisticsList statistics;
  for (std::size_t i = 0; i < Reference.Regions.size(); ++i) {
    const auto& st = Reference.Regions[i].Statistics;
    if (!st) {
      statistics.push_back(std::nullopt);
      continue;
    }
    const int region = static_cast<int>(i);
    RegionStatistics s = *st;
    const double shadow =
        std::max(st->ShadowY - (bracket.IsMeasured() ? bracket.Shadow(region) : 0), 0.0);
    // The highlight is held at or above the shadow, which std::clamp below requires of its bounds.
    // The order of these lines therefore matters.
    const double highlight =
        std::max(shadow, st->HighlightY - (bracket.IsMeasured() ? bracket.Highlight(region) : 0));
    s.ShadowY = shadow;
    // The median follows the region's ambient luminance, kept between shadow and highlight. A
    // region missing from the ambient list counts as 0 and so lands on the shadow.
    s.MedianY =
        std::clamp(i < opening_ambient.size() ? opening_ambient[i].Y() : 0.0, shadow, highlight);
    s.HighlightY = highlight;
    statistics.push_back(s);
  }
  return statistics;
}

// The white reference of the subject, from the ambient light when the base lights contribute.
RgbList Sweep::SubjectReferenceFor(const SweepBase& opening, bool closed,
                                   const RgbList& ambient) const {
  auto contributing = [&](const LightPtr& l) {
    auto it = l ? Influences.find(l->Id()) : Influences.end();
    return it != Influences.end() && it->second->Contribution == LightContribution::Contributing;
  };
  // A base light's share can be taken out of the ambient light only if its influence is known.
  // With no base light at the opening there is nothing to take out.
  bool use_ambient = !opening.Light || contributing(opening.Light);
  // A closing reading was made under the current base light, which may be the substitute, so that
  // light has to pass the same test.
  if (closed && Base.Light) use_ambient = use_ambient && contributing(Base.Light);
  std::vector<InfluencePtr> in_order;
  for (const auto& l : Lights) {
    auto it = Influences.find(l->Id());
    if (it != Influences.end()) in_order.push_back(it->second);
  }
  return LightingMeasurer::SubjectReference(Measurer, in_order, ambient, use_ambient, Noise);
}

// Writes one line to the log for the whole run. Notes follow the order of Lights, not the order of
// probing, and lights without notes are left out.
void Sweep::LogCameraRun(const SweepBase& opening, bool readjusted_at_lights_off,
                         ExposureBasis basis) const {
  std::string state = "not reported";
  if (Reference.Camera && Reference.Camera->Controls && Reference.Camera->Controls->Exposure) {
    state = ToString(Reference.Camera->Controls->Exposure->State);
  }
  std::string base = opening.Light
                         ? opening.Light->Name() + " at " + Level(opening.Brightness) + "%"
                         : "lights off";
  std::string notes;
  for (const auto& l : Lights) {
    auto it = Notes.find(l->Id());
    if (it == Notes.end()) continue;
    if (!notes.empty()) notes += "; ";
    notes += l->Name() + ": ";
    for (std::size_t i = 0; i < it->second.size(); ++i) {
      notes += (i ? ", " : "") + it->second[i];
    }
  }
  core::AppLog::Info(
      "lighting",
      fmt::format("Measured with camera exposure {}: re-adjusted {}in {} of {} probes, base {}, "
                  "basis {}. {}",
                  state, readjusted_at_lights_off ? "after lights off and " : "",
                  Exposure.ReadjustedProbes, Exposure.DetectableProbes, base, ToString(basis),
                  notes));
}

ProfilePtr Sweep::MakeProfile(RgbList ambient, RgbList reference, StatisticsList statistics,
                              ExposureBasis basis) const {
  using M = LightingMeasurer;
  auto profile = std::make_shared<LightingProfile>();
  profile->Version = 2;
  profile->Source = Source;
  const auto wall = std::chrono::time_point_cast<Ticks>(Time->WallNow());
  // The time is stored as UTC with an offset of zero, whatever zone the machine is in.
  profile->MeasuredAt = MeasuredTime{TickTime{wall.time_since_epoch()}, std::chrono::minutes(0)};
  profile->Ambient = std::move(ambient);
  profile->Noise = Noise;
  profile->HeadYawDegrees = Reference.YawDegrees;
  profile->HeadPitchDegrees = Reference.PitchDegrees;
  std::vector<InfluencePtr> lights;
  for (const auto& l : Lights) {
    auto it = Influences.find(l->Id());
    // Each light of the run gets an entry; one that has no influence is written as uncertain with
    // no responses.
    lights.push_back(M::WithNominalLooks(
        *l,
        it != Influences.end() ? it->second : M::Influence(*l, {}, LightContribution::Uncertain)));
  }
  profile->Lights = std::move(lights);
  profile->Camera = Reference.Camera;
  profile->SubjectReference = std::move(reference);
  profile->ReferenceStatistics = std::move(statistics);
  profile->ExposureBasis = basis;
  return profile;
}

core::Task<ProfilePtr> LightingMeasurer::MeasurementSweep::RunAsync() {
  Steps.Total = LightingMeasurer::ProbeCount(Lights) + 2;
  const std::optional<FaceSample> opening = co_await OpeningAsync();
  const bool readjusted_at_lights_off = co_await LightsOffReferenceAsync();
  // Carried over from the lights-off step so that NotDetected stays cautious even if no later
  // probe sees the exposure move.
  Exposure.Readjusted = readjusted_at_lights_off;
  co_await NoiseAsync(opening);

  // Copied before the checks, because HandOverBaseAsync puts the substitute into Base. The
  // reference was taken under the opening base light, and the results below must subtract that
  // one.
  const SweepBase opening_base = Base;
  Checks checks = co_await FirstChecksAsync();
  co_await LevelsOfAllAsync(checks);

  // 9: the exposure basis.
  const ExposureBasis basis = Basis();
  std::optional<FaceSample> closing;
  // Either the corrected responses are brought to the reference's brightness or the uncorrected
  // ones replace them. This has to happen before AmbientOf, which predicts the base light's share
  // from these influences.
  if (basis != ExposureBasis::Fixed) {
    RescaleToOpening(opening_base.Light, opening_base.Output, opening_base.Brightness);
  } else {
    UsePlainResponses();
    Report("Measuring room lighting again...", nullptr, false);
    closing = co_await ReadClosingAsync();
  }

  // 10: results.
  const RgbList opening_ambient =
      AmbientOf(Reference, opening_base.Light, opening_base.Output, opening_base.Brightness);
  // The closing reading was taken under whatever Base holds now, so that light is subtracted.
  // Without a closing reading the opening values stand in, and the average below leaves them
  // unchanged.
  const RgbList closing_ambient =
      closing ? AmbientOf(*closing, Base.Light, Base.Output, Base.Brightness) : opening_ambient;
  StatisticsList statistics = ReferenceStatistics(opening_base, opening_ambient);
  Steps.Done = Steps.Total;
  Steps.ProbesInStep = 0;
  RgbList ambient;
  for (std::size_t i = 0; i < opening_ambient.size() && i < closing_ambient.size(); ++i) {
    // Averaging evens out a room that changed during the run: 0.10 at the start and 0.14 at the
    // end give 0.12.
    ambient.push_back((opening_ambient[i] + closing_ambient[i]) * 0.5);
  }
  RgbList reference = SubjectReferenceFor(opening_base, closing.has_value(), ambient);
  if (Source == FaceSource::Camera) LogCameraRun(opening_base, readjusted_at_lights_off, basis);
  Report(!IncompleteIds.empty()                      ? "Measured, but some lights couldn't be read"
         : !Measurer.RegionsWithoutReference.empty() ? "Measured without a white reference"
                                                     : "Measured",
         nullptr, false);
  co_return MakeProfile(std::move(ambient), std::move(reference), std::move(statistics), basis);
}

// Runs one sweep over the ordered lights and puts each light back as it was, whether the sweep
// succeeds, fails or is cancelled.
core::Task<ProfilePtr> LightingMeasurer::MeasureAsync(ProgressSink progress,
                                                      core::CancellationToken cancellation) {
  IncompleteLightIds.clear();
  RegionsWithoutReference.clear();
  const auto lights = OrderLights(Lights, Options, Clock->WallNow());
  // Saved before the sweep writes anything, in the same order as lights, since RestoreAsync is
  // handed both lists together.
  std::vector<core::LightControlState> saved;
  for (const auto& l : lights) saved.push_back(l->State());
  ProfilePtr profile;
  std::exception_ptr failure;
  try {
    MeasurementSweep sweep(*this, lights, *Sampler, *Clock, Source, std::move(progress),
                           cancellation);
    profile = co_await sweep.RunAsync();
  } catch (...) {
    failure = std::current_exception();
  }
  // Runs outside the handler because it awaits, and is not given the cancellation token, so a
  // cancelled run still restores the lights. The stored failure is thrown only afterwards.
  RestoreFailures = co_await RestoreAsync(lights, saved, Clock);
  if (failure) std::rethrow_exception(failure);
  co_return profile;
}

// Measures again just the lights the profile calls uncertain and returns a copy with their entries
// replaced. The given profile is not altered; when there is nothing to do or the results cannot be
// compared, that same object comes back.
core::Task<ProfilePtr> LightingMeasurer::RecheckUncertainAsync(
    ProfilePtr profile, ProgressSink progress, core::CancellationToken cancellation) {
  RestoreFailures.clear();
  IncompleteLightIds.clear();
  RegionsWithoutReference.clear();
  std::vector<std::string> ids;
  for (const auto& influence : profile->Lights.value_or(std::vector<InfluencePtr>{})) {
    if (!influence || influence->Contribution != LightContribution::Uncertain) continue;
    if (Options.IncludedLightIds &&
        std::find(Options.IncludedLightIds->begin(), Options.IncludedLightIds->end(),
                  influence->LightId) == Options.IncludedLightIds->end()) {
      // Lights the current options leave out stay uncertain, as the caller did not ask for them.
      continue;
    }
    ids.push_back(influence->LightId);
  }
  if (ids.empty() || Source != profile->Source) co_return profile;
  auto identity = [](const std::optional<CameraSampleMetadata>& m) {
    return m ? m->Identity : std::optional<CameraCaptureIdentity>{};
  };
  if (Source == FaceSource::Camera) {
    // A short reading first shows whether the camera is still the same and its settings can be
    // compared, before any light is switched.
    const FaceSample reading =
        co_await FaceReadings::ReadAsync(*Sampler, *Clock, 3, cancellation, std::nullopt, 0.02);
    if (identity(reading.Camera) != identity(profile->Camera)) {
      throw std::logic_error("Camera changed.");
    }
    if (!TryResponseScale(profile->Camera, reading.Camera)) co_return profile;
  }
  // The fresh run measures only those lights, ordered by what the profile knew of them.
  const LightingMeasurementOptions saved = Options;
  Options.IncludedLightIds = ids;
  Options.Previous = profile;
  ProfilePtr fresh;
  std::exception_ptr failure;
  try {
    fresh = co_await MeasureAsync(std::move(progress), cancellation);
  } catch (...) {
    failure = std::current_exception();
  }
  Options = saved;
  if (failure) std::rethrow_exception(failure);
  // Asked a second time because the camera may have been exchanged while the lights were being
  // measured.
  if (identity(fresh->Camera) != identity(profile->Camera)) {
    throw std::logic_error("Camera changed.");
  }
  double scale = 1;
  if (Source == FaceSource::Camera) {
    const auto s = TryResponseScale(profile->Camera, fresh->Camera);
    if (!s) co_return profile;
    // Brings the fresh responses to the camera settings of the old profile, so that old and new
    // entries can stand side by side. Other sources keep the factor 1.
    scale = *s;
  }
  // Starts from the old profile, so its ambient light, noise, reference and time of measurement
  // stay as they were.
  auto merged = std::make_shared<LightingProfile>(*profile);
  std::vector<InfluencePtr> lights;
  for (const auto& old : profile->Lights.value_or(std::vector<InfluencePtr>{})) {
    // A light that the fresh profile lacks gives null here and keeps its old entry, in its old
    // place.
    InfluencePtr now = old ? fresh->Find(old->LightId) : nullptr;
    // Only the re-measured lights change; ScaleResponse keeps a light whose factor is unusable.
    if (now && std::find(ids.begin(), ids.end(), old->LightId) != ids.end()) {
      lights.push_back(ScaleResponse(now, scale));
    } else {
      lights.push_back(old);
    }
  }
  merged->Lights = std::move(lights);
  co_return merged;
}

}  // namespace lumora::looks
