// The data-point layout of one Tuya light: which family of points it uses, which quantities it
// has and the scale of its brightness, with every conversion between the engine's values
// (percent, kelvin, hue/saturation/value) and the device's. A pure value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/lights/tuya/tuya_dp_value.h"

namespace lumora::tuya {

struct TuyaHsv {
  double Hue = 0;         // degrees, 0 to below 360
  double Saturation = 0;  // 0 to 1
  double Value = 0;       // 0 to 1
};

class TuyaLightSchema {
 public:
  static constexpr double kMinKelvin = 2700;
  static constexpr double kMaxKelvin = 6500;

  TuyaLightSchema() = default;
  TuyaLightSchema(std::int32_t family, bool has_white, bool has_temperature, bool has_colour,
                  bool has_mode, std::int32_t brightness_max)
      : family_(family),
        has_white_(has_white),
        has_temperature_(has_temperature),
        has_colour_(has_colour),
        has_mode_(has_mode),
        brightness_max_(brightness_max) {}

  std::int32_t Family() const { return family_; }
  bool HasWhite() const { return has_white_; }
  bool HasTemperature() const { return has_temperature_; }
  bool HasColour() const { return has_colour_; }
  bool HasMode() const { return has_mode_; }
  std::int32_t BrightnessMax() const { return brightness_max_; }
  std::int32_t BrightnessMin() const { return brightness_max_ == 1000 ? 10 : 25; }

  std::string SwitchDp() const { return family_ == 2 ? "20" : "1"; }
  std::string ModeDp() const { return family_ == 2 ? "21" : "2"; }
  std::string BrightnessDp() const;
  std::string TemperatureDp() const;
  std::string ColourDp() const { return family_ == 2 ? "24" : "5"; }
  // The points the light uses: switch, then mode, brightness, temperature and colour as present.
  std::vector<std::string> Dps() const;

  static std::optional<TuyaLightSchema> Detect(const TuyaDpMap& points);
  static std::optional<TuyaLightSchema> WithPoints(std::int32_t family, const TuyaDpMap& points);
  static std::optional<TuyaLightSchema> Basic(std::int64_t brightness, const TuyaDpMap& points);
  TuyaLightSchema WithWideBrightness() const;
  // The light reports a brightness or colour point that this schema does not use.
  bool LeavesOut(const TuyaDpMap& points) const;

  static bool IsSwitch(const TuyaDpValue& value);
  static bool IsLightMode(const TuyaDpValue& value);
  static bool IsLampType(const std::optional<std::string>& text);

  std::int64_t BrightnessToWire(double percent) const;
  double BrightnessFromWire(std::int64_t number) const;
  std::int64_t KelvinToWire(double kelvin) const;
  double KelvinFromWire(std::int64_t number) const;
  std::string ColourToWire(double hue, double saturation, double value) const;
  static std::optional<TuyaHsv> TryParseColour(std::int32_t family, const std::string& text);
  // Red in bits 0 to 7, green 8 to 15, blue 16 to 23.
  static std::uint32_t HsvToRgb(double hue, double saturation, double value);
  static TuyaHsv RgbToHsv(int red, int green, int blue);

  // The nearest integer, halves away from zero.
  static std::int64_t Nearest(double x);

  std::string ToString() const;
  friend bool operator==(const TuyaLightSchema&, const TuyaLightSchema&) = default;

 private:
  std::int32_t family_ = 2;
  bool has_white_ = false;
  bool has_temperature_ = false;
  bool has_colour_ = false;
  bool has_mode_ = false;
  std::int32_t brightness_max_ = 1000;
};

}  // namespace lumora::tuya
