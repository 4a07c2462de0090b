// What the Litra driver says about a device in a sighting: its HID ids and output length. The
// driver reports unsupported Logitech devices of the Litra blocks and failing ones to the
// sightings collector it is handed (core::ILightSightings).
#pragma once

#include <optional>

#include "engine/core/model/light_sightings.h"

namespace lumora::litra {

// A Litra HID device in a sighting: "vid" and "pid" as four upper-case hex digits, "out_len".
class LitraHidPayload final : public core::SightingPayload {
 public:
  int VendorId = 0;
  int ProductId = 0;
  std::optional<int> OutputReportLength;

  static LitraHidPayload Create(int vendor_id, int product_id,
                                std::optional<int> output_report_length);
  void Write(json::JsonWriter& writer) const override;
  friend bool operator==(const LitraHidPayload& a, const LitraHidPayload& b) {
    return a.VendorId == b.VendorId && a.ProductId == b.ProductId &&
           a.OutputReportLength == b.OutputReportLength;
  }
};

}  // namespace lumora::litra
