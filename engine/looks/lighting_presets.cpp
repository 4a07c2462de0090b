/*
 * Answers fixed questions about the built-in looks by id, mixing values read from the presets
 * catalogue with values written here. The first call to Looks or Hues goes through Catalogue to
 * Definitions, which loads and filters the catalogue; each result then stays in a function-local
 * static. The yes-or-no questions match ids exactly and give false for an unknown one, while the
 * value lookups throw std::logic_error. SplitColours sits between the two and returns a default
 * set for a look that is not split.
 */
#include "engine/looks/lighting_presets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "engine/core/model/record_text.h"
#include "engine/scenes/presets/preset_catalogue.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {

namespace {

constexpr std::array<std::string_view, 5> kCatalogued = {"daylight", "softbox", "ring-light-eyes",
                                                         "chroma", "battle-ready"};
constexpr std::array<std::string_view, 7> kIds = {
    "daylight", "softbox", "ring-light-eyes", "chroma", "battle-ready", "sunset", "moonlight"};

bool OneOf(std::string_view id, std::initializer_list<std::string_view> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

[[noreturn]] void NoSuchLook(std::string_view what, std::string_view id) {
  throw std::logic_error(std::string(what) + " has no entry for the look \"" + std::string(id) +
                         "\"");
}

}  // namespace

std::string LightingPreset::ToString() const {
  return core::RecordText("LightingPreset").Field("Id", Id).Field("Name", Name).Done();
}

const std::vector<scenes::PresetDefinition>& LightingPresets::Definitions() {
  // If the load throws, the static stays unset and the next call tries again.
  static const std::vector<scenes::PresetDefinition> definitions = [] {
    std::vector<scenes::PresetDefinition> out;
    // Held by name: a range-for over the pointee of a temporary would read a freed list.
    const scenes::PresetList catalogue = scenes::PresetCatalogue::Load();
    for (const auto& entry : *catalogue) {
      if (std::find(kCatalogued.begin(), kCatalogued.end(), entry.Id) != kCatalogued.end()) {
        out.push_back(entry);
      }
    }
    return out;
  }();
  return definitions;
}

const std::vector<LightingPreset>& LightingPresets::Looks() {
  static const std::vector<LightingPreset> looks = [] {
    // Only these three names follow the catalogue; "softbox" and "ring-light-eyes" have entries
    // there too, but show the fixed names below.
    const auto name = [](std::string_view id) { return Catalogue(id).Name; };
    return std::vector<LightingPreset>{{"daylight", name("daylight")},
                                       {"softbox", "Warm soft"},
                                       {"ring-light-eyes", "Cool contrast"},
                                       {"chroma", name("chroma")},
                                       {"battle-ready", name("battle-ready")},
                                       {"sunset", "Sunset"},
                                       {"moonlight", "Moonlight"}};
  }();
  return looks;
}

const std::vector<double>& LightingPresets::Hues() {
  static const std::vector<double> hues{
      HueOf("battle-ready"), 265, HueOf("chroma"), 240, 30, 330, 210};
  return hues;
}

double LightingPresets::ClipLevel() { return util::LightingColour::DecodeTable()[250]; }

bool LightingPresets::IsPreset(std::string_view id) {
  return std::find(kIds.begin(), kIds.end(), id) != kIds.end();
}

bool LightingPresets::IsColourPreset(std::string_view id) {
  return OneOf(id, {"chroma", "battle-ready", "sunset"});
}

bool LightingPresets::IsSplit(std::string_view id) { return OneOf(id, {"battle-ready", "sunset"}); }

bool LightingPresets::HasKeySide(std::string_view id) { return OneOf(id, {"sunset", "moonlight"}); }

const scenes::PresetDefinition& LightingPresets::Catalogue(std::string_view id) {
  for (const auto& entry : Definitions()) {
    if (entry.Id == id) return entry;
  }
  NoSuchLook("the presets catalogue", id);
}

const std::string& LightingPresets::NameOf(std::string_view id) {
  for (const auto& look : Looks()) {
    if (look.Id == id) return look.Name;
  }
  NoSuchLook("the built-in looks", id);
}

// The fixed temperatures are tested first, so they win over the catalogue, and "moonlight", which
// has no entry there, gets a value. "sunset" has neither and throws from Catalogue.
double LightingPresets::KelvinOf(std::string_view id) {
  if (id == "softbox") return 3400;
  if (id == "ring-light-eyes") return 10000;
  if (id == "moonlight") return 6500;
  const auto& look = Catalogue(id).Look;
  if (!look || !look->TemperatureK) NoSuchLook("the temperatures", id);
  return *look->TemperatureK;
}

double LightingPresets::HueOf(std::string_view id) {
  const auto& look = Catalogue(id).Look;
  if (!look || !look->HueDegrees) NoSuchLook("the hues", id);
  return *look->HueDegrees;
}

// Only "sunset" looks at the key side: Right gives hues 330 left and 30 right, and any other
// value, absent included, gives 30 left and 330 right.
SplitColourSet LightingPresets::SplitColours(std::string_view id,
                                             std::optional<LightPosition> key_side) {
  if (id == "battle-ready") return {true, HueOf("battle-ready"), 265, KelvinOf("daylight")};
  if (id == "sunset") {
    if (key_side == LightPosition::Right) return {true, 330, 30, 3400};
    return {true, 30, 330, 3400};
  }
  return {};
}

// The absolute x makes both sides alike, and atan2 puts a negative z beyond 90 degrees, so a light
// behind fails. For (-0.5, 0.8661) the angle is about 29.998, which passes.
bool LightingPresets::InFront(double x, double z) {
  return std::atan2(std::abs(x), z) * 180.0 / std::numbers::pi <= 30.0;
}

// An absent maximum counts as no limit. With one given, 6000 passes and 5999 does not.
bool LightingPresets::CanGoCold(const core::LightCapabilities& capabilities) {
  return capabilities.HasWhite &&
         (!capabilities.MaxTemperatureK || *capabilities.MaxTemperatureK >= 6000);
}

// Mirrors CanGoCold at the lower end: an absent minimum passes, as does 4200, but 4201 does not.
bool LightingPresets::CanGoWarm(const core::LightCapabilities& capabilities) {
  return capabilities.HasWhite &&
         (!capabilities.MinTemperatureK || *capabilities.MinTemperatureK <= 4200);
}

}  // namespace lumora::looks
