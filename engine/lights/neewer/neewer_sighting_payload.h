// What a Neewer light's advertisement tells a sighting: its model name and light type.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"

namespace lumora::neewer {

using core::MaybeInt;
using core::MaybeText;

struct NeewerAdvertSightingPayload final : core::SightingPayload {
  static constexpr std::string_view kFormat = "neewer.advert";
  MaybeText name;
  MaybeInt light_type;

  static std::shared_ptr<const NeewerAdvertSightingPayload> Create(
      std::optional<std::string_view> advertised_name, std::optional<std::string_view> model_name,
      MaybeInt light_type);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const NeewerAdvertSightingPayload& a, const NeewerAdvertSightingPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

}  // namespace lumora::neewer
