/*
 * Reduces a data-point map to pairs of id and kind, which TuyaDpsPayload::Create then filters. A
 * null map leaves the pairs unset, while an empty map gives an engaged but empty list, so the two
 * cases stay distinct.
 */
#include "engine/lights/tuya/tuya_sightings.h"

#include <utility>
#include <vector>

namespace lumora::tuya {

std::shared_ptr<const TuyaDpsPayload> TuyaSightings::Payload(
    std::optional<std::string> announced_version, const TuyaDpMap* dps,
    std::optional<std::string> product_key, std::optional<std::string> category) {
  std::optional<std::vector<std::pair<std::string, std::string>>> pairs;
  if (dps != nullptr) {
    pairs.emplace();
    for (const auto& [id, value] : *dps) pairs->emplace_back(id, TypeOf(value));
  }
  return TuyaDpsPayload::Create(announced_version, pairs, product_key, category, false);
}

std::string TuyaSightings::TypeOf(const TuyaDpValue& value) {
  if (value.Flag()) return "bool";
  if (value.Number()) return "int";
  if (value.Text()) return "string";
  return "null";
}

}  // namespace lumora::tuya
