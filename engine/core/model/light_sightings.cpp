#include "engine/core/model/light_sightings.h"

#include <mutex>
#include <utility>

namespace lumora::core {

namespace {
std::mutex& SlotMutex() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<ILightSightings>& Slot() {
  static std::shared_ptr<ILightSightings> slot;
  return slot;
}
}  // namespace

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
  if (auto collector = Get()) {
    collector->Add(brand, kind, std::move(model), stage, std::move(payload), std::move(failure),
                   usb_only);
  }
}

std::shared_ptr<ILightSightings> CurrentLightSightings() {
  std::lock_guard lock(SlotMutex());
  return Slot();
}

void SetCurrentLightSightings(std::shared_ptr<ILightSightings> sightings) {
  std::lock_guard lock(SlotMutex());
  Slot() = std::move(sightings);
}

}  // namespace lumora::core
