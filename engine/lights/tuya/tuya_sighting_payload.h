// What a Tuya device tells a sighting: its protocol version, data points, product and category.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::tuya {

using core::MaybeText;

struct TuyaDpsPayload final : core::PayloadRecord<TuyaDpsPayload> {
  static constexpr std::string_view kFormat = "tuya.dps";
  static constexpr std::size_t kMaxDps = 64;
  MaybeText version;
  std::optional<std::map<std::int32_t, std::string>> dps;  // id number to type name
  MaybeText product_key;
  MaybeText category;
  std::optional<bool> hub;
  LUMORA_FIELDS(version, dps, product_key, category, hub);

  // Data points as (id text, type name), never their values.
  static std::shared_ptr<const TuyaDpsPayload> Create(
      std::optional<std::string_view> version,
      const std::optional<std::vector<std::pair<std::string, std::string>>>& dps,
      std::optional<std::string_view> product_key, std::optional<std::string_view> category,
      std::optional<bool> hub);
};

}  // namespace lumora::tuya
