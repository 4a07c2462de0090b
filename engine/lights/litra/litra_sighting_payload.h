// What a Litra device tells a sighting: its USB identity and report length. The driver reports
// unsupported Logitech devices of the Litra blocks and failing ones to the sightings collector it
// is handed (core::ILightSightings).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/kit/record_fields.h"

namespace lumora::litra {

using core::MaybeInt;
using core::MaybeText;

struct LitraHidPayload final : core::PayloadRecord<LitraHidPayload> {
  static constexpr std::string_view kFormat = "litra.hid";
  MaybeText vid;
  MaybeText pid;
  MaybeInt out_len;
  LUMORA_FIELDS(vid, pid, out_len);

  static std::shared_ptr<const LitraHidPayload> Create(std::int32_t vendor_id,
                                                       std::int32_t product_id,
                                                       MaybeInt output_report_length);
};

}  // namespace lumora::litra
