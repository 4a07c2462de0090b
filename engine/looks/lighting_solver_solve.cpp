// The solve: a weighted least-squares fit of the linear face model by coordinate descent over
// the lights, brightness in closed form and colour by golden-section search.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/model/argument_error.h"
#include "engine/looks/lighting_solver.h"

namespace lumora::looks {

namespace {

using Segment = LightingSolver::Segment;
using SegmentList = LightingSolver::SegmentList;

// Stored samples with less confidence than this take no part in the fit.
constexpr double kConfident = 0.5;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// An upper limit only; the descent normally ends sooner, once a pass gains less than 1e-8.
constexpr int kPasses = 16;
// The golden ratio's reciprocal. Because 1 - phi equals phi squared, one of the two probes stays
// usable when the interval shrinks.
constexpr double kPhi = 0.6180339887498949;

// Absent values pass; only a value that is present and NaN or infinite makes the output unusable.
bool FiniteOutput(const LightOutput& o) {
  auto ok = [](const std::optional<double>& v) { return !v || std::isfinite(*v); };
  if (!ok(o.TemperatureK) || !ok(o.HueDegrees) || !ok(o.Tint)) return false;
  if (o.Rgbw) {
    const auto& r = *o.Rgbw;
    if (!std::isfinite(r.Red) || !std::isfinite(r.Green) || !std::isfinite(r.Blue) ||
        !std::isfinite(r.White)) {
      return false;
    }
  }
  return true;
}

// Weighted sums of one candidate that do not depend on the other lights: with them and four
// dot products with the residual, each evaluation of the cost along the colour is constant
// work.
struct Sums {
  // The letters name the vectors multiplied: l is Slope, t ColourSlope, s Start and m ColourStart,
  // each product weighted and summed over the face values.
  double ll = 0, lt = 0, tt = 0;     // slope terms
  double sl = 0, st_ml = 0, mt = 0;  // start-slope terms
  double ss = 0, sm = 0, mm = 0;     // start terms
};

// One light in the descent. `sums` runs parallel to `candidates`, `a` is the position along the
// chosen piece's brightness and `b` the position along its colour, both within 0..1.
struct Variable {
  const LightInfluence* influence = nullptr;
  SegmentList candidates;
  std::vector<Sums> sums;
  LightOutput reference;
  std::size_t chosen = 0;
  // Exactly what this light has added to the shared face vector. Descend subtracts it again before
  // trying other choices, so it must change together with `chosen`, `a` and `b`.
  FaceVector applied{};
  double current = 0;
  double a = 0;
  double b = 0;

  const Segment& Chosen() const { return candidates[chosen]; }
  // On a piece from 50 to 100, a = 0.4 means a brightness of 70.
  double Brightness() const { return Chosen().Low + a * (Chosen().High - Chosen().Low); }
};

struct Choice {
  double cost = kInfinity;
  double a = 0;
  double b = 0;
};

// A plain piece has no colour vectors. Reading them as zero lets plain and colour pieces share the
// same formulas.
double ColourAt(const std::optional<FaceVector>& v, std::size_t i) { return v ? (*v)[i] : 0; }

// Replaces a region's colour channels by their distance from the target chromaticity at that
// region's own luminance. With a target red of 1.2 per unit of Y, a red of 0.15 at Y 0.1 becomes
// 0.15 - 0.12 = 0.03. This is linear, so starts and slopes can be transformed separately and still
// add up.
void Transform(FaceVector& v, const FaceVector& t) {
  for (std::size_t h = 0; h < kRegionCount; ++h) {
    const std::size_t k = 6 * h;
    const double y = v[k];
    v[k + 1] -= t[k + 1] * y;
    v[k + 2] -= t[k + 2] * y;
    v[k + 3] -= t[k + 3] * y;
  }
}

class Search {
 public:
  // The weights are kept by reference and must outlive the search; the target is copied, because
  // its colour entries are altered.
  Search(const FaceVector& target, const FaceVector& weights, double change_weight)
      : weights_(weights), change_weight_(change_weight) {
    target_ = target;
    for (std::size_t h = 0; h < kRegionCount; ++h) {
      // After Transform a perfect colour match reads as zero, so zero is the colour target here.
      // The caller's own vector keeps the chromaticity for PredictedOf.
      target_[6 * h + 1] = target_[6 * h + 2] = target_[6 * h + 3] = 0;
    }
  }

