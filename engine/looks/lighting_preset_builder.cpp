// Whether a built-in look can be built with the included lights, and the build itself: a search
// for the highest level of the look that the lights reach without clipping the face.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/model/argument_error.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_solver.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {

namespace {

constexpr int kLeftCheek = static_cast<int>(FaceRegion::LeftCheek);
constexpr int kRightCheek = static_cast<int>(FaceRegion::RightCheek);
constexpr int kNose = static_cast<int>(FaceRegion::Nose);
constexpr int kChin = static_cast<int>(FaceRegion::Chin);
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A profile without a light list reads as an empty list, so the loops below need no null check of
// their own. The result is a reference into the profile, or to the static empty vector, so the
// profile must outlive its use.
const std::vector<InfluencePtr>& InfluencesOf(const LightingProfile& profile) {
  static const std::vector<InfluencePtr> kNone;
  return profile.Lights ? *profile.Lights : kNone;
}

// A missing ambient list, or one shorter than the region count, gives a default colour instead of
// an out-of-range read.
util::LinearRgb AmbientOf(const LightingProfile& profile, int region) {
  if (!profile.Ambient || region >= static_cast<int>(profile.Ambient->size())) return {};
  return (*profile.Ambient)[region];
}

// Takes an id set as well as a map keyed by id, because it needs no more than find and end. For a
// map it tests the key and ignores the value.
template <class Lights>
bool Holds(const Lights& lights, const std::string& id) {
  return lights.find(id) != lights.end();
}

// A light with no recorded capabilities is judged by the default-constructed ones, so the checks
// that follow always have something to ask.
core::LightCapabilities CapabilitiesOf(const LightInfluence& influence) {
  return influence.Capabilities.value_or(core::LightCapabilities{});
}

bool OffersColourTone(const core::LightCapabilities& capabilities) {
  for (const core::ToneOption& tone : capabilities.Tones()) {
    if (tone.Control == core::ToneControl::Hue) return true;
  }
  return false;
}

// A light counts as cool if it has a hue tone, or a white that goes up to at least 6500 K. A white
// light with no stated maximum passes as well: a limit of 5000 K fails, an absent limit does not.
bool CanGoCool(const core::LightCapabilities& capabilities) {
  return OffersColourTone(capabilities) ||
         (capabilities.HasWhite &&
          (!capabilities.MaxTemperatureK || *capabilities.MaxTemperatureK >= 6500));
}

LightOutput OutputOf(const LightSetting& setting) {
  return {.Mode = setting.Mode,
          .TemperatureK = setting.TemperatureK,
          .HueDegrees = setting.HueDegrees,
          .Tint = setting.Tint,
          .Rgbw = setting.Rgbw};
}

util::LinearRgb PredictedOf(const LightingSolution& solution, int region) {
  if (!solution.Predicted || region >= static_cast<int>(solution.Predicted->size())) return {};
  return (*solution.Predicted)[region];
}

}  // namespace

// The switch has no default, so compiler warnings can point at an enumerator that was added
// without a name here. A value outside the named ones comes out as its number.
std::string ToString(PresetShortfall value) {
  switch (value) {
    case PresetShortfall::None:
      return "None";
    case PresetShortfall::NothingReaches:
      return "NothingReaches";
    case PresetShortfall::NeedsWhite:
      return "NeedsWhite";
    case PresetShortfall::NeedsWarmWhite:
      return "NeedsWarmWhite";
    case PresetShortfall::NeedsCoolWhite:
      return "NeedsCoolWhite";
    case PresetShortfall::NeedsColourPair:
      return "NeedsColourPair";
    case PresetShortfall::NeedsFrontOrPair:
      return "NeedsFrontOrPair";
    case PresetShortfall::NeedsColourFrontOrPair:
      return "NeedsColourFrontOrPair";
    case PresetShortfall::NeedsCoolSide:
      return "NeedsCoolSide";
    case PresetShortfall::NeedsCoolKeySide:
      return "NeedsCoolKeySide";
  }
  return std::to_string(static_cast<int>(value));
}

