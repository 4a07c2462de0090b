// A light effect: a short gesture of a light's brightness along a curve of levels over a fixed
// duration, the three built-in effects, and the records of how playing one ended.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/i_light_controller.h"
#include "engine/util/color.h"

namespace lumora::scenes {

struct EffectKeyframe {
  double At = 0;     // fraction of the duration, 0 to 1
  double Level = 0;  // -1 down, 0 the light's own brightness, 1 up
  friend bool operator==(const EffectKeyframe&, const EffectKeyframe&) = default;
};

struct LightEffect {
  std::string Id{};
  std::string Label{};
  std::chrono::milliseconds Duration{0};
  std::vector<EffectKeyframe> Keyframes{};

  // Every level 0 or more: the effect only rises.
  bool IsOneSided() const;
  double LevelAt(double t) const;
  // The effect turned to run downward.
  LightEffect Mirrored() const;
  // 0 to 100 for a level, given the light's own brightness in percent.
  static double BrightnessFor(double base, double level);
  // A light this bright has too little room to rise visibly.
  static bool ShouldRunDownward(double base);

  std::string ToString() const;
  friend bool operator==(const LightEffect&, const LightEffect&) = default;
};

// A colour worn through a controller while the effect plays.
struct EffectColour {
  std::shared_ptr<core::ILightController> Through{};
  util::Color Colour{};
  friend bool operator==(const EffectColour&, const EffectColour&) = default;
};

enum class EffectPlayback { Played = 0, Superseded = 1, Replaced = 2, Cancelled = 3, Failed = 4 };

const char* ToString(EffectPlayback outcome);

struct LightEffectPlayResult {
  std::string LightId{};
  std::optional<EffectPlayback> Outcome{};  // none when the light did not play
  std::optional<std::string> ColourDeclined{};

  bool Declined() const { return !Outcome; }
  std::string ToString() const;
  friend bool operator==(const LightEffectPlayResult&, const LightEffectPlayResult&) = default;
};

struct LightEffectCatalogue {
  // "pulse", "pulse-slow", "double-tap".
  static const std::vector<LightEffect>& All();
  // Ordinal, case-sensitive; null when none.
  static const LightEffect* ById(const std::string& id);
};

}  // namespace lumora::scenes
