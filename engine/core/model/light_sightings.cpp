/*
 * Renders a sighting's payload as JSON text and passes sightings on to whichever collector the
 * slot holds at that moment. Set and Get share the collector pointer under the mutex, and Add
 * works on the copy Get returns.
 */
#include "engine/core/model/light_sightings.h"

#include <mutex>
#include <utility>

namespace lumora::core {

std::string SightingPayload::ToJson() const {
  json::JsonWriter writer;
  Write(writer);
  return writer.Take();
}

void LightSightingsSlot::Set(std::shared_ptr<ILightSightings> collector) {
  std::lock_guard lock(mu_);
  collector_ = std::move(collector);
}

std::shared_ptr<ILightSightings> LightSightingsSlot::Get() const {
  std::lock_guard lock(mu_);
  return collector_;
}

void LightSightingsSlot::Add(LightBrand brand, SightingKind kind, std::optional<std::string> model,
                             SightingStage stage, std::shared_ptr<const SightingPayload> payload,
                             std::exception_ptr failure, bool usb_only) {
  // The local shared pointer keeps the collector alive through the call, even if Set replaces it
  // meanwhile. Get has released the mutex by then, so the collector may call back into the slot.
  if (auto collector = Get()) {
    collector->Add(brand, kind, std::move(model), stage, std::move(payload), std::move(failure),
                   usb_only);
  }
}

}  // namespace lumora::core
