// The static catalogue of the seven built-in looks: their ids and names, the hues they ask of
// colour lights, and the questions other parts ask about a look. Built once on first use.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/light_capabilities.h"
#include "engine/looks/face_region.h"
#include "engine/looks/light_position.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/lighting_target.h"
#include "engine/scenes/presets/preset_records.h"

namespace lumora::looks {

struct LightingSolution;
struct LookColour;

// Light ids compared ordinally.
using LightIdSet = std::set<std::string, std::less<>>;
using LightBrightnessMap = std::map<std::string, double, std::less<>>;

// The colour a look asks of one light: a temperature or a hue.
struct LampChoice {
  double Value = 0;
  bool IsHue = false;
  friend bool operator==(const LampChoice&, const LampChoice&) = default;
};

// The colour a look asks of one face region; exactly one of the two is present.
struct RegionLookColour {
  std::optional<double> Kelvin{};
  std::optional<double> Hue{};
  friend bool operator==(const RegionLookColour&, const RegionLookColour&) = default;
};

// Why a built-in look cannot be built with the included lights.
enum class PresetShortfall : int {
  None = 0,
  NothingReaches = 1,
  NeedsWhite = 2,
  NeedsWarmWhite = 3,
  NeedsCoolWhite = 4,
  NeedsColourPair = 5,
  NeedsFrontOrPair = 6,
  NeedsColourFrontOrPair = 7,
  NeedsCoolSide = 8,
  NeedsCoolKeySide = 9,
};

std::string ToString(PresetShortfall value);

using RegionFlags = std::array<bool, kRegionCount>;
using RegionWeights = std::array<double, kRegionCount>;
// The look's target at one level.
using LevelTarget = std::function<LightingTarget(double level)>;

struct LightingPreset {
  std::string Id{};
  std::string Name{};

  std::string ToString() const;
  friend bool operator==(const LightingPreset&, const LightingPreset&) = default;
};

struct SplitColourSet {
  bool Split = false;
  double LeftHue = 0;
  double RightHue = 0;
  double Kelvin = 0;

  friend bool operator==(const SplitColourSet&, const SplitColourSet&) = default;
};

struct LightingPresets {
  // The catalogue entries of "daylight", "softbox", "ring-light-eyes", "chroma" and
  // "battle-ready", in the catalogue's order.
  static const std::vector<scenes::PresetDefinition>& Definitions();
  // The seven looks in the Looks page's order.
  static const std::vector<LightingPreset>& Looks();
  // The hues the colour looks ask of colour lights, measured by the sweep.
  static const std::vector<double>& Hues();
  // The linear value of the 8-bit code 250: a predicted highlight at or above it is clipped.
  static double ClipLevel();

  static bool IsPreset(std::string_view id);
  static bool IsColourPreset(std::string_view id);
  static bool IsSplit(std::string_view id);
  static bool HasKeySide(std::string_view id);

  // Each throws std::logic_error for an id it has no value for.
  static const scenes::PresetDefinition& Catalogue(std::string_view id);
  static const std::string& NameOf(std::string_view id);
  static double KelvinOf(std::string_view id);
  static double HueOf(std::string_view id);
  static SplitColourSet SplitColours(std::string_view id, std::optional<LightPosition> key_side);

  // Within 30 degrees of straight ahead.
  static bool InFront(double x, double z);
  static bool CanGoCold(const core::LightCapabilities& capabilities);
  static bool CanGoWarm(const core::LightCapabilities& capabilities);

  // Where a light sits: by its direction, else by which cheek it lights more (a direction that
  // is not finite counts as none).
  static LightPosition Position(const LightInfluence& influence);
  // The side whose lights reach their cheek more; Left on a tie.
  static LightPosition DefaultKeySide(const LightingProfile& profile, const LightIdSet& lights);
  static std::optional<LightPosition> KeySide(std::string_view id,
                                              std::optional<LightPosition> requested,
                                              const LightingProfile& profile,
                                              const LightIdSet& lights);
  static bool IsHeldOff(std::string_view id, std::optional<LightPosition> key_side,
                        LightPosition position);
  // The light that can go cold and lights one cheek most unevenly.
  static std::optional<std::string> HardKey(const LightingProfile& profile,
                                            const LightBrightnessMap& lights);
  static std::optional<LampChoice> LampColour(std::string_view id,
                                              std::optional<LightPosition> key_side,
                                              bool can_colour, bool can_white,
                                              LightPosition position, bool front_colour);
  static RegionLookColour RegionColour(std::string_view id, std::optional<LightPosition> key_side,
                                       FaceRegion region);

  // Availability and building. Light ids not in the profile are ignored.
  static PresetShortfall Shortfall(std::string_view id, const LightingProfile& profile,
                                   const LightIdSet& lights, std::optional<LightPosition> key_side);
  // A region is reachable when an included face-affecting light adds more than nothing there and
  // at least the reach threshold (so a silent room with a silent light reaches nothing).
  static RegionFlags ReachableRegions(const LightingProfile& profile, const LightIdSet& lights);
  // Half of each included face-affecting light's maximum: where the solver starts from.
  static LightBrightnessMap FreeLights(const LightingProfile& profile, const LightIdSet& lights);
  static double FullY(const LightingProfile& profile, const LightBrightnessMap& lights, int region);
  // The look as a target for these lights at the highest level they reach without clipping.
  // core::ArgumentError naming "presetId" ("Unknown preset") for an id that is no built-in look;
  // std::logic_error for a split look's fill light without a white tone. Null tolerances are the
  // default ones.
  static LightingTarget Build(std::string_view preset_id, const ProfilePtr& profile,
                              const LightIdSet& lights, std::optional<LightPosition> key_side,
                              const LightingTolerances* tolerances);
  // Built afresh, keeping the old target's gains and key side.
  static LightingTarget Rebuild(const LightingTarget& target, const ProfilePtr& profile,
                                const LightIdSet& lights, const LightingTolerances* tolerances);

  // The steps of Build.
  struct LevelRange {
    double Low = 0;
    double High = 0;
  };
  static LevelRange HighestLevel(const ProfilePtr& profile, const RegionFlags& reachable,
                                 const RegionWeights& weights, const LightBrightnessMap& lights,
                                 const LevelTarget& at, const LightingTolerances* tolerances);
  static double HighestFeasible(const ProfilePtr& profile, const LightBrightnessMap& lights,
                                const LevelTarget& at, const LightingTolerances* tolerances,
                                double low, double high, double fallback);
  static double BelowClipping(const ProfilePtr& profile, const LightBrightnessMap& lights,
                              const LevelTarget& at, double low, double high);
  static bool Clips(const ProfilePtr& profile, const LightBrightnessMap& lights,
                    const LightingTarget& target);
  // The solution with the fill lights added at one common fraction of their maximum.
  static LightingSolution WithFill(const ProfilePtr& profile, const LightingSolution& solution,
                                   const std::vector<std::string>& fill,
                                   const std::map<std::string, LookColour, std::less<>>& colours);
};

}  // namespace lumora::looks
