/*
 * Holds the page's rules as functions of their arguments: reading stored settings, choosing the
 * one-line state, judging a profile, building look cards, and working out colours, tones and
 * highlights. Bad input ends in a fallback, an empty optional or a clamped value instead of an
 * error. Several rules build on each other: cards ask for the key side, and the common tone of a
 * group of lights is found by working out the value each tone would have on each light. No state
 * is kept between calls.
 */
#include "engine/looks/page/page_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/looks/lighting_measurer.h"
#include "engine/util/hue_colour.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {
namespace {

// An enumeration read by its exact name or by its decimal number.
std::optional<int> ParseEnum(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (text == names[i]) return static_cast<int>(i);
  // The whole text must be a number: "1" is read, "1x" and " 1" are not. The value is not checked
  // against the names, so "7" or "-1" come back as they are and callers must check the range.
  int number = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, number);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return number;
}

}  // namespace

std::string ToString(LightingTone tone) {
  switch (tone) {
    case LightingTone::Warm:
      return "Warm";
    case LightingTone::Neutral:
      return "Neutral";
    case LightingTone::Cool:
      return "Cool";
  }
  // Reached for a value outside the three names, which is written as its number.
  return std::to_string(static_cast<int>(tone));
}

FaceSource PageRules::ChooseSource(bool allow_simulation, std::string_view stored,
                                   bool mock_hardware, bool mock_lights_requested) {
  // Without permission to simulate, neither the stored choice nor the mock flags count.
  if (!allow_simulation) return FaceSource::Camera;
  static constexpr std::array<std::string_view, 2> kNames{"Camera", "Simulated"};
  // A number outside the two sources, such as "5", is treated like unreadable text and leaves the
  // choice to the mock flags.
  if (const auto parsed = ParseEnum(stored, kNames); parsed && (*parsed == 0 || *parsed == 1))
    return static_cast<FaceSource>(*parsed);
  return mock_hardware || mock_lights_requested ? FaceSource::Simulated : FaceSource::Camera;
}

std::optional<LightPosition> PageRules::ParseKeySide(std::string_view stored) {
  static constexpr std::array<std::string_view, 3> kNames{"Front", "Left", "Right"};
  // "Front" is a known name but not a key side, so it ends in no value, just like text that cannot
  // be read.
  const auto parsed = ParseEnum(stored, kNames);
  if (parsed == 1) return LightPosition::Left;
  if (parsed == 2) return LightPosition::Right;
  return std::nullopt;
}

double PageRules::ValidIntensity(double value) {
  // Caught before the clamp, which would let NaN through. Both infinities also become 100, so
  // negative infinity does not become 0.
  if (!std::isfinite(value)) return 100;
  return std::clamp(value, 0.0, 100.0);
}

std::int32_t PageRules::ClampHealth(std::int64_t stored) {
  // Clamped while still 64 bits wide; narrowing first could turn a huge stored number into one
  // that looks valid.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(stored, 0, kMaxHealth));
}

// The measuring time is part of the key, so a profile measured at another time does not pick up
// the old value. Without a profile the key is the bare prefix.
std::string PageRules::HealthStorageKey(const LightingProfile* profile) {
  std::string key(kHealthKeyPrefix);
  if (profile != nullptr) key += std::to_string(profile->MeasuredAt.UtcTicks());
  return key;
}

// The order of the tests is the rule: a running operation hides everything else, a missing profile
// reads as Off even if camera access is denied, and a stale profile is reported before denied
// access. Pauses for a reason other than Autotune fall through to the last line and show as
// Applied or Off.
LineState PageRules::DecideLineState(const LineInputs& in) {
  using S = IntelligentLightingState;
  using R = LightingActivityReason;
  if (in.OperationRunning)
    return {in.Activity == LightingActivity::Measuring ? S::Measuring : S::Applying, R::None};
  if (!in.HasProfile) return {S::Off, R::None};
  if (in.ProfileNeedsMeasure)
    return {S::CannotReach, in.CameraInvalidated || in.ActivityReason == R::CameraChanged
                                ? R::CameraChanged
                                : R::NeedsMeasurement};
  if (in.CameraAccessDenied) return {S::CannotReach, R::CameraAccessDenied};
  if (in.Activity == LightingActivity::Paused && in.ActivityReason == R::Autotune)
    return {S::Paused, R::Autotune};
  if (in.Activity == LightingActivity::CannotReach) return {S::CannotReach, in.ActivityReason};
  return {in.HasAppliedLook ? S::Applied : S::Off, R::None};
}

