// A sightings collector that keeps every report, for tests that check what a driver reported.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_sightings.h"

namespace lumora::testing {

struct RecordedSighting {
  core::LightBrand brand = core::LightBrand::Mock;
  core::SightingKind kind = core::SightingKind::Unsupported;
  std::optional<std::string> model;
  core::SightingStage stage = core::SightingStage::Discovery;
  std::shared_ptr<const core::SightingPayload> payload;
  std::exception_ptr failure;
  bool usb_only = false;

  // The payload as the driver's own type, or none when there is none or it is another type.
  template <class Payload>
  std::optional<Payload> PayloadAs() const {
    if (auto typed = std::dynamic_pointer_cast<const Payload>(payload)) return *typed;
    return std::nullopt;
  }
};

class RecordingSightings final : public core::ILightSightings {
 public:
  void Add(core::LightBrand brand, core::SightingKind kind, std::optional<std::string> model,
           core::SightingStage stage, std::shared_ptr<const core::SightingPayload> payload,
           std::exception_ptr failure, bool usb_only) override;

  std::vector<RecordedSighting> All() const;
  std::size_t Count(core::SightingStage stage) const;

 private:
  mutable std::mutex mu_;
  std::vector<RecordedSighting> all_;
};

}  // namespace lumora::testing
