/*
 * Keeps one process-wide collector in a mutex-guarded slot and hands out shared_ptr copies, so a
 * reporter's collector survives being replaced mid-report.
 */
#include "engine/lights/elgato/light_sightings.h"

#include <mutex>

namespace lumora::core {

namespace {
// A function-local static is built on first use, whatever the initialization order elsewhere.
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

std::shared_ptr<ILightSightings> CurrentLightSightings() {
  std::lock_guard lock(SlotMutex());
  return Slot();
}

void SetCurrentLightSightings(std::shared_ptr<ILightSightings> sightings) {
  std::lock_guard lock(SlotMutex());
  Slot() = std::move(sightings);
}

}  // namespace lumora::core
