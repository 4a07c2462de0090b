/*
 * Builds a custom look from a face sample, scales a look between its floor and full strength, and
 * moves looks to and from JSON. Capture stores a floor of zero, while WithIntensity takes a look
 * and a measured profile and returns a changed copy that carries the floor it used. FromJson reads
 * through the JsonForm specialisations, then normalises and range-checks the result, so a look it
 * returns has the list lengths that WithIntensity indexes by. Regions, floors, gains and ambient
 * readings share one index, the face region.
 */
#include "engine/looks/lighting_target.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/record_text.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/looks_json.h"
#include "engine/util/lighting_colour.h"

namespace lumora::json {

// Write and Read run the same kFields list, so a member's JSON name is spelled once for both
// directions. A member added to RegionTarget but not to kFields would be lost on a round trip.
template <>
struct JsonForm<looks::RegionTarget> {
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("Y", r.Y);
    visit("Kelvin", r.Kelvin);
    visit("HueDegrees", r.HueDegrees);
    visit("Chroma", r.Chroma);
    visit("Contrast", r.Contrast);
    visit("HighlightLimit", r.HighlightLimit);
  };
  static void Write(JsonWriter& w, const looks::RegionTarget& v) { WriteFields(w, v, kFields); }
  static looks::RegionTarget Read(const boost::json::value& v, std::string_view what) {
    return ReadFields<looks::RegionTarget>(v, what, kFields);
  }
};

template <>
struct JsonForm<looks::LightingTarget> {
  static constexpr auto kFields = [](auto& t, auto&& visit) {
    visit("PresetId", t.PresetId);
    visit("Regions", t.Regions);
    visit("Version", t.Version);
    visit("KeySide", t.KeySide);
    visit("IntensityFloor", t.IntensityFloor);
    visit("IntensityPercent", t.IntensityPercent);
    visit("Gains", t.Gains);
  };
  static void Write(JsonWriter& w, const looks::LightingTarget& v) { WriteFields(w, v, kFields); }
  static looks::LightingTarget Read(const boost::json::value& v, std::string_view what) {
    const ObjectReader reader(v, what);
    // A missing intensity reads as 0, not as the 100 a new target starts at.
    looks::LightingTarget target;
    target.IntensityPercent = 0;
    // Passes the prepared target instead of calling ReadFields, because a target that ReadFields
    // made itself would not have the intensity set to 0 above.
    kFields(target, [&](std::string_view name, auto& member) { reader.Read(name, member); });
    return target;
  }
};

}  // namespace lumora::json