  // The face values without the variable's own contribution, less the target.
  FaceVector Residual(const FaceVector& g) const {
    FaceVector q;
    for (std::size_t i = 0; i < kFaceValues; ++i) q[i] = g[i] - target_[i];
    return q;
  }

  // The cost at one given point, worked out from the vectors directly. It must stay the same
  // function as the expanded form in At, since Descend compares the two.
  double Cost(const Variable& v, const Segment& s, const FaceVector& q, double a, double b) const {
    // Brightness is in percent, so a move of 10 points costs 0.01 times the change weight.
    const double brightness = (s.Low + a * (s.High - s.Low) - v.current) / 100;
    const double colour = s.ColourOffset + b * s.ColourSpan;
    double face = 0;
    for (std::size_t i = 0; i < kFaceValues; ++i) {
      // The contribution is linear in a for fixed b and linear in b for fixed a, with a mixed
      // term. That is why brightness has a closed form once the colour is fixed.
      const double e = q[i] + s.Start[i] + a * s.Slope[i] +
                       b * (ColourAt(s.ColourStart, i) + a * ColourAt(s.ColourSlope, i));
      face += weights_[i] * e * e;
    }
    return change_weight_ * (brightness * brightness + colour * colour + s.DiscreteChange) + face;
  }

  Sums SumsOf(const Segment& s) const {
    Sums r;
    for (std::size_t i = 0; i < kFaceValues; ++i) {
      const double u = weights_[i];
      // Values without a target have weight zero and add nothing to any sum.
      if (u == 0) continue;
      const double g = s.Start[i], l = s.Slope[i];
      const double m = ColourAt(s.ColourStart, i), t = ColourAt(s.ColourSlope, i);
      r.ll += u * l * l;
      r.lt += u * l * t;
      r.tt += u * t * t;
      r.sl += u * g * l;
      r.st_ml += u * (g * t + m * l);
      r.mt += u * m * t;
      r.ss += u * g * g;
      r.sm += u * g * m;
      r.mm += u * m * m;
    }
    return r;
  }

  // The residual's dot products with one candidate.
  struct Dots {
    // These change whenever another light moves, so they are taken anew for each visit, while Sums
    // are computed once.
    double ql = 0, qt = 0, qs = 0, qm = 0, qq = 0;
  };
  Dots DotsOf(const Segment& s, const FaceVector& q) const {
    Dots d;
    for (std::size_t i = 0; i < kFaceValues; ++i) {
      const double u = weights_[i];
      if (u == 0) continue;
      const double uq = u * q[i];
      d.ql += uq * s.Slope[i];
      d.qt += uq * ColourAt(s.ColourSlope, i);
      d.qs += uq * s.Start[i];
      d.qm += uq * ColourAt(s.ColourStart, i);
      d.qq += uq * q[i];
    }
    return d;
  }

  // Cost (a) = C (x) + 2 a B (x) + a^2 A (x), minimised over a in [0, 1].
  Choice At(const Variable& v, const Segment& s, const Sums& k, const Dots& q, double x) const {
    // The distance from the present brightness to the piece's low end; a times `span` is added to
    // it, giving the same change term as in Cost.
    const double d = (s.Low - v.current) / 100;
    const double span = (s.High - s.Low) / 100;
    const double o = s.ColourOffset, p = s.ColourSpan;
    const double c =
        change_weight_ * (d * d + o * o + s.DiscreteChange + 2 * o * p * x + p * p * x * x) + q.qq +
        2 * q.qs + 2 * x * q.qm + k.ss + 2 * x * k.sm + x * x * k.mm;
    const double bb =
        change_weight_ * d * span + q.ql + x * q.qt + k.sl + x * k.st_ml + x * x * k.mt;
    const double aa = change_weight_ * span * span + k.ll + 2 * x * k.lt + x * x * k.tt;
    // A is a sum of squares, so the parabola opens upwards and clamping its vertex -B/A to 0..1
    // gives the true minimum on the piece. When A vanishes, as on a zero-width piece, the cost
    // does not depend on a and the low end is taken.
    const double a = aa > 1e-16 ? std::clamp(-bb / aa, 0.0, 1.0) : 0.0;
    return {c + 2 * a * bb + a * a * aa, a, x};
  }

