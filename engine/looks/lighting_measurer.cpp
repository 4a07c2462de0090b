/*
 * Turns readings of a face under single lights into a model of what each light does to it.
 * OrderLights ranks the lights, Outputs names the looks to try, and FirstLevel, NextLevel and
 * MiddleLevel pick brightnesses. Influence then condenses the responses into a peak, a rising
 * curve, colour steps and a direction; WithNominalLooks adds derived responses and runs Influence
 * again, and SubjectReference draws a per-region reference from the results. Most steps are pure
 * calculations. The exceptions are RestoreAsync, which writes saved states back through tasks held
 * in scope_, and SubjectReference, which records the regions it could not fill.
 */
#include "engine/looks/lighting_measurer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "engine/base/runtime/completion.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/model/argument_error.h"
#include "engine/looks/face_mesh.h"
#include "engine/looks/lighting_presets.h"
#include "engine/util/hue_colour.h"

namespace lumora::looks {
namespace {

using core::LightCapabilities;
using core::ToneControl;
using util::LinearRgb;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A response without a delta, or with too few regions, counts as no change, so sums over
// kRegionCount need no size check of their own.
double DeltaY(const LightResponseSample& r, std::size_t region) {
  return r.Delta && region < r.Delta->size() ? (*r.Delta)[region].Y() : 0;
}

// A response that names no output is treated as the default output, so it still compares equal to
// others of its kind.
LightOutput OutputOf(const LightResponseSample& r) { return r.Output.value_or(LightOutput{}); }

double MaxChannel(const LinearRgb& c) { return std::max({c.R, c.G, c.B}); }

// Index of the response whose output lies nearest the given one; the first on ties.
std::size_t NearestTo(const std::vector<SamplePtr>& responses, const LightOutput& target) {
  // An empty list also yields 0, which is no valid index, so callers must rule out an empty list
  // first.
  std::size_t best = 0;
  double best_distance = kInfinity;
  for (std::size_t i = 0; i < responses.size(); ++i) {
    const double d = OutputOf(*responses[i]).DistanceTo(target);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

bool IsStatus(const std::optional<CameraControlStatus>& s) { return s && s->IsFixed(); }

// Writes one light's intents in order and reports the end, success or failure, to `done`.
core::Task<void> RestoreOne(LightingMeasurer::LightPtr light,
                            std::vector<core::LightIntent> intents, core::CancellationToken token,
                            core::Completion<void> done) {
  // Nothing may escape this coroutine unreported: the waiter in RestoreAsync learns the outcome
  // only through `done`, so a swallowed exception would look like a time-out.
  try {
    for (auto& intent : intents) {
      co_await LightingMeasurer::WriteAsync(light, std::move(intent), token);
    }
    done.TrySetResult();
  } catch (...) {
    done.TrySetException(std::current_exception());
  }
}

}  // namespace

// The executor goes to scope_, which runs the restore tasks; they can outlast the wait in
// RestoreAsync.
LightingMeasurer::LightingMeasurer(core::Executor executor, std::shared_ptr<core::IClock> clock)
    : Clock(std::move(clock)), scope_(std::move(executor)) {}

LightingMeasurer::~LightingMeasurer() = default;

core::Task<void> LightingMeasurer::DisposeAsync() { co_await scope_.DisposeAsync(); }

// The light is taken by value so that the coroutine holds it across the suspension. Adjustments
// the light reports are logged and do not count as failures.
core::Task<core::ApplyResult> LightingMeasurer::WriteAsync(LightPtr light, core::LightIntent intent,
                                                           core::CancellationToken cancellation) {
  core::ApplyResult result = co_await light->ApplyAsync(std::move(intent), cancellation);
  for (const auto& adjustment : result.Adjustments) {
    core::AppLog::Info("lighting",
                       light->Name() + ": " + adjustment.Property + " " + adjustment.Reason);
  }
  co_return result;
}

// Pairs lights with saved states by index and ignores whatever has no partner. Lights are handled
// one after another, each with its own time-out, so the longest wait grows with their number.
// Returns the names of the lights that failed.
core::Task<std::vector<std::string>> LightingMeasurer::RestoreAsync(
    std::vector<LightPtr> lights, std::vector<core::LightControlState> saved,
    std::shared_ptr<core::IClock> clock) {
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < lights.size() && i < saved.size(); ++i) {
    const LightPtr light = lights[i];
    // Kept per light, so one failure is logged and listed while the loop goes on to the next
    // light.
    std::exception_ptr failure;
    try {
      // Disposal also cancels a write that was given up on.
      auto timeout = core::CancellationSource::Linked({scope_.Token()});
      timeout.CancelAfter(*clock, kRestoreTimeout);
      core::Completion<void> done;
      // The current state is read here, just before the write, because RestoreIntents compares it
      // with the saved one to decide which colours need writing.
      auto intents = RestoreIntents(light->Capabilities(), saved[i], light->State());
      // The write runs as a task of its own instead of being awaited here, which is what lets the
      // wait below give up on it. Start returns false when the scope does not take the task;
      // without the throw the wait would then last until the time-out.
      if (!scope_.Start(RestoreOne(light, std::move(intents), timeout.Token(), done),
                        "restore " + light->Name())) {
        throw core::OperationCanceled();
      }
      // The wait ends at the time-out even when the driver's write ignores the token.
      co_await done.Wait(timeout.Token());
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      std::string message;
      try {
        std::rethrow_exception(failure);
      } catch (const core::OperationCanceled&) {
        message = "timed out";
      } catch (...) {
        message = core::ExceptionMessage(failure);
      }
      core::AppLog::Warning("lighting", "Restoring " + light->Name() + " failed: " + message);
      failed.push_back(light->Name());
    }
  }
  co_return failed;
}

// Sits 10% below the presets' clip level, so PredictedTop stops short of the level the presets
// use.
double LightingMeasurer::ClipLevel() { return 0.9 * LightingPresets::ClipLevel(); }

// ---- Estimates ----

int LightingMeasurer::DetailSteps(const LightCapabilities& capabilities) {
  // Banded brightness is tested first, so a banded light with hues is still counted by its bands.
  // A plain light without hue has one step; with hue it has one per preset hue plus one.
  if (capabilities.HasBandedBrightness) return static_cast<int>(kBandLevels.size()) - 1;
  if (!ToneWith(capabilities, ToneControl::Hue)) return 1;
  return static_cast<int>(LightingPresets::Hues().size()) + 1;
}

int LightingMeasurer::DetailSteps(const core::ILightController& light) {
  return DetailSteps(light.Capabilities());
}

int LightingMeasurer::ProbeCount(const std::vector<LightPtr>& lights) {
  int count = 0;
  // Each light gets one probe on top of its detail steps: a plain light without hue counts as 2.
  for (const auto& light : lights) count += DetailSteps(*light) + 1;
  return count;
}

LightingMeasurer::Ticks LightingMeasurer::Estimate(
    const std::vector<LightPtr>& lights, const std::optional<CameraControlStatus>& exposure) {
  // Settling time in seconds: 0.3 when exposure is unknown or fixed, 0.6 otherwise, and another
  // 0.6 when the state is automatic.
  double quiet = !exposure || exposure->IsFixed() ? 0.3 : 0.6;
  if (exposure && exposure->State == CameraControlState::Automatic) quiet += 0.6;
  const double frame = 1.0 / 30;
  auto reading = [&](int n) { return 0.4 + quiet + (n + 1) * frame; };
  // Each product to the nearest tick; the default rounding mode sends halves to even.
  auto ticks = [](double k, double seconds) {
    return Ticks{static_cast<std::int64_t>(std::nearbyint(k * seconds * 1e7))};
  };
  // A tick is 100 ns. With no exposure status and one plain light without hue, reading(5) is 0.9 s
  // and reading(3) about 0.833 s, so the sum is 2.7 + 0.167 + 5 × 0.833, or about 7.03 s.
  return ticks(3, reading(5)) + ticks(5, frame) + ticks(2 * ProbeCount(lights) + 1, reading(3));
}

// ---- Probe plan ----

std::vector<LightingMeasurer::LightPtr> LightingMeasurer::OrderLights(
    const std::vector<LightPtr>& lights, const LightingMeasurementOptions& options,
    core::WallTime now) {
  // The keys are compared in order, so a later one matters only when all earlier ones tie: earlier
  // effect on the face, then being configured, then usage, then signal strength.
  struct Keyed {
    LightPtr Light;
    std::array<double, 4> Keys;
  };
  std::vector<Keyed> keyed;
  for (const auto& light : lights) {
    const std::string id = light->Id();
    // An absent inclusion list admits every light, whereas a present but empty one admits none.
    if (options.IncludedLightIds &&
        std::find(options.IncludedLightIds->begin(), options.IncludedLightIds->end(), id) ==
            options.IncludedLightIds->end()) {
      continue;
    }
    std::array<double, 4> keys{0, 0, 0, 0};
    if (options.Previous) {
      // Only a light that earlier affected the face gets a score here. One known not to affect it
      // ranks level with one never measured.
      const InfluencePtr previous = options.Previous->Find(id);
      if (previous && previous->AffectsFace && previous->PeakDeltaY) {
        for (double y : *previous->PeakDeltaY) keys[0] += y;
      }
    }
    const auto& configured = options.ConfiguredLightIds;
    keys[1] = std::find(configured.begin(), configured.end(), id) != configured.end() ? 1 : 0;
    if (options.Usage) {
      const auto usage = options.Usage(id);
      // Counts without a last use rank as unused.
      if (usage && usage->LastUsed) {
        const std::int64_t uses = usage->PowerOnCount + usage->PowerOffCount +
                                  usage->BrightnessCount + usage->ColourCount +
                                  usage->SettingsCount;
        // Days may be fractional. A last use later than `now` gives a negative number, which is
        // raised to 0 below so that the divisor stays at least 1.
        const double days =
            std::chrono::duration<double, std::ratio<86400>>(now - *usage->LastUsed).count();
        // Use counts grow logarithmically and fade with the weeks since the last use: 9 uses a
        // week ago score ln(10) / 2, about 1.15, while the same 9 uses today score about 2.3.
        keys[2] = std::log(static_cast<double>(std::max<std::int64_t>(uses, 0)) + 1) /
                  (std::max(days, 0.0) / 7 + 1);
      }
    }
    if (options.SignalStrength) {
      const auto signal = options.SignalStrength(id);
      // A reading counts only if it is at most 300 seconds old, not from the future, and within
      // -127 to 0 dBm. Otherwise the key stays 0, so an unknown signal ranks with a middling one
      // and above a weak one.
      if (signal && signal->ObservedAt <= now &&
          now - signal->ObservedAt <= std::chrono::seconds(300) && signal->RssiDbm >= -127 &&
          signal->RssiDbm <= 0) {
        keys[3] = signal->RssiDbm >= -64 ? 1 : signal->RssiDbm < -85 ? -1 : 0;
      }
    }
    keyed.push_back({light, keys});
  }
  // The greatest keys come first. The sort is stable, so lights with equal keys keep the caller's
  // order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.Keys > b.Keys; });
  std::vector<LightPtr> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.Light));
  return out;
}