namespace lumora::looks {

using core::RecordText;
using core::SameDouble;
using util::LinearRgb;
namespace lc = util::LightingColour;

// Doubles go through SameDouble, while Chroma uses the equality of its own type. Every member
// takes part, so a new one must be added here too.
bool operator==(const RegionTarget& a, const RegionTarget& b) {
  return SameDouble(a.Y, b.Y) && SameDouble(a.Kelvin, b.Kelvin) &&
         SameDouble(a.HueDegrees, b.HueDegrees) && a.Chroma == b.Chroma &&
         SameDouble(a.Contrast, b.Contrast) && SameDouble(a.HighlightLimit, b.HighlightLimit);
}

std::string RegionTarget::ToString() const {
  return RecordText("RegionTarget")
      .Field("Y", Y)
      .Field("Kelvin", Kelvin)
      .Field("HueDegrees", HueDegrees)
      .Field("Chroma", Chroma)
      .Field("Contrast", Contrast)
      .Field("HighlightLimit", HighlightLimit)
      .Done();
}

namespace {

// An absent list and an empty list differ. The four-iterator form of std::equal also returns false
// when the lengths differ, so neither list is read past its end.
bool SameValues(const std::optional<ValueList>& a, const std::optional<ValueList>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::equal(a->begin(), a->end(), b->begin(), b->end(),
                          [](double x, double y) { return SameDouble(x, y); });
}

bool Finite(double v) { return std::isfinite(v); }

// Absent optional members pass and present ones must be finite and in range. Finite is tested
// first because NaN compares false with both bounds and would otherwise get through.
bool RegionValid(const RegionTarget& r) {
  if (!Finite(r.Y) || r.Y < 0) return false;
  if (r.Kelvin && (!Finite(*r.Kelvin) || *r.Kelvin <= 0)) return false;
  // Both ends are accepted, so 0 and 360 are valid hues.
  if (r.HueDegrees && (!Finite(*r.HueDegrees) || *r.HueDegrees < 0 || *r.HueDegrees > 360)) {
    return false;
  }
  if (r.Contrast && (!Finite(*r.Contrast) || *r.Contrast < 0 || *r.Contrast > 1)) return false;
  if (r.HighlightLimit && (!Finite(*r.HighlightLimit) || *r.HighlightLimit < 0)) return false;
  if (const auto& c = r.Chroma) {
    for (double v : {c->R, c->G, c->B}) {
      if (!Finite(v) || v < 0) return false;
    }
    // A chroma of (0, 0, 0) passes the component checks but has no luminance to normalise by, so
    // it is refused here.
    if (!(c->Y() > 0)) return false;
  }
  return true;
}

// Whether a stored built-in look's regions come from an older generation of the look.
bool OutOfDate(std::string_view id, int version) {
  // Version 4 is current for every look. A softbox is out of date at 1 and 2 but current at 3,
  // where ring-light-eyes is the one that is stale. Versions outside 1 to 4, including the default
  // 0, count as out of date.
  switch (version) {
    case 1:
      return id == "softbox" || LightingPresets::IsColourPreset(id);
    case 2:
      return id == "softbox";
    case 3:
      return id == "ring-light-eyes";
    case 4:
      return false;
    default:
      return true;
  }
}

}  // namespace

bool operator==(const LightingTarget& a, const LightingTarget& b) {
  return a.PresetId == b.PresetId && a.Regions == b.Regions && a.Version == b.Version &&
         a.KeySide == b.KeySide && SameValues(a.IntensityFloor, b.IntensityFloor) &&
         SameDouble(a.IntensityPercent, b.IntensityPercent) && SameValues(a.Gains, b.Gains);
}

std::string LightingTarget::ToString() const {
  return RecordText("LightingTarget")
      .Field("PresetId", PresetId)
      .Field("Regions", Regions)
      .Field("Version", Version)
      .Field("KeySide", KeySide)
      .Field("IntensityFloor", IntensityFloor)
      .Field("IntensityPercent", IntensityPercent)
      .Field("Gains", Gains)
      .Done();
}

// Brightness goes into Y and colour into the normalised Chroma, so the two can be scaled apart.
// Contrast and HighlightLimit stay absent for a reading without statistics.
LightingTarget LightingTarget::Capture(std::span<const RegionReading> regions) {
  std::vector<std::optional<RegionTarget>> out;
  out.reserve(regions.size());
  for (const RegionReading& reading : regions) {
    RegionTarget r;
    r.Y = reading.Mean.Y();
    r.Chroma = lc::NormaliseY(reading.Mean);
    if (reading.Statistics) {
      r.Contrast = reading.Statistics->Contrast();
      r.HighlightLimit = reading.Statistics->HighlightY;
    }
    out.push_back(r);
  }
  LightingTarget target;
  target.PresetId = "custom";
  target.Regions = std::move(out);
  // An explicit zero floor keeps WithIntensity from falling back to the room's ambient light, so a
  // captured look fades to black.
  target.IntensityFloor = ValueList(kRegionCount, 0.0);
  return target;
}

// Each present region moves along a line from its floor (0 percent) to its gained level (100
// percent). Absent regions stay absent, and the input target is left unchanged.
LightingTarget LightingTarget::WithIntensity(const LightingTarget& target,
                                             const LightingProfile& profile, double percent) {
  if (!Finite(percent) || percent < 0 || percent > 100) {
    throw core::ArgumentError("percent", "The intensity must be within 0 to 100.");
  }
  // The profile must hold ambient readings even when the target has its own floor: value() throws
  // without them, and the chroma mix below uses them.
  const RgbList& ambient = profile.Ambient.value();
  LightingTarget out = target;
  if (target.Regions) {
    for (std::size_t i = 0; i < target.Regions->size(); ++i) {
      const auto& entry = (*target.Regions)[i];
      if (!entry) continue;
      const RegionTarget& r = *entry;
      const LinearRgb& amb = ambient.at(i);
      const double a = target.IntensityFloor ? target.IntensityFloor->at(i) : amb.Y();
      const double g = target.Gains ? target.Gains->at(i) : 1.0;
      // The light to add above the floor, never negative, so a region darker than its floor ends
      // at the floor. With Y 0.5, floor 0.2 and gain 1.5, c is 0.45, and 50 percent gives Y = 0.2
      // + 0.225 = 0.425.
      const double c = std::max(r.Y - a, 0.0) * g;
      RegionTarget n = r;
      n.Y = a + percent / 100.0 * c;
      if (r.Chroma) {
        const LinearRgb A = lc::NormaliseY(amb);
        const LinearRgb C = lc::NormaliseY(*r.Chroma);
        const double L = std::max(a, r.Y);
        const double k = g * percent / 100.0;
        // Mixes light, not bare chroma: k = 0 leaves the ambient colour at the floor, k = 1 gives
        // the target colour at L. With floor 0.2, Y 0.5, gain 1 and 50 percent, m is A * 0.1 + C *
        // 0.25, whose weights add up to the new Y of 0.35.
        const LinearRgb m = A * a + (C * L - A * a) * k;
        // A gain above 1 can make k exceed 1 and push a component of the mix below zero, so each
        // is clamped before normalising.
        n.Chroma = lc::NormaliseY({std::max(m.R, 0.0), std::max(m.G, 0.0), std::max(m.B, 0.0)});
      }
      // Raises or lowers the limit with the gained level. Y 0.5, floor 0.2 and c 0.45 give a
      // factor of 1.3, so a limit of 0.6 becomes 0.78. The test on r.Y prevents a division by
      // zero.
      if (g != 1.0 && r.Y > 0 && r.HighlightLimit) {
        n.HighlightLimit = *r.HighlightLimit * (a + c) / r.Y;
      }
      (*out.Regions)[i] = n;
    }
  }
  // Percentages multiply: scaling to 50 and then to 50 again records 25.
  out.IntensityPercent = target.IntensityPercent * percent / 100.0;
  // Stores the ambient floor just used, so scaling the result again starts from the same base even
  // with another profile.
  if (!target.IntensityFloor) {
    ValueList floor;
    for (const LinearRgb& amb : ambient) floor.push_back(amb.Y());
    out.IntensityFloor = std::move(floor);
  }
  return out;
}

std::string LightingTarget::ToJson() const { return json::ToJson(*this); }

std::optional<LightingTarget> LightingTarget::FromJson(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Any std::exception from parsing or reading ends in the handler below and becomes nullopt,
  // which keeps the promise never to throw for bad text.
  try {
    const boost::json::value document = json::Parse(text);
    if (document.is_null()) return std::nullopt;
    LightingTarget t = json::ReadJson<LightingTarget>(document, "target");
    if (!t.PresetId || !t.Regions || t.Regions->size() != kRegionCount) return std::nullopt;
    const std::string id = *t.PresetId;
    // Such a look keeps its stored regions under the custom name. This must come before the checks
    // further down, which read the changed id and exempt custom looks from the out-of-date test.
    if ((id != "custom" && !LightingPresets::IsPreset(id)) ||
        (id == "ring-light-eyes" && t.Version <= 2)) {
      t.PresetId = "custom";
    }
    if (!Finite(t.IntensityPercent) || t.IntensityPercent < 0 || t.IntensityPercent > 100) {
      return std::nullopt;
    }
    // The length must match because WithIntensity reads the floor with at(i) for each present
    // region.
    if (t.IntensityFloor && (t.IntensityFloor->size() != kRegionCount ||
                             !std::all_of(t.IntensityFloor->begin(), t.IntensityFloor->end(),
                                          [](double v) { return Finite(v) && v >= 0; }))) {
      return std::nullopt;
    }
    if (t.Gains && (t.Gains->size() != kRegionCount ||
                    !std::all_of(t.Gains->begin(), t.Gains->end(),
                                 [](double v) { return Finite(v) && v >= 0 && v <= 4; }))) {
      return std::nullopt;
    }
    for (const auto& r : *t.Regions) {
      if (r && !RegionValid(*r)) return std::nullopt;
    }
    const std::string& look = *t.PresetId;
    // A key side survives only as Left or Right on a look that has one. Front is cleared, which
    // then counts as missing in the next check.
    if (!LightingPresets::HasKeySide(look) ||
        (t.KeySide != LightPosition::Left && t.KeySide != LightPosition::Right)) {
      t.KeySide.reset();
    }
    // A stale built-in look is kept by name with its regions blanked, not refused. A softbox of
    // version 2 comes back with kRegionCount absent regions and no floor, since the old floor
    // belonged to the old regions, while its intensity and gains remain.
    if (look != "custom" &&
        (OutOfDate(look, t.Version) || (LightingPresets::HasKeySide(look) && !t.KeySide))) {
      t.Regions = std::vector<std::optional<RegionTarget>>(kRegionCount);
      t.IntensityFloor.reset();
    }
    return t;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

const LightingTolerances& LightingTolerances::Default() {
  // A function-local static is built once, on first use, and that is thread-safe in C++, so
  // callers share one object.
  static const LightingTolerances tolerances{};
  return tolerances;
}

std::string LightingTolerances::ToString() const {
  return RecordText("LightingTolerances")
      .Field("Brightness", Brightness)
      .Field("Colour", Colour)
      .Done();
}

}  // namespace lumora::looks
