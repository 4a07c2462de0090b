// What a Razer light's mDNS record tells a sighting: its product type and id.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::razer {

using core::MaybeText;

struct RazerTxtSightingPayload final : core::PayloadRecord<RazerTxtSightingPayload> {
  static constexpr std::string_view kFormat = "razer.txt";
  MaybeText product_type;
  MaybeText pid;
  LUMORA_FIELDS(product_type, pid);

  static std::shared_ptr<const RazerTxtSightingPayload> Create(
      std::optional<std::string_view> product_type, std::optional<std::string_view> pid);
};

}  // namespace lumora::razer