// The first entry matters: Influence and WithNominalLooks take it as the nominal output that the
// reference is chosen against. The list is never empty, so front() can be called on it.
std::vector<LightOutput> LightingMeasurer::Outputs(const LightCapabilities& capabilities) {
  std::vector<LightOutput> out;
  const auto white = ToneWith(capabilities, ToneControl::Temperature);
  if (white && capabilities.MinTemperatureK && capabilities.MaxTemperatureK) {
    const double lo = *capabilities.MinTemperatureK;
    const double hi = *capabilities.MaxTemperatureK;
    if (lo > hi) {
      throw core::ArgumentError("capabilities",
                                "The minimum colour temperature exceeds the maximum.");
    }
    std::vector<double> values;
    // The value nearest 5000 K leads, followed by the ends of the range, with duplicates dropped.
    // A range of 2700 to 6500 gives 5000, 2700, 6500; a range of 2000 to 4000 gives 4000, 2000.
    for (double k : {std::clamp(5000.0, lo, hi), lo, hi}) {
      if (std::find(values.begin(), values.end(), k) == values.end()) values.push_back(k);
    }
    for (double k : values) {
      LightOutput o;
      o.Mode = white->Id;
      o.TemperatureK = k;
      if (capabilities.HasTint) o.Tint = 0.0;
      out.push_back(o);
    }
  }
  if (const auto hue = ToneWith(capabilities, ToneControl::Hue)) {
    for (double h : {30.0, 210.0}) {
      LightOutput o;
      o.Mode = hue->Id;
      o.HueDegrees = h;
      out.push_back(o);
    }
  }
  // RGBW levels are used only when neither a temperature range nor a hue supplied an output.
  if (out.empty()) {
    if (const auto rgbw = ToneWith(capabilities, ToneControl::Rgbw)) {
      for (const core::RgbwLevels& levels :
           {core::RgbwLevels{0, 0, 0, 100}, core::RgbwLevels{100, 50, 0, 0},
            core::RgbwLevels{0, 50, 100, 0}}) {
        LightOutput o;
        o.Mode = rgbw->Id;
        o.Rgbw = levels;
        out.push_back(o);
      }
    }
  }
  // A light with no usable colour control is still probed once, at its default output.
  if (out.empty()) out.push_back(LightOutput{});
  return out;
}

