// What the Litra driver reports to the engine's sightings collector: unsupported Logitech
// devices of the Litra blocks and failing ones. The collector itself belongs to telemetry; the
// engine hands the driver a sink that forwards each sighting there (and drops it while no
// collector is set).
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "engine/base/json/json_writer.h"
#include "engine/core/model/light_enums.h"

namespace lumora::litra {

// The numbers are the collector's own sighting codes.
enum class SightingKind : int { Unsupported = 0, Failed = 1, Limited = 2 };
enum class SightingStage : int {
  Discovery = 0,
  Pairing = 1,
  Connect = 2,
  Configure = 3,
  Refresh = 4,
  Write = 5
};

// A Litra HID device in a sighting: "vid" and "pid" as four upper-case hex digits, "out_len".
struct LitraHidPayload {
  int VendorId = 0;
  int ProductId = 0;
  std::optional<int> OutputReportLength;

  static LitraHidPayload Create(int vendor_id, int product_id,
                                std::optional<int> output_report_length);
  void Write(json::JsonWriter& writer) const;
  std::string ToJson() const;
  friend bool operator==(const LitraHidPayload&, const LitraHidPayload&) = default;
};

struct LitraSighting {
  core::LightBrand Brand = core::LightBrand::Litra;
  SightingKind Kind = SightingKind::Failed;
  std::optional<std::string> Model;
  SightingStage Stage = SightingStage::Discovery;
  std::optional<LitraHidPayload> Payload;
  std::exception_ptr Failure;
  bool UsbOnly = false;
};

using LitraSightingSink = std::function<void(const LitraSighting&)>;

}  // namespace lumora::litra
