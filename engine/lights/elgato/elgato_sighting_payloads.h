// What an Elgato light tells a sighting: the accessory record of a network light and the
// USB identity of an attached one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::elgato {

using core::MaybeInt;
using core::MaybeText;
using core::MaybeTexts;

struct ElgatoAccessoryPayload final : core::PayloadRecord<ElgatoAccessoryPayload> {
  static constexpr std::string_view kFormat = "elgato.accessory";
  static constexpr std::size_t kMaxFeatures = 16;
  MaybeText product_name;
  MaybeInt hardware_board_type;
  MaybeText firmware_version;
  MaybeInt firmware_build_number;
  MaybeTexts features;
  MaybeText md;
  MaybeText pv;
  MaybeInt dt;
  LUMORA_FIELDS(product_name, hardware_board_type, firmware_version, firmware_build_number,
                features, md, pv, dt);

  // None when all eight are absent (an empty feature list is present).
  static std::shared_ptr<const ElgatoAccessoryPayload> Create(
      std::optional<std::string_view> product_name, MaybeInt hardware_board_type,
      std::optional<std::string_view> firmware_version, MaybeInt firmware_build_number,
      const MaybeTexts& features, std::optional<std::string_view> md,
      std::optional<std::string_view> pv, MaybeInt dt);
  // Each through the device-text rule, empties dropped, the first 16 kept.
  static MaybeTexts Features(const MaybeTexts& features);
};

struct ElgatoUsbPayload final : core::PayloadRecord<ElgatoUsbPayload> {
  static constexpr std::string_view kFormat = "elgato.usb";
  MaybeText vid;
  MaybeText pid;
  MaybeTexts usage_pages;
  MaybeText product_name;
  MaybeInt hardware_board_type;
  MaybeText firmware_version;
  MaybeInt firmware_build_number;
  MaybeTexts features;
  LUMORA_FIELDS(vid, pid, usage_pages, product_name, hardware_board_type, firmware_version,
                firmware_build_number, features);

  static std::shared_ptr<const ElgatoUsbPayload> Create(
      std::int32_t vendor_id, std::int32_t product_id,
      const std::optional<std::vector<std::int32_t>>& usage_pages,
      std::optional<std::string_view> product_name, MaybeInt hardware_board_type,
      std::optional<std::string_view> firmware_version, MaybeInt firmware_build_number,
      const MaybeTexts& features);
};

}  // namespace lumora::elgato
