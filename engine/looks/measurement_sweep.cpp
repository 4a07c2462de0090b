/*
 * Works out what a light added to each face region from readings taken before, during and after it
 * was lit. ExposureOf estimates how far the camera shifted its exposure within a probe, and
 * ResponseAt applies the resulting scale. Later passes revise the stored influences as a whole:
 * UsePlainResponses swaps in the uncorrected twins, while RescaleToOpening brings the responses to
 * the brightness of the reference. Both look samples up by address, so the influences must still
 * hold the very objects recorded during probing.
 */
#include "engine/looks/measurement_sweep.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumora::looks {
namespace {

using util::LinearRgb;

LinearRgb Floor0(const LinearRgb& c) {
  return {std::max(0.0, c.R), std::max(0.0, c.G), std::max(0.0, c.B)};
}

double RegionY(const FaceSample& s, std::size_t i) {
  return i < s.Regions.size() ? s.Regions[i].Mean.Y() : 0;
}

double MeanDeltaY(const LightResponseSample& r) {
  double sum = 0;
  if (r.Delta) {
    for (std::size_t i = 0; i < kRegionCount && i < r.Delta->size(); ++i) sum += (*r.Delta)[i].Y();
  }
  return sum / static_cast<double>(kRegionCount);
}

}  // namespace

LightingMeasurer::MeasurementSweep::MeasurementSweep(LightingMeasurer& measurer,
                                                     std::vector<LightPtr> lights)
    : Measurer(measurer), Lights(std::move(lights)) {}

std::string LightingMeasurer::MeasurementSweep::Level(double value) {
  // Halves go away from zero, as a person reading the note would round.
  std::string text = fmt::format("{:.1f}", std::round(value * 10) / 10);
  // A whole level loses its .0, and -0.04, which rounds to -0.0, ends up as plain 0.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text == "-0" ? "0" : text;
}

// Compares the lit step (peak b, settled c) with the off step (trough a, settled d) over the room
// baseline x. A fixed camera, a baseline too near the noise or a black lit reading returns the
// default result, a scale of 1.
ExposureResult LightingMeasurer::MeasurementSweep::ExposureOf(const FaceSample& before,
                                                              const StepReading& lit,
                                                              const StepReading& after,
                                                              const RgbList& baseline,
                                                              double x) const {
  const double c = FaceSample::MeanY(lit.Settled);
  const double d = FaceSample::MeanY(after.Settled);
  const double b = lit.PeakY;
  const double a = after.TroughY;
  if (!FaceReadings::ExposureMayMove(lit.Settled.Camera) || !(x > std::max(5 * Noise, 0.002)) ||
      !(c > 0)) {
    return {};
  }
  const double allowance = std::max(3 * RelativeNoise, 0.05);
  double e = 0, f = 0;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const double l = RegionY(lit.Settled, i);
    if (!(l > 0)) continue;
    const double m = i < baseline.size() ? baseline[i].Y() : 0;
    // The darker of the two unlit readings is used, so a room that merely brightened during the
    // probe does not look like an exposure drop.
    const double o = std::min(RegionY(before, i), RegionY(after.Settled, i));
    // After the final x / c this term becomes m / l, the least factor that lifts the region's lit
    // value back to its baseline.
    e = std::max(e, m / l * c / x);
    // The region got darker when the light came on: the camera turned its exposure down.
    if (o - l > 3 * Noise) f = std::max(f, o / l);
  }
  // The lit mean must sink from its peak and the unlit mean recover from its trough, each by over
  // 3% and over a fifth of the step.
  const bool pattern =
      c * 1.03 < b && b - c > (b - x) * 0.2 && a * 1.03 < d && (c - a) * 0.2 < d - a;
  if (!pattern && !(f > allowance + 1)) return {};
  std::vector<double> estimates;
  for (double v : {b / FaceSample::MeanY(before), c / a}) {
    if (std::isfinite(v) && v > 0) estimates.push_back(v);
  }
  // With x and the before mean at 0.1, peak 0.5, lit 0.25 and trough 0.05, both estimates are 5,
  // and the scale 5 * 0.1 / 0.25 = 2 brings the lit mean back to the peak.
  double step = c / x;
  if (estimates.size() == 1) step = estimates[0];
  if (estimates.size() == 2) step = std::sqrt(estimates[0] * estimates[1]);
  ExposureResult out;
  out.Text = fmt::format("peak {:.3f} lit {:.3f}, trough {:.3f} after {:.3f}, darker {:.2f}", b, c,
                         a, d, f);
  out.Scale = std::max(step, e) * x / c;
  out.Moved = true;
  out.PatternLow = step < e * (1 - allowance);
  return out;
}

RgbList LightingMeasurer::MeasurementSweep::AmbientOf(const FaceSample& sample,
                                                      const LightPtr& light,
                                                      const std::optional<LightOutput>& output,
                                                      double brightness) const {
  InfluencePtr influence;
  if (light) {
    auto it = Influences.find(light->Id());
    if (it != Influences.end()) influence = it->second;
  }
  RgbList out;
  for (std::size_t i = 0; i < sample.Regions.size(); ++i) {
    LinearRgb colour = sample.Regions[i].Mean;
    // Without an output or a known influence the region colours pass through with just the floor
    // applied.
    if (output && influence) {
      colour = colour - influence->ContributionAt(static_cast<int>(i), *output, brightness);
    }
    out.push_back(Floor0(colour));
  }
  return out;
}

