// What the Neewer driver says about a light in a sighting: the product code or model name and the
// classified light type. The advertised name itself never goes out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/json/json_form.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::neewer {

class NeewerAdvertPayload final : public core::SightingPayload {
 public:
  std::optional<std::string> Name;
  std::optional<std::int32_t> LightType;
  LUMORA_NAMED_FIELDS(("name", Name), ("light_type", LightType));

  // The model name when given, else the product code the advertised name begins with ("NW-",
  // eight digits, then "&" or the end). None when neither a name nor a light type is left.
  static std::shared_ptr<const NeewerAdvertPayload> Create(
      const std::optional<std::string>& advertised_name,
      const std::optional<std::string>& model_name, std::optional<std::int32_t> light_type);
  void Write(json::JsonWriter& writer) const override { json::WriteFields(writer, *this, kFields); }
};

}  // namespace lumora::neewer
