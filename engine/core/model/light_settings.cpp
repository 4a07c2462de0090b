/*
 * Maps a light's state to one settings entry per field, with Key building the entry's name for
 * both directions, so what a save writes is what Load looks up. Load reads through typed Get
 * calls, while the public saves format their values as text and hand them to the private Save,
 * which makes one Apply call per batch.
 */
#include "engine/core/model/light_settings.h"

#include "engine/core/model/argument_error.h"
#include "engine/core/settings/setting_text.h"

namespace lumora::core {

LightSettings::LightSettings(std::shared_ptr<ISettingsService> settings, std::string light_id)
    : settings_(std::move(settings)), light_id_(std::move(light_id)) {
  // Tests the member, since the parameter has been moved from and is null by now.
  if (!settings_) throw ArgumentNullError("settings");
}

// For the id "desk", the field "rgbw.r" gives "light.desk.rgbw.r". Renaming a field orphans the
// values already stored under it.
std::string LightSettings::Key(std::string_view field) const {
  std::string key = "light.";
  key += light_id_;
  key += '.';
  key += field;
  return key;
}

SavedLightState LightSettings::Load(const SavedLightState& defaults) const {
  SavedLightState s;
  s.IsOn = settings_->Get(Key("isOn"), defaults.IsOn);
  s.Brightness = settings_->Get(Key("brightness"), defaults.Brightness);
  // The store holds the colour as an integer, so the default is packed on the way in and unpacked
  // with the result.
  s.Colour = Unpack(settings_->Get(Key("colour"), Pack(defaults.Colour)));
  s.Temperature = settings_->Get(Key("temperature"), defaults.Temperature);
  s.Size = settings_->Get(Key("size"), defaults.Size);
  s.Tint = settings_->Get(Key("tint"), defaults.Tint);
  s.Rgbw.Red = settings_->Get(Key("rgbw.r"), defaults.Rgbw.Red);
  s.Rgbw.Green = settings_->Get(Key("rgbw.g"), defaults.Rgbw.Green);
  s.Rgbw.Blue = settings_->Get(Key("rgbw.b"), defaults.Rgbw.Blue);
  s.Rgbw.White = settings_->Get(Key("rgbw.w"), defaults.Rgbw.White);
  return s;
}

// What a driver last wrote is derived state: saved coalesced, with whatever else changed.
void LightSettings::Save(std::vector<ISettingsService::TextEntry> texts) {
  settings_->Apply({.set = std::move(texts), .coalesce = true});
}

void LightSettings::SaveIsOn(bool on) { Save({{Key("isOn"), FormatSettingBool(on)}}); }
void LightSettings::SaveBrightness(double brightness) {
  Save({{Key("brightness"), FormatSettingDouble(brightness)}});
}
void LightSettings::SaveColour(util::Color colour) {
  Save({{Key("colour"), FormatSettingInt(Pack(colour))}});
}
void LightSettings::SaveTemperature(double kelvin) {
  Save({{Key("temperature"), FormatSettingDouble(kelvin)}});
}
void LightSettings::SaveTint(double tint) { Save({{Key("tint"), FormatSettingDouble(tint)}}); }

// The four levels go in one batch, so they reach the store in a single Apply call.
void LightSettings::SaveRgbw(const RgbwLevels& levels) {
  Save({{Key("rgbw.r"), FormatSettingDouble(levels.Red)},
        {Key("rgbw.g"), FormatSettingDouble(levels.Green)},
        {Key("rgbw.b"), FormatSettingDouble(levels.Blue)},
        {Key("rgbw.w"), FormatSettingDouble(levels.White)}});
}

}  // namespace lumora::core