// Judges one light at a time: a region counts as soon as a single light raises it enough by
// itself. Two lights that each fall short do not add up to a reachable region.
RegionFlags LightingPresets::ReachableRegions(const LightingProfile& profile,
                                              const LightIdSet& lights) {
  RegionFlags reachable{};
  for (int i = 0; i < static_cast<int>(kRegionCount); ++i) {
    // The rise must stand out from both the ambient light and the measuring noise. With ambient 20
    // and noise 0.5 the limits are 3 and 1.5, so a light has to add at least 3.
    const double threshold = std::max(0.15 * AmbientOf(profile, i).Y(), 3 * profile.Noise);
    for (const InfluencePtr& influence : InfluencesOf(profile)) {
      if (!influence || !influence->AffectsFace || !Holds(lights, influence->LightId)) continue;
      const double top = influence->TopDeltaY(i);
      // The separate test for a positive rise matters when ambient and noise are both zero: the
      // threshold is then 0, and a light that adds nothing would otherwise pass.
      if (top > 0 && top >= threshold) {
        reachable[i] = true;
        break;
      }
    }
  }
  return reachable;
}

// The keys say which lights take part, and the code here narrows the set by erasing entries. The
// values, half of each light's maximum, travel with the map to the solver.
LightBrightnessMap LightingPresets::FreeLights(const LightingProfile& profile,
                                               const LightIdSet& lights) {
  LightBrightnessMap free;
  for (const InfluencePtr& influence : InfluencesOf(profile)) {
    if (!influence || !influence->AffectsFace || !Holds(lights, influence->LightId)) continue;
    free[influence->LightId] = 0.5 * influence->MaxBrightness;
  }
  return free;
}

// Adds the top rise of each light in the map for one region. It does not test AffectsFace, since
// the maps that Build passes on start from FreeLights, which has already done so.
double LightingPresets::FullY(const LightingProfile& profile, const LightBrightnessMap& lights,
                              int region) {
  double sum = 0;
  for (const InfluencePtr& influence : InfluencesOf(profile)) {
    if (influence && Holds(lights, influence->LightId)) sum += influence->TopDeltaY(region);
  }
  return sum;
}

// Returns the first need that is not met, so the order of the tests decides which shortfall is
// reported. An id without a branch here needs no more than one reachable region.
PresetShortfall LightingPresets::Shortfall(std::string_view id, const LightingProfile& profile,
                                           const LightIdSet& lights,
                                           std::optional<LightPosition> key_side) {
  const RegionFlags reachable = ReachableRegions(profile, lights);
  if (std::none_of(reachable.begin(), reachable.end(), [](bool r) { return r; })) {
    return PresetShortfall::NothingReaches;
  }
  bool white = false, warm = false, cold = false;
  // These arrays are indexed by LightPosition cast to int, so its values must stay within 0 to 2.
  // A new position needs larger arrays.
  bool at[3] = {false, false, false};
  bool colour_at[3] = {false, false, false};
  bool cool_at[3] = {false, false, false};
  for (const InfluencePtr& influence : InfluencesOf(profile)) {
    if (!influence || !influence->AffectsFace || !Holds(lights, influence->LightId)) continue;
    const core::LightCapabilities caps = CapabilitiesOf(*influence);
    // The flags are gathered over the whole set, so different lights can meet different needs. For
    // softbox, a warm light on the left and a front light that cannot go warm pass together.
    white = white || caps.HasWhite;
    warm = warm || CanGoWarm(caps);
    cold = cold || CanGoCold(caps);
    const int p = static_cast<int>(Position(*influence));
    at[p] = true;
    colour_at[p] = colour_at[p] || OffersColourTone(caps);
    cool_at[p] = cool_at[p] || CanGoCool(caps);
  }
  constexpr int kFront = static_cast<int>(LightPosition::Front);
  constexpr int kLeft = static_cast<int>(LightPosition::Left);
  constexpr int kRight = static_cast<int>(LightPosition::Right);
  const std::optional<LightPosition> side = KeySide(id, key_side, profile, lights);
  if (id == "daylight") {
    if (!white) return PresetShortfall::NeedsWhite;
  } else if (id == "softbox") {
    if (!warm) return PresetShortfall::NeedsWarmWhite;
    if (!at[kFront] && !(at[kLeft] && at[kRight])) return PresetShortfall::NeedsFrontOrPair;
  } else if (id == "ring-light-eyes") {
    if (!cold) return PresetShortfall::NeedsCoolWhite;
  } else if (id == "chroma") {
    if (!colour_at[kFront] && !(colour_at[kLeft] && colour_at[kRight])) {
      return PresetShortfall::NeedsColourFrontOrPair;
    }
  } else if (id == "battle-ready" || id == "sunset") {
    if (!(colour_at[kLeft] && colour_at[kRight])) return PresetShortfall::NeedsColourPair;
  } else if (id == "moonlight") {
    if (!cool_at[kLeft] && !cool_at[kRight]) return PresetShortfall::NeedsCoolSide;
    // First some side must be able to go cool, then the key side itself. With a cool light on the
    // left alone and the key on the right, the result is NeedsCoolKeySide. A side that is not
    // Left, an unset one included, is judged by the right-hand lights.
    const bool key_cool = side == LightPosition::Left ? cool_at[kLeft] : cool_at[kRight];
    if (!key_cool) return PresetShortfall::NeedsCoolKeySide;
  }
  return PresetShortfall::None;
}

