// The last state a driver wrote to one light, kept in the settings under "light.<id>.<field>" and
// read back when the driver re-creates the light after a restart or a reconnect.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/rgbw_levels.h"
#include "engine/core/settings/settings_service.h"
#include "engine/util/color.h"

namespace lumora::core {

struct SavedLightState {
  util::Color Colour{255, 255, 255, 255};
  RgbwLevels Rgbw{};
  double Brightness = 0;
  double Temperature = 0;  // kelvin
  double Size = 0;
  double Tint = 0;
  bool IsOn = false;

  friend bool operator==(const SavedLightState&, const SavedLightState&) = default;
};

// Holds no cache and no lock: every call reads or writes the store, which serialises access. The
// saves are coalesced batches (derived state): a file store writes them within a second.
class LightSettings {
 public:
  // A null store is an argument error naming "settings".
  LightSettings(std::shared_ptr<ISettingsService> settings, std::string light_id);

  // "light." + id + "." + field.
  std::string Key(std::string_view field) const;

  // Colour packed as 0xAARRGGBB read as a signed 32-bit integer: opaque white is -1.
  static std::int32_t Pack(util::Color colour) { return colour.ToSignedArgb(); }
  static util::Color Unpack(std::int32_t packed) { return util::Color::FromSignedArgb(packed); }

  // Each field from its key, the caller's defaults where a key is absent or unreadable.
  SavedLightState Load(const SavedLightState& defaults) const;

  void SaveIsOn(bool on);
  void SaveBrightness(double brightness);
  void SaveColour(util::Color colour);
  void SaveTemperature(double kelvin);
  void SaveTint(double tint);
  void SaveRgbw(const RgbwLevels& levels);

 private:
  void Save(std::vector<ISettingsService::TextEntry> texts);

  std::shared_ptr<ISettingsService> settings_;
  std::string light_id_;
};

}  // namespace lumora::core
