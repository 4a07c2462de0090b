// The Looks page's rules that need no live state: how stored settings are read at start-up, the
// page's line state and detail line, light-row marks and colours, tolerances, region tones and
// highlights. The page's view model applies them to the controller's and the lights' state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/light_control_state.h"
#include "engine/looks/control/lighting_activity.h"
#include "engine/looks/face_region.h"
#include "engine/looks/light_position.h"
#include "engine/looks/lighting_presets.h"
#include "engine/looks/lighting_profile.h"
#include "engine/looks/page/intelligent_lighting_text.h"
#include "engine/looks/page/lighting_preset_card.h"
#include "engine/util/color.h"

namespace lumora::looks {

enum class LightingTone : int { Warm = 0, Neutral = 1, Cool = 2 };

std::string ToString(LightingTone tone);

// What the selected region offers; Hue and Saturation mean something only when HasColour.
struct RegionToneControls {
  bool CanSetTone = false;
  bool CanSetNeutralTone = false;
  bool CanSetColour = false;
  bool CanSetSaturation = false;
  bool HasColour = false;
  double Hue = 0;
  double Saturation = 0;
  friend bool operator==(const RegionToneControls&, const RegionToneControls&) = default;
};

// The state and reason that the page's one-line summary shows.
struct LineState {
  IntelligentLightingState State = IntelligentLightingState::Off;
  LightingActivityReason Reason = LightingActivityReason::None;
  friend bool operator==(const LineState&, const LineState&) = default;
};

// What the line state is decided from.
struct LineInputs {
  bool OperationRunning = false;  // the controller runs an operation
  LightingActivity Activity = LightingActivity::Idle;
  LightingActivityReason ActivityReason = LightingActivityReason::None;
  bool HasProfile = false;
  bool ProfileNeedsMeasure = false;
  bool CameraInvalidated = false;
  bool CameraAccessDenied = false;
  bool HasAppliedLook = false;
};

struct PageRules {
  static constexpr std::string_view kSourceKey = "IntelligentLighting_Source";
  static constexpr std::string_view kMockHardwareKey = "Debug_MockHardware";
  static constexpr std::string_view kProfileKey = "IntelligentLighting_Profile";
  static constexpr std::string_view kTargetKey = "IntelligentLighting_Target";
  static constexpr std::string_view kBaseTargetKey = "IntelligentLighting_BaseTarget";
  static constexpr std::string_view kKeySideKey = "IntelligentLighting_KeySide";
  static constexpr std::string_view kIntensityKey = "IntelligentLighting_Intensity";
  static constexpr std::string_view kPresetIntensityKey = "IntelligentLighting_PresetIntensity";
  static constexpr std::string_view kHoldCameraKey = "intelligentLighting.holdCamera";
  static constexpr std::string_view kCameraChangedKey = "intelligentLighting.cameraChanged";
  static constexpr std::string_view kHealthKeyPrefix = "intelligentLighting.responseHealth.";
  static constexpr std::string_view kUseLightKeyPrefix = "IntelligentLighting_UseLight_";
  static constexpr std::string_view kBrightnessToleranceKey =
      "IntelligentLighting_BrightnessTolerance";
  static constexpr std::string_view kColourToleranceKey = "IntelligentLighting_ColourTolerance";
  static constexpr double kDefaultTolerance = 0.1;
  static constexpr double kDefaultPresetIntensity = 80;
  static constexpr std::int32_t kMaxHealth = 6;
  // The upper end of a Kelvin slider whose light gives no maximum: the coolest a look asks.
  static constexpr double kKelvinSliderFallbackMaximum = 10000;

  // Start-up. A stored source counts when simulation is allowed and it names (or numbers) one of
  // the offered sources; otherwise mock hardware or mock lights choose the simulation.
  static FaceSource ChooseSource(bool allow_simulation, std::string_view stored, bool mock_hardware,
                                 bool mock_lights_requested);
  // Only Left and Right (or 1 and 2) count; anything else means no side.
  static std::optional<LightPosition> ParseKeySide(std::string_view stored);
  static double ValidIntensity(double value);
  static std::int32_t ClampHealth(std::int64_t stored);
  // Keyed by the measurement time, so each measured profile keeps its own counter.
  static std::string HealthStorageKey(const LightingProfile* profile);

