/*
 * Scores how far a predicted face is from its target and works out the colour each light should
 * show for a built-in look. The scoring walks target regions and predictions in step, skips
 * regions without a target, and compares brightness and colour apart: colours are brought to equal
 * luminance first, so a dim but correctly tinted region has no colour error. The look colours are
 * found in two passes, first what each listed light can show, then its choice. The remaining
 * functions compare, print and search the result records. No state is kept between calls.
 */
#include "engine/looks/lighting_solver.h"

#include <algorithm>
#include <cmath>

#include "engine/core/model/record_text.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {

namespace {

constexpr double kConfident = 0.5;

// Two kinds of absence come back: null when there is no region list or it is too short, and a
// pointer to an empty optional when the region has no target. Callers must test both before
// reading. The pointer leads into the target's own list and lives no longer than that list.
const std::optional<RegionTarget>* RegionAt(const LightingTarget& target, std::size_t h) {
  if (!target.Regions || h >= target.Regions->size()) return nullptr;
  return &(*target.Regions)[h];
}

}  // namespace

std::string ToString(LightingOutcome outcome) {
  switch (outcome) {
    case LightingOutcome::Reached:
      return "Reached";
    case LightingOutcome::LightsAtFull:
      return "LightsAtFull";
    case LightingOutcome::RoomBrighter:
      return "RoomBrighter";
    case LightingOutcome::ClosestMatch:
      return "ClosestMatch";
  }
  // Reached only for a number outside the enumerators, which is then printed as that number.
  return std::to_string(static_cast<int>(outcome));
}

std::string ToString(LightingBound bound) {
  switch (bound) {
    case LightingBound::None:
      return "None";
    case LightingBound::Off:
      return "Off";
    case LightingBound::Full:
      return "Full";
  }
  return std::to_string(static_cast<int>(bound));
}

// The normalised Output and the Bound are left behind; the intent is built from the colour fields
// and Brightness alone.
core::LightIntent LightSetting::ToIntent() const {
  LightOutput output;
  output.Mode = Mode;
  output.TemperatureK = TemperatureK;
  output.HueDegrees = HueDegrees;
  output.Tint = Tint;
  output.Rgbw = Rgbw;
  return output.Intent(Brightness);
}

bool operator==(const LightSetting& a, const LightSetting& b) {
  using core::SameDouble;
  return a.LightId == b.LightId && SameDouble(a.Output, b.Output) &&
         SameDouble(a.Brightness, b.Brightness) && SameDouble(a.TemperatureK, b.TemperatureK) &&
         SameDouble(a.HueDegrees, b.HueDegrees) && a.Mode == b.Mode && SameDouble(a.Tint, b.Tint) &&
         a.Rgbw == b.Rgbw && a.Bound == b.Bound;
}

std::string LightSetting::ToString() const {
  return core::RecordText("LightSetting")
      .Field("LightId", LightId)
      .Field("Output", Output)
      .Field("Brightness", Brightness)
      .Field("TemperatureK", TemperatureK)
      .Field("HueDegrees", HueDegrees)
      .Field("Mode", Mode)
      .Field("Tint", Tint)
      .Field("Rgbw", Rgbw)
      .Field("Bound", looks::ToString(Bound))
      .Done();
}

// Hands back a copy, so changing the result leaves the solution as it was.
std::optional<LightSetting> LightingSolution::Find(std::string_view light_id) const {
  for (const LightSetting& setting : Lights) {
    if (setting.LightId == light_id) return setting;
  }
  return std::nullopt;
}

bool operator==(const LightingSolution& a, const LightingSolution& b) {
  using core::SameDouble;
  // Two solutions with equal numbers but separately allocated predictions are unequal, because the
  // shared pointers are compared and not the vectors.
  return a.Lights == b.Lights && a.Predicted == b.Predicted && SameDouble(a.Error, b.Error) &&
         a.Outcome == b.Outcome && SameDouble(a.BrightnessError, b.BrightnessError) &&
         SameDouble(a.ColourError, b.ColourError) && SameDouble(a.StructureError, b.StructureError);
}

