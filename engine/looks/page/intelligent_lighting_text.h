// The wording of the Looks page: region names and readings, error and intensity texts, tone
// names, time estimates, the measurement summary and plan, look shortfalls, headlines and the
// measuring texts. Every function is pure; "locale" means the user's LC_NUMERIC decimal
// separator and LC_TIME's time pattern, "C" when unset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/base/runtime/task.h"
#include "engine/looks/control/lighting_activity.h"
#include "engine/looks/face_region.h"
#include "engine/looks/lighting_measurer.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_profile.h"
#include "engine/util/lab.h"

namespace lumora::looks {

enum class IntelligentLightingState : int {
  Off = 0,
  Measuring = 1,
  Applying = 2,
  Applied = 3,
  Paused = 4,
  CannotReach = 5,
};

enum class IntelligentLightingAction : int {
  None = 0,
  TurnOffAutotune = 1,
  RefreshMeasurements = 2
};

std::string ToString(IntelligentLightingState state);

struct MeasurementNote {
  std::string Title{};
  std::string Text{};
  friend bool operator==(const MeasurementNote&, const MeasurementNote&) = default;
};

class IntelligentLightingText {
 public:
  // Always the same four notes, in display order.
  static const std::vector<MeasurementNote>& MeasurementNotes();

  static std::string RegionName(FaceRegion region);
  static std::string Reading(std::span<const util::Lab> colours, FaceRegion region);
  // `wall_clock` is the sample's time stamp in UTC; none gives "Face readings".
  static std::string ReadingsLabel(std::optional<std::chrono::system_clock::time_point> wall_clock);
  static std::string InclusionName(const std::string& name);

  static std::string BrightnessErrorText(double error);
  static std::string StructureErrorText(double error);
  static std::string ColourErrorText(double error);
  static std::string IntensityText(double percent);
  static std::string ToneName(const std::string& name, ColourKind kind);

  static std::int32_t RoundSeconds(core::Duration duration);
  static std::string AboutSeconds(std::int32_t seconds);
  static std::string SecondsLeft(std::int32_t seconds);
  static std::string MeasurementSummary(std::int32_t reaching, std::span<const std::string> names);
  static std::string PresetUnavailable(PresetShortfall shortfall);
  static std::string StoppedByChange(const std::string& name);

  static std::string Headline(IntelligentLightingState state, LightingActivityReason reason,
                              const std::optional<std::string>& look_name, bool edited);
  static std::string ReasonSuffix(IntelligentLightingState state, LightingActivityReason reason);
  static std::string ActionLabel(IntelligentLightingAction action);

  static std::string MeasuringHeadline(const std::optional<MeasuringLight>& light);
  static std::string MeasuringDetail(const std::optional<MeasuringLight>& light,
                                     const std::string& remaining);
  static std::string MeasurementPlan(std::int32_t included, std::int32_t eligible,
                                     std::int32_t seconds);
};

}  // namespace lumora::looks
