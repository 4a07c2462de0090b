/*
 * Does the arithmetic on light outputs and on the samples that probes of them gave. Outputs can be
 * compared, ranked by distance and interpolated along one colour line, and a sample can be scaled
 * or carried over to another output through the reflectance it implies. An answer for an asked
 * brightness and colour is mixed in two stages: a ResponseRange blends two samples by brightness,
 * then a LightResponseBracket blends two ranges by colour. Absent samples and lists count as zero
 * in that mix. The methods leave their own object unchanged and return new values.
 */
#include "engine/looks/light_output.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/model/record_text.h"
#include "engine/util/hue_colour.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {

using core::RecordText;
using core::SameDouble;
using util::LinearRgb;

namespace {

// fmod keeps the sign of its input, so 360 is added before the second fmod: -30 becomes 330. The
// second one also brings the sum back under 360, as for 30, which becomes 390 and then 30 again.
double Wrap360(double h) { return std::fmod(std::fmod(h, 360.0) + 360.0, 360.0); }

double Or0(const std::optional<double>& v) { return v.value_or(0.0); }

// Gives null for an absent list, which callers read as zero. A list that is present but too short
// makes at() throw std::out_of_range.
template <class T>
const T* At(const std::optional<std::vector<T>>& list, int region) {
  if (!list) return nullptr;
  return &list->at(static_cast<std::size_t>(region));
}

// The range methods call this first because the lookups return zero for a missing sample before
// they look at the region. Without it a bad region on an empty range would pass as a zero answer.
void CheckRegion(int region) {
  if (region < 0 || region >= static_cast<int>(kRegionCount)) {
    throw std::out_of_range("region must be 0 to 4");
  }
}

LinearRgb DeltaOf(const SamplePtr& sample, int region) {
  if (!sample) return {};
  const LinearRgb* d = At(sample->Delta, region);
  return d ? *d : LinearRgb{};
}

double ShadowOf(const SamplePtr& sample, int region) {
  if (!sample) return 0;
  const double* d = At(sample->ShadowDelta, region);
  return d ? *d : 0;
}

double HighlightOf(const SamplePtr& sample, int region) {
  if (!sample) return 0;
  const double* d = At(sample->HighlightDelta, region);
  return d ? *d : 0;
}

}  // namespace

double LightOutput::ColourValue() const {
  if (TemperatureK) return *TemperatureK;
  if (HueDegrees) return Wrap360(*HueDegrees);
  throw std::logic_error("an output without temperature or hue has no colour value");
}

// Temperature goes before hue, and hue before RGBW. White is added to all three channels, since it
// emits in each of them. An output with none of these counts as neutral.
LinearRgb LightOutput::NominalChroma() const {
  namespace lc = util::LightingColour;
  if (TemperatureK) return lc::Kelvin(*TemperatureK);
  if (HueDegrees) return lc::Hue(*HueDegrees);
  if (!Rgbw) return {1, 1, 1};
  return lc::NormaliseY(
      {Rgbw->Red + Rgbw->White, Rgbw->Green + Rgbw->White, Rgbw->Blue + Rgbw->White});
}

