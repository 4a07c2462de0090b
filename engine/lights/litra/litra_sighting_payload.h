// What a Litra device tells a sighting: its USB identity and report length.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"

namespace lumora::litra {

using core::MaybeInt;
using core::MaybeText;

struct LitraHidPayload final : core::SightingPayload {
  static constexpr std::string_view kFormat = "litra.hid";
  MaybeText vid;
  MaybeText pid;
  MaybeInt out_len;

  static std::shared_ptr<const LitraHidPayload> Create(std::int32_t vendor_id,
                                                       std::int32_t product_id,
                                                       MaybeInt output_report_length);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const LitraHidPayload& a, const LitraHidPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

}  // namespace lumora::litra
