// How one light's measured samples become the solver's candidate pieces, and how a built-in
// look bends them to its colour.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/looks/lighting_solver.h"

namespace lumora::looks {

namespace {

using Segment = LightingSolver::Segment;
using SegmentList = LightingSolver::SegmentList;

// Serves as a reach without limit and as the starting value when searching for the smallest gap.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// An output with both a hue and a temperature, or with neither, fails this test and the next one.
bool IsHueOutput(const LightOutput& o) { return o.HueDegrees && !o.TemperatureK; }
bool IsKelvinOutput(const LightOutput& o) { return o.TemperatureK && !o.HueDegrees; }

// The nearest integer, halves to even.
double NearestEven(double x) { return std::nearbyint(x); }

// A missing or short list reads as no contribution, so a sample need not cover every region.
util::LinearRgb DeltaAt(const LightResponseSample& s, std::size_t j) {
  return s.Delta && j < s.Delta->size() ? (*s.Delta)[j] : util::LinearRgb{};
}
double ValueAt(const std::optional<ValueList>& values, std::size_t j) {
  return values && j < values->size() ? (*values)[j] : 0;
}

FaceVector Plus(const FaceVector& a, const FaceVector& b, double k) {
  FaceVector out;
  for (std::size_t i = 0; i < kFaceValues; ++i) out[i] = a[i] + b[i] * k;
  return out;
}
FaceVector Times(const FaceVector& a, double k) {
  FaceVector out;
  for (std::size_t i = 0; i < kFaceValues; ++i) out[i] = a[i] * k;
  return out;
}
// The result may refer into the argument, so the optional must outlive it; the shared zero vector
// lasts for the whole program.
const FaceVector& OrZero(const std::optional<FaceVector>& v) {
  static const FaceVector zero{};
  return v ? *v : zero;
}

double ColourOf(const LightOutput& o) { return o.ColourValue(); }

}  // namespace

// Fills four of a region's six slots; the shadow and highlight values at index + 4 and index + 5
// are left to the caller.
void LightingSolver::SetRgb(FaceVector& vector, std::size_t index, const util::LinearRgb& colour) {
  vector[index] = colour.Y();
  vector[index + 1] = colour.R;
  vector[index + 2] = colour.G;
  vector[index + 3] = colour.B;
}

// DiscreteChange collects what cannot be blended, and ColourOffset the signed distance along the
// colour axis. Both stay untouched when a reach of 0 rejects the piece.
bool LightingSolver::SetColourCost(Segment& segment, const LightOutput& output, double reach,
                                   double scale) {
  const LightOutput& s = segment.Output;
  if (reach == 0 && !(s == output)) return false;
  double change = s.Mode != output.Mode ? 1 : 0;
  // Squared after dividing by 100, so a tint difference of 50 costs 0.25 and one of 100 costs as
  // much as a change of mode.
  const double tint = (s.Tint.value_or(0) - output.Tint.value_or(0)) / 100;
  change += tint * tint;
  if (s.Rgbw && output.Rgbw) {
    const double r = s.Rgbw->Red - output.Rgbw->Red, g = s.Rgbw->Green - output.Rgbw->Green;
    const double b = s.Rgbw->Blue - output.Rgbw->Blue, w = s.Rgbw->White - output.Rgbw->White;
    // Squared level differences over 10000: one channel moving by 100 costs 1, the same as gaining
    // or losing the RGBW levels altogether.
    change += (r * r + g * g + b * b + w * w) / 10000;
  } else if (s.Rgbw.has_value() != output.Rgbw.has_value()) {
    change += 1;
  }
  segment.DiscreteChange = change;
  // Outputs that cannot be blended have no distance between them, so the piece is accepted at its
  // discrete cost alone and reach does not limit it.
  if (!LightOutput::CanInterpolate(s, output)) return true;
  const bool hue = !s.TemperatureK;
  double diff = ColourOf(s) - ColourOf(output);
  // Takes the short way round the circle: from 10 to 350 degrees the raw difference 340 becomes
  // -20.
  if (hue) diff -= 360 * NearestEven(diff / 360);
  segment.ColourOffset = diff / scale;
  // Reach is given in brightness points and converted to colour: 10 points allow 24 degrees of hue
  // or a fifth of the kelvin scale, and 50 points the whole scale. The 1e-9 absorbs rounding at
  // the limit.
  return hue ? std::abs(diff) <= reach * 2.4 + 1e-9 : std::abs(diff) <= scale * reach / 50 + 1e-9;
}

// Blends two plain pieces over a brightness range both cover, giving a piece that is linear in
// brightness and in colour with a cross term. Only the part of the colour span within reach of the
// current output is added, so the list may gain nothing.
void LightingSolver::AddColourSegments(const Segment& from, const Segment& to,
                                       const LightOutput& output, SegmentList& list, double low,
                                       double high, double reach, double scale) {
  const bool hue = !from.Output.TemperatureK;
  const double ca = ColourOf(from.Output);
  double cb = ColourOf(to.Output);
  if (cb == ca) return;
  // Unrolls a hue arc that crosses zero: from 300 to 60 becomes 300 to 420, a span of 120.
  // Temperatures do not wrap, so a descending kelvin pair is dropped by the next test.
  if (hue && cb <= ca) cb += 360;
  if (cb <= ca) return;
  const bool comparable = LightOutput::CanInterpolate(from.Output, output);
  if (reach == 0 && !comparable) return;
  double centre = comparable ? ColourOf(output) : ca;
  // Moves the current hue to the turn nearest the arc's middle. For the arc 300 to 420 a current
  // hue of 10 becomes 370, which lies inside it.
  if (hue) centre += 360 * NearestEven(((ca + cb) / 2 - centre) / 360);
  const double reach_colour = hue ? reach * 2.4 : scale * reach / 50;
  // A limited reach can touch a wide arc at both ends. With the arc 10 to 350, current hue 0 and
  // 24 degrees of reach, the turns 0 and 360 give the pieces 10 to 24 and 336 to 350. Without a
  // limit, one turn already covers the arc.
  const int turns = comparable && hue && std::isfinite(reach) ? 1 : 0;
  // Position of a brightness within a piece as a fraction; a piece of no height reads as its
  // start.
  auto at = [](const Segment& s, double y) {
    return s.High > s.Low ? (y - s.Low) / (s.High - s.Low) : 0.0;
  };
  auto across = [low, high](const Segment& s) {
    return s.High > s.Low ? (high - low) / (s.High - s.Low) : 0.0;
  };
  for (int k = -turns; k <= turns; ++k) {
    const double u = centre + 360.0 * k;
    // When the current output cannot be blended with this pair there is no centre to measure from,
    // so the full span is offered.
    const double v = comparable ? std::max(ca, u - reach_colour) : ca;
    const double x = comparable ? std::min(cb, u + reach_colour) : cb;
    if (v > x) continue;
    const double fv = (v - ca) / (cb - ca);
    const double fx = (x - ca) / (cb - ca);
    Segment segment;
    FaceVector colour_start{}, colour_slope{};
    for (std::size_t i = 0; i < kFaceValues; ++i) {
      // p0 and q0 are the two ends' contributions at low, p1 and q1 their changes from low to
      // high. Start and Slope describe the colour at fv, and the colour terms add the way to fx.
      // With both fractions at 1 the sum is exactly the blend at fx and high.
      const double p0 = from.Start[i] + from.Slope[i] * at(from, low);
      const double q0 = to.Start[i] + to.Slope[i] * at(to, low);
      const double p1 = from.Slope[i] * across(from);
      const double q1 = to.Slope[i] * across(to);
      segment.Start[i] = p0 + (q0 - p0) * fv;
      segment.Slope[i] = p1 + (q1 - p1) * fv;
      colour_start[i] = (q0 - p0) * (fx - fv);
      colour_slope[i] = (q1 - p1) * (fx - fv);
    }
    segment.ColourStart = colour_start;
    segment.ColourSlope = colour_slope;
    segment.Output = LightOutput::Interpolate(from.Output, to.Output, fv);
    segment.EndOutput = LightOutput::Interpolate(from.Output, to.Output, fx);
    segment.Low = low;
    segment.High = high;
    segment.Band = 0;
    segment.ColourSpan = comparable ? (x - v) / scale : 0;
    // Called for its DiscreteChange only, after Output is set because it reads it. Its offset is
    // wrapped to the nearest turn, so the next line must come afterwards to restore the offset for
    // this turn.
    SetColourCost(segment, output, kInfinity, scale);
    segment.ColourOffset = comparable ? (v - u) / scale : 0;
    list.push_back(std::move(segment));
  }
}

// Samples are grouped by output and band, neighbouring brightnesses in a group become plain
// pieces, and plain pieces of neighbouring colours are blended into colour pieces. The window
// limits brightness here and serves as the colour reach as well.
SegmentList LightingSolver::Segments(const LightInfluence& light, const SampleList& samples,
                                     const LightOutput& output, double current, double window) {
  const double hi = std::min(light.MaxBrightness, current + window);
  // Keeps lo from passing hi when the light stands above its maximum: current 90, maximum 60 and
  // window 10 give the single point 60.
  const double lo = std::min(std::max(current - window, 0.0), hi);
  struct Group {
    LightOutput output;
    int band;
    std::vector<const LightResponseSample*> samples;
  };
  std::vector<Group> groups;
  for (const SamplePtr& s : samples) {
    if (!s || !s->Output) continue;
    auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.band == s->Band && g.output == *s->Output;
    });
    if (found == groups.end()) {
      groups.push_back({*s->Output, s->Band, {}});
      found = groups.end() - 1;
    }
    found->samples.push_back(s.get());
  }
  SegmentList plain;
  for (Group& group : groups) {
    std::stable_sort(group.samples.begin(), group.samples.end(),
                     [](const auto* a, const auto* b) { return a->Brightness < b->Brightness; });
    LightResponseSample zero;
    std::vector<const LightResponseSample*> chain;
    // Band 0 is anchored at brightness 0 with no contribution, so a single sample already yields a
    // piece. Other bands begin at their lowest sample, and one sample alone yields none. The chain
    // points at this local, which must live until the group is done.
    if (group.band == 0) {
      zero = *group.samples.front();
      zero.Brightness = 0;
      zero.Delta = RgbList(kRegionCount);
      zero.ShadowDelta = ValueList(kRegionCount, 0);
      zero.HighlightDelta = ValueList(kRegionCount, 0);
      chain.push_back(&zero);
    }
    chain.insert(chain.end(), group.samples.begin(), group.samples.end());
    for (std::size_t p = 0; p + 1 < chain.size(); ++p) {
      const LightResponseSample& s1 = *chain[p];
      const LightResponseSample& s2 = *chain[p + 1];
      const double m = std::max(lo, s1.Brightness);
      const double n = std::min(hi, s2.Brightness);
      // Written as a negation so that a NaN brightness is skipped too.
      if (!(m <= n)) continue;
      const double span = s2.Brightness - s1.Brightness;
      // t is where the clipped piece starts between the two samples and f how much of the way it
      // covers. Samples at 20 and 60 clipped to 30 and 50 give t = 0.25 and f = 0.5. Two samples
      // of equal brightness give 0 for both, a constant piece with the first one's values.
      const double t = span > 0 ? (m - s1.Brightness) / span : 0;
      const double f = (span > 0 ? (n - s1.Brightness) / span : 0) - t;
      Segment segment;
      segment.Output = *s2.Output;
      segment.Low = m;
      segment.High = n;
      segment.Band = s2.Band;
      for (std::size_t j = 0; j < kRegionCount; ++j) {
        const std::size_t k = 6 * j;
        const util::LinearRgb d1 = DeltaAt(s1, j), d2 = DeltaAt(s2, j);
        SetRgb(segment.Start, k, d1 * (1 - t) + d2 * t);
        SetRgb(segment.Slope, k, (d2 - d1) * f);
        const double sh1 = ValueAt(s1.ShadowDelta, j), sh2 = ValueAt(s2.ShadowDelta, j);
        const double hl1 = ValueAt(s1.HighlightDelta, j), hl2 = ValueAt(s2.HighlightDelta, j);
        segment.Start[k + 4] = (1 - t) * sh1 + t * sh2;
        segment.Slope[k + 4] = (sh2 - sh1) * f;
        segment.Start[k + 5] = (1 - t) * hl1 + t * hl2;
        segment.Slope[k + 5] = (hl2 - hl1) * f;
      }
      plain.push_back(std::move(segment));
    }
  }

  // Colour families: one mode, RGBW, band and tint, and exactly one kind of colour.
  auto same_family = [](const Segment& a, const Segment& b) {
    return a.Output.Mode == b.Output.Mode && a.Output.Rgbw == b.Output.Rgbw && a.Band == b.Band &&
           a.Output.TemperatureK.has_value() == b.Output.TemperatureK.has_value() &&
           a.Output.HueDegrees.has_value() == b.Output.HueDegrees.has_value() &&
           a.Output.Tint == b.Output.Tint;
  };
  // Families point into plain, so plain must not grow or be moved from until the colour pieces are
  // built.
  std::vector<std::vector<const Segment*>> families;
  for (const Segment& s : plain) {
    auto found = std::find_if(families.begin(), families.end(),
                              [&](const auto& f) { return same_family(*f.front(), s); });
    if (found == families.end()) {
      families.push_back({&s});
    } else {
      found->push_back(&s);
    }
  }
  SegmentList colour;
  for (const auto& family : families) {
    const LightOutput& first = family.front()->Output;
    // With both kinds of colour or neither there is no single axis to sort and blend along.
    if (first.TemperatureK.has_value() == first.HueDegrees.has_value()) continue;
    const bool hue = first.HueDegrees.has_value();
    std::vector<std::vector<const Segment*>> by_output;
    for (const Segment* s : family) {
      auto found = std::find_if(by_output.begin(), by_output.end(),
                                [&](const auto& g) { return g.front()->Output == s->Output; });
      if (found == by_output.end()) {
        by_output.push_back({s});
      } else {
        found->push_back(s);
      }
    }
    std::stable_sort(by_output.begin(), by_output.end(), [](const auto& a, const auto& b) {
      return ColourOf(a.front()->Output) < ColourOf(b.front()->Output);
    });
    const std::size_t n = by_output.size();
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t k = 0; k + 1 < n; ++k) pairs.emplace_back(k, k + 1);
    // Closes the hue circle: 10, 130 and 250 also pair 250 with 10. Two hues are joined by both
    // arcs. Temperatures have two true ends and get no such pair.
    if (hue && n > 1) pairs.emplace_back(n - 1, 0);
    for (const auto& [a, b] : pairs) {
      for (const Segment* c : by_output[a]) {
        for (const Segment* h : by_output[b]) {
          const double low = std::max(c->Low, h->Low);
          const double high = std::min(c->High, h->High);
          // Only brightnesses covered by both colours can be blended; ranges that merely touch
          // give a piece of no height.
          if (!(low <= high)) continue;
          AddColourSegments(*c, *h, output, colour, low, high, window,
                            ColourScale(samples, c->Output));
        }
      }
    }
  }
  SegmentList result;
  // Costing and moving the plain pieces waits until here because the families above still read
  // them. A colour too far to be used by itself may thus still have served as the end of a colour
  // piece.
  for (Segment& s : plain) {
    if (SetColourCost(s, output, window, ColourScale(samples, s.Output))) {
      result.push_back(std::move(s));
    }
  }
  result.insert(result.end(), colour.begin(), colour.end());
  return result;
}