double LightingMeasurer::FirstLevel(const LightCapabilities& capabilities) {
  return capabilities.HasBandedBrightness ? kBandLevels[0] : 5;
}

std::optional<double> LightingMeasurer::NextLevel(const LightCapabilities& capabilities,
                                                  double lower, double upper) {
  // FirstLevel's plain start of 5 lies inside the plain ladder, which leaves rungs to move to in
  // both directions: 2 and 1 below, 20 and 100 above.
  static constexpr std::array<double, 4> kBanded{5, 15, 30, 100};
  static constexpr std::array<double, 5> kPlain{1, 2, 5, 20, 100};
  const std::span<const double> ladder =
      capabilities.HasBandedBrightness ? std::span<const double>(kBanded) : kPlain;
  // NaN stands for no candidate. Each comparison with it is false, so the final range test turns
  // it into nullopt, for example when lower is 100 and upper is infinite.
  double candidate = std::numeric_limits<double>::quiet_NaN();
  // With no upper bound, step up to the next rung: on the plain ladder, 5 leads to 20. This test
  // comes before the one for lower == 0, so an open range from 0 starts at the lowest rung.
  if (std::isinf(upper)) {
    for (double v : ladder) {
      if (v > lower) {
        candidate = v;
        break;
      }
    }
  } else if (lower == 0) {
    // With no lower bound, step down to the highest rung below upper; the loop keeps overwriting
    // the candidate until the rungs reach it. On the plain ladder, an upper of 5 gives 2.
    for (double v : ladder) {
      if (v < upper) candidate = v;
    }
  } else {
    // Between two real bounds, take the geometric mean in whole steps: 5 and 20 give 10. For 1 and
    // 2 the floor is 1, which is not above lower, so the search ends with nullopt.
    candidate = std::floor(std::sqrt(lower * upper));
  }
  if (lower < candidate && candidate < upper) return candidate;
  return std::nullopt;
}

double LightingMeasurer::Total(const LightResponseSample& response) {
  double total = 0;
  for (std::size_t i = 0; i < kRegionCount; ++i) total += DeltaY(response, i);
  return total;
}

// Slope of the response on log-log axes, as in total = k × brightness^e. Totals of 0.01 at
// brightness 5 and 0.08 at 20 give ln 8 / ln 4 = 1.5.
double LightingMeasurer::Exponent(const LightResponseSample& a, const LightResponseSample& b) {
  const double e = std::log(Total(b) / Total(a)) / std::log(b.Brightness / a.Brightness);
  // Zero totals, totals of opposite sign or equal brightnesses make the quotient infinite or NaN;
  // 1.3 is used then. The check must precede the clamp, which would pass a NaN through.
  if (!std::isfinite(e)) return 1.3;
  return std::clamp(e, 1.0, 2.0);
}

