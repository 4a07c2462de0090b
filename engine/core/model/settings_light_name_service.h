// Custom light names kept in the settings under "light.name.<id>"; the empty text means none.
#pragma once

#include <memory>

#include "engine/core/model/i_light_name_service.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::core {

class SettingsLightNameService final : public ILightNameService {
 public:
  // A null store is an argument error naming "settings".
  explicit SettingsLightNameService(std::shared_ptr<ISettingsService> settings);

  std::optional<std::string> GetCustomName(std::string_view light_id) override;
  // Stores the name trimmed; an unchanged value writes nothing and raises nothing.
  void SetCustomName(std::string_view light_id, std::optional<std::string_view> name) override;
  Event<std::string>& CustomNameChanged() override { return custom_name_changed_; }

 private:
  std::shared_ptr<ISettingsService> settings_;
  Event<std::string> custom_name_changed_;
};

}  // namespace lumora::core