  // Finds the best point of one candidate. Each probe of the colour position already has the best
  // brightness for that colour, which leaves a search in one dimension.
  Choice Minimise(const Variable& v, std::size_t candidate, const FaceVector& q) const {
    const Segment& s = v.candidates[candidate];
    const Sums& k = v.sums[candidate];
    const Dots dots = DotsOf(s, q);
    auto f = [&](double x) { return At(v, s, k, dots, x); };
    Choice best = f(0);
    // A plain piece has no colour to search, so its single closed-form answer is final.
    if (!s.EndOutput) return best;
    // The search below only probes inside its intervals, so both ends of the colour range are
    // tried explicitly.
    const Choice one = f(1);
    if (one.cost < best.cost) best = one;
    // The cost along the colour can have more than one dip, and golden-section search finds only
    // one per interval. Searching four quarters separately lowers the risk of settling in the
    // wrong one.
    for (int j = 0; j < 4; ++j) {
      double lo = j / 4.0, hi = (j + 1) / 4.0;
      double x1 = hi - kPhi * (hi - lo), x2 = lo + kPhi * (hi - lo);
      Choice f1 = f(x1), f2 = f(x2);
      // Each step keeps about 0.618 of the interval, so 24 steps shrink a quarter to roughly
      // 2.4e-6.
      for (int it = 0; it < 24; ++it) {
        if (f1.cost < f2.cost) {
          // The minimum lies left of x2. The old x1 is exactly where the new x2 belongs, so its
          // result is reused and only one new evaluation is needed.
          hi = x2;
          x2 = x1;
          f2 = f1;
          x1 = hi - kPhi * (hi - lo);
          f1 = f(x1);
        } else {
          lo = x1;
          x1 = x2;
          f1 = f2;
          x2 = lo + kPhi * (hi - lo);
          f2 = f(x2);
        }
      }
      if (f1.cost < best.cost) best = f1;
      if (f2.cost < best.cost) best = f2;
    }
    return best;
  }

  const FaceVector& TargetWithoutColour() const { return target_; }

 private:
  FaceVector target_{};
  const FaceVector& weights_;
  double change_weight_;
};

// Moves a light to a choice and adds its contribution to g. The light's earlier contribution must
// already be out of g, or it would be counted twice.
void Select(Variable& v, std::size_t chosen, FaceVector& g, double a, double b) {
  v.chosen = chosen;
  v.a = a;
  v.b = b;
  const Segment& s = v.Chosen();
  for (std::size_t i = 0; i < kFaceValues; ++i) {
    v.applied[i] = s.Start[i] + a * s.Slope[i] +
                   b * (ColourAt(s.ColourStart, i) + a * ColourAt(s.ColourSlope, i));
    g[i] += v.applied[i];
  }
}

// How the face error alone changes per point of brightness, without the cost of change: negative
// means more light would help, positive that less would. A sum of -0.5 over a piece 50 points wide
// gives -0.01.
double BrightnessSlope(const Variable& v, const FaceVector& g, const FaceVector& target_no_colour,
                       const FaceVector& w) {
  const Segment& s = v.Chosen();
  const double span = s.High - s.Low;
  // A piece of zero width has no direction to move in. Its slope of 0 also keeps SettingOf from
  // reporting a bound.
  if (span <= 0) return 0;
  double slope = 0;
  for (std::size_t i = 0; i < kFaceValues; ++i) {
    slope +=
        w[i] * 2 * (g[i] - target_no_colour[i]) * (s.Slope[i] + v.b * ColourAt(s.ColourSlope, i));
  }
  return slope / span;
}

// Strict on purpose of judging: one sample without statistics for the region is enough to say yes.
// MeasuredStatistics below asks the opposite question and is content with a single sample that has
// them.
bool LacksStatistics(const LightInfluence& light, std::size_t region) {
  if (!light.Responses || light.Responses->empty()) return true;
  for (const SamplePtr& s : *light.Responses) {
    if (!s) continue;
    if (!s->Statistics || region >= s->Statistics->size() || !(*s->Statistics)[region]) {
      return true;
    }
  }
  return false;
}

// What the look asks of the solve, apart from its region targets.
struct Look {
  ProfilePtr profile;
  std::string preset_id;
  bool colour_look = false;
  bool built_in = false;
  std::optional<LightPosition> key_side;
  LookColourMap look_colours;
  // Set for one preset only. When it is set, all lights but this one are held off.
  std::optional<std::string> hard_key;
  // Borrowed from the caller and possibly null, so it must outlive the solve.
  const std::map<std::string, LightOutput, std::less<>>* outputs = nullptr;