namespace {

// Whether the look evens out the two cheeks: a front light, or lights on both sides, and not
// moonlight's or the ring light's own shape.
bool BalancesCheeks(const std::string& id, const LightingProfile& p,
                    const LightBrightnessMap& lights) {
  // These two looks depend on uneven or single-light shaping, so their cheeks keep their own
  // weights whatever lights are present.
  if (id == "moonlight" || id == "ring-light-eyes") return false;
  bool front = false, left = false, right = false;
  for (const InfluencePtr& influence : InfluencesOf(p)) {
    if (!influence || !Holds(lights, influence->LightId)) continue;
    const LightPosition position = LightingPresets::Position(*influence);
    front = front || position == LightPosition::Front;
    left = left || position == LightPosition::Left;
    right = right || position == LightPosition::Right;
  }
  return front || (left && right);
}

// Each region's share of the lights at full, the largest at 1.
RegionWeights WeightsOf(const LightingProfile& p, const LightBrightnessMap& lights,
                        bool balance_cheeks) {
  RegionWeights weights{};
  for (int r = 0; r < static_cast<int>(kRegionCount); ++r) {
    weights[r] = LightingPresets::FullY(p, lights, r);
  }
  // Both cheeks get the mean of their full values, so they are aimed at the same rise even if one
  // light is stronger. This comes before the scaling, because the mean can change which region is
  // the largest. Full values of 30, 10 and 40 for left cheek, right cheek and nose become 20, 20
  // and 40, and then weights of 0.5, 0.5 and 1.
  if (balance_cheeks) {
    const double mean = 0.5 * (weights[kLeftCheek] + weights[kRightCheek]);
    weights[kLeftCheek] = weights[kRightCheek] = mean;
  }
  const double largest = *std::max_element(weights.begin(), weights.end());
  // With no light adding anything the weights stay as they are, which avoids a division by zero.
  if (largest > 0) {
    for (double& w : weights) w /= largest;
  }
  return weights;
}

// The regions' colours (and, with fill lights, their brightness) as the coloured lights of the
// solution make them.
void ColourFromLights(const LightingProfile& p, const LookColourMap& colours,
                      const LightingSolution& solution, bool colour_look, bool full,
                      std::vector<std::optional<RegionTarget>>& regions) {
  for (int i = 0; i < static_cast<int>(kRegionCount); ++i) {
    // An unset region has no target and stays unset.
    if (!regions[i]) continue;
    util::LinearRgb sum = AmbientOf(p, i);
    bool lit = false;
    for (const InfluencePtr& influence : InfluencesOf(p)) {
      if (!influence || !Holds(colours, influence->LightId)) continue;
      const std::optional<LightSetting> s = solution.Find(influence->LightId);
      if (!s) continue;
      const util::LinearRgb c = influence->ContributionAt(i, OutputOf(*s), s->Brightness);
      sum = sum + c;
      if (c.Y() > 0) lit = true;
    }
    // With fill lights the solved brightness no longer equals the level target, so Y is taken
    // again from ambient plus the lights that have a look colour. Without fill the target's own Y
    // stands.
    if (!full) regions[i]->Y = sum.Y();
    // A region that none of these lights reaches keeps the chroma Build gave it from the look's
    // Kelvin or hue. A lit one takes the chroma of the summed light for a colour look, and of the
    // solver's prediction for the others.
    if (lit) {
      regions[i]->Chroma =
          util::LightingColour::NormaliseY(colour_look ? sum : PredictedOf(solution, i));
    }
  }
}

}  // namespace