std::optional<double> LightingMeasurer::MiddleLevel(const LightResponseSample& a,
                                                    const LightResponseSample& b) {
  // Rounds the geometric mean to a whole level. It must lie strictly between the two brightnesses,
  // so `a` has to be the dimmer response and close neighbours yield nothing.
  const double c = std::nearbyint(std::sqrt(a.Brightness * b.Brightness));
  if (!(a.Brightness < c && c < b.Brightness)) return std::nullopt;
  const double ta = Total(a), tb = Total(b);
  const double line = ta + (tb - ta) * (c - a.Brightness) / (b.Brightness - a.Brightness);
  const double power = ta * std::pow(c / a.Brightness, Exponent(a, b));
  // A middle probe is worth taking only where a straight line and the power curve disagree by more
  // than 10%. With totals of 0.01 at 5 and 0.08 at 20, the line gives 0.0333 at 10 and the curve
  // 0.0283, so 10 is returned.
  if (std::abs(line - power) > 0.1 * std::abs(power)) return c;
  return std::nullopt;
}

double LightingMeasurer::PredictedTop(const MeasurementProbe& probe, double exponent) {
  const double base = probe.Response.Brightness;
  const double limit = ClipLevel();
  auto clips = [&](double x) {
    // Factor by which the light's own share of the reading grows from the probed brightness to x.
    // From 20 to 100 with exponent 1 it is 5.
    const double f = std::pow(x / base, exponent);
    const std::size_t n = std::min(probe.Before.Regions.size(), probe.Reading.Regions.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto& before = probe.Before.Regions[i];
      const auto& lit = probe.Reading.Regions[i];
      if (!before.Statistics || !lit.Statistics) continue;
      // Only the difference the light made is scaled; the level before it came on stays as it was.
      // A highlight of 0.1 before and 0.2 lit becomes 0.1 + 0.1 × 5 = 0.6.
      const double high = before.Statistics->HighlightY +
                          (lit.Statistics->HighlightY - before.Statistics->HighlightY) * f;
      const LinearRgb colour = before.Mean + (lit.Mean - before.Mean) * f;
      const double y = colour.Y();
      // In a coloured light the strongest channel reaches the limit before the luminance does, so
      // the highlight is multiplied by the mean colour's ratio of strongest channel to luminance.
      // Zero or negative luminance has no usable ratio, hence 1.
      const double peak = high * (y > 0 ? MaxChannel(colour) / y : 1.0);
      if (peak >= limit) return true;
    }
    return false;
  };
  if (!clips(100)) return 100;
  double lo = base, hi = 100;
  // Halves the interval from the probed level to 100 twelve times, leaving less than 0.03 of a
  // level. This relies on clipping, once reached, persisting at higher levels.
  for (int i = 0; i < 12; ++i) {
    const double mid = (lo + hi) / 2;
    (clips(mid) ? hi : lo) = mid;
  }
  // Rounds down to stay on the side that did not clip. If every level tried clips, `lo` never
  // moves and the probed brightness itself is returned, rounded down.
  return std::floor(lo);
}

bool LightingMeasurer::Detectable(const MeasurementProbe& probe) {
  if (probe.Rejected) return false;
  // A change must exceed three times the noise and at least 0.002: noise of 0.001 gives 0.003. One
  // region above it is enough, so a light that reaches only one side of the face still counts.
  const double threshold = std::max(0.002, 3 * probe.Response.Noise);
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    if (DeltaY(probe.Response, i) > threshold) return true;
  }
  return false;
}

double LightingMeasurer::ReachThreshold(double peak, double noise) {
  // For a peak of 0.1 with noise of 0.001 the share of the peak decides, at 0.015; for 0.02 with
  // noise of 0.002 the noise does, at 0.006.
  return std::max(0.15 * peak, 3 * noise);
}

bool LightingMeasurer::SameSubjectAndPose(const FaceSample& reference, const FaceSample& sample) {
  // Only the new sample is assessed for usability; the reference is taken as given.
  if (FaceSampleUsability::Assess(sample) != FaceSampleIssue::None) return false;
  auto identity = [](const FaceSample& s) {
    return s.Camera ? s.Camera->Identity : std::optional<CameraCaptureIdentity>{};
  };
  // Two absent identities compare equal, and an absent one differs from a known one. The subject
  // check below follows the same rule.
  if (identity(reference) != identity(sample)) return false;
  auto subject = [](const FaceSample& s) {
    return s.Quality ? s.Quality->SubjectId : std::optional<std::string>{};
  };
  if (subject(reference) != subject(sample)) return false;
  return std::abs(reference.YawDegrees - sample.YawDegrees) <= 15 &&
         std::abs(reference.PitchDegrees - sample.PitchDegrees) <= 15;
}

bool LightingMeasurer::FixedControlChanged(const std::optional<CameraControlStatus>& a,
                                           const std::optional<CameraControlStatus>& b) {
  // While neither side is fixed, a differing value is no change that counts, since such a control
  // may move by itself.
  if (!IsStatus(a) && !IsStatus(b)) return false;
  // Absent, fixed and not fixed are three states.
  auto state = [](const std::optional<CameraControlStatus>& s) {
    return !s ? 0 : s->IsFixed() ? 1 : 2;
  };
  if (state(a) != state(b)) return true;
  // Both statuses are present here: at least one is fixed and the states are equal, so both are
  // fixed. That is what permits the dereferences.
  return a->Value != b->Value || a->Unit != b->Unit;
}

