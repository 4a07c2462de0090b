// One catalogue preset: a ready-made look for one light, its texts and artwork, and the shape and
// size the on-screen light takes when it shows the preset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/model/light_intent.h"

namespace lumora::scenes {

struct PresetLook {
  std::optional<std::string> ToneId{};
  std::optional<double> TemperatureK{};
  std::optional<double> HueDegrees{};
  std::optional<double> Brightness{};
  std::optional<double> Tint{};

  // An empty but present tone id still counts as a value.
  bool IsEmpty() const { return !ToneId && !TemperatureK && !HueDegrees && !Brightness && !Tint; }
  // The change that shows the look: a hue becomes its fully saturated, opaque colour.
  static core::LightIntent ToIntent(const PresetLook& look, std::optional<bool> power);

  std::string ToString() const;
  friend bool operator==(const PresetLook&, const PresetLook&) = default;
};

struct ScreenExtras {
  std::string Shape{};
  double Size = 0;  // the shared 0 to 100 size scale

  std::string ToString() const;
  friend bool operator==(const ScreenExtras&, const ScreenExtras&) = default;
};

struct PresetDefinition {
  std::string Id{};
  std::int32_t AnalyticsId = 0;
  std::string Name{};
  std::string Description{};
  std::string Asset{};
  std::optional<PresetLook> Look{};
  std::optional<ScreenExtras> Screen{};

  std::string ToString() const;
  friend bool operator==(const PresetDefinition&, const PresetDefinition&) = default;
};

}  // namespace lumora::scenes
