// What a Godox light's advertisement tells a sighting: its radio id, firmware and power amplifier.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"

namespace lumora::godox {

using core::MaybeInt;
using core::MaybeText;

struct GodoxAdvertPayload final : core::SightingPayload {
  static constexpr std::string_view kFormat = "godox.advert";
  MaybeText radio_id;
  MaybeText firmware;
  MaybeInt pa;

  static std::shared_ptr<const GodoxAdvertPayload> Create(std::optional<std::uint16_t> radio_id,
                                                          std::span<const std::uint8_t> firmware,
                                                          MaybeInt pa);
  // Firmware from bytes 14 to 16 of at least 17, pa from byte 17 of at least 18.
  static std::shared_ptr<const GodoxAdvertPayload> FromManufacturerData(
      std::optional<std::uint16_t> radio_id, std::span<const std::uint8_t> data);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const GodoxAdvertPayload& a, const GodoxAdvertPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

}  // namespace lumora::godox