// Works in a fixed order: choose the lights, weigh the regions, find the level, solve at that
// level, add fill, then read the colours back from the solution. Each stage uses the result of the
// one before. An unknown preset id or a null profile throws before any of this starts.
LightingTarget LightingPresets::Build(std::string_view preset_id, const ProfilePtr& given,
                                      const LightIdSet& ids,
                                      std::optional<LightPosition> requested_side,
                                      const LightingTolerances* tolerances) {
  if (!IsPreset(preset_id)) {
    throw core::ArgumentError("presetId", "Unknown preset");
  }
  if (!given) throw core::ArgumentNullError("profile");
  const std::string id(preset_id);
  const ProfilePtr profile = LightingProfile::ForPreset(given, id);
  const LightingProfile& p = *profile;
  const std::optional<LightPosition> side = KeySide(id, requested_side, p, ids);

  LightBrightnessMap free = FreeLights(p, ids);
  const std::optional<std::string> hard_key =
      id == "ring-light-eyes" ? HardKey(p, free) : std::nullopt;
  for (const InfluencePtr& influence : InfluencesOf(p)) {
    if (!influence) continue;
    // Lights are dropped before the colours are assigned, so a light that is held off gets no
    // colour. If HardKey names a light, the others go; if it names none, position alone decides.
    if ((hard_key && *hard_key != influence->LightId) ||
        IsHeldOff(id, side, Position(*influence))) {
      free.erase(influence->LightId);
    }
  }
  const LookColourMap colours =
      LightingSolver::PresetColours(p, id, side, free, /*unmeasured=*/false);
  const bool colour_look = IsColourPreset(id);
  // In a colour look, lights without an assigned colour are left out. When no colours were
  // assigned at all, the set is kept whole, as erasing would empty it.
  if (colour_look && !colours.empty()) {
    std::erase_if(free, [&](const auto& entry) { return !Holds(colours, entry.first); });
  }
  // From here there are two sets: lights carries the level search, while free also holds the white
  // lights of a split look. The difference between them becomes the fill list further down.
  LightBrightnessMap lights = free;
  if (IsSplit(id)) {
    // The white front lights of a split look come back as fill.
    std::erase_if(lights, [&](const auto& entry) {
      const auto c = colours.find(entry.first);
      return c != colours.end() && !c->second.IsHue;
    });
  }
  LightIdSet light_ids;
  for (const auto& [light_id, _] : lights) light_ids.insert(light_id);
  // Reach is measured with the lights that carry the level, so a region that fill alone would
  // reach gets no target.
  const RegionFlags reachable = ReachableRegions(p, light_ids);

  const bool balance_cheeks = BalancesCheeks(id, p, lights);
  const RegionWeights weights = WeightsOf(p, lights, balance_cheeks);

  const double cheek_ambient = 0.5 * (AmbientOf(p, kLeftCheek).Y() + AmbientOf(p, kRightCheek).Y());
  // Turns a level into a target. The level is the rise asked of the region with weight 1, and the
  // others get their share: ambient 10, weight 0.5 and level 20 give Y 20. It captures Build's
  // locals by reference, so it must not be kept after Build returns.
  const LevelTarget at = [&](double level) {
    std::vector<std::optional<RegionTarget>> regions(kRegionCount);
    for (int i = 0; i < static_cast<int>(kRegionCount); ++i) {
      if (!reachable[i]) continue;
      const double ambient = AmbientOf(p, i).Y();
      RegionTarget region;
      region.Y = ambient + weights[i] * level;
      if (balance_cheeks && (i == kLeftCheek || i == kRightCheek)) {
        // Both cheeks start from their mean ambient so that they end up equal, but neither is
        // asked to go below its own ambient, since lights cannot darken. With ambients 10 and 4,
        // weight 0.5 and level 10, both aim at 12. At level 2 the common aim is 8, so the first
        // stays at 10 and the second goes to 8.
        region.Y = std::max(ambient, cheek_ambient + weights[i] * level);
      }
      if (id == "softbox") {
        region.Contrast = 0.12;
        // Taken from the final Y, so it has to come after the cheek adjustment. A Y of 20 allows
        // highlights up to 26.
        region.HighlightLimit = 1.3 * region.Y;
      } else if (id == "ring-light-eyes") {
        region.Contrast = 0.48;
      }
      regions[i] = region;
    }
    LightingTarget target;
    target.PresetId = id;
    target.Regions = std::move(regions);
    target.IntensityPercent = 100;
    target.KeySide = side;
    return target;
  };

  // The level is settled in two steps: the highest the lights can deliver, then the highest below
  // that which does not clip. Both use targets without Kelvin, hue or chroma, which are filled in
  // afterwards.
  const LevelRange range = HighestLevel(profile, reachable, weights, lights, at, tolerances);
  double level = BelowClipping(profile, lights, at, range.Low, range.High);
  // Moonlight is meant to stay dim, so it takes 35 percent of the way up. With a low end of 0 and
  // a level of 40 it uses 14. This follows the clipping search, and so scales a level that was
  // already limited.
  if (id == "moonlight") level = range.Low + 0.35 * (level - range.Low);

  std::vector<std::optional<RegionTarget>> regions = *at(level).Regions;
  // The subject reference is used when it covers every region. Otherwise the ambient colour stands
  // in, so the two are not mixed within one target.
  const bool full_reference = p.SubjectReference && p.SubjectReference->size() == kRegionCount;
  for (int i = 0; i < static_cast<int>(kRegionCount); ++i) {
    if (!regions[i]) continue;
    const RegionLookColour colour = RegionColour(id, side, static_cast<FaceRegion>(i));
    const util::LinearRgb reference = full_reference ? (*p.SubjectReference)[i] : AmbientOf(p, i);
    regions[i]->Kelvin = colour.Kelvin;
    regions[i]->HueDegrees = colour.Hue;
    // A starting chroma, which ColourFromLights replaces in the regions that the coloured lights
    // reach.
    regions[i]->Chroma = util::LightingColour::Treat(colour.Kelvin, colour.Hue, reference);
  }

  LightingSolution solution =
      LightingSolver::Solve(profile, at(level), lights, nullptr, nullptr, kInfinity, 0);
  // The lights set was made by erasing from a copy of free, so equal sizes mean that nothing was
  // set aside as fill.
  const bool full = lights.size() >= free.size();
  if (!full) {
    std::vector<std::string> fill;
    for (const auto& [light_id, _] : free) {
      if (!Holds(lights, light_id)) fill.push_back(light_id);
    }
    // Must run before ColourFromLights, which needs the fill lights' settings and their share of
    // the prediction.
    solution = WithFill(profile, solution, fill, colours);
  }
  ColourFromLights(p, colours, solution, colour_look, full, regions);

  LightingTarget result;
  result.PresetId = id;
  result.Regions = std::move(regions);
  result.IntensityPercent = 100;
  result.KeySide = side;
  result.Version = 4;
  ValueList floor;
  // The floor has an entry for each region, reachable or not, so its indexes match the region
  // numbers.
  for (int i = 0; i < static_cast<int>(kRegionCount); ++i) floor.push_back(AmbientOf(p, i).Y());
  result.IntensityFloor = std::move(floor);
  return result;
}