bool LightingMeasurer::FixedControlsChanged(const FaceSample& a, const FaceSample& b) {
  auto controls = [](const FaceSample& s) {
    // A sample without camera data or controls yields an empty set, whose controls count as
    // absent. Against a fixed control that is a change; against another empty set it is not.
    return s.Camera && s.Camera->Controls ? *s.Camera->Controls : CameraControlStatusSet{};
  };
  const auto ca = controls(a), cb = controls(b);
  return FixedControlChanged(ca.Exposure, cb.Exposure) ||
         FixedControlChanged(ca.WhiteBalance, cb.WhiteBalance);
}

std::string LightingMeasurer::Outcome(const std::exception_ptr& failure) {
  // Failures other than an unstable face, including none at all, are reported as "no face".
  if (!failure) return "no face";
  try {
    std::rethrow_exception(failure);
  } catch (const UnstableFaceException& e) {
    return e.Reason() == FaceInstability::TooBright ? "too bright" : "moving";
  } catch (...) {
    return "no face";
  }
}

// ---- Tones ----

std::optional<core::ToneOption> LightingMeasurer::ToneWith(const LightCapabilities& capabilities,
                                                           ToneControl control) {
  for (const auto& tone : capabilities.Tones()) {
    if (tone.Control == control) return tone;
  }
  return std::nullopt;
}

ColourKind LightingMeasurer::KindOf(const LightCapabilities& capabilities) {
  // Temperature wins over hue when a light has both, but only if its minimum is known.
  // ColourIntent relies on this order to decide whether a value means kelvins or degrees.
  if (ToneWith(capabilities, ToneControl::Temperature) && capabilities.MinTemperatureK) {
    return ColourKind::Kelvin;
  }
  if (ToneWith(capabilities, ToneControl::Hue)) return ColourKind::Hue;
  return ColourKind::None;
}

core::LightIntent LightingMeasurer::ColourIntent(const LightCapabilities& capabilities,
                                                 std::optional<double> value) {
  core::LightIntent intent;
  // Without a value the intent stays empty and leaves the light's colour alone.
  if (!value) return intent;
  switch (KindOf(capabilities)) {
    case ColourKind::Kelvin:
      // The dereference holds because KindOf returns Kelvin only after finding this same tone; the
      // hue case works likewise.
      intent.Mode = ToneWith(capabilities, ToneControl::Temperature)->Id;
      intent.TemperatureK = *value;
      break;
    case ColourKind::Hue:
      intent.Mode = ToneWith(capabilities, ToneControl::Hue)->Id;
      intent.Colour = util::HueColour::ToColour(*value, 100);
      break;
    case ColourKind::None:
      break;
  }
  return intent;
}

// Builds writes that must be sent in order. Colours of modes other than the saved one come first,
// since each of those writes names its own mode; the last write then returns to the saved mode. A
// light saved in white whose hue was altered gets the old hue first, then white with its old
// temperature.
std::vector<core::LightIntent> LightingMeasurer::RestoreIntents(
    const LightCapabilities& capabilities, const core::LightControlState& saved,
    const core::LightControlState& current) {
  const auto tones = capabilities.Tones();
  std::optional<core::ToneOption> saved_tone;
  for (const auto& t : tones) {
    if (saved.Mode && t.Id == *saved.Mode) {
      saved_tone = t;
      break;
    }
  }
  // False for every control when the saved mode matches none of the light's tones.
  auto saved_is = [&](ToneControl c) { return saved_tone && saved_tone->Control == c; };
  // A saved hue takes precedence over the saved colour and is converted in the same way as in
  // ColourIntent.
  const util::Color saved_colour =
      saved.HueDegrees ? util::HueColour::ToColour(*saved.HueDegrees, 100) : saved.Colour;
  std::vector<core::LightIntent> out;
  const auto hue = ToneWith(capabilities, ToneControl::Hue);
  if (hue && !saved_is(ToneControl::Hue) &&
      (saved.Colour != current.Colour || saved.HueDegrees != current.HueDegrees)) {
    core::LightIntent i;
    i.Mode = hue->Id;
    i.Colour = saved_colour;
    out.push_back(i);
  }
  const auto rgbw = ToneWith(capabilities, ToneControl::Rgbw);
  if (rgbw && !saved_is(ToneControl::Rgbw) && !(saved.Rgbw == current.Rgbw)) {
    core::LightIntent i;
    i.Mode = rgbw->Id;
    i.Rgbw = saved.Rgbw;
    out.push_back(i);
  }
  const auto white = ToneWith(capabilities, ToneControl::Temperature);
  if (white && saved_tone && !saved_is(ToneControl::Temperature) &&
      saved.TemperatureK != current.TemperatureK) {
    core::LightIntent i;
    i.Mode = white->Id;
    i.TemperatureK = saved.TemperatureK;
    out.push_back(i);
  }
  // Sent even when nothing differs, and kept last so that power, brightness and mode end up as
  // saved whatever the earlier writes did.
  core::LightIntent last;
  last.Power = saved.IsOn;
  last.Brightness = saved.Brightness;
  if (saved_tone) last.Mode = saved_tone->Id;
  if (saved_is(ToneControl::Temperature)) last.TemperatureK = saved.TemperatureK;
  if (saved_is(ToneControl::Hue)) last.Colour = saved_colour;
  if (saved_is(ToneControl::Rgbw)) last.Rgbw = saved.Rgbw;
  if (capabilities.HasTint) last.Tint = saved.Tint;
  out.push_back(last);
  return out;
}

// ---- Camera checks ----

