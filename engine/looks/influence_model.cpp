// The response model of a measured influence: predictions from its samples or its curve, and
// the learning operations that return rescaled copies.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/looks/lighting_profile.h"

namespace lumora::looks {

using util::LinearRgb;

namespace {

// Lowest confidence at which a sample is used, itself included: 0.5 counts and 0.49 does not.
// MaxBrightnessFor does not apply it.
constexpr double kConfident = 0.5;

// The range in the message is written by hand and must change along with kRegionCount.
void CheckRegion(int region) {
  if (region < 0 || region >= static_cast<int>(kRegionCount)) {
    throw std::out_of_range("region must be 0 to 4");
  }
}

// fmod keeps the sign of its argument, hence the added turn and the second fmod: -30 becomes 330
// and 390 becomes 30. The result is at least 0 and below 360.
double Mod360(double x) { return std::fmod(std::fmod(x, 360.0) + 360.0, 360.0); }

// The first entry in the same colour bucket wins. Without a match the scale is 1.0, which leaves a
// product unchanged.
double FirstScale(const ColourScaleList& list, const LightOutput& output) {
  const LightOutput bucket = LightInfluence::ColourBucket(output);
  for (const auto& entry : list) {
    if (entry && entry->Output && LightInfluence::ColourBucket(*entry->Output) == bucket) {
      return entry->Scale;
    }
  }
  return 1.0;
}

// Drops every entry of the bucket and appends a single new one, so a bucket never gathers
// competing scales. The new entry keeps the exact output asked for, not the bucket.
ColourScaleList Rescaled(const ColourScaleList& list, const LightOutput& output, double scale) {
  const LightOutput bucket = LightInfluence::ColourBucket(output);
  ColourScaleList out;
  out.reserve(list.size() + 1);
  for (const auto& entry : list) {
    if (entry && entry->Output && LightInfluence::ColourBucket(*entry->Output) == bucket) continue;
    out.push_back(entry);
  }
  out.push_back(LightColourScale{output, scale});
  return out;
}

// Scales are multiplied onto earlier ones, so a zero or NaN would stick for good; such factors
// leave the influence unchanged.
bool UsableFactor(double factor) { return std::isfinite(factor) && factor > 0; }

bool HasRegionStatistics(const LightResponseSample& s, const std::optional<int>& region) {
  // Without a region every sample qualifies. A region must already be known to be non-negative,
  // because it is cast to an unsigned index.
  if (!region) return true;
  return s.Statistics && static_cast<std::size_t>(*region) < s.Statistics->size() &&
         (*s.Statistics)[static_cast<std::size_t>(*region)].has_value();
}

}  // namespace

double LightInfluence::SavedColourScale(const LightOutput& output) const {
  if (!ColourScales || ColourScales->empty()) return 1.0;
  return FirstScale(*ColourScales, output);
}

// The saved and the cycle scale multiply: 1.2 saved and 0.5 for the cycle give 0.6.
double LightInfluence::ColourScale(const LightOutput& output) const {
  return SavedColourScale(output) * FirstScale(CycleColourScales, output);
}

// Starts from the saved scale alone, so the cycle's correction is not folded into the saved one. A
// saved 1.2 with factor 1.5 becomes 1.8, and holders of the old influence do not see it.
InfluencePtr ScaleColour(const InfluencePtr& influence, const LightOutput& output, double factor) {
  if (!UsableFactor(factor)) return influence;
  auto copy = std::make_shared<LightInfluence>(*influence);
  copy->ColourScales = Rescaled(influence->ColourScales.value_or(ColourScaleList{}), output,
                                influence->SavedColourScale(output) * factor);
  return copy;
}

InfluencePtr ScaleCycleColour(const InfluencePtr& influence, const LightOutput& output,
                              double factor) {
  if (!UsableFactor(factor)) return influence;
  auto copy = std::make_shared<LightInfluence>(*influence);
  copy->CycleColourScales = Rescaled(influence->CycleColourScales, output,
                                     FirstScale(influence->CycleColourScales, output) * factor);
  return copy;
}

// Scales peaks, knots, strength, noise and samples together so they stay in proportion. Knot
// brightnesses and colour scales are left alone. OutputAt divides by the last total, so its share
// stays the same and the factor reaches a curve's contribution once, through TopDeltaY.
InfluencePtr ScaleResponse(const InfluencePtr& influence, double factor) {
  if (factor == 1.0 || !UsableFactor(factor)) return influence;
  auto copy = std::make_shared<LightInfluence>(*influence);
  if (copy->PeakDeltaY) {
    for (double& v : *copy->PeakDeltaY) v *= factor;
  }
  if (copy->KnotDeltaY) {
    for (auto& row : *copy->KnotDeltaY) {
      if (!row) continue;
      for (double& v : *row) v *= factor;
    }
  }
  copy->Strength *= factor;
  copy->MeasurementNoise *= factor;
  if (copy->Responses) {
    for (auto& sample : *copy->Responses) {
      if (!sample) continue;
      // The copied influence still points to the same const samples as the original, so each
      // pointer is replaced by a scaled copy.
      LightResponseSample scaled = sample->Scaled(factor);
      scaled.Noise *= factor;
      sample = std::make_shared<const LightResponseSample>(std::move(scaled));
    }
  }
  return copy;
}

// Takes the highest measured brightness of each hue, then the lower of the two hues on either side
// of the asked one. With hue 0 measured to 80, hue 120 to 60 and MaxBrightness 100, asking for hue
// 30 gives 60. With no hue samples the result is MaxBrightness.
double LightInfluence::MaxBrightnessFor(std::optional<double> hue) const {
  if (!hue) return MaxBrightness;
  struct Group {
    double key;
    double highest;
  };
  std::vector<Group> groups;
  if (Responses) {
    for (const auto& s : *Responses) {
      if (!s || !s->Output || !s->Output->HueDegrees) continue;
      const double key = *s->Output->HueDegrees;
      auto it =
          std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
      if (it == groups.end()) {
        groups.push_back({key, s->Brightness});
      } else {
        it->highest = std::max(it->highest, s->Brightness);
      }
    }
  }
  double low = MaxBrightness;
  double high = MaxBrightness;
  double best_down = std::numeric_limits<double>::infinity();
  double best_up = std::numeric_limits<double>::infinity();
  for (const Group& g : groups) {
    const double down = Mod360(*hue - g.key);
    const double up = Mod360(g.key - *hue);
    // Less than one degree from a measured hue, that hue's own limit applies and the other
    // neighbour is ignored: in the example above, 0.5 degrees gives 80.
    if (std::min(down, up) < 1.0) return std::min(MaxBrightness, g.highest);
    if (down < best_down) {
      best_down = down;
      low = g.highest;
    }
    if (up < best_up) {
      best_up = up;
      high = g.highest;
    }
  }
  return std::min({MaxBrightness, low, high});
}

LinearRgb LightInfluence::ContributionAt(int region, const LightOutput& output,
                                         double brightness) const {
  CheckRegion(region);
  if (brightness <= 0) return {};
  if (Responses && !Responses->empty()) {
    // Once there are samples, the curve below is not consulted, even if the bracket comes back
    // empty.
    return ResponseBracket(output, std::nullopt, brightness).Delta(region) * ColourScale(output);
  }
  std::optional<double> colour;
  // Temperature goes before hue when an output has both; with neither, ChromaAt uses the reference
  // colour.
  if (output.TemperatureK) {
    colour = output.TemperatureK;
  } else if (output.HueDegrees) {
    colour = output.HueDegrees;
  }
  return ChromaAt(region, colour) *
         (OutputAt(brightness) * TopDeltaY(region) * ColourScale(output));
}

namespace {

// The measured outputs on either side of the asked colour among the candidates (the nearest
// output on both sides when the colour cannot be interpolated), and how far between them it lies.
struct ColourNeighbours {
  // Both point into the candidates' samples and own nothing, so they must not outlive them.
  // Fraction 0 means Low alone.
  const LightOutput* Low = nullptr;
  const LightOutput* High = nullptr;
  double Fraction = 0;
};

// Needs at least one candidate, each with an output. The nearest becomes the anchor, the first one
// on a tie, and only outputs that can be interpolated with it are considered as neighbours.
ColourNeighbours NeighboursOf(const std::vector<const SamplePtr*>& candidates,
                              const LightOutput& output) {
  const LightOutput* anchor = nullptr;
  double best = std::numeric_limits<double>::infinity();
  for (const SamplePtr* s : candidates) {
    const double d = (*s)->Output->DistanceTo(output);
    if (anchor == nullptr || d < best) {
      anchor = &*(*s)->Output;
      best = d;
    }
  }
  ColourNeighbours n{anchor, anchor, 0};
  bool found_low = false;
  bool found_high = false;
  double below_best = std::numeric_limits<double>::infinity();
  double above_best = std::numeric_limits<double>::infinity();
  if (LightOutput::CanInterpolate(*anchor, output)) {
    const double asked = output.ColourValue();
    for (const SamplePtr* s : candidates) {
      const LightOutput& o = *(*s)->Output;
      if (!LightOutput::CanInterpolate(o, *anchor)) continue;
      const double h = o.ColourValue() - asked;
      double below = -h;
      double above = h;
      // Hue distances wrap round the circle, so each output has a distance both ways. For asked
      // hue 350, a sample at 330 is 20 below and one at 10 is 20 above, which gives fraction 0.5.
      if (output.HueDegrees) {
        below = std::fmod(360.0 - h, 360.0);
        above = std::fmod(h + 360.0, 360.0);
      }
      if (below >= 0 && below < below_best) {
        below_best = below;
        n.Low = &o;
        found_low = true;
      }
      if (above >= 0 && above < above_best) {
        above_best = above;
        n.High = &o;
        found_high = true;
      }
    }
  }
  // With a neighbour on one side only, that one serves as both ends: 2000 K below a lowest sample
  // of 2700 K uses 2700 K alone. An exact match has both distances 0 and must not reach the
  // division. Otherwise 3000 K between 2700 and 4000 gives 300 / 1300, about 0.23.
  if (!found_low) {
    n.Low = n.High;
  } else if (!found_high || (below_best == 0 && above_best == 0)) {
    n.High = n.Low;
  } else {
    n.Fraction = below_best / (below_best + above_best);
  }
  return n;
}

}  // namespace

// Brackets first by colour, then by brightness at each of the two colours. Only confident samples
// of the same mode and brightness band take part, and with a region only those holding its
// statistics. The bracket is empty when none is left.
LightResponseBracket LightInfluence::ResponseBracket(const LightOutput& output,
                                                     std::optional<int> region,
                                                     double brightness) const {
  if (region) CheckRegion(*region);
  if (!Responses || !Capabilities) return {};
  const int band = LightResponseSample::BrightnessBand(*Capabilities, brightness);
  std::vector<const SamplePtr*> candidates;
  for (const auto& s : *Responses) {
    if (s && s->Output && s->Confidence >= kConfident && s->Band == band &&
        s->Output->Mode == output.Mode && HasRegionStatistics(*s, region)) {
      candidates.push_back(&s);
    }
  }
  if (candidates.empty()) return {};
  const ColourNeighbours n = NeighboursOf(candidates, output);
  const LightOutput* low = n.Low;
  const LightOutput* high = n.High;
  const double fraction = n.Fraction;

  // Applies when the two neighbours lie half a turn or more apart, counted upwards from low: 20 to
  // 260 is 240 and qualifies, 300 to 60 is 120 and does not. Separate samples can hold equal
  // outputs, hence the comparison by value after the one by address.
  const bool reproject = ForColourPreset && output.HueDegrees && low != high && !(*low == *high) &&
                         !(*low == output) && !(*high == output) &&
                         std::fmod(high->ColourValue() - low->ColourValue() + 360.0, 360.0) >= 180;

  const auto range_of = [&](const LightOutput& end) {
    SamplePtr lower;
    SamplePtr upper;
    for (const auto& s : *Responses) {
      if (!s || !s->Output || s->Confidence < kConfident || s->Band != band ||
          !(*s->Output == end) || !HasRegionStatistics(*s, region)) {
        continue;
      }
      // Both tests include equality, so a sample at exactly the asked brightness becomes lower and
      // upper; the span is then 0 and so is the fraction.
      if (s->Brightness <= brightness && (!lower || s->Brightness > lower->Brightness)) lower = s;
      if (s->Brightness >= brightness && (!upper || s->Brightness < upper->Brightness)) upper = s;
    }
    if (reproject) {
      if (lower) lower = std::make_shared<const LightResponseSample>(lower->AtLook(output));
      if (upper) upper = std::make_shared<const LightResponseSample>(upper->AtLook(output));
    }
    ResponseRange range;
    // Between 40 and 80, brightness 50 gives 0.25. Above the brightest sample, that sample is
    // held. Below the dimmest, other bands take it whole, while band 0 ramps up from nothing: 5
    // under a sample at 20 gives 0.25.
    if (lower && upper) {
      const double span = upper->Brightness - lower->Brightness;
      range = {lower, upper, span > 0 ? (brightness - lower->Brightness) / span : 0.0};
    } else if (lower) {
      range = {lower, lower, 0.0};
    } else if (upper) {
      range = {nullptr, upper, band != 0 ? 1.0 : brightness / upper->Brightness};
    }
    return range;
  };
  return {fraction, range_of(*low), range_of(*high)};
}

double LightInfluence::TopDeltaY(int region) const {
  CheckRegion(region);
  const auto r = static_cast<std::size_t>(region);
  if (Responses && !Responses->empty()) {
    // One confident sample without a hue is enough to leave all hue samples out of the maximum.
    const bool white_only = std::any_of(Responses->begin(), Responses->end(), [](const auto& s) {
      return s && s->Confidence >= kConfident && s->Output && !s->Output->HueDegrees;
    });
    double top = 0;
    for (const auto& s : *Responses) {
      if (!s || s->Confidence < kConfident || !s->Delta || r >= s->Delta->size()) continue;
      if (white_only && (!s->Output || s->Output->HueDegrees)) continue;
      top = std::max(top, (*s->Delta)[r].Y());
    }
    return top;
  }
  // Without samples the last knot of the region's row is the top; the peak is the fallback when
  // that row is missing or empty.
  if (KnotDeltaY && !KnotDeltaY->empty() && r < KnotDeltaY->size()) {
    const auto& row = (*KnotDeltaY)[r];
    if (row && !row->empty()) return row->back();
  }
  return PeakDeltaY && r < PeakDeltaY->size() ? (*PeakDeltaY)[r] : 0.0;
}

// Sums the regions knot by knot. The length follows KnotBrightness, so a short row adds nothing at
// the remaining knots.
std::vector<double> LightInfluence::TotalCurve() const {
  const std::size_t n = KnotBrightness ? KnotBrightness->size() : 0;
  std::vector<double> total(n, 0.0);
  if (!KnotDeltaY) return total;
  for (const auto& row : *KnotDeltaY) {
    if (!row) continue;
    for (std::size_t i = 0; i < n && i < row->size(); ++i) total[i] += (*row)[i];
  }
  return total;
}

// Gives the share of full output, from 0 to 1 on a rising curve that starts at brightness 0. With
// knots 0, 50, 100 and totals 0, 30, 100, brightness 75 gives 0.65. Fewer than two knots or a last
// total that is not positive means a straight line up to MaxBrightness. The knots must be in
// ascending order.
double LightInfluence::OutputAt(double brightness) const {
  const std::vector<double> total = TotalCurve();
  if (total.size() >= 2 && total.back() > 0) {
    const ValueList& knots = *KnotBrightness;
    const double b = std::clamp(brightness, 0.0, knots.back());
    for (std::size_t i = 1; i < knots.size(); ++i) {
      if (knots[i] < b) continue;
      const double span = knots[i] - knots[i - 1];
      const double t = span > 0 ? (b - knots[i - 1]) / span : 1.0;
      return (total[i - 1] + (total[i] - total[i - 1]) * t) / total.back();
    }
    return 1.0;
  }
  return std::clamp(brightness / MaxBrightness, 0.0, 1.0);
}

// Compares plain differences without wrapping hues; the first step wins a tie.
ColourStep LightInfluence::NearestStep(double colour_value) const {
  if (!ColourSteps || ColourSteps->empty())
    throw std::logic_error("the influence has no colour steps");
  const ColourStep* best = nullptr;
  double best_distance = std::numeric_limits<double>::infinity();
  for (const auto& step : *ColourSteps) {
    if (!step) continue;
    const double d = std::abs(step->Value - colour_value);
    if (best == nullptr || d < best_distance) {
      best = &*step;
      best_distance = d;
    }
  }
  if (best == nullptr) throw std::logic_error("the influence has no colour steps");
  return *best;
}

LinearRgb LightInfluence::ChromaAt(int region, std::optional<double> colour_value) const {
  CheckRegion(region);
  const auto r = static_cast<std::size_t>(region);
  // Without colour steps the chroma is neutral, so the caller's product keeps its brightness.
  if (!ColourSteps || ColourSteps->empty()) return {1, 1, 1};
  const auto chroma = [&](const ColourStep& step) { return step.Chroma->at(r); };
  const auto& steps = *ColourSteps;
  if (!colour_value || steps.size() == 1) {
    const double v = ReferenceColour ? *ReferenceColour : steps.front()->Value;
    return chroma(NearestStep(v));
  }
  // Walks the steps as a ring, the last paired with the first. With steps 30, 150 and 270, hue 10
  // falls in the last pair: the end becomes 390 and the hue 370, so t is 100 / 120. Steps must
  // ascend.
  if (ColourKind == looks::ColourKind::Hue) {
    const double base = Mod360(*colour_value);
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const ColourStep& a = *steps[i];
      const ColourStep& b = *steps[(i + 1) % steps.size()];
      double next = b.Value;
      if (next <= a.Value) next += 360;
      double hue = base;
      if (hue < a.Value) hue += 360;
      if (hue >= a.Value && hue <= next) {
        const double t = next == a.Value ? 0.0 : (hue - a.Value) / (next - a.Value);
        return chroma(a) * (1 - t) + chroma(b) * t;
      }
    }
    return chroma(NearestStep(base));
  }
  const double v = *colour_value;
  // Values outside the measured range take the nearest end step and are not extrapolated.
  if (v <= steps.front()->Value) return chroma(*steps.front());
  for (std::size_t i = 1; i < steps.size(); ++i) {
    if (steps[i]->Value < v) continue;
    const double span = steps[i]->Value - steps[i - 1]->Value;
    const double t = span > 0 ? (v - steps[i - 1]->Value) / span : 1.0;
    return chroma(*steps[i - 1]) * (1 - t) + chroma(*steps[i]) * t;
  }
  return chroma(*steps.back());
}

}  // namespace lumora::looks