// Builds afresh with the stored preset id and key side, so the level fits the lights and profile
// given now. Build does not set gains, so they are copied from the old target; the intensity
// starts again at 100.
LightingTarget LightingPresets::Rebuild(const LightingTarget& target, const ProfilePtr& profile,
                                        const LightIdSet& lights,
                                        const LightingTolerances* tolerances) {
  LightingTarget rebuilt =
      Build(target.PresetId.value_or(std::string()), profile, lights, target.KeySide, tolerances);
  rebuilt.Gains = target.Gains;
  return rebuilt;
}

// Finds the search limits from the level at which each reachable region would use its lights in
// full. Unbalanced regions share one ratio. Balanced cheeks do not: full values of 30, 10 and 40
// with weights 0.5, 0.5 and 1 give 60, 20 and 40. The search then starts at 60, and its fallback
// is 20, the level the weakest region can still meet.
LightingPresets::LevelRange LightingPresets::HighestLevel(
    const ProfilePtr& profile, const RegionFlags& reachable, const RegionWeights& weights,
    const LightBrightnessMap& lights, const LevelTarget& at, const LightingTolerances* tolerances) {
  double high = 0;
  double low_ratio = kInfinity;
  bool any = false;
  for (int i = 0; i < static_cast<int>(kRegionCount); ++i) {
    if (!reachable[i]) continue;
    const double ratio = FullY(*profile, lights, i) / weights[i];
    high = any ? std::max(high, ratio) : ratio;
    low_ratio = std::min(low_ratio, ratio);
    any = true;
  }
  // With no reachable region high is still 0, so HighestFeasible returns at once and the infinite
  // low_ratio is not used.
  return {0, HighestFeasible(profile, lights, at, tolerances, 0, high, std::max(low_ratio, 0.0))};
}

