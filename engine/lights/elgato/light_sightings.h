// The collector to which drivers report devices that are unsupported, limited or failing, and the
// payload a sighting carries. The telemetry component implements the collector; the facade sets
// the engine-wide one. A driver given no collector reports to the engine-wide one, looked up at
// the time of the report, and reports nothing while none is set.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/model/light_enums.h"
#include "engine/base/json/json_writer.h"

namespace lumora::core {

enum class SightingKind : int { Unsupported = 0, Failed = 1, Limited = 2 };
enum class SightingStage : int {
  Discovery = 0,
  Pairing = 1,
  Connect = 2,
  Configure = 3,
  Refresh = 4,
  Write = 5
};

// What a sighting says about the device; written as one JSON object.
class SightingPayload {
 public:
  virtual ~SightingPayload() = default;
  virtual void Write(json::JsonWriter& writer) const = 0;
  std::string ToJson() const;
};

class ILightSightings {
 public:
  virtual ~ILightSightings() = default;
  virtual void Add(LightBrand brand, SightingKind kind, std::optional<std::string> model,
                   SightingStage stage, std::shared_ptr<const SightingPayload> payload,
                   std::exception_ptr failure, bool usb_only) = 0;
  void Report(LightBrand brand, SightingKind kind, std::optional<std::string> model,
              SightingStage stage, std::shared_ptr<const SightingPayload> payload,
              std::exception_ptr failure) {
    Add(brand, kind, std::move(model), stage, std::move(payload), std::move(failure), false);
  }
};

// The engine-wide collector slot.
std::shared_ptr<ILightSightings> CurrentLightSightings();
void SetCurrentLightSightings(std::shared_ptr<ILightSightings> sightings);

}  // namespace lumora::core
