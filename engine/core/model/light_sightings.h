// The collector to which drivers report devices that are unsupported, limited or failing, and the
// payload a sighting carries. The telemetry component implements the collector. The facade hands
// every maker its sightings slot, into which telemetry sets the collector later.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/json/json_writer.h"
#include "engine/core/model/light_enums.h"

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

// The facade's slot: a collector that forwards each report to the one set into it, looked up at
// the time of the report, and drops reports while none is set. Called outside its lock.
class LightSightingsSlot final : public ILightSightings {
 public:
  void Set(std::shared_ptr<ILightSightings> collector);
  std::shared_ptr<ILightSightings> Get() const;
  void Add(LightBrand brand, SightingKind kind, std::optional<std::string> model,
           SightingStage stage, std::shared_ptr<const SightingPayload> payload,
           std::exception_ptr failure, bool usb_only) override;

 private:
  mutable std::mutex mu_;
  std::shared_ptr<ILightSightings> collector_;
};

}  // namespace lumora::core