// Steps down from high in equal ratios until a level is feasible, then halves the gap to the last
// level that was not. Coming from above finds the upper edge without assuming that everything
// below it is feasible.
double LightingPresets::HighestFeasible(const ProfilePtr& profile, const LightBrightnessMap& lights,
                                        const LevelTarget& at, const LightingTolerances* tolerances,
                                        double low, double high, double fallback) {
  if (high <= low) return low;
  const LightingTolerances& tol = tolerances ? *tolerances : LightingTolerances::Default();
  const double half = 0.5 * tol.Brightness;
  // A logarithmic scale cannot start at zero, so the steps end at 0.02 or at low, whichever is
  // higher.
  const double floor = std::max(low, 0.02);
  if (high <= floor) return fallback;
  // Enough steps that neighbouring levels differ by a factor of at most 1 + half, up to a cap of
  // 24. From 2 down to 0.02 with half at 0.05 that would take 95 steps, so 24 are used, each
  // dividing the level by about 1.21.
  const int steps =
      std::min(24, static_cast<int>(std::ceil(std::log(high / floor) / std::log(1 + half))));
  const double ratio = std::pow(high / floor, 1.0 / std::max(steps, 1));

  const auto feasible = [&](double level, double allowed) {
    const LightingSolution s =
        LightingSolver::Solve(profile, at(level), lights, nullptr, tolerances, kInfinity, 0);
    // A level passes if the error is small enough. It also passes with a larger error if every
    // light still has room above it, because the miss is then not caused by a lack of brightness.
    // A light within 0.05 of its maximum makes the level fail.
    if (s.Error <= allowed) return true;
    for (const LightSetting& setting : s.Lights) {
      const InfluencePtr influence = profile->Find(setting.LightId);
      const double max = influence ? influence->MaxBrightnessFor(setting.HueDegrees) : 100.0;
      if (!(setting.Brightness < max - 0.05)) return false;
    }
    return true;
  };
  const auto search = [&](double allowed) -> std::optional<double> {
    double previous = high;
    for (int i = 0; i <= steps + 1; ++i) {
      double candidate;
      if (i <= steps) {
        candidate = std::max(low, high / std::pow(ratio, i));
      } else {
        // With low under the floor the search gives up here, so a level of 0 is not offered as a
        // result.
        if (low < floor) return std::nullopt;
        candidate = low;
      }
      if (feasible(candidate, allowed)) {
        if (i == 0) return candidate;
        double good = candidate, bad = previous;
        // Eight halvings shrink the gap to 1/256 of its width. The value returned is always one
        // that was tested and passed.
        for (int b = 0; b < 8; ++b) {
          const double mid = 0.5 * (good + bad);
          if (feasible(mid, allowed)) {
            good = mid;
          } else {
            bad = mid;
          }
        }
        return good;
      }
      if (candidate <= low) return std::nullopt;
      previous = candidate;
    }
    return std::nullopt;
  };
  // The strict pass with half the tolerance goes first, and its answer wins even if the full
  // tolerance would allow a higher level. The fallback is used when both passes find nothing.
  if (const auto found = search(half)) return *found;
  if (const auto found = search(tol.Brightness)) return *found;
  return fallback;
}