  // An output with a non-finite value counts as unknown, which sends callers to their fallback
  // instead of letting NaN into the fit.
  std::optional<LightOutput> OutputOf(const std::string& id) const {
    if (!outputs) return std::nullopt;
    const auto found = outputs->find(id);
    if (found == outputs->end() || !FiniteOutput(found->second)) return std::nullopt;
    return found->second;
  }
};

Look LookOf(const ProfilePtr& profile_in, const LightingTarget& target,
            const LightBrightnessMap& current,
            const std::map<std::string, LightOutput, std::less<>>* outputs) {
  Look look;
  look.preset_id = target.PresetId.value_or("custom");
  // The preset's version of the profile is chosen first, because the key side, the look's colours
  // and the hard key below are all derived from it.
  look.profile = LightingProfile::ForPreset(profile_in, look.preset_id);
  look.colour_look = LightingPresets::IsColourPreset(look.preset_id);
  look.built_in = LightingPresets::IsPreset(look.preset_id);
  look.key_side = target.KeySide;
  // A side given by the target wins; a default is worked out only for presets that have a key
  // side, from the lights listed in `current`.
  if (!look.key_side && LightingPresets::HasKeySide(look.preset_id)) {
    LightIdSet ids;
    for (const auto& [id, _] : current) ids.insert(id);
    look.key_side = LightingPresets::DefaultKeySide(*look.profile, ids);
  }
  look.look_colours = LightingSolver::PresetColours(*look.profile, look.preset_id, look.key_side,
                                                    current, /*unmeasured=*/false);
  if (look.preset_id == "ring-light-eyes") {
    look.hard_key = LightingPresets::HardKey(*look.profile, current);
  }
  look.outputs = outputs;
  return look;
}

// A light the look holds off: one candidate, off, at its present output.
Variable HeldOff(const Look& look, const LightInfluence& light, const SampleList& samples,
                 bool stored, Variable v) {
  // The output is kept for the record even though the light is off. It comes from the present
  // output, else a confident sample, else the first stored sample whatever its confidence, else it
  // stays empty.
  std::optional<LightOutput> output = look.OutputOf(light.LightId);
  if (!output && !samples.empty()) output = samples.front()->Output;
  if (!output && stored && light.Responses->front()) output = light.Responses->front()->Output;
  Segment off;
  off.Output = output.value_or(LightOutput{});
  // The reference equals the only candidate's output, so the light shows no distance from its
  // starting colour.
  v.reference = off.Output;
  v.candidates = {off};
  return v;
}

// One light's variable with its candidate pieces, none when the light has nothing to offer.
std::optional<Variable> VariableOf(const Look& look, const InfluencePtr& influence, double current,
                                   const LightingTarget& target, double max_change) {
  using S = LightingSolver;
  const LightInfluence& light = *influence;
  SampleList samples;
  const bool stored = light.Responses && !light.Responses->empty();
  if (stored) {
    for (const SamplePtr& s : *light.Responses) {
      // If this drops all stored samples, the light gets no pieces; the response model is used
      // only when nothing was stored at all.
      if (s && s->Confidence >= kConfident && s->Output) samples.push_back(s);
    }
  } else {
    samples = S::LegacySamples(light, target);
  }
  Variable v;
  v.influence = influence.get();
  v.current = current;
  // Tested before the check for empty samples, so a held light still yields its off setting when
  // none of its samples is usable.
  const bool held =
      (look.hard_key && *look.hard_key != light.LightId) ||
      LightingPresets::IsHeldOff(look.preset_id, look.key_side, LightingPresets::Position(light));
  if (held) return HeldOff(look, light, samples, stored, std::move(v));
  if (samples.empty()) return std::nullopt;
  // Colour changes are measured from here. With no known present output, the first usable sample
  // stands in.
  v.reference = look.OutputOf(light.LightId).value_or(*samples.front()->Output);
  const auto colour = look.look_colours.find(light.LightId);
  // With a permitted change of 0 the light must stay as it is, so the look's colour is not
  // imposed.
  const bool assumed = colour != look.look_colours.end() && max_change > 0;
  double window = max_change;
  if (assumed) {
    samples = S::AssumeColour(light, samples, colour->second.IsHue, colour->second.Value);
    // The brightness limit is lifted for now. Pieces beyond it must survive until
    // ConstrainPresetBrightness, which applies the real limit and can fall back to the nearest
    // point.
    window = kInfinity;
  }
  SegmentList candidates = S::Segments(light, samples, v.reference, v.current, window);
  if (assumed) {
    candidates = S::ConstrainColour(candidates, colour->second.IsHue, colour->second.Value);
    if (!candidates.empty()) {
      candidates = S::ConstrainPresetBrightness(candidates, v.current, max_change);
    }
  }
  // Scaling comes after all cutting and covers both paths, with and without an assumed colour.
  candidates = S::ScaleColours(light, candidates);
  if (candidates.empty()) return std::nullopt;
  v.candidates = std::move(candidates);
  return v;
}

std::vector<Variable> VariablesOf(const Look& look, const LightingTarget& target,
                                  const LightBrightnessMap& current, double max_change) {
  std::vector<Variable> variables;
  if (!look.profile->Lights) return variables;
  for (const InfluencePtr& influence : *look.profile->Lights) {
    // Such lights are left out before their brightness is looked at, so a non-finite value there
    // does not throw.
    if (!influence || !influence->AffectsFace) continue;
    const auto entry = current.find(influence->LightId);
    // A light whose present brightness is unknown is not solved and gets no setting in the
    // solution.
    if (entry == current.end()) continue;
    if (!std::isfinite(entry->second)) {
      throw core::ArgumentError("current", "Brightness must be finite.");
    }
    if (auto v = VariableOf(look, influence, entry->second, target, max_change)) {
      variables.push_back(std::move(*v));
    }
  }
  return variables;
}

// The face without any light (g), the target (t) and the weights of the fit (w).
struct Fit {
  // Each region takes six consecutive values: luminance, three colour channels, shadow and
  // highlight.
  FaceVector g{}, t{}, w{};
};

bool MeasuredStatistics(const std::vector<Variable>& variables, std::size_t h) {
  return std::any_of(variables.begin(), variables.end(), [h](const Variable& v) {
    const auto& responses = v.influence->Responses;
    return responses && std::any_of(responses->begin(), responses->end(), [h](const auto& x) {
             return x && x->Statistics && h < x->Statistics->size() &&
                    (*x->Statistics)[h].has_value();
           });
  });
}

Fit FitOf(const Look& look, const LightingTarget& target, const std::vector<Variable>& variables) {
  const LightingProfile& profile = *look.profile;
  Fit fit;
  FaceVector &g = fit.g, &t = fit.t, &w = fit.w;
  // Reference statistics count only when there is an entry for each region; a list of another
  // length is ignored as a whole.
  const bool five_statistics =
      profile.ReferenceStatistics && profile.ReferenceStatistics->size() == kRegionCount;
  for (std::size_t h = 0; h < kRegionCount; ++h) {
    const std::size_t k = 6 * h;
    const util::LinearRgb ambient =
        profile.Ambient && h < profile.Ambient->size() ? (*profile.Ambient)[h] : util::LinearRgb{};
    LightingSolver::SetRgb(g, k, ambient);
    const std::optional<RegionStatistics> s =
        five_statistics ? (*profile.ReferenceStatistics)[h] : std::nullopt;
    // Without statistics the unlit region is taken as flat, with shadow and highlight both at its
    // mean luminance.
    g[k + 4] = s ? s->ShadowY : ambient.Y();
    g[k + 5] = s ? s->HighlightY : ambient.Y();
    // The weights of a region without a target stay zero, so the fit is free to do anything there.
    if (!target.Regions || h >= target.Regions->size() || !(*target.Regions)[h]) continue;
    const RegionTarget& r = *(*target.Regions)[h];
    t[k] = r.Y;
    // Dividing by the squared target makes errors relative: 0.02 off a target of 0.2 costs 0.01.
    // The floor of 0.005 keeps very dark targets from dividing by nearly zero.
    const double m = std::pow(std::max(r.Y, 0.005), 2);
    // A colour look puts four times as much weight on colour as on luminance; other looks do the
    // reverse.
    w[k] = (look.colour_look ? 0.25 : 1) / m;
    if (const auto chroma = LightingSolver::TargetChroma(r)) {
      t[k + 1] = chroma->R;
      t[k + 2] = chroma->G;
      t[k + 3] = chroma->B;
      w[k + 1] = w[k + 2] = w[k + 3] = (look.colour_look ? 1 : 0.25) / m;
    }
    // Contrast is fitted only if the room's statistics, at least one light's statistics and a
    // wanted contrast are all there. Otherwise the weight stays zero, which StructureOf later
    // reads as not assessable.
    if (s && MeasuredStatistics(variables, h) && r.Contrast) {
      const double c = *r.Contrast;
      // With Y 0.2 and contrast 0.3 the shadow target is 0.14 and the highlight target 0.26, or
      // the highlight limit if that is lower.
      t[k + 4] = r.Y * (1 - c);
      t[k + 5] =
          std::min(r.HighlightLimit.value_or(std::numeric_limits<double>::max()), r.Y * (1 + c));
      w[k + 4] = w[k + 5] = (look.built_in ? 0.05 : 0.5) / m;
    }
  }
  return fit;
}

// Colours relative to the target's chromaticity, for the face and every candidate.
void TransformAll(Fit& fit, std::vector<Variable>& variables) {
  // This must happen once, before any sums are taken or lights added. The face and the candidates
  // have to be in the same form for their values to be added.
  Transform(fit.g, fit.t);
  for (Variable& v : variables) {
    for (Segment& s : v.candidates) {
      Transform(s.Start, fit.t);
      Transform(s.Slope, fit.t);
      if (s.ColourStart) Transform(*s.ColourStart, fit.t);
      if (s.ColourSlope) Transform(*s.ColourSlope, fit.t);
    }
  }
}

// Every light starts at the candidate nearest its present brightness and output.
void StartAtPresent(std::vector<Variable>& variables, const Search& search, FaceVector& g) {
  for (Variable& v : variables) {
    for (const Segment& s : v.candidates) v.sums.push_back(search.SumsOf(s));
  }
  // A separate loop, in which g grows from the unlit face to the face under the present lights.
  for (Variable& v : variables) {
    std::size_t best = 0;
    double best_score = kInfinity;
    for (std::size_t c = 0; c < v.candidates.size(); ++c) {
      const Segment& s = v.candidates[c];
      // Brightness distance decides, and the output distance, scaled by 0.001, mainly settles
      // ties. At 40 a piece 0..50 scores 0 and one from 50 to 100 scores 10. The inner max keeps
      // the clamp's bounds in order, which std::clamp requires.
      const double score =
          std::abs(std::clamp(v.current, s.Low, std::max(s.Low, s.High)) - v.current) +
          0.001 * s.Output.DistanceTo(v.reference);
      if (score < best_score) {
        best_score = score;
        best = c;
      }
    }
    const Segment& s = v.candidates[best];
    // The position that reproduces the present brightness: 45 on a piece 0..50 gives 0.9. A
    // zero-width piece has just the one position, 0.
    const double a =
        s.High > s.Low ? std::clamp((v.current - s.Low) / (s.High - s.Low), 0.0, 1.0) : 0.0;
    Select(v, best, g, a, 0);
  }
}

// Coordinate descent over the lights until a pass no longer improves the cost.
void Descend(std::vector<Variable>& variables, const Search& search, FaceVector& g) {
  for (int pass = 0; pass < kPasses; ++pass) {
    double improvement = 0;
    for (Variable& v : variables) {
      // Takes this light out of g, so the residual holds the room and the other lights alone.
      // Select puts the new contribution back, and g is again the unlit face plus all applied
      // parts.
      for (std::size_t i = 0; i < kFaceValues; ++i) g[i] -= v.applied[i];
      const FaceVector q = search.Residual(g);
      // The present choice, measured against the same residual, is the mark the candidates have to
      // beat.
      const double cost0 = search.Cost(v, v.Chosen(), q, v.a, v.b);
      double best = cost0;
      std::size_t best_index = v.chosen;
      double best_a = v.a, best_b = v.b;
      for (std::size_t c = 0; c < v.candidates.size(); ++c) {
        const Choice choice = search.Minimise(v, c, q);
        // The small margin keeps rounding noise from swapping a light between equally good pieces
        // from pass to pass.
        if (choice.cost < best - 1e-12) {
          best = choice.cost;
          best_index = c;
          best_a = choice.a;
          best_b = choice.b;
        }
      }
      v.applied.fill(0);
      Select(v, best_index, g, best_a, best_b);
      improvement += std::max(0.0, cost0 - best);
    }
    // The gain is added up over all lights, so one light standing still does not end the descent
    // while others still move.
    if (improvement < 1e-8) break;
  }
}

std::shared_ptr<std::vector<util::LinearRgb>> PredictedOf(const Fit& fit) {
  auto predicted = std::make_shared<std::vector<util::LinearRgb>>(kRegionCount);
  for (std::size_t h = 0; h < kRegionCount; ++h) {
    const std::size_t k = 6 * h;
    (*predicted)[h] = {fit.g[k + 1] + fit.t[k + 1] * fit.g[k],
                       fit.g[k + 2] + fit.t[k + 2] * fit.g[k],
                       fit.g[k + 3] + fit.t[k + 3] * fit.g[k]};
  }
  return predicted;
}

// The structure error of a custom look, and whether the lights' statistics allow judging it.
struct Structure {
  bool assessable = true;
  double error = 0;
};

Structure StructureOf(const Look& look, const LightingTarget& target, const Fit& fit,
                      const std::vector<Variable>& variables) {
  Structure out;
  // Built-in looks are not judged by structure; they pass with an error of 0.
  if (look.built_in || !target.Regions) return out;
  for (std::size_t h = 0; h < kRegionCount && h < target.Regions->size(); ++h) {
    const auto& r = (*target.Regions)[h];
    if (!r || !r->Contrast) continue;
    const std::size_t k = 6 * h;
    // The contrast was wanted but had no weight in the fit, so nothing can be said about it.
    if (fit.w[k + 4] == 0) {
      out.assessable = false;
      continue;
    }
    // The worst region counts. With Y 0.2 and both shadow and highlight off by 0.02, the error is
    // 0.04 / 0.4 = 0.1, the most that OutcomeOf still accepts.
    out.error = std::max(
        out.error, (std::abs(fit.g[k + 4] - fit.t[k + 4]) + std::abs(fit.g[k + 5] - fit.t[k + 5])) /
                       std::max(2 * fit.t[k], 0.01));
    for (const Variable& v : variables) {
      // Missing statistics matter only for lights that contribute; one at 0.1 % or less is
      // disregarded.
      if (v.Brightness() > 0.1 && LacksStatistics(*v.influence, h)) out.assessable = false;
    }
  }
  return out;
}

// One light's setting, with the bound the fit pushes it against; `slope` is the cost's slope
// along its brightness.
LightSetting SettingOf(const Variable& v, double slope) {
  const double brightness = v.Brightness();
  const Segment& s = v.Chosen();
  LightOutput output;
  // A light that was off and stays off keeps its reference output, so no change of colour is
  // reported for it.
  if (brightness <= 0 && v.current <= 0) {
    output = v.reference;
  } else {
    output = s.EndOutput ? LightOutput::Interpolate(s.Output, *s.EndOutput, v.b) : s.Output;
  }
  LightingBound bound = LightingBound::None;
  // The limit can depend on the hue, so the output has to be known first. Full means that the
  // error would still fall with more light but the light has none left.
  if (slope < -1e-8 && brightness >= v.influence->MaxBrightnessFor(output.HueDegrees) - 1e-6) {
    bound = LightingBound::Full;
  } else if (slope > 1e-8 && brightness <= 1e-6) {
    bound = LightingBound::Off;
  }
  return LightSetting{v.influence->LightId,
                      v.influence->OutputAt(brightness),
                      brightness,
                      output.TemperatureK,
                      output.HueDegrees,
                      output.Mode,
                      output.Tint,
                      output.Rgbw,
                      bound};
}

LightingOutcome OutcomeOf(const LightingSolution& solution, const LightingTarget& target,
                          const std::vector<Variable>& variables, const std::vector<double>& slopes,
                          const LightingTolerances& tol, const Structure& structure) {
  // Signed and relative: positive when the face is on the whole darker than asked, negative when
  // it is brighter. Regions can cancel each other out.
  double shortfall = 0;
  if (target.Regions) {
    for (std::size_t h = 0; h < kRegionCount && h < target.Regions->size(); ++h) {
      const auto& r = (*target.Regions)[h];
      if (r) shortfall += (r->Y - (*solution.Predicted)[h].Y()) / std::max(r->Y, 0.005);
    }
  }
  // Looks only at lights whose dimming would lower the error: whether there are some, and whether
  // all of these are already off.
  bool dimmable = false, all_dimmed = true;
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (slopes[i] <= 1e-8) continue;
    dimmable = true;
    all_dimmed = all_dimmed && variables[i].Brightness() <= 1e-6;
  }
  const bool any_full =
      std::any_of(solution.Lights.begin(), solution.Lights.end(),
                  [](const LightSetting& s) { return s.Bound == LightingBound::Full; });
  // Checked first, so a good match counts as reached even with a light at its limit.
  if (solution.BrightnessError <= tol.Brightness && solution.ColourError <= tol.Colour &&
      structure.error <= 0.1 && structure.assessable) {
    return LightingOutcome::Reached;
  }
  if (shortfall > 0 && any_full) return LightingOutcome::LightsAtFull;
  // The face is too bright, and the lights that could help by dimming are already off, so the rest
  // of the light comes from elsewhere.
  if (shortfall < 0 && dimmable && all_dimmed) return LightingOutcome::RoomBrighter;
  return LightingOutcome::ClosestMatch;
}

}  // namespace

