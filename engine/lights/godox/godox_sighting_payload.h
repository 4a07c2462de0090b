// What a Godox light's advertisement tells a sighting: its radio id, firmware and power amplifier.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::godox {

using core::MaybeInt;
using core::MaybeText;

struct GodoxAdvertPayload final : core::PayloadRecord<GodoxAdvertPayload> {
  static constexpr std::string_view kFormat = "godox.advert";
  MaybeText radio_id;
  MaybeText firmware;
  MaybeInt pa;
  LUMORA_FIELDS(radio_id, firmware, pa);

  static std::shared_ptr<const GodoxAdvertPayload> Create(std::optional<std::uint16_t> radio_id,
                                                          std::span<const std::uint8_t> firmware,
                                                          MaybeInt pa);
  // Firmware from bytes 14 to 16 of at least 17, pa from byte 17 of at least 18.
  static std::shared_ptr<const GodoxAdvertPayload> FromManufacturerData(
      std::optional<std::uint16_t> radio_id, std::span<const std::uint8_t> data);
};

}  // namespace lumora::godox
