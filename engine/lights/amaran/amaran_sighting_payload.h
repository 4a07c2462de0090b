// What an amaran light's advertisement tells a sighting: its product code.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"

namespace lumora::amaran {

using core::MaybeText;

struct AmaranAdvertPayload final : core::SightingPayload {
  static constexpr std::string_view kFormat = "amaran.advert";
  MaybeText product_code;

  static std::shared_ptr<const AmaranAdvertPayload> Create(std::optional<std::string_view> code);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const AmaranAdvertPayload& a, const AmaranAdvertPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

}  // namespace lumora::amaran