void LightingMeasurer::MeasurementSweep::UsePlainResponses() {
  for (const auto& light : Lights) {
    auto it = Influences.find(light->Id());
    if (it == Influences.end() || !it->second || !it->second->Responses) continue;
    bool any = false;
    std::vector<SamplePtr> responses;
    for (const auto& r : *it->second->Responses) {
      // A response with no twin had no exposure move and stays as recorded.
      auto plain = PlainResponses.find(r.get());
      any |= plain != PlainResponses.end();
      responses.push_back(plain != PlainResponses.end() ? plain->second : r);
    }
    if (any) it->second = Influence(*light, responses, it->second->Contribution);
  }
}

// Each response was measured over its own baseline mean, so it is multiplied by target / baseline:
// 0.02 seen over 0.04 becomes 0.01 for a target of 0.02.
void LightingMeasurer::MeasurementSweep::RescaleToOpening(
    const LightPtr& base_light, const std::optional<LightOutput>& base_output,
    double base_brightness) {
  const double a = FaceSample::MeanY(Reference);
  auto scale_of = [&](const SamplePtr& r) {
    auto it = ResponseScales.find(r.get());
    return it != ResponseScales.end() ? it->second : 1.0;
  };
  for (const auto& light : Lights) {
    auto it = Influences.find(light->Id());
    if (it == Influences.end() || !it->second || !it->second->Responses ||
        it->second->Responses->empty()) {
      continue;
    }
    const InfluencePtr influence = it->second;
    double target = a;
    if (base_light && light->Id() == base_light->Id() && Substitute && base_output) {
      // The base light was measured against a substitute lit at about the reference brightness.
      const double s = MeanDeltaY(*Substitute);
      const double k = scale_of(Substitute);
      std::vector<SamplePtr> relative;
      for (const auto& r : *influence->Responses) {
        relative.push_back(std::make_shared<const LightResponseSample>(r->Scaled(1 / scale_of(r))));
      }
      const InfluencePtr rel = Influence(*light, relative, influence->Contribution);
      double u = 0;
      for (std::size_t i = 0; i < kRegionCount; ++i) {
        u += rel->ContributionAt(static_cast<int>(i), *base_output, base_brightness).Y();
      }
      u /= static_cast<double>(kRegionCount);
      // The reference a holds the room plus the base light; the base light's own baseline was the
      // room plus the substitute, worth s * a / k here. With the base light adding u per unit of
      // baseline, target = a - u * target + s * a / k, which gives this quotient. For a, s and k
      // of 0.1 and u = 1 the target is 0.1.
      target = (a + s * a / k) / (u + 1);
    }
    std::vector<SamplePtr> scaled;
    for (const auto& r : *influence->Responses) {
      scaled.push_back(
          std::make_shared<const LightResponseSample>(r->Scaled(target / scale_of(r))));
    }
    it->second = Influence(*light, scaled, influence->Contribution);
  }
}

void LightingMeasurer::MeasurementSweep::Incomplete(const core::ILightController& light) {
  // A repeat changes nothing; otherwise the measurer's list is rebuilt in the order of Lights
  // rather than the order of failure.
  if (!IncompleteIds.insert(light.Id()).second) return;
  std::vector<std::string> ids;
  for (const auto& l : Lights) {
    if (IncompleteIds.count(l->Id())) ids.push_back(l->Id());
  }
  Measurer.IncompleteLightIds = std::move(ids);
}

void LightingMeasurer::MeasurementSweep::Note(const core::ILightController& light,
                                              std::string text) {
  Notes[light.Id()].push_back(std::move(text));
}

LightResponseSample LightingMeasurer::MeasurementSweep::ResponseAt(
    const FaceSample& before, const FaceSample& lit, const FaceSample& after,
    const RgbList& baseline, double weight, double scale, bool changed) {
  LightResponseSample r;
  RgbList delta;
  ValueList shadow, highlight;
  StatisticsList statistics;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const LinearRgb lit_mean = i < lit.Regions.size() ? lit.Regions[i].Mean : LinearRgb{};
    const LinearRgb base = i < baseline.size() ? baseline[i] : LinearRgb{};
    delta.push_back(Floor0(lit_mean * scale - base));
    const auto* ls =
        i < lit.Regions.size() && lit.Regions[i].Statistics ? &*lit.Regions[i].Statistics : nullptr;
    const auto* bs = i < before.Regions.size() && before.Regions[i].Statistics
                         ? &*before.Regions[i].Statistics
                         : nullptr;
    const auto* as = i < after.Regions.size() && after.Regions[i].Statistics
                         ? &*after.Regions[i].Statistics
                         : nullptr;
    // Shadow and highlight changes need statistics from all three readings, and unlike Delta they
    // may be negative.
    if (ls && bs && as) {
      shadow.push_back(ls->ShadowY * scale - (bs->ShadowY * (1 - weight) + as->ShadowY * weight));
      highlight.push_back(ls->HighlightY * scale -
                          (bs->HighlightY * (1 - weight) + as->HighlightY * weight));
    } else {
      shadow.push_back(0);
      highlight.push_back(0);
    }
    if (ls) {
      RegionStatistics st = *ls;
      st.ShadowY *= scale;
      st.MedianY *= scale;
      st.HighlightY *= scale;
      statistics.push_back(st);
    } else {
      statistics.push_back(std::nullopt);
    }
  }
  r.Delta = std::move(delta);
  r.ShadowDelta = std::move(shadow);
  r.HighlightDelta = std::move(highlight);
  r.Statistics = std::move(statistics);
  // 0.4 lies below the 0.5 that LevelsOfAllAsync asks of a response before it calls the light
  // contributing.
  r.Confidence = changed ? 0.4 : lit.Confidence;
  return r;
}

}  // namespace lumora::looks
