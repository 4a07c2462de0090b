// What a Neewer light's advertisement tells a sighting: its model name and light type.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"

namespace lumora::neewer {

using core::MaybeInt;
using core::MaybeText;

struct NeewerAdvertSightingPayload final : core::PayloadRecord<NeewerAdvertSightingPayload> {
  static constexpr std::string_view kFormat = "neewer.advert";
  MaybeText name;
  MaybeInt light_type;
  static constexpr auto kFields = [](auto& p, auto&& visit) {
    visit("name", p.name);
    visit("light_type", p.light_type);
  };

  static std::shared_ptr<const NeewerAdvertSightingPayload> Create(
      std::optional<std::string_view> advertised_name, std::optional<std::string_view> model_name,
      MaybeInt light_type);
};

}  // namespace lumora::neewer