// A scale factor is looked up per colour, while a piece must stay linear. Colour pieces are
// therefore cut where the factor may change, and each part gets one constant factor.
SegmentList LightingSolver::ScaleColours(const LightInfluence& light, const SegmentList& segments) {
  const bool saved = light.ColourScales && !light.ColourScales->empty();
  if (!saved && light.CycleColourScales.empty()) return segments;
  // True when a learned scale can be blended with this output; otherwise a colour piece passes
  // through whole and unscaled.
  auto has_line = [&](const LightOutput& output) {
    auto matches = [&](const ColourScaleList& list) {
      return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
        return entry && entry->Output && LightOutput::CanInterpolate(*entry->Output, output);
      });
    };
    return (saved && matches(*light.ColourScales)) || matches(light.CycleColourScales);
  };
  SegmentList result;
  for (const Segment& s : segments) {
    if (!s.EndOutput) {
      Segment scaled = s;
      const double f = light.ColourScale(s.Output);
      scaled.Start = Times(s.Start, f);
      scaled.Slope = Times(s.Slope, f);
      result.push_back(std::move(scaled));
      continue;
    }
    if (!has_line(s.Output)) {
      result.push_back(s);
      continue;
    }
    const bool hue = !s.Output.TemperatureK;
    const double ca = ColourOf(s.Output);
    double cb = ColourOf(*s.EndOutput);
    if (hue && cb <= ca) cb += 360;
    const double step = hue ? 5 : 100;
    std::vector<double> cuts{0};
    if (cb > ca) {
      for (int j = 0;; ++j) {
        // Cuts lie halfway between multiples of the step. From 2700 to 3000 K they fall at 2750,
        // 2850 and 2950, giving the fractions 0, 1/6, 1/2, 5/6 and 1.
        const double x = (std::floor(ca / step + 0.5) + 0.5) * step + j * step;
        if (x >= cb) break;
        if (x > ca) cuts.push_back((x - ca) / (cb - ca));
        // Stops the loop if x does not get to cb in a reasonable number of steps, as with an
        // infinite cb.
        if (j > 100000) break;
      }
    }
    cuts.push_back(1);
    const FaceVector& colour_start = OrZero(s.ColourStart);
    const FaceVector& colour_slope = OrZero(s.ColourSlope);
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
      double g = cuts[c], h = cuts[c + 1];
      // Inner ends are drawn in slightly so that neither sits on a bucket edge, where the lookup
      // could fall to the neighbour. Taking at most a quarter of the width keeps g below h in a
      // very narrow part, and the outer ends 0 and 1 stay exact.
      const double quarter = (h - g) / 4;
      if (g > 0) g += std::min(quarter, 1e-9);
      if (h < 1) h -= std::min(quarter, 1e-9);
      // Looked up at the middle of the part, as far as possible from both edges.
      const double f =
          light.ColourScale(LightOutput::Interpolate(s.Output, *s.EndOutput, (g + h) / 2));
      Segment piece = s;
      piece.Output = LightOutput::Interpolate(s.Output, *s.EndOutput, g);
      piece.EndOutput = LightOutput::Interpolate(s.Output, *s.EndOutput, h);
      // Rebases the piece to begin at g: the colour terms up to g move into Start and Slope, and
      // what remains is shortened to h - g. Offset and span are cut the same way, so the change
      // cost still matches the colour.
      piece.Start = Times(Plus(s.Start, colour_start, g), f);
      piece.Slope = Times(Plus(s.Slope, colour_slope, g), f);
      piece.ColourStart = Times(colour_start, (h - g) * f);
      piece.ColourSlope = Times(colour_slope, (h - g) * f);
      piece.ColourOffset = s.ColourOffset + g * s.ColourSpan;
      piece.ColourSpan = (h - g) * s.ColourSpan;
      result.push_back(std::move(piece));
    }
  }
  return result;
}