  // The first rule that matches wins.
  static LineState DecideLineState(const LineInputs& in);

  // Cameras. How a camera stands to the one the profile was measured with: unknown for a
  // simulated profile or one that names no camera.
  enum class MeasuredCamera { Unknown, Same, Other };
  static MeasuredCamera MeasuredCameraOf(const LightingProfile* profile,
                                         std::string_view camera_id);
  // Exposure may be left to the camera once a camera profile measured with a moving exposure
  // is current.
  static bool ExposureUnlocked(const LightingProfile* profile, bool needs_measurement);

  // Measuring. What a finished measurement found: how many lights reach the face, and the
  // lights that add nothing (left out from then on), by id and by the name the summary gives.
  struct MeasurementOutcome {
    std::int32_t Reaching = 0;
    std::vector<std::string> SilentIds{};
    std::vector<std::string> SilentNames{};
  };
  static MeasurementOutcome OutcomeOf(const LightingProfile& profile);
  // The user should choose the lights first when none is left in, or measuring all would take
  // longer than 150 s.
  static bool ShouldChooseLights(std::size_t included, std::size_t eligible,
                                 core::Duration estimate);

  // Looks. The side a keyed look takes: the requested side, else the page's, else the profile's
  // stronger side; moved to the other side when only that one can build the look.
  static std::optional<LightPosition> KeySideFor(std::string_view preset_id,
                                                 std::optional<LightPosition> requested,
                                                 std::optional<LightPosition> page_side,
                                                 const LightingProfile& profile,
                                                 const LightIdSet& ids);
  // Without a profile every look is unavailable until the lights are measured.
  static LightingPresetCard Card(const LightingPreset& look, const LightingProfile* profile,
                                 const LightIdSet& ids, bool is_selected,
                                 std::optional<LightPosition> held_side,
                                 std::optional<LightPosition> page_side);

  // Light rows.
  static double ValidTolerance(double value, double fallback);
  static std::string MarkOf(bool not_in_simulation, bool offline, bool stale,
                            const LightInfluence* influence);
  static std::optional<FaceRegion> StrongestRegionOf(const LightInfluence* influence);
  // The light's hue or white point at full strength; white when it cannot be told.
  static util::Color EmittedColour(const core::LightControlState& state,
                                   const core::LightCapabilities& capabilities);
  // On, off or mixed: false with none included (also with no eligible light).
  static std::optional<bool> AllLightsIncluded(std::size_t included, std::size_t eligible);

  // Region tones.
  static double ToneKelvin(LightingTone tone);
  static std::optional<double> ToneValue(const core::LightCapabilities& capabilities,
                                         LightingTone tone);
  // One white light of a region: its capabilities and the temperature it shows (none when its
  // output carries no temperature).
  struct WhiteOutput {
    const core::LightCapabilities* Capabilities = nullptr;
    std::optional<double> TemperatureK{};
  };
  // The one tone every white light shows within 100 K; none when no light or no single tone fits.
  static std::optional<LightingTone> ToneOf(std::span<const WhiteOutput> lights);
  // One light of a region as its editor sees it.
  struct RegionLight {
    core::LightControlState State{};
    core::LightCapabilities Capabilities{};
  };
  // What the region's lit lights offer; the colour shown is the first lit light's in its colour
  // tone.
  static RegionToneControls ToneControlsOf(std::span<const RegionLight> lights);
  // One light's part of ToneControlsOf, for callers that go through the lights one by one.
  static void AddToneControls(RegionToneControls& controls, const core::LightControlState& state,
                              const core::LightCapabilities& capabilities);
  // A slider row's tone: the temperature of a Kelvin light, else the hue it shows.
  static double SliderTone(const core::LightControlState& state, ColourKind kind);
  // A hovered light that reaches the face shows each region relative to its strongest one;
  // otherwise the hovered region alone.
  static std::array<double, kRegionCount> Highlights(const LightInfluence* hovered_light,
                                                     std::optional<FaceRegion> hovered_region);
};

}  // namespace lumora::looks