std::string LightingSolution::ToString() const {
  return core::RecordText("LightingSolution")
      .Field("Lights", Lights)
      .Field("Predicted", Predicted ? *Predicted : std::vector<util::LinearRgb>{})
      .Field("Error", Error)
      .Field("Outcome", looks::ToString(Outcome))
      .Field("BrightnessError", BrightnessError)
      .Field("ColourError", ColourError)
      .Field("StructureError", StructureError)
      .Done();
}

std::optional<util::LinearRgb> LightingSolver::TargetChroma(const RegionTarget& target) {
  namespace colour = util::LightingColour;
  // The order of these tests is the priority: a target with both a chroma and a temperature is
  // judged by its chroma alone.
  if (target.Chroma) return colour::NormaliseY(*target.Chroma);
  if (target.HueDegrees) return colour::Treat(std::nullopt, target.HueDegrees, {1, 1, 1});
  if (target.Kelvin) return colour::Kelvin(*target.Kelvin);
  return std::nullopt;
}

double LightingSolver::BrightnessErrorOf(const LightingTarget& target,
                                         std::span<const util::LinearRgb> predicted) {
  double sum = 0;
  int regions = 0;
  // A prediction shorter than the region count is scored over the regions it has; the missing ones
  // add neither error nor count.
  for (std::size_t h = 0; h < kRegionCount && h < predicted.size(); ++h) {
    const auto* r = RegionAt(target, h);
    if (!r || !*r) continue;
    // The floor of 0.005 keeps a black target from dividing by zero. Target 0.2 with prediction
    // 0.25 gives 0.25; target 0 with prediction 0.01 gives 0.01 / 0.005 = 2.
    sum += std::abs(predicted[h].Y() - (*r)->Y) / std::max((*r)->Y, 0.005);
    ++regions;
  }
  return regions == 0 ? 0 : sum / regions;
}

std::optional<double> LightingSolver::RegionColourErrorOf(const RegionTarget& target,
                                                          const util::LinearRgb& colour) {
  const auto t = TargetChroma(target);
  if (!t) return std::nullopt;
  const util::LinearRgb n = util::LightingColour::NormaliseY(colour);
  const double dr = n.R - t->R, dg = n.G - t->G, db = n.B - t->B;
  // Root mean square over the three channels: a difference of 0.3 in red alone gives sqrt(0.09 /
  // 3), about 0.17.
  return std::sqrt((dr * dr + dg * dg + db * db) / 3);
}

double LightingSolver::ColourErrorOf(const LightingTarget& target,
                                     std::span<const util::LinearRgb> predicted) {
  const bool colour_look = target.PresetId && LightingPresets::IsColourPreset(*target.PresetId);
  double sum = 0, worst = 0;
  int regions = 0;
  for (std::size_t h = 0; h < kRegionCount && h < predicted.size(); ++h) {
    const auto* r = RegionAt(target, h);
    if (!r || !*r) continue;
    const auto error = RegionColourErrorOf(**r, predicted[h]);
    // A region that asks no colour is not counted, so it does not dilute the mean.
    if (!error) continue;
    sum += *error;
    worst = std::max(worst, *error);
    ++regions;
  }
  if (regions == 0) return 0;
  // With region errors 0.1 and 0.5 a colour look scores 0.5 and other targets 0.3, so one badly
  // coloured region cannot be averaged away in a colour look.
  return colour_look ? worst : sum / regions;
}

// Samples at 2700, 4000 and 6500 K give 3800. The result is at least 1 for finite temperatures,
// even with one measured temperature or none, because callers divide by it.
double LightingSolver::ColourScale(const SampleList& samples, const LightOutput& output) {
  if (!output.TemperatureK) return 180;
  std::optional<double> low, high;
  for (const SamplePtr& s : samples) {
    if (!s || !s->Output || !s->Output->TemperatureK) continue;
    if (!LightOutput::CanInterpolate(*s->Output, output)) continue;
    const double k = *s->Output->TemperatureK;
    low = low ? std::min(*low, k) : k;
    high = high ? std::max(*high, k) : k;
  }
  // Both limits are set by the same sample, so testing one covers both.
  if (!low) return 1;
  return std::max(*high - *low, 1.0);
}