// Finds the smallest colour distance first, then fixes the surviving pieces at their nearest
// point. Without a piece of the asked kind the result is empty.
SegmentList LightingSolver::ConstrainColour(const SegmentList& segments, bool is_hue,
                                            double value) {
  struct Kept {
    const Segment* segment;
    double f;
    double ca;
    double cb;
  };
  std::vector<Kept> kept;
  double best = kInfinity;
  for (const Segment& s : segments) {
    if (is_hue ? !IsHueOutput(s.Output) : !IsKelvinOutput(s.Output)) continue;
    const double ca = ColourOf(s.Output);
    double cb = s.EndOutput ? ColourOf(*s.EndOutput) : ca;
    if (is_hue && s.EndOutput && cb <= ca) cb += 360;
    // Brings the asked hue to the piece's turn: for 300 to 420 a hue of 20 becomes 380, which is
    // inside and leaves no gap.
    const double e = is_hue ? value + 360 * NearestEven(((ca + cb) / 2 - value) / 360) : value;
    const double f = std::clamp(e, ca, std::max(ca, cb));
    const double gap = std::abs(e - f);
    // Near ties are kept together, because one colour usually has several pieces at different
    // brightness. Only a clearly smaller gap discards those found so far.
    if (gap > best + 1e-6) continue;
    if (gap < best - 1e-6) {
      kept.clear();
      best = gap;
    }
    kept.push_back({&s, f, ca, cb});
  }
  SegmentList result;
  for (const Kept& k : kept) {
    const Segment& s = *k.segment;
    // Fraction along the piece where it is pinned: 380 within 300 to 420 gives 80 / 120, about
    // 0.67. A plain piece has no width and uses 0.
    const double h = k.cb > k.ca ? (k.f - k.ca) / (k.cb - k.ca) : 0;
    Segment pinned = s;
    pinned.Start = Plus(s.Start, OrZero(s.ColourStart), h);
    pinned.Slope = Plus(s.Slope, OrZero(s.ColourSlope), h);
    pinned.Output = s.EndOutput ? LightOutput::Interpolate(s.Output, *s.EndOutput, h) : s.Output;
    pinned.ColourOffset = s.ColourOffset + h * s.ColourSpan;
    // The colour freedom has to go, or the piece could still be moved away from the look's colour.
    pinned.ColourSpan = 0;
    pinned.EndOutput.reset();
    pinned.ColourStart.reset();
    pinned.ColourSlope.reset();
    result.push_back(std::move(pinned));
  }
  return result;
}