// Returns high unchanged if it does not clip. Otherwise twelve halvings narrow the range to 1/4096
// and the lower end is returned, so the result errs to the dark side. The halving relies on
// clipping setting in once as the level rises.
double LightingPresets::BelowClipping(const ProfilePtr& profile, const LightBrightnessMap& lights,
                                      const LevelTarget& at, double low, double high) {
  if (low >= high || !Clips(profile, lights, at(high))) return high;
  for (int i = 0; i < 12; ++i) {
    const double mid = 0.5 * (low + high);
    if (Clips(profile, lights, at(mid))) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return low;
}

// Solves for the target, then estimates the brightest spot of each targeted region under the
// solved lights. One region at the limit is enough to count as clipping.
bool LightingPresets::Clips(const ProfilePtr& profile, const LightBrightnessMap& lights,
                            const LightingTarget& target) {
  const LightingSolution s =
      LightingSolver::Solve(profile, target, lights, nullptr, nullptr, kInfinity, 0);
  const LightingProfile& p = *profile;
  const bool statistics = p.ReferenceStatistics && p.ReferenceStatistics->size() == kRegionCount;
  for (int i = 0; i < static_cast<int>(kRegionCount); ++i) {
    if (!target.Regions || i >= static_cast<int>(target.Regions->size()) || !(*target.Regions)[i]) {
      continue;
    }
    // The estimate starts from the highlight measured without the lights, or from the region's
    // ambient Y if there are no statistics for it.
    double highlight = statistics && (*p.ReferenceStatistics)[i]
                           ? (*p.ReferenceStatistics)[i]->HighlightY
                           : AmbientOf(p, i).Y();
    for (const LightSetting& setting : s.Lights) {
      if (!(setting.Brightness > 0)) continue;
      const InfluencePtr influence = p.Find(setting.LightId);
      if (!influence) continue;
      const LightOutput output = OutputOf(setting);
      const LightResponseBracket bracket =
          influence->ResponseBracket(output, i, setting.Brightness);
      // A measured response gives the highlight directly, scaled for the colour in use. Without
      // one, the light's contribution to the region's Y stands in.
      if (bracket.IsMeasured()) {
        highlight += bracket.Highlight(i) * influence->ColourScale(output);
      } else {
        highlight += influence->ContributionAt(i, output, setting.Brightness).Y();
      }
    }
    const util::LinearRgb predicted = PredictedOf(s, i);
    // Y can be moderate while one channel is already full, so the highlight is scaled by the
    // largest channel relative to Y. If the prediction has Y 0.12 and a largest channel of 0.2,
    // the factor is 1.67, and a highlight of 0.6 counts as 1.0.
    const double factor =
        predicted.Y() > 0 ? std::max({predicted.R, predicted.G, predicted.B}) / predicted.Y() : 1.0;
    if (ClipLevel() <= highlight * factor) return true;
  }
  return false;
}

// Adds the white lights on top of a finished solution without solving again, so the coloured
// lights keep their settings. All fill lights share one fraction x of their own maximum, and the
// largest x that passes fits is used.
LightingSolution LightingPresets::WithFill(const ProfilePtr& profile,
                                           const LightingSolution& solution,
                                           const std::vector<std::string>& fill,
                                           const LookColourMap& colours) {
  const LightingProfile& p = *profile;
  const double cheek_y =
      0.5 * (PredictedOf(solution, kLeftCheek).Y() + PredictedOf(solution, kRightCheek).Y());
  struct Plan {
    std::vector<LightSetting> settings;
    std::array<util::LinearRgb, kRegionCount> added{};
  };
  const auto plan_at = [&](double x) {
    Plan plan;
    for (const std::string& light_id : fill) {
      const InfluencePtr influence = p.Find(light_id);
      if (!influence) throw std::logic_error("A fill light is not in the profile.");
      const std::optional<core::ToneOption> tone = [&]() -> std::optional<core::ToneOption> {
        for (const core::ToneOption& t : CapabilitiesOf(*influence).Tones()) {
          if (t.Control == core::ToneControl::Temperature) return t;
        }
        return std::nullopt;
      }();
      if (!tone) throw std::logic_error("A fill light has no white tone.");
      const auto colour = colours.find(light_id);
      if (colour == colours.end()) throw std::logic_error("A fill light has no look colour.");
      // The value is a temperature here because Build puts in the fill list just those lights
      // whose look colour is not a hue.
      const double kelvin = colour->second.Value;
      const double brightness = x * influence->MaxBrightness;
      LightSetting setting;
      setting.LightId = light_id;
      setting.Output = influence->OutputAt(brightness);
      setting.Brightness = brightness;
      setting.TemperatureK = kelvin;
      setting.Mode = tone->Id;
      setting.Bound = LightingBound::None;
      plan.settings.push_back(std::move(setting));
      const LightOutput white{.Mode = tone->Id, .TemperatureK = kelvin};
      for (int r = 0; r < static_cast<int>(kRegionCount); ++r) {
        plan.added[r] = plan.added[r] + influence->ContributionAt(r, white, brightness);
      }
    }
    return plan;
  };
  // Two limits keep the fill from washing out the split. The mean of nose and chin, fill included,
  // may not exceed the cheeks' mean before fill. On each cheek the fill may add at most half of
  // what the solved lights add: a predicted 12 over ambient 4 leaves room for 4.
  const auto fits = [&](double x) {
    const Plan plan = plan_at(x);
    const double centre = 0.5 * (PredictedOf(solution, kNose).Y() + plan.added[kNose].Y() +
                                 PredictedOf(solution, kChin).Y() + plan.added[kChin].Y());
    if (centre > cheek_y) return false;
    for (int cheek : {kLeftCheek, kRightCheek}) {
      const double lit = PredictedOf(solution, cheek).Y() - AmbientOf(p, cheek).Y();
      if (plan.added[cheek].Y() > 0.5 * lit) return false;
    }
    return true;
  };
  double x = 1;
  // Full fill is tried first. Otherwise twenty halvings look for the limit, relying on more fill
  // never fitting better. If no midpoint fits, x stays 0 and the fill lights are added at zero
  // brightness.
  if (!fits(1)) {
    double low = 0, high = 1;
    for (int i = 0; i < 20; ++i) {
      const double mid = 0.5 * (low + high);
      if (fits(mid)) {
        low = mid;
      } else {
        high = mid;
      }
    }
    x = low;
  }
  const Plan plan = plan_at(x);
  LightingSolution result = solution;
  for (const LightSetting& setting : plan.settings) result.Lights.push_back(setting);
  auto predicted = std::make_shared<std::vector<util::LinearRgb>>(kRegionCount);
  for (int r = 0; r < static_cast<int>(kRegionCount); ++r) {
    (*predicted)[r] = PredictedOf(solution, r) + plan.added[r];
  }
  // The copied solution still shares its prediction with the original, so a new vector is put in
  // place instead of changing the shared one.
  result.Predicted = std::move(predicted);
  return result;
}

}  // namespace lumora::looks
