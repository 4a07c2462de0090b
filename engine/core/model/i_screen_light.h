// What the light controller reads directly from the on-screen light, beyond ILight: its shape,
// size, hue, high-dynamic-range state and saved power. The on-screen light implements it.
#pragma once

#include <optional>
#include <string>

namespace lumora::core {

class IScreenLight {
 public:
  virtual ~IScreenLight() = default;
  virtual double HueDegrees() const = 0;
  // 0 to 1.
  virtual double SizeFraction() const = 0;
  virtual bool IsHdrActive() const = 0;
  // None when no shape is selected.
  virtual std::optional<std::string> SelectedShapeKey() const = 0;
  // Whether the light was on when its power was last saved.
  virtual bool SavedIsOn() const = 0;
  virtual void SetSavedPower(bool saved) = 0;
};

}  // namespace lumora::core