// Takes the shorter way round the circle: 350 and 10 differ by 340, and 360 - 340 gives 20.
double LightOutput::HueDistance(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// A ranking figure without a unit, as kelvins, degrees, tint and level steps are simply added. The
// large constants put an output of another mode, or one where only one side has RGBW levels,
// behind ordinary differences: 3000 K against 3500 K in one mode gives 500, a change of mode alone
// 100000. A missing number counts as 0.
double LightOutput::DistanceTo(const LightOutput& other) const {
  const double m = Mode == other.Mode ? 0.0 : 100000.0;
  double r = 0;
  if (Rgbw && other.Rgbw) {
    r = std::abs(Rgbw->Red - other.Rgbw->Red) + std::abs(Rgbw->Green - other.Rgbw->Green) +
        std::abs(Rgbw->Blue - other.Rgbw->Blue) + std::abs(Rgbw->White - other.Rgbw->White);
  } else if (Rgbw.has_value() != other.Rgbw.has_value()) {
    r = 10000;
  }
  return m + std::abs(Or0(TemperatureK) - Or0(other.TemperatureK)) +
         HueDistance(Or0(HueDegrees), Or0(other.HueDegrees)) +
         std::abs(Or0(Tint) - Or0(other.Tint)) + r;
}

bool LightOutput::CanInterpolate(const LightOutput& a, const LightOutput& b) {
  if (a.Mode != b.Mode || !SameDouble(a.Tint, b.Tint) || a.Rgbw != b.Rgbw) return false;
  // An output holding both a temperature and a hue is refused, even against itself, because
  // ColourValue would read only its temperature.
  const bool kelvin = a.TemperatureK && b.TemperatureK && !a.HueDegrees && !b.HueDegrees;
  const bool hue = a.HueDegrees && b.HueDegrees && !a.TemperatureK && !b.TemperatureK;
  return kelvin || hue;
}

LightOutput LightOutput::Interpolate(const LightOutput& a, const LightOutput& b, double x) {
  // Equal outputs must leave here: for equal hues the step below would add 360 and send the result
  // round the whole circle. Returning the ends early also means that they need no colour value.
  if (a == b || x <= 0) return a;
  if (x >= 1) return b;
  const double ca = a.ColourValue();
  double cb = b.ColourValue();
  const bool hue = !a.TemperatureK;
  // Hues move upwards. From 350 to 10 the end becomes 370, so halfway is 360, which the fmod below
  // turns into 0.
  if (hue && cb <= ca) cb += 360;
  const double v = ca + (cb - ca) * x;
  // Mode, tint and RGBW come from the first output. Whether the two fit together is for the caller
  // to ask of CanInterpolate.
  LightOutput out = a;
  if (a.TemperatureK) {
    out.TemperatureK = v;
  } else {
    out.HueDegrees = std::fmod(v, 360.0);
  }
  return out;
}

core::LightIntent LightOutput::Intent(double brightness) const {
  core::LightIntent intent;
  intent.Power = brightness > 0;
  intent.Brightness = brightness;
  intent.Mode = Mode;
  intent.TemperatureK = TemperatureK;
  if (HueDegrees) intent.Colour = util::HueColour::ToColour(*HueDegrees, 100);
  intent.Tint = Tint;
  intent.Rgbw = Rgbw;
  return intent;
}

bool operator==(const LightOutput& a, const LightOutput& b) {
  return a.Mode == b.Mode && SameDouble(a.TemperatureK, b.TemperatureK) &&
         SameDouble(a.HueDegrees, b.HueDegrees) && SameDouble(a.Tint, b.Tint) && a.Rgbw == b.Rgbw;
}

std::string LightOutput::ToString() const {
  return RecordText("LightOutput")
      .Field("Mode", Mode)
      .Field("TemperatureK", TemperatureK)
      .Field("HueDegrees", HueDegrees)
      .Field("Tint", Tint)
      .Field("Rgbw", Rgbw)
      .Done();
}

int LightResponseSample::BrightnessBand(const core::LightCapabilities& capabilities,
                                        double brightness) {
  if (!capabilities.HasBandedBrightness || brightness <= 30) return 0;
  return brightness < 100 ? 1 : 2;
}

LinearRgb LightResponseSample::Reflected(const LinearRgb& delta, const LinearRgb& chroma) {
  const double d[3] = {delta.R, delta.G, delta.B};
  const double c[3] = {chroma.R, chroma.G, chroma.B};
  double out[3] = {0, 0, 0};
  bool known[3] = {false, false, false};
  double sum = 0;
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    // Dividing by a chroma near zero would blow a tiny reading up into a huge reflectance, so such
    // a channel waits for the mean of the others. If no channel passes, the mean and the whole
    // result are zero.
    if (c[i] > 0.01) {
      out[i] = d[i] / c[i];
      known[i] = true;
      sum += out[i];
      ++count;
    }
  }
  const double mean = count > 0 ? sum / count : 0;
  for (int i = 0; i < 3; ++i) {
    if (!known[i]) out[i] = mean;
  }
  return {out[0], out[1], out[2]};
}

