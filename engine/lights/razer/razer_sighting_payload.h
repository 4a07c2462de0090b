// What a Razer light's mDNS record tells a sighting: its product type and id.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"

namespace lumora::razer {

using core::MaybeText;

struct RazerTxtSightingPayload final : core::SightingPayload {
  static constexpr std::string_view kFormat = "razer.txt";
  MaybeText product_type;
  MaybeText pid;

  static std::shared_ptr<const RazerTxtSightingPayload> Create(std::optional<std::string_view> product_type,
                                                       std::optional<std::string_view> pid);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const RazerTxtSightingPayload& a, const RazerTxtSightingPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

}  // namespace lumora::razer