// Start moves to the contribution at low and Slope shrinks to the part kept. Cutting 20 to 60 down
// to 30 to 50 adds a quarter of the slope to Start and halves Slope. Equal limits give a fixed
// point with no slope.
Segment LightingSolver::Trim(const Segment& segment, double low, double high) {
  const double span = segment.High - segment.Low;
  Segment trimmed = segment;
  trimmed.Start = Plus(segment.Start, segment.Slope, span > 0 ? (low - segment.Low) / span : 0);
  trimmed.Slope = Times(segment.Slope, span > 0 ? (high - low) / span : 0);
  trimmed.Low = low;
  trimmed.High = high;
  return trimmed;
}

SegmentList LightingSolver::ConstrainPresetBrightness(const SegmentList& segments, double current,
                                                      double max_change) {
  // Without a step limit there is nothing to cut, and the nearest-piece search below needs at
  // least one piece.
  if (!std::isfinite(max_change) || segments.empty()) return segments;
  const Segment* best = &segments.front();
  double bc = std::clamp(current, best->Low, best->High);
  SegmentList kept;
  for (const Segment& s : segments) {
    const double lo = std::max(std::max(current - max_change, 0.0), s.Low);
    const double hi = std::min(current + max_change, s.High);
    if (lo <= hi) kept.push_back(Trim(s, lo, hi));
    const double g = std::clamp(current, s.Low, s.High);
    // Remembers the brightness nearest the current one in case nothing is in reach; at equal
    // distance the lower wins. From 50, pieces ending at 30 and starting at 70 choose 30 in either
    // order.
    if (std::abs(g - current) < std::abs(bc - current) ||
        (std::abs(g - current) == std::abs(bc - current) && bc > g)) {
      best = &s;
      bc = g;
    }
  }
  // Keeps the result from being empty by offering one fixed brightness, even though it lies
  // further away than max_change.
  if (kept.empty()) kept.push_back(Trim(*best, bc, bc));
  return kept;
}

