#include "engine/telemetry/light_inventory.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "engine/core/model/device_text.h"

namespace lumora::telemetry {

bool LightInventory::IsProduct(core::LightBrand brand) {
  return brand != core::LightBrand::Mock && brand != core::LightBrand::Group;
}

std::string LightInventory::BrandKey(core::LightBrand brand) {
  std::string key = core::ToString(brand);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

std::optional<std::string> LightInventory::ModelKey(const core::ILight& light) {
  if (light.Brand() == core::LightBrand::HomeAssistant) return std::nullopt;
  const std::optional<std::string> model = light.Model();
  return DeviceText(model ? std::optional<std::string_view>(*model) : std::nullopt);
}

std::optional<std::string> LightInventory::DeviceText(std::optional<std::string_view> text) {
  return core::DeviceTextRules::DeviceText(text);
}

std::vector<LightModelCount> LightInventory::Of(const core::LightList& lights) {
  // std::optional orders none first, then texts by their bytes (ordinal).
  using Key = std::pair<std::string, std::optional<std::string>>;
  std::map<Key, std::int32_t> counts;
  std::set<std::tuple<std::string, std::optional<std::string>, std::string>> seen;
  for (const auto& light : lights) {
    if (!light) continue;
    const core::LightBrand brand = light->Brand();
    if (!IsProduct(brand)) continue;
    Key key{BrandKey(brand), ModelKey(*light)};
    if (brand != core::LightBrand::HomeAssistant) {
      if (const std::optional<std::string> serial = light->Serial()) {
        if (!seen.emplace(key.first, key.second, *serial).second) continue;
      }
    }
    ++counts[std::move(key)];
  }
  std::vector<LightModelCount> out;
  out.reserve(counts.size());
  for (auto& [key, count] : counts) out.push_back({key.first, key.second, count});
  return out;
}

}  // namespace lumora::telemetry