PageRules::MeasuredCamera PageRules::MeasuredCameraOf(const LightingProfile* profile,
                                                      std::string_view camera_id) {
  // An empty id counts as unknown, otherwise it could match an equally empty camera_id and be
  // reported as the same camera.
  if (profile == nullptr || profile->Source == FaceSource::Simulated || !profile->Camera ||
      !profile->Camera->Identity || profile->Camera->Identity->CameraId.empty())
    return MeasuredCamera::Unknown;
  return profile->Camera->Identity->CameraId == camera_id ? MeasuredCamera::Same
                                                          : MeasuredCamera::Other;
}

bool PageRules::ExposureUnlocked(const LightingProfile* profile, bool needs_measurement) {
  return profile != nullptr && !needs_measurement && profile->Source == FaceSource::Camera &&
         profile->ExposureBasis != ExposureBasis::Fixed;
}

PageRules::MeasurementOutcome PageRules::OutcomeOf(const LightingProfile& profile) {
  MeasurementOutcome out;
  if (!profile.Lights) return out;
  for (const auto& light : *profile.Lights) {
    if (!light) continue;
    // Reaching and being silent are tested separately, so a light with both marks is counted and
    // listed.
    if (light->AffectsFace) ++out.Reaching;
    if (light->Contribution != LightContribution::Noncontributing) continue;
    // Ids and names are added in pairs, so the same index means the same light in both lists. A
    // light without a name is listed by its id.
    out.SilentIds.push_back(light->LightId);
    out.SilentNames.push_back(light->Name.value_or(light->LightId));
  }
  return out;
}

bool PageRules::ShouldChooseLights(std::size_t included, std::size_t eligible,
                                   core::Duration estimate) {
  if (eligible > 0 && included == 0) return true;
  // An estimate of exactly 150 seconds does not ask. With no eligible lights, only the estimate
  // decides.
  return estimate > std::chrono::seconds(150);
}

std::optional<LightPosition> PageRules::KeySideFor(std::string_view preset_id,
                                                   std::optional<LightPosition> requested,
                                                   std::optional<LightPosition> page_side,
                                                   const LightingProfile& profile,
                                                   const LightIdSet& ids) {
  if (!LightingPresets::HasKeySide(preset_id)) return std::nullopt;
  LightPosition side;
  // A request for a side other than left or right is passed over, and the page's side or the
  // default is used.
  if (requested == LightPosition::Left || requested == LightPosition::Right)
    side = *requested;
  else if (page_side)
    side = *page_side;
  else
    side = LightingPresets::DefaultKeySide(profile, ids);
  const LightPosition other =
      side == LightPosition::Left ? LightPosition::Right : LightPosition::Left;
  // Swaps sides only when that helps. If Left falls short and Right does not, Right is returned
  // even if Left was requested; if both fall short, the first choice stays.
  if (LightingPresets::Shortfall(preset_id, profile, ids, side) != PresetShortfall::None &&
      LightingPresets::Shortfall(preset_id, profile, ids, other) == PresetShortfall::None)
    return other;
  return side;
}

LightingPresetCard PageRules::Card(const LightingPreset& look, const LightingProfile* profile,
                                   const LightIdSet& ids, bool is_selected,
                                   std::optional<LightPosition> held_side,
                                   std::optional<LightPosition> page_side) {
  LightingPresetCard card;
  card.Id = look.Id;
  card.Name = look.Name;
  card.IsSelected = is_selected;
  if (profile == nullptr) {
    card.Reason = "Your lights haven't been measured yet.";
    card.HasKeySide = LightingPresets::HasKeySide(look.Id);
    return card;
  }
  if (!LightingPresets::HasKeySide(look.Id)) {
    card.Reason = IntelligentLightingText::PresetUnavailable(
        LightingPresets::Shortfall(look.Id, *profile, ids, std::nullopt));
    // Availability is read from the text, so PresetUnavailable has to return an empty text when
    // there is no shortfall and a non-empty one otherwise.
    card.IsAvailable = card.Reason.empty();
    return card;
  }
  // A held side is shown as it is, even if it now falls short. Only without one is a side worked
  // out, and that may swap.
  const std::optional<LightPosition> side =
      held_side ? held_side : KeySideFor(look.Id, std::nullopt, page_side, *profile, ids);
  const PresetShortfall left =
      LightingPresets::Shortfall(look.Id, *profile, ids, LightPosition::Left);
  const PresetShortfall right =
      LightingPresets::Shortfall(look.Id, *profile, ids, LightPosition::Right);
  card.IsLeftAvailable = left == PresetShortfall::None;
  card.IsRightAvailable = right == PresetShortfall::None;
  card.IsAvailable = card.IsLeftAvailable || card.IsRightAvailable;
  // Either side makes the look available. When both fail, the reason given is the one for the side
  // the card shows.
  if (!card.IsAvailable)
    card.Reason =
        IntelligentLightingText::PresetUnavailable(side == LightPosition::Right ? right : left);
  card.HasKeySide = true;
  card.KeySide = side;
  return card;
}