LightingSolution LightingSolver::Solve(
    const ProfilePtr& profile_in, const LightingTarget& target, const LightBrightnessMap& current,
    const std::map<std::string, LightOutput, std::less<>>* outputs,
    const LightingTolerances* tolerances, double max_change, double change_weight) {
  // An infinite max_change is allowed and means no limit, whereas the change weight must be finite
  // because it multiplies the cost.
  if (std::isnan(max_change) || max_change < 0 || !std::isfinite(change_weight) ||
      change_weight < 0) {
    throw core::ArgumentError("maxChange",
                              "Specified argument was out of the range of valid values.");
  }
  if (!profile_in) throw core::ArgumentNullError("profile");
  const Look look = LookOf(profile_in, target, current, outputs);
  const LightingTolerances& tol = tolerances ? *tolerances : LightingTolerances::Default();

  // The order from here on is fixed: the fit's contrast weights depend on the variables, the
  // transform needs the fit's target, and the search needs the transformed pieces.
  std::vector<Variable> variables = VariablesOf(look, target, current, max_change);
  Fit fit = FitOf(look, target, variables);
  TransformAll(fit, variables);
  const Search search(fit.t, fit.w, change_weight);
  StartAtPresent(variables, search, fit.g);
  Descend(variables, search, fit.g);

  const Structure structure = StructureOf(look, target, fit, variables);
  LightingSolution solution;
  // The prediction is stored first because both errors below and the outcome are computed from it.
  solution.Predicted = PredictedOf(fit);
  solution.BrightnessError = BrightnessErrorOf(target, *solution.Predicted);
  solution.ColourError = ColourErrorOf(target, *solution.Predicted);
  solution.StructureError = structure.error;
  // The overall error is the worst of the three, so a good brightness match cannot hide a poor
  // colour.
  solution.Error = std::max({solution.BrightnessError, solution.ColourError, structure.error});
  std::vector<double> slopes;
  for (const Variable& v : variables) {
    // The face vector is still in transformed form, so the slope must be taken against the target
    // with its colours at zero. The slopes stay in step with `variables`, as OutcomeOf indexes
    // both together.
    slopes.push_back(BrightnessSlope(v, fit.g, search.TargetWithoutColour(), fit.w));
    solution.Lights.push_back(SettingOf(v, slopes.back()));
  }
  solution.Outcome = OutcomeOf(solution, target, variables, slopes, tol, structure);
  return solution;
}

}  // namespace lumora::looks