LightResponseSample LightResponseSample::Scaled(double factor) const {
  LightResponseSample out = *this;
  if (out.Delta) {
    for (LinearRgb& d : *out.Delta) d = d * factor;
  }
  if (out.ShadowDelta) {
    for (double& v : *out.ShadowDelta) v *= factor;
  }
  if (out.HighlightDelta) {
    for (double& v : *out.HighlightDelta) v *= factor;
  }
  if (out.Statistics) {
    for (auto& s : *out.Statistics) {
      if (!s) continue;
      s->ShadowY *= factor;
      s->MedianY *= factor;
      s->HighlightY *= factor;
    }
  }
  return out;
}

LightResponseSample LightResponseSample::AtLook(const LightOutput& output) const {
  const LinearRgb a = Output ? Output->NominalChroma() : LinearRgb{1, 1, 1};
  const LinearRgb b = output.NominalChroma();
  LightResponseSample out = *this;
  out.Output = output;
  if (!Delta) return out;
  for (std::size_t j = 0; j < Delta->size(); ++j) {
    const LinearRgb& old = (*Delta)[j];
    const LinearRgb rho = Reflected(old, a);
    const LinearRgb now{rho.R * b.R, rho.G * b.G, rho.B * b.B};
    (*out.Delta)[j] = now;
    // Shadow and highlight changes are single numbers without channels, so they follow the ratio
    // of luminances. A region without positive luminance keeps them as they are, which also avoids
    // a division by zero.
    const double k = old.Y() > 0 ? now.Y() / old.Y() : 1.0;
    if (out.ShadowDelta && j < out.ShadowDelta->size()) (*out.ShadowDelta)[j] *= k;
    if (out.HighlightDelta && j < out.HighlightDelta->size()) (*out.HighlightDelta)[j] *= k;
  }
  return out;
}

namespace {

// Two absent lists are equal, but an absent list and an empty one are not.
bool SameValues(const std::optional<ValueList>& a, const std::optional<ValueList>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if (!SameDouble((*a)[i], (*b)[i])) return false;
  }
  return true;
}

}  // namespace

bool operator==(const LightResponseSample& a, const LightResponseSample& b) {
  return a.Output == b.Output && SameDouble(a.Brightness, b.Brightness) && a.Band == b.Band &&
         a.Delta == b.Delta && SameDouble(a.Noise, b.Noise) &&
         SameDouble(a.Confidence, b.Confidence) && a.Statistics == b.Statistics &&
         SameValues(a.ShadowDelta, b.ShadowDelta) && SameValues(a.HighlightDelta, b.HighlightDelta);
}

std::string LightResponseSample::ToString() const {
  return RecordText("LightResponseSample")
      .Field("Output", Output)
      .Field("Brightness", Brightness)
      .Field("Band", Band)
      .Field("Delta", Delta)
      .Field("Noise", Noise)
      .Field("Confidence", Confidence)
      .Field("Statistics", Statistics)
      .Field("ShadowDelta", ShadowDelta)
      .Field("HighlightDelta", HighlightDelta)
      .Done();
}

// With no Lower sample the blend runs from zero: an Upper of 0.04 at Fraction 0.5 gives 0.02. This
// is how brightness below the dimmest sample can be answered.
LinearRgb ResponseRange::Delta(int region) const {
  CheckRegion(region);
  return DeltaOf(Lower, region) * (1 - Fraction) + DeltaOf(Upper, region) * Fraction;
}

double ResponseRange::Shadow(int region) const {
  CheckRegion(region);
  return ShadowOf(Lower, region) * (1 - Fraction) + ShadowOf(Upper, region) * Fraction;
}

double ResponseRange::Highlight(int region) const {
  CheckRegion(region);
  return HighlightOf(Lower, region) * (1 - Fraction) + HighlightOf(Upper, region) * Fraction;
}

LinearRgb LightResponseBracket::Delta(int region) const {
  return FromColour.Delta(region) * (1 - ColourWeight) + ToColour.Delta(region) * ColourWeight;
}

double LightResponseBracket::Shadow(int region) const {
  return FromColour.Shadow(region) * (1 - ColourWeight) + ToColour.Shadow(region) * ColourWeight;
}

double LightResponseBracket::Highlight(int region) const {
  return FromColour.Highlight(region) * (1 - ColourWeight) +
         ToColour.Highlight(region) * ColourWeight;
}

}  // namespace lumora::looks