double PageRules::ValidTolerance(double value, double fallback) {
  // Zero is refused and 1 is accepted. NaN fails the comparison and takes the fallback, which is
  // not checked itself.
  return value > 0 && value <= 1 ? value : fallback;
}

// The first matching mark wins, so an offline light that also needs measuring says "Offline". A
// light that neither reaches the face nor is known to add nothing gets no mark.
std::string PageRules::MarkOf(bool not_in_simulation, bool offline, bool stale,
                              const LightInfluence* influence) {
  if (not_in_simulation) return "Not in the simulation";
  if (offline) return "Offline";
  if (stale) return "Measure again";
  if (influence == nullptr) return {};
  if (influence->AffectsFace) return "Reaches your face";
  if (influence->Contribution == LightContribution::Noncontributing)
    return "Doesn't reach your face";
  return {};
}

std::optional<FaceRegion> PageRules::StrongestRegionOf(const LightInfluence* influence) {
  if (influence == nullptr || !influence->AffectsFace) return std::nullopt;
  std::optional<FaceRegion> best;
  double best_value = 0;
  for (int r = 0; r < static_cast<int>(kRegionCount); ++r) {
    const double v = influence->TopDeltaY(r);
    // Strictly greater, starting from 0: regions without a positive change never win, and a tie
    // keeps the region with the lower number.
    if (v > best_value) {
      best = static_cast<FaceRegion>(r);
      best_value = v;
    }
  }
  return best;
}

util::Color PageRules::EmittedColour(const core::LightControlState& state,
                                     const core::LightCapabilities& capabilities) {
  util::LinearRgb c{1, 1, 1};
  if (state.Mode) {
    for (const auto& tone : capabilities.Tones()) {
      if (tone.Id != *state.Mode) continue;
      // A temperature that is not finite leaves the colour white.
      if (tone.Control == core::ToneControl::Temperature && std::isfinite(state.TemperatureK))
        c = util::LightingColour::Kelvin(state.TemperatureK);
      else if (tone.Control == core::ToneControl::Hue)
        c = util::LightingColour::ToLinear(state.Colour);
      break;
    }
  }
  // Scales the brightest channel to 1 so that the hue shows and the brightness does not: linear
  // 0.2, 0.1, 0.05 becomes 1, 0.5, 0.25. This is done before the conversion to sRGB, where the
  // ratios would no longer hold.
  const double m = std::max({c.R, c.G, c.B});
  if (!(m > 0)) return util::LightingColour::ToSrgb({1, 1, 1});
  return util::LightingColour::ToSrgb({c.R / m, c.G / m, c.B / m});
}

std::optional<bool> PageRules::AllLightsIncluded(std::size_t included, std::size_t eligible) {
  // Tested first, so 0 of 0 gives false and not true. A partial choice such as 3 of 5 gives no
  // value.
  if (included == 0) return false;
  if (included == eligible) return true;
  return std::nullopt;
}

double PageRules::ToneKelvin(LightingTone tone) {
  switch (tone) {
    case LightingTone::Warm:
      return 3400;
    case LightingTone::Cool:
      return 6500;
    case LightingTone::Neutral:
      break;
  }
  return 5000;
}

std::optional<double> PageRules::ToneValue(const core::LightCapabilities& capabilities,
                                           LightingTone tone) {
  switch (LightingMeasurer::KindOf(capabilities)) {
    case ColourKind::Kelvin: {
      double k = ToneKelvin(tone);
      // The tone is moved into the light's range: Cool is 6500, but a light that ends at 4000 gets
      // 4000. The lower limit is applied last and wins if the two limits cross.
      if (capabilities.MaxTemperatureK) k = std::min(k, *capabilities.MaxTemperatureK);
      if (capabilities.MinTemperatureK) k = std::max(k, *capabilities.MinTemperatureK);
      return k;
    }
    case ColourKind::Hue:
      if (tone == LightingTone::Warm) return 30.0;
      if (tone == LightingTone::Cool) return 210.0;
      // Neutral has no hue, so a hue light has no value for it.
      return std::nullopt;
    case ColourKind::None:
      break;
  }
  return std::nullopt;
}

