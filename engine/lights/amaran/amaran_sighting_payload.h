// What an amaran light's advertisement tells a sighting: its product code.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::amaran {

using core::MaybeText;

struct AmaranAdvertPayload final : core::PayloadRecord<AmaranAdvertPayload> {
  static constexpr std::string_view kFormat = "amaran.advert";
  MaybeText product_code;
  LUMORA_FIELDS(product_code);

  static std::shared_ptr<const AmaranAdvertPayload> Create(std::optional<std::string_view> code);
};

}  // namespace lumora::amaran
