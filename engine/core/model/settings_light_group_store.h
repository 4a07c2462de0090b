// Group definitions in the settings: "lightgroups.ids" lists the ids joined with ",", and each
// group has "lightgroup.<id>.name" and "lightgroup.<id>.members". Lists are read leniently (empty
// parts dropped, parts trimmed) and written with "," and no blanks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/light_group_definition.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::core {

class SettingsLightGroupStore final : public ILightGroupStore {
 public:
  // A null store is an argument error naming "settings".
  explicit SettingsLightGroupStore(std::shared_ptr<ISettingsService> settings);

  std::vector<LightGroupDefinition> Load() override;
  void Save(const LightGroupDefinition& definition) override;
  void Delete(const std::string& group_id) override;

  static std::vector<std::string> SplitList(std::string_view text);
  static std::string JoinList(const std::vector<std::string>& parts);

 private:
  std::shared_ptr<ISettingsService> settings_;
};

}  // namespace lumora::core