std::optional<double> LightingMeasurer::TryResponseScale(
    const std::optional<CameraSampleMetadata>& old,
    const std::optional<CameraSampleMetadata>& now) {
  // Readings are comparable only from the same camera with exposure and white balance both fixed.
  // The BothFixed checks have to come before the dereferences below.
  if (!old || !now || old->Identity != now->Identity) return std::nullopt;
  if (!old->Controls || !now->Controls || !old->Controls->BothFixed() ||
      !now->Controls->BothFixed()) {
    return std::nullopt;
  }
  const auto& wo = *old->Controls->WhiteBalance;
  const auto& wn = *now->Controls->WhiteBalance;
  // White balance has no scale factor, so value and unit must match exactly.
  if (!wo.Value || wo.Value != wn.Value || wo.Unit != wn.Unit) return std::nullopt;
  const auto& eo = *old->Controls->Exposure;
  const auto& en = *now->Controls->Exposure;
  if (!eo.Value || !en.Value || eo.Unit != en.Unit) return std::nullopt;
  double scale = 1;
  // Only exposure times in seconds may differ, and their ratio becomes the scale: 0.02 s before
  // and 0.01 s now give 2. In any other unit the values must be equal, which leaves the scale at
  // 1.
  if (eo.Unit == "seconds" && *eo.Value > 0 && *en.Value > 0) {
    scale = *eo.Value / *en.Value;
  } else if (*eo.Value != *en.Value) {
    return std::nullopt;
  }
  if (!std::isfinite(scale) || scale <= 0) return std::nullopt;
  return scale;
}

bool LightingMeasurer::CanRecheck(const LightingProfile& profile,
                                  const std::optional<CameraSampleMetadata>& camera) {
  // A simulated profile needs no camera match; others need a usable scale.
  return profile.Source == FaceSource::Simulated ||
         TryResponseScale(profile.Camera, camera).has_value();
}

// ---- Influence estimation ----

InfluencePtr LightingMeasurer::Influence(const core::ILightController& light,
                                         const std::vector<SamplePtr>& responses,
                                         LightContribution contribution) {
  const LightCapabilities capabilities = light.Capabilities();
  auto out = std::make_shared<LightInfluence>();

  // Peak: white responses when there are any.
  bool any_white = false;
  // Responses with a hue are passed over for the peak as soon as one response without a hue
  // exists, even if a hue gave the larger total.
  for (const auto& r : responses) any_white |= !OutputOf(*r).HueDegrees;
  const LightResponseSample* peak = nullptr;
  double peak_total = -kInfinity;
  for (const auto& r : responses) {
    if (any_white && OutputOf(*r).HueDegrees) continue;
    const double t = Total(*r);
    if (t > peak_total) {
      peak_total = t;
      peak = r.get();
    }
  }
  ValueList peaks(kRegionCount, 0.0);
  if (peak) {
    for (std::size_t i = 0; i < kRegionCount; ++i) peaks[i] = DeltaY(*peak, i);
  }

  const LightOutput nominal = Outputs(capabilities).front();
  // The measured output nearest the nominal one serves as reference, because the nominal output
  // itself may not have been probed.
  const LightOutput reference =
      responses.empty() ? nominal : OutputOf(*responses[NearestTo(responses, nominal)]);

  // Response curve at the reference output; it never falls.
  std::vector<SamplePtr> at_reference;
  for (const auto& r : responses) {
    if (OutputOf(*r) == reference) at_reference.push_back(r);
  }
  std::stable_sort(
      at_reference.begin(), at_reference.end(),
      [](const SamplePtr& a, const SamplePtr& b) { return a->Brightness < b->Brightness; });
  // The curve starts from an assumed knot at 0 with no effect. Responses at the same brightness
  // share a knot, and the first of them supplies its value.
  ValueList knots{0.0};
  for (const auto& r : at_reference) {
    if (r->Brightness != knots.back()) knots.push_back(r->Brightness);
  }
  if (knots.size() >= 2) {
    std::vector<std::optional<ValueList>> curves;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
      ValueList values{0.0};
      for (std::size_t k = 1; k < knots.size(); ++k) {
        double v = 0;
        for (const auto& r : at_reference) {
          if (r->Brightness == knots[k]) {
            v = DeltaY(*r, i);
            break;
          }
        }
        // The running maximum keeps noise from making a brighter level look weaker: 0.020 at one
        // knot followed by 0.018 at the next is stored as 0.020 twice.
        values.push_back(std::max(values.back(), v));
      }
      curves.push_back(std::move(values));
    }
    out->KnotBrightness = knots;
    out->KnotDeltaY = std::move(curves);
  } else {
    out->KnotBrightness = ValueList{};
    out->KnotDeltaY = std::vector<std::optional<ValueList>>{};
  }

  std::array<double, kRegionCount> peak_array{};
  std::copy(peaks.begin(), peaks.end(), peak_array.begin());
  const auto [strength, direction] = FitDirection(peak_array);

  // Without responses the maximum is taken to be 100; otherwise it is the highest brightness
  // measured.
  double max_brightness = responses.empty() ? 100 : -kInfinity;
  for (const auto& r : responses) max_brightness = std::max(max_brightness, r->Brightness);

  // Colour steps across the reference mode at full measured brightness.
  std::vector<SamplePtr> steps;
  for (const auto& r : responses) {
    const LightOutput o = OutputOf(*r);
    // Exact equality keeps only responses at the highest measured brightness, so the steps differ
    // in colour and not in level.
    if (o.Mode == reference.Mode && r->Brightness == max_brightness && o.Tint == reference.Tint) {
      steps.push_back(r);
    }
  }
  auto step_value = [](const SamplePtr& r) {
    const LightOutput o = OutputOf(*r);
    return o.TemperatureK ? *o.TemperatureK : o.HueDegrees.value_or(0);
  };
  std::stable_sort(steps.begin(), steps.end(), [&](const SamplePtr& a, const SamplePtr& b) {
    return step_value(a) < step_value(b);
  });
  std::vector<std::optional<ColourStep>> colour_steps;
  for (const auto& r : steps) {
    RgbList chroma;
    for (std::size_t i = 0; i < kRegionCount; ++i) {
      double last = 0;
      if (out->KnotDeltaY && i < out->KnotDeltaY->size() && (*out->KnotDeltaY)[i] &&
          !(*out->KnotDeltaY)[i]->empty()) {
        last = (*out->KnotDeltaY)[i]->back();
      }
      const LinearRgb d = r->Delta && i < r->Delta->size() ? (*r->Delta)[i] : LinearRgb{};
      // Divides each region's colour by the top of its reference curve, so a step states colour
      // and strength relative to the reference: a luminance of 0.06 against a top of 0.05 becomes
      // 1.2. The lower bound prevents a division by zero where the curve stays at 0.
      chroma.push_back(d * (1 / std::max(1e-9, last)));
    }
    colour_steps.push_back(ColourStep{.Value = step_value(r), .Chroma = std::move(chroma)});
  }

  out->LightId = light.Id();
  out->Name = light.Name();
  out->Capabilities = capabilities;
  out->AffectsFace = contribution == LightContribution::Contributing;
  out->PeakDeltaY = std::move(peaks);
  out->MaxBrightness = max_brightness;
  out->Strength = strength;
  out->ColourKind = KindOf(capabilities);
  out->ReferenceColour = reference.TemperatureK ? reference.TemperatureK : reference.HueDegrees;
  out->ColourSteps = std::move(colour_steps);
  out->Direction = direction;
  out->Contribution = contribution;
  out->Responses = responses;
  double noise = 0;
  // The minimum starts from infinity, so an empty list needs its own value of 0. The influence as
  // a whole is only as certain as its weakest response and as noisy as its worst.
  double confidence = responses.empty() ? 0 : kInfinity;
  for (const auto& r : responses) {
    noise = std::max(noise, r->Noise);
    confidence = std::min(confidence, r->Confidence);
  }
  out->MeasurementNoise = noise;
  out->MeasurementConfidence = confidence;
  // Peaks that never rose above what a probe can detect fit the noise's direction, not the
  // light's: a light behind the face would otherwise be drawn somewhere in front of it.
  const double floor = std::max(0.002, 3 * noise);
  if (std::none_of(out->PeakDeltaY->begin(), out->PeakDeltaY->end(),
                   [&](double y) { return y > floor; })) {
    out->Direction.reset();
  }
  return out;
}

