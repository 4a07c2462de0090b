/*
 * Reads and writes a light's custom name as one settings entry per light id. The empty text stands
 * for no name in both directions: SetCustomName stores it to clear a name, and GetCustomName turns
 * it back into none.
 */
#include "engine/core/model/settings_light_name_service.h"

#include "engine/core/model/argument_error.h"
#include "engine/core/model/unicode_text.h"

namespace lumora::core {
namespace {

std::string NameKey(std::string_view light_id) {
  std::string key = "light.name.";
  key += light_id;
  return key;
}

}  // namespace

SettingsLightNameService::SettingsLightNameService(std::shared_ptr<ISettingsService> settings)
    : settings_(std::move(settings)) {
  if (!settings_) throw ArgumentNullError("settings");
}

std::optional<std::string> SettingsLightNameService::GetCustomName(std::string_view light_id) {
  std::string stored = settings_->Get(NameKey(light_id), "");
  if (stored.empty()) return std::nullopt;
  return stored;
}

void SettingsLightNameService::SetCustomName(std::string_view light_id,
                                             std::optional<std::string_view> name) {
  // A missing name and a blank one both become the empty text here, so either clears the custom
  // name.
  const std::string value = name ? std::string(TrimWhiteSpace(*name)) : std::string();
  const std::string key = NameKey(light_id);
  // An absent entry reads as empty, so clearing a name that was never set also stops here.
  if (settings_->Get(key, "") == value) return;
  settings_->Set(key, std::string_view(value));
  // Raised only after the new value has been handed to the settings.
  custom_name_changed_.Raise(std::string(light_id));
}

}  // namespace lumora::core
