// The engine's light property keys and the small value types the light model shares with the
// views. The numbers are the engine's C interface and must match it.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace lumora::app {

enum class PropId : int32_t {
  id = 0,
  name = 1,
  connectivity = 2,
  availability = 4,
  serial = 5,
  supportsShape = 10,
  supportsHdr = 12,
  supportsBacklight = 13,
  supportsZOrder = 14,
  canRename = 17,
  canRemove = 18,
  hasReadback = 19,
  isOn = 20,
  powerState = 21,
  brightness = 22,
  shape = 23,
  size = 24,
  temperature = 26,
  hue = 27,
  colour = 28,
  toneId = 29,
  tones = 30,
  minTemperatureK = 31,
  maxTemperatureK = 32,
  hasTint = 33,
  tint = 34,
  hasRgbw = 35,
  rgbwRed = 36,
  rgbwGreen = 37,
  rgbwBlue = 38,
  rgbwWhite = 39,
  model = 40,
  swatch = 41,
  icon = 42,
  saturation = 43,
  hasSaturation = 44,
};

// Nothing for the unused keys (3, 6-9, 11, 15, 16, 25) and for anything outside 0-44.
std::optional<PropId> propIdFrom(int32_t key);
constexpr int32_t keyOf(PropId p) { return static_cast<int32_t>(p); }

enum class Connectivity : int32_t { onScreen = 0, wifi = 1, bluetooth = 2, usb = 3 };
std::optional<Connectivity> connectivityFrom(int32_t raw);

// Slider values as text, rounded half away from zero first.
namespace SliderUnit {
QString percent(double value);
QString kelvin(double value);
QString degrees(double value);
QString tint(double value);
}  // namespace SliderUnit

}  // namespace lumora::app