// Solves m × x = v by Cramer's rule: each unknown is the determinant with its column replaced by
// v, divided by the determinant of m.
std::optional<std::array<double, 3>> LightingMeasurer::Solve3(
    const std::array<std::array<double, 3>, 3>& m, const std::array<double, 3>& v) {
  auto det = [](const std::array<std::array<double, 3>, 3>& a) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(m);
  // Written as a negated comparison so that a NaN determinant is rejected along with a nearly
  // singular matrix.
  if (!(std::abs(d) >= 1e-12)) return std::nullopt;
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {
    auto mc = m;
    for (int r = 0; r < 3; ++r) mc[r][c] = v[r];
    out[c] = det(mc) / d;
  }
  return out;
}

// Fits one vector l by least squares so that the dot product of each region's normal with l comes
// close to that region's peak. Its length is the strength and its unit vector the direction.
std::pair<double, std::optional<LightDirection>> LightingMeasurer::FitDirection(
    const std::array<double, kRegionCount>& peaks) {
  const auto& normals = FaceRegions::Normals();
  std::array<std::array<double, 3>, 3> m{};
  std::array<double, 3> v{};
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const double n[3] = {normals[i].X, normals[i].Y, normals[i].Z};
    for (int r = 0; r < 3; ++r) {
      // Accumulates the normal equations: m sums the outer products of the normals, v the normals
      // weighted by their peaks.
      for (int c = 0; c < 3; ++c) m[r][c] += n[r] * n[c];
      v[r] += n[r] * peaks[i];
    }
  }
  const auto l = Solve3(m, v);
  if (!l) return {0, std::nullopt};
  const double length = std::sqrt((*l)[0] * (*l)[0] + (*l)[1] * (*l)[1] + (*l)[2] * (*l)[2]);
  if (!(length > 0)) return {0, std::nullopt};
  double residual = 0, total = 0;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    // A region facing away from the light receives nothing, so negative predictions are raised to
    // 0 before they are compared.
    const double predicted =
        std::max(0.0, normals[i].X * (*l)[0] + normals[i].Y * (*l)[1] + normals[i].Z * (*l)[2]);
    residual += (peaks[i] - predicted) * (peaks[i] - predicted);
    total += peaks[i] * peaks[i];
  }
  // The direction is kept only if the fit explains at least 70% of the squared peaks: a residual
  // of 0.2 against a total of 1 passes, 0.4 does not. The strength is returned either way.
  if (total <= 0 || 1 - residual / total < 0.7) return {length, std::nullopt};
  return {length, LightDirection{(*l)[0] / length, (*l)[1] / length, (*l)[2] / length}};
}

