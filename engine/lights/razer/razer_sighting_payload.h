// What a Razer light's mDNS record tells a sighting: its product type and id.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"

namespace lumora::razer {

using core::MaybeText;

struct RazerTxtSightingPayload final : core::PayloadRecord<RazerTxtSightingPayload> {
  static constexpr std::string_view kFormat = "razer.txt";
  MaybeText product_type;
  MaybeText pid;
  static constexpr auto kFields = [](auto& p, auto&& visit) {
    visit("product_type", p.product_type);
    visit("pid", p.pid);
  };

  static std::shared_ptr<const RazerTxtSightingPayload> Create(
      std::optional<std::string_view> product_type, std::optional<std::string_view> pid);
};

}  // namespace lumora::razer