// Finds the one tone that fits all the Kelvin lights, each within 100 K of its own clamped value.
// A light limited to 4000 K and set to 4000 fits both Neutral and Cool, so alone it gives no
// answer; a second light without limits at 5000 rules out Cool and leaves Neutral. Lights of other
// kinds are skipped, but a Kelvin light with no known temperature ends the search without a tone.
std::optional<LightingTone> PageRules::ToneOf(std::span<const WhiteOutput> lights) {
  std::array<bool, 3> candidate{true, true, true};
  bool seen = false;
  for (const auto& light : lights) {
    if (light.Capabilities == nullptr ||
        LightingMeasurer::KindOf(*light.Capabilities) != ColourKind::Kelvin)
      continue;
    if (!light.TemperatureK) return std::nullopt;
    for (int t = 0; t < 3; ++t) {
      const auto value = ToneValue(*light.Capabilities, static_cast<LightingTone>(t));
      if (!value || !(std::abs(*value - *light.TemperatureK) <= 100)) candidate[t] = false;
    }
    seen = true;
  }
  if (!seen || std::count(candidate.begin(), candidate.end(), true) != 1) return std::nullopt;
  // The position in the array is the tone's number, so the array and the loop above must follow
  // the enumeration.
  return static_cast<LightingTone>(std::find(candidate.begin(), candidate.end(), true) -
                                   candidate.begin());
}

RegionToneControls PageRules::ToneControlsOf(std::span<const RegionLight> lights) {
  RegionToneControls controls;
  for (const auto& [state, caps] : lights) AddToneControls(controls, state, caps);
  return controls;
}

// Adds one light to the running result. The abilities add up over the lights, while the shown
// colour comes from the first lit light that is in its hue mode, so the order of the lights
// matters. Lights that are off add nothing.
void PageRules::AddToneControls(RegionToneControls& controls, const core::LightControlState& state,
                                const core::LightCapabilities& caps) {
  if (!state.IsOn) return;
  const auto hue_tone = LightingMeasurer::ToneWith(caps, core::ToneControl::Hue);
  const bool neutral =
      caps.MinTemperatureK && LightingMeasurer::ToneWith(caps, core::ToneControl::Temperature);
  controls.CanSetNeutralTone = controls.CanSetNeutralTone || neutral;
  controls.CanSetColour = controls.CanSetColour || hue_tone.has_value();
  controls.CanSetSaturation = controls.CanSetSaturation || (hue_tone && caps.HasSaturation);
  if (hue_tone && !controls.HasColour && state.Mode == hue_tone->Id) {
    controls.HasColour = true;
    controls.Hue = state.HueDegrees ? *state.HueDegrees : util::HueColour::FromColour(state.Colour);
    controls.Saturation = util::HueColour::SaturationFromColour(state.Colour);
  }
  // Built from the two accumulated flags, so it has to come after both updates.
  controls.CanSetTone = controls.CanSetNeutralTone || controls.CanSetColour;
}

double PageRules::SliderTone(const core::LightControlState& state, ColourKind kind) {
  // Every other kind is read as a hue, taken from the colour when no degrees are stored.
  if (kind == ColourKind::Kelvin) return state.TemperatureK;
  return state.HueDegrees ? *state.HueDegrees : util::HueColour::FromColour(state.Colour);
}

std::array<double, kRegionCount> PageRules::Highlights(const LightInfluence* hovered_light,
                                                       std::optional<FaceRegion> hovered_region) {
  std::array<double, kRegionCount> h{};
  if (hovered_light != nullptr && hovered_light->AffectsFace) {
    double m = 0;
    for (int r = 0; r < static_cast<int>(kRegionCount); ++r)
      m = std::max(m, hovered_light->TopDeltaY(r));
    if (m > 0) {
      for (int r = 0; r < static_cast<int>(kRegionCount); ++r) {
        const double v = hovered_light->TopDeltaY(r);
        h[static_cast<std::size_t>(r)] = v > 0 ? v / m : 0;
      }
    }
    return h;
  }
  if (hovered_region) {
    const auto r = static_cast<std::size_t>(*hovered_region);
    // Keeps a value outside the known regions from writing past the array.
    if (r < kRegionCount) h[r] = 1;
  }
  return h;
}

}  // namespace lumora::looks
