// The per-light questions the solver and the look builder ask of a built-in look.
#include <cmath>

#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_profile.h"

namespace lumora::looks {

namespace {

// TopDeltaY takes a plain index, so the cheeks are converted once here and follow the enum's
// order.
constexpr int kLeftCheek = static_cast<int>(FaceRegion::LeftCheek);
constexpr int kRightCheek = static_cast<int>(FaceRegion::RightCheek);

bool Finite(const LightDirection& d) {
  return std::isfinite(d.X) && std::isfinite(d.Y) && std::isfinite(d.Z);
}

// Needs just find and end, so one helper serves both the id set and the brightness map. For the
// map a light counts by being a key, whatever its brightness.
template <class Lights>
bool Holds(const Lights& lights, const std::string& id) {
  return lights.find(id) != lights.end();
}

}  // namespace

// A finite direction decides alone, and the cheeks are compared only when it is missing or has a
// NaN or infinite part. In a direction, positive X means the light stands on the left.
LightPosition LightingPresets::Position(const LightInfluence& influence) {
  if (influence.Direction && Finite(*influence.Direction)) {
    const LightDirection& d = *influence.Direction;
    if (InFront(d.X, d.Z)) return LightPosition::Front;
    return d.X > 0 ? LightPosition::Left : LightPosition::Right;
  }
  const double l = influence.TopDeltaY(kLeftCheek);
  const double r = influence.TopDeltaY(kRightCheek);
  // The tolerance is a fifth of the brighter cheek: 0.1 against 0.0801 differs by 0.0199 and is
  // Front, 0.1 against 0.0799 differs by 0.0201 and is Left. Two zero cheeks also give Front,
  // which the <= is needed for.
  if (std::abs(l - r) <= 0.2 * std::max(l, r)) return LightPosition::Front;
  return l > r ? LightPosition::Left : LightPosition::Right;
}

// Sums what the left lights give the left cheek and the right lights give the right cheek. Front
// lights add to neither sum.
LightPosition LightingPresets::DefaultKeySide(const LightingProfile& profile,
                                              const LightIdSet& lights) {
  double left = 0, right = 0;
  if (profile.Lights) {
    for (const InfluencePtr& influence : *profile.Lights) {
      if (!influence || !influence->AffectsFace || !Holds(lights, influence->LightId)) continue;
      const LightPosition position = Position(*influence);
      if (position == LightPosition::Left) left += influence->TopDeltaY(kLeftCheek);
      if (position == LightPosition::Right) right += influence->TopDeltaY(kRightCheek);
    }
  }
  // The strict comparison sends a tie to Left, and so also a profile without side lights, where
  // both sums are 0.
  return left < right ? LightPosition::Right : LightPosition::Left;
}

// A request for Front is treated like no request, so a look with a key side gets Left or Right in
// either case.
std::optional<LightPosition> LightingPresets::KeySide(std::string_view id,
                                                      std::optional<LightPosition> requested,
                                                      const LightingProfile& profile,
                                                      const LightIdSet& lights) {
  if (!HasKeySide(id)) return std::nullopt;
  if (requested == LightPosition::Left || requested == LightPosition::Right) return requested;
  return DefaultKeySide(profile, lights);
}

bool LightingPresets::IsHeldOff(std::string_view id, std::optional<LightPosition> key_side,
                                LightPosition position) {
  if (id != "moonlight") return false;
  // An empty key side equals no position, so moonlight without one holds off lights in all places.
  // Callers should settle the side through KeySide first.
  return key_side != position;
}

// Picks the light with the largest difference between the cheeks among those that reach the face,
// are in the map and can go cold. Without such a light the result is empty.
std::optional<std::string> LightingPresets::HardKey(const LightingProfile& profile,
                                                    const LightBrightnessMap& lights) {
  const LightInfluence* best = nullptr;
  double best_spread = 0, best_peak = 0;
  if (!profile.Lights) return std::nullopt;
  for (const InfluencePtr& influence : *profile.Lights) {
    if (!influence || !influence->AffectsFace || !Holds(lights, influence->LightId)) continue;
    if (!influence->Capabilities || !CanGoCold(*influence->Capabilities)) continue;
    const double spread =
        std::abs(influence->TopDeltaY(kLeftCheek) - influence->TopDeltaY(kRightCheek));
    double peak = 0;
    if (influence->PeakDeltaY) {
      for (double v : *influence->PeakDeltaY) peak += v;
    }
    // Strict comparisons keep the earlier light on a full tie, so the result follows the profile's
    // order. The summed peak counts only when the spreads are exactly equal.
    if (!best || spread > best_spread || (spread == best_spread && peak > best_peak)) {
      best = influence.get();
      best_spread = spread;
      best_peak = peak;
    }
  }
  if (!best) return std::nullopt;
  return best->LightId;
}

// An empty result means the light has no part in the look. In a LampChoice, true marks the number
// as a hue in degrees and false as a temperature in kelvin.
std::optional<LampChoice> LightingPresets::LampColour(std::string_view id,
                                                      std::optional<LightPosition> key_side,
                                                      bool can_colour, bool can_white,
                                                      LightPosition position, bool front_colour) {
  if (IsHeldOff(id, key_side, position)) return std::nullopt;
  const SplitColourSet split = SplitColours(id, key_side);
  if (split.Split) {
    // In a split look the sides need colour and the front needs white; a white-only light at the
    // side is left out instead of lending white to a coloured cheek.
    if (can_colour && position != LightPosition::Front) {
      return LampChoice{position == LightPosition::Left ? split.LeftHue : split.RightHue, true};
    }
    if (can_white && position == LightPosition::Front) return LampChoice{split.Kelvin, false};
    return std::nullopt;
  }
  if (id == "chroma") {
    if (!can_colour) return std::nullopt;
    // Side lights move to hue 240 only when a front light carries the look's own hue; otherwise
    // they must supply that hue themselves.
    if (position != LightPosition::Front && front_colour) return LampChoice{240, true};
    return LampChoice{HueOf("chroma"), true};
  }
  if (can_white) return LampChoice{KelvinOf(id), false};
  // White comes first, so moonlight uses hue 210 only for a light that has colour but no white.
  if (id == "moonlight" && can_colour) return LampChoice{210, true};
  return std::nullopt;
}

// Sets either the temperature or the hue and leaves the other empty. It asks nothing about the
// lights, so it can name a colour that LampColour finds no lamp for.
RegionLookColour LightingPresets::RegionColour(std::string_view id,
                                               std::optional<LightPosition> key_side,
                                               FaceRegion region) {
  const SplitColourSet split = SplitColours(id, key_side);
  if (split.Split) {
    if (region == FaceRegion::LeftCheek) return {std::nullopt, split.LeftHue};
    if (region == FaceRegion::RightCheek) return {std::nullopt, split.RightHue};
    return {split.Kelvin, std::nullopt};
  }
  if (id == "chroma") return {std::nullopt, HueOf("chroma")};
  return {KelvinOf(id), std::nullopt};
}

}  // namespace lumora::looks