// The originals are kept and predicted ones appended, so the measured colours remain available
// beside the look's. Either the response bracket predicts a new hue, or samples sharing one output
// are moved to the look's colour.
SampleList LightingSolver::AssumeColour(const LightInfluence& light, const SampleList& samples,
                                        bool is_hue, double value) {
  std::vector<SamplePtr> kind;
  for (const SamplePtr& s : samples) {
    if (s && s->Output && (is_hue ? IsHueOutput(*s->Output) : IsKelvinOutput(*s->Output))) {
      kind.push_back(s);
    }
  }
  // Taken only when no measured hue already matches the asked one within 1e-6; otherwise control
  // goes on to the single-output case below.
  if (is_hue && light.ForColourPreset && !kind.empty() &&
      std::none_of(kind.begin(), kind.end(), [value](const SamplePtr& s) {
        return std::abs(*s->Output->HueDegrees - value) < 1e-6;
      })) {
    // Mode, tint and RGBW levels come from the first sample of the kind; only the hue is replaced.
    LightOutput output = *kind.front()->Output;
    output.HueDegrees = value;
    const double max_at_hue = light.MaxBrightnessFor(value);
    SampleList result = samples;
    std::vector<std::pair<double, int>> seen;
    for (const SamplePtr& s : kind) {
      // Several hues measured at one brightness and band would each give the same prediction, so
      // just the first is used.
      const std::pair<double, int> key{s->Brightness, s->Band};
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
      // Brightnesses above the light's maximum for this hue get no prediction.
      if (s->Brightness > max_at_hue) continue;
      LightResponseSample copy = *s;
      copy.Output = output;
      const LightResponseBracket bracket =
          light.ResponseBracket(output, std::nullopt, s->Brightness);
      // The three contributions are rebuilt from the bracket; the copy's other fields still come
      // from the measured sample.
      copy.Delta = RgbList(kRegionCount);
      copy.ShadowDelta = ValueList(kRegionCount, 0);
      copy.HighlightDelta = ValueList(kRegionCount, 0);
      for (int j = 0; j < static_cast<int>(kRegionCount); ++j) {
        (*copy.Delta)[static_cast<std::size_t>(j)] = bracket.Delta(j);
        (*copy.ShadowDelta)[static_cast<std::size_t>(j)] = bracket.Shadow(j);
        (*copy.HighlightDelta)[static_cast<std::size_t>(j)] = bracket.Highlight(j);
      }
      result.push_back(std::make_shared<const LightResponseSample>(std::move(copy)));
    }
    return result;
  }
  // Only samples sharing a single output are moved. With none of the kind, or with two or more
  // different outputs, the list is returned unchanged.
  if (kind.empty() || std::any_of(kind.begin(), kind.end(), [&](const SamplePtr& s) {
        return !(*s->Output == *kind.front()->Output);
      })) {
    return samples;
  }
  const LightOutput& shared = *kind.front()->Output;
  // The asked temperature is held to what the light can do: 2200 K on a light starting at 2700 K
  // becomes 2700 K. This must precede the equality test below, which may then find nothing to add.
  if (!is_hue && light.Capabilities) {
    if (light.Capabilities->MinTemperatureK) {
      value = std::max(value, *light.Capabilities->MinTemperatureK);
    }
    if (light.Capabilities->MaxTemperatureK) {
      value = std::min(value, *light.Capabilities->MaxTemperatureK);
    }
  }
  if ((is_hue ? shared.HueDegrees : shared.TemperatureK) == value) return samples;
  LightOutput output = shared;
  if (is_hue) {
    output.HueDegrees = value;
  } else {
    output.TemperatureK = value;
  }
  SampleList result = samples;
  for (const SamplePtr& s : kind) {
    result.push_back(std::make_shared<const LightResponseSample>(s->AtLook(output)));
  }
  return result;
}

