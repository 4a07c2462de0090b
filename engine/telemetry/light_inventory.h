// The lights present now, counted by brand key and sanitised model, the way the inventory,
// session usage and sightings name brands and models alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/i_light.h"
#include "engine/core/model/light_enums.h"
#include "engine/core/model/light_manager.h"

namespace lumora::telemetry {

struct LightModelCount {
  std::string Brand;
  std::optional<std::string> Model;
  std::int32_t Count = 0;

  friend bool operator==(const LightModelCount&, const LightModelCount&) = default;
};

struct LightInventory {
  // Every brand but Mock and Group.
  static bool IsProduct(core::LightBrand brand);
  // The brand's name in lower case: "elgato", "homeassistant".
  static std::string BrandKey(core::LightBrand brand);
  // None for Home Assistant lights; else the light's model through DeviceText.
  static std::optional<std::string> ModelKey(const core::ILight& light);
  // The device-text rule (see engine/core/model/device_text.h).
  static std::optional<std::string> DeviceText(std::optional<std::string_view> text);
  // One count per brand key and model, sorted by brand key, then model (ordinal, none first); a
  // device reached through two connections (same brand, model and serial) counts once.
  static std::vector<LightModelCount> Of(const core::LightList& lights);
};

}  // namespace lumora::telemetry