namespace {

// Which kinds of colour a light can be asked for.
struct ColourAbility {
  bool Hue = false;
  bool Kelvin = false;
};

// From what was measured of the light; none for a light that does not reach the face.
std::optional<ColourAbility> MeasuredAbility(const LightInfluence& influence) {
  if (!influence.AffectsFace) return std::nullopt;
  // Once responses are stored they alone decide and the light's ColourKind is ignored. If none is
  // confident enough, the light stays listed with neither ability, which differs from the empty
  // result of a light that does not affect the face.
  const bool stored = influence.Responses && !influence.Responses->empty();
  ColourAbility can{!stored && influence.ColourKind == ColourKind::Hue,
                    !stored && influence.ColourKind == ColourKind::Kelvin};
  if (!stored) return can;
  for (const SamplePtr& s : *influence.Responses) {
    if (!s || s->Confidence < kConfident || !s->Output) continue;
    // An output carrying both a hue and a temperature proves neither kind.
    if (s->Output->HueDegrees && !s->Output->TemperatureK) can.Hue = true;
    if (s->Output->TemperatureK && !s->Output->HueDegrees) can.Kelvin = true;
  }
  return can;
}

// From the light's tones alone; none for a light found not to contribute.
std::optional<ColourAbility> UnmeasuredAbility(const LightInfluence& influence) {
  if (influence.Contribution == LightContribution::Noncontributing) return std::nullopt;
  ColourAbility can;
  if (influence.Capabilities) {
    for (const core::ToneOption& tone : influence.Capabilities->Tones()) {
      if (tone.Control == core::ToneControl::Hue) can.Hue = true;
    }
    // White ability comes from HasWhite and not from the tone list. Without capabilities both
    // flags stay false, yet the light is still considered.
    can.Kelvin = influence.Capabilities->HasWhite;
  }
  return can;
}

}  // namespace

LookColourMap LightingSolver::PresetColoursOf(const LightingProfile& profile,
                                              std::string_view preset_id,
                                              std::optional<LightPosition> key_side,
                                              const std::function<bool(const std::string&)>& listed,
                                              bool unmeasured) {
  LookColourMap colours;
  if (!LightingPresets::IsPreset(preset_id) || !profile.Lights) return colours;
  struct Listed {
    // Borrowed from the profile, which keeps the influence alive for the length of this call.
    const LightInfluence* light;
    bool can_hue;
    bool can_kelvin;
    LightPosition position;
  };
  std::vector<Listed> lights;
  for (const InfluencePtr& influence : *profile.Lights) {
    if (!influence || !listed(influence->LightId)) continue;
    const std::optional<ColourAbility> can =
        unmeasured ? UnmeasuredAbility(*influence) : MeasuredAbility(*influence);
    if (!can) continue;
    lights.push_back(
        {influence.get(), can->Hue, can->Kelvin, LightingPresets::Position(*influence)});
  }
  // Has to be known before the first colour is chosen, since every light's choice receives it;
  // hence the separate gathering pass above.
  const bool front_can_hue = std::any_of(lights.begin(), lights.end(), [](const Listed& l) {
    return l.can_hue && l.position == LightPosition::Front;
  });
  bool any_hue = false;
  for (const Listed& l : lights) {
    const auto choice = LightingPresets::LampColour(preset_id, key_side, l.can_hue, l.can_kelvin,
                                                    l.position, front_can_hue);
    // A light with no choice is left out of the map, so callers must treat a missing id as no
    // colour asked.
    if (!choice) continue;
    colours[l.light->LightId] = LookColour{choice->Value, l.position, choice->IsHue};
    any_hue = any_hue || choice->IsHue;
  }
  // A split look needs at least one hue. When the lights offer only white temperatures, the whole
  // map is emptied instead of returning a partial look.
  if (LightingPresets::IsSplit(preset_id) && !any_hue) colours.clear();
  return colours;
}

}  // namespace lumora::looks
