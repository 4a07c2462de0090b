#include "engine/core/model/light_settings.h"

#include "engine/core/model/argument_error.h"

namespace lumora::core {

LightSettings::LightSettings(std::shared_ptr<ISettingsService> settings, std::string light_id)
    : settings_(std::move(settings)), light_id_(std::move(light_id)) {
  if (!settings_) throw ArgumentNullError("settings");
}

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

void LightSettings::SaveIsOn(bool on) { settings_->Set(Key("isOn"), on); }
void LightSettings::SaveBrightness(double brightness) {
  settings_->Set(Key("brightness"), brightness);
}
void LightSettings::SaveColour(util::Color colour) { settings_->Set(Key("colour"), Pack(colour)); }
void LightSettings::SaveTemperature(double kelvin) { settings_->Set(Key("temperature"), kelvin); }
void LightSettings::SaveTint(double tint) { settings_->Set(Key("tint"), tint); }

void LightSettings::SaveRgbw(const RgbwLevels& levels) {
  settings_->Set(Key("rgbw.r"), levels.Red);
  settings_->Set(Key("rgbw.g"), levels.Green);
  settings_->Set(Key("rgbw.b"), levels.Blue);
  settings_->Set(Key("rgbw.w"), levels.White);
}

}  // namespace lumora::core
