#include "engine/lights/neewer/neewer_sightings.h"

namespace lumora::neewer {
namespace {

std::optional<std::string> ProductCodeOf(const std::optional<std::string>& name) {
  if (!name || name->size() < 11 || !name->starts_with("NW-")) return std::nullopt;
  for (std::size_t i = 3; i < 11; ++i) {
    if ((*name)[i] < '0' || (*name)[i] > '9') return std::nullopt;
  }
  if (name->size() > 11 && (*name)[11] != '&') return std::nullopt;
  return name->substr(3, 8);
}

}  // namespace

std::shared_ptr<const NeewerAdvertPayload> NeewerAdvertPayload::Create(
    const std::optional<std::string>& advertised_name, const std::optional<std::string>& model_name,
    std::optional<std::int32_t> light_type) {
  auto payload = std::make_shared<NeewerAdvertPayload>();
  payload->Name = model_name ? model_name : ProductCodeOf(advertised_name);
  payload->LightType = light_type;
  if (!payload->Name && !payload->LightType) return nullptr;
  return payload;
}

}  // namespace lumora::neewer