// Evaluates the stored model on a grid of colours and brightness knots, so such a light can go
// through the same piece building as a measured one. Three colours and two knots give six samples.
SampleList LightingSolver::LegacySamples(const LightInfluence& light,
                                         const LightingTarget& target) {
  const bool kelvin = light.ColourKind == ColourKind::Kelvin;
  const bool hue = light.ColourKind == ColourKind::Hue;
  std::vector<double> colours;
  // Keeps first-seen order and drops exact repeats, which would otherwise produce duplicate
  // samples.
  auto add = [&colours](double c) {
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  };
  if (light.ColourSteps && !light.ColourSteps->empty()) {
    for (const auto& step : *light.ColourSteps) {
      if (step) add(step->Value);
    }
  } else {
    add(light.ReferenceColour.value_or(0));
  }
  // Colours the target asks for join the grid, so they get samples of their own instead of being
  // blended from neighbours. Only values of the light's own kind are taken.
  if (target.Regions) {
    for (const auto& r : *target.Regions) {
      if (!r) continue;
      if (kelvin && r->Kelvin) add(*r->Kelvin);
      if (hue && r->HueDegrees) add(*r->HueDegrees);
    }
  }
  std::optional<std::string> mode;
  if (light.Capabilities) {
    // The first tone with the wanted control supplies the mode; if none matches, the mode stays
    // empty.
    const core::ToneControl wanted =
        kelvin ? core::ToneControl::Temperature : core::ToneControl::Hue;
    for (const core::ToneOption& tone : light.Capabilities->Tones()) {
      if (tone.Control == wanted) {
        mode = tone.Id;
        break;
      }
    }
  }
  // Without knots, 0 and the maximum brightness are used, which makes the response one straight
  // line between them.
  const ValueList knots = light.KnotBrightness && !light.KnotBrightness->empty()
                              ? *light.KnotBrightness
                              : ValueList{0, light.MaxBrightness};
  SampleList samples;
  for (double c : colours) {
    for (double g : knots) {
      LightResponseSample s;
      LightOutput output;
      output.Mode = mode;
      if (kelvin) output.TemperatureK = c;
      if (hue) output.HueDegrees = c;
      s.Output = output;
      s.Brightness = g;
      s.Band = 0;
      s.Delta = RgbList(kRegionCount);
      // The luminance change is the region's change at full output times the output at this knot,
      // and the chroma for this region and colour turns it into RGB.
      for (int j = 0; j < static_cast<int>(kRegionCount); ++j) {
        (*s.Delta)[static_cast<std::size_t>(j)] =
            light.ChromaAt(j, c) * (light.OutputAt(g) * light.TopDeltaY(j));
      }
      // The values are computed from a model, so they carry no noise and full confidence.
      s.Noise = 0;
      s.Confidence = 1;
      s.Statistics = StatisticsList(kRegionCount);
      s.ShadowDelta = ValueList(kRegionCount, 0);
      s.HighlightDelta = ValueList(kRegionCount, 0);
      samples.push_back(std::make_shared<const LightResponseSample>(std::move(s)));
    }
  }
  return samples;
}

}  // namespace lumora::looks
