/*
 * Turns light states, face samples and solutions into the quantities a look is judged by. One part
 * names the output a light is giving now, another measures how far contrast and highlights are
 * from a target, and a third takes the lights' share out of measured statistics to estimate the
 * face under ambient light alone. Nothing is stored between calls, so the results depend only on
 * the arguments. Regions without a target or without statistics are skipped, and MissingStructure
 * tells when such a gap matters.
 */
#include "engine/looks/control/lighting_observation.h"

#include <algorithm>

#include "engine/looks/lighting_presets.h"
#include "engine/util/hue_colour.h"

namespace lumora::looks {

namespace {

// Null covers a target without regions, an index past the list and an empty entry. The pointer
// leads into the target's own list and must not outlive it.
const RegionTarget* RegionOf(const LightingTarget& target, std::size_t i) {
  if (!target.Regions || i >= target.Regions->size() || !(*target.Regions)[i]) return nullptr;
  return &*(*target.Regions)[i];
}

const RegionStatistics* StatisticsOf(const FaceSample& sample, std::size_t i) {
  if (i >= sample.Regions.size() || !sample.Regions[i].Statistics) return nullptr;
  return &*sample.Regions[i].Statistics;
}

}  // namespace

LightOutput LightingObservation::ActiveOutput(const core::ILightController& light) {
  return ActiveOutput(light.Capabilities(), light.State());
}

// Fills only the fields that the active tone controls, so leftover values of other tones don't
// show. Without a mode, or with one that no tone matches, the output is empty.
LightOutput LightingObservation::ActiveOutput(const core::LightCapabilities& capabilities,
                                              const core::LightControlState& state) {
  if (!state.Mode) return {};
  for (const core::ToneOption& tone : capabilities.Tones()) {
    if (tone.Id != *state.Mode) continue;
    switch (tone.Control) {
      case core::ToneControl::Temperature:
        return {.Mode = state.Mode,
                .TemperatureK = state.TemperatureK,
                .Tint = capabilities.HasTint ? std::optional<double>(state.Tint) : std::nullopt};
      case core::ToneControl::Hue:
        return {.Mode = state.Mode,
                .HueDegrees = state.HueDegrees ? *state.HueDegrees
                                               : util::HueColour::FromColour(state.Colour)};
      case core::ToneControl::Rgbw:
        return {.Mode = state.Mode, .Rgbw = state.Rgbw};
    }
    return {};
  }
  return {};
}

double LightingObservation::StructureError(const LightingTarget& target, const FaceSample& sample) {
  if (LightingPresets::IsPreset(target.PresetId.value_or(std::string()))) return 0;
  double worst = 0;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const RegionTarget* region = RegionOf(target, i);
    const RegionStatistics* statistics = StatisticsOf(sample, i);
    if (!region || !statistics) continue;
    // Contrast counts in both directions, but a highlight only when above its limit, relative to
    // the region's Y. A highlight of 0.6 with a limit of 0.5 and a Y of 0.4 gives 0.1 / 0.4 =
    // 0.25. The floor of 0.005 keeps a black region from dividing by zero.
    if (region->Contrast) {
      worst = std::max(worst, std::abs(statistics->Contrast() - *region->Contrast));
    }
    if (region->HighlightLimit) {
      worst = std::max(worst, std::max(0.0, statistics->HighlightY - *region->HighlightLimit) /
                                  std::max(region->Y, 0.005));
    }
  }
  return worst;
}

// StructureError passes over unmeasured regions, so its 0 can also mean that nothing was seen;
// this tells the two apart.
bool LightingObservation::MissingStructure(const LightingTarget& target, const FaceSample& sample) {
  if (LightingPresets::IsPreset(target.PresetId.value_or(std::string()))) return false;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const RegionTarget* region = RegionOf(target, i);
    if (!region || (!region->Contrast && !region->HighlightLimit)) continue;
    if (!StatisticsOf(sample, i)) return true;
  }
  return false;
}

StatisticsList LightingObservation::AmbientStatistics(const LightingProfile& profile,
                                                      const FaceSample& sample,
                                                      const LightingSolution& solution) {
  StatisticsList result(kRegionCount);
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    const RegionStatistics* statistics = StatisticsOf(sample, i);
    if (!statistics) continue;
    double shadow = statistics->ShadowY;
    double highlight = statistics->HighlightY;
    bool measured = true;
    for (const LightSetting& setting : solution.Lights) {
      if (!(setting.Brightness > 0)) continue;
      const InfluencePtr influence = profile.Find(setting.LightId);
      if (!influence) {
        // One lit light without a measured response drops the whole region, since its light would
        // otherwise be counted as ambient.
        measured = false;
        break;
      }
      const LightOutput output = OutputOf(setting);
      const LightResponseBracket bracket =
          influence->ResponseBracket(output, static_cast<int>(i), setting.Brightness);
      if (!bracket.IsMeasured()) {
        measured = false;
        break;
      }
      const double scale = influence->ColourScale(output);
      shadow -= bracket.Shadow(static_cast<int>(i)) * scale;
      highlight -= bracket.Highlight(static_cast<int>(i)) * scale;
    }
    if (!measured) continue;
    // Subtraction can overshoot, so shadow stops at 0 and highlight at shadow. The clamp below
    // needs low to be no greater than high.
    const double low = std::max(shadow, 0.0);
    const double high = std::max(low, highlight);
    const double predicted_y =
        solution.Predicted && i < solution.Predicted->size() ? (*solution.Predicted)[i].Y() : 0.0;
    const double ambient_y =
        profile.Ambient && i < profile.Ambient->size() ? (*profile.Ambient)[i].Y() : 0.0;
    // Predicted minus ambient is the lights' share. A median of 0.4, predicted 0.35 and ambient
    // 0.05 leave 0.1, which becomes 0.08 if high is 0.08.
    const double median = std::clamp(statistics->MedianY - (predicted_y - ambient_y), low, high);
    RegionStatistics entry = *statistics;
    entry.ShadowY = low;
    entry.MedianY = median;
    entry.HighlightY = high;
    result[i] = entry;
  }
  return result;
}

LightOutput LightingObservation::OutputOf(const LightSetting& setting) {
  return {.Mode = setting.Mode,
          .TemperatureK = setting.TemperatureK,
          .HueDegrees = setting.HueDegrees,
          .Tint = setting.Tint,
          .Rgbw = setting.Rgbw};
}

}  // namespace lumora::looks