InfluencePtr LightingMeasurer::WithNominalLooks(const core::ILightController& light,
                                                const InfluencePtr& influence) {
  // An influence without responses has nothing to derive from and is handed back as it is.
  if (!influence || !influence->Responses || influence->Responses->empty()) return influence;
  const std::vector<SamplePtr>& all = *influence->Responses;
  const std::vector<LightOutput> nominal = Outputs(light.Capabilities());
  const LightOutput base = OutputOf(*all[NearestTo(all, nominal.front())]);
  std::vector<SamplePtr> bases;
  for (const auto& r : all) {
    if (OutputOf(*r) == base) bases.push_back(r);
  }
  auto has_at = [&](const LightOutput& o, double brightness) {
    for (const auto& r : all) {
      if (OutputOf(*r) == o && r->Brightness == brightness) return true;
    }
    return false;
  };

  std::vector<SamplePtr> scaled;
  for (const auto& e : all) {
    const LightOutput eo = OutputOf(*e);
    if (eo == base) continue;
    // Finds the reference response closest in brightness to this one; it ties the other output's
    // strength to the reference curve.
    const SamplePtr* f = nullptr;
    for (const auto& b : bases) {
      if (!f ||
          std::abs(b->Brightness - e->Brightness) < std::abs((*f)->Brightness - e->Brightness)) {
        f = &b;
      }
    }
    if (!f) continue;
    const double ft = Total(**f);
    if (!(ft > 0)) continue;
    for (const auto& h : bases) {
      if (h == *f) continue;
      // A hue response is scaled only to dimmer levels, not beyond the brightness it was measured
      // at.
      if (eo.HueDegrees && h->Brightness > e->Brightness) continue;
      // A measured response at that output and level takes precedence over a derived one.
      if (has_at(eo, h->Brightness)) continue;
      // Assumes each output follows the reference curve. If the reference totals 0.02 at 20 and
      // 0.10 at 100, a 2700 K response measured at 20 is multiplied by 5 to stand for 100.
      LightResponseSample s = e->Scaled(Total(*h) / ft);
      s.Brightness = h->Brightness;
      s.Band = h->Band;
      s.Confidence = std::min(e->Confidence, h->Confidence);
      scaled.push_back(std::make_shared<const LightResponseSample>(std::move(s)));
    }
  }

  std::vector<LightOutput> hues;
  for (const auto& r : all) {
    const LightOutput o = OutputOf(*r);
    if (o.HueDegrees && !o.TemperatureK && std::find(hues.begin(), hues.end(), o) == hues.end()) {
      hues.push_back(o);
    }
  }
  const bool several_hues = hues.size() > 1;
  std::vector<SamplePtr> carried;
  for (const auto& o : nominal) {
    bool covered = false;
    for (const auto& r : all) covered |= OutputOf(*r).DistanceTo(o) <= 1;
    if (covered || (several_hues && o.HueDegrees)) continue;
    for (const auto& b : bases) {
      carried.push_back(std::make_shared<const LightResponseSample>(b->AtLook(o)));
    }
  }
  if (scaled.empty() && carried.empty()) return influence;
  std::vector<SamplePtr> responses = all;
  // Measured responses stay in front because Influence settles ties in favour of the first: for
  // the nearest output, the peak and the value at a knot.
  responses.insert(responses.end(), scaled.begin(), scaled.end());
  responses.insert(responses.end(), carried.begin(), carried.end());
  return Influence(light, responses, influence->Contribution);
}

RgbList LightingMeasurer::SubjectReference(LightingMeasurer& measurer,
                                           const std::vector<InfluencePtr>& influences,
                                           const RgbList& fallback, bool use_fallback,
                                           double noise) {
  // Stricter than Detectable: five times the noise instead of three, and every channel must exceed
  // it, not just the luminance.
  const double threshold = std::max(0.002, 5 * noise);
  std::vector<SamplePtr> candidates;
  for (const auto& influence : influences) {
    if (!influence || !influence->Responses) continue;
    for (const auto& r : *influence->Responses) {
      const LightOutput o = OutputOf(*r);
      // Only confident responses at exactly 5000 K without tint qualify. A light whose range ends
      // at 4000 K therefore contributes nothing here.
      if (r->Confidence >= 0.5 && o.TemperatureK == 5000.0 && (!o.Tint || *o.Tint == 0)) {
        candidates.push_back(r);
      }
    }
  }
  auto above = [&](const LinearRgb& c) {
    return c.R > threshold && c.G > threshold && c.B > threshold;
  };
  RgbList out;
  std::vector<int> missing;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const LinearRgb* best = nullptr;
    for (const auto& r : candidates) {
      if (!r->Delta || i >= r->Delta->size()) continue;
      const LinearRgb& d = (*r->Delta)[i];
      // Each region picks its own brightest candidate, so the reference may combine several
      // lights. The pointer stays valid because `candidates` shares ownership of the responses.
      if (above(d) && (!best || d.Y() > best->Y())) best = &d;
    }
    if (best) {
      out.push_back(*best);
    } else if (use_fallback && i < fallback.size() && above(fallback[i])) {
      out.push_back(fallback[i]);
    } else {
      missing.push_back(static_cast<int>(i));
    }
  }
  // Written on every call, so a complete result also clears the list left by an earlier one.
  measurer.RegionsWithoutReference = missing;
  // The result is complete or empty. A partial list would shift later regions to the wrong index,
  // since skipped regions leave no gap in `out`.
  if (!missing.empty()) return {};
  return out;
}

}  // namespace lumora::looks
