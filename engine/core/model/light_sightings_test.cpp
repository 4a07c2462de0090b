/*
 * Checks that the slot sends each report only to the collector set at that time, by swapping two
 * recording collectors between reports and comparing what each one received.
 */
#include "engine/core/model/light_sightings.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora::core {
namespace {

// Records the model of each sighting and ignores the rest, apart from the USB flag.
class ModelsSeen final : public ILightSightings {
 public:
  void Add(LightBrand, SightingKind, std::optional<std::string> model, SightingStage,
           std::shared_ptr<const SightingPayload>, std::exception_ptr, bool usb_only) override {
    // A missing model is kept as an empty string; the suffix shows that the flag came through the
    // slot.
    models.push_back(model.value_or("") + (usb_only ? " (usb)" : ""));
  }
  std::vector<std::string> models;
};

TEST(LightSightingsSlotTest, ForwardsToTheCollectorSetAtTheTimeOfTheReport) {
  LightSightingsSlot slot;
  auto first = std::make_shared<ModelsSeen>();
  auto second = std::make_shared<ModelsSeen>();
  const auto report = [&](const char* model, bool usb_only) {
    slot.Add(LightBrand::Elgato, SightingKind::Failed, model, SightingStage::Refresh, nullptr,
             nullptr, usb_only);
  };
  // This report has no collector to go to and must be dropped, not held back for the next one set.
  report("before any", false);
  slot.Set(first);
  report("Key Light", false);
  slot.Set(second);
  report("Key Light Air", true);
  // Setting null empties the slot again, so the last report is dropped too.
  slot.Set(nullptr);
  report("after", false);
  // Comparing whole lists also proves that no report reached the wrong collector.
  EXPECT_EQ(first->models, std::vector<std::string>{"Key Light"});
  EXPECT_EQ(second->models, std::vector<std::string>{"Key Light Air (usb)"});
  EXPECT_EQ(slot.Get(), nullptr);
}

}  // namespace
}  // namespace lumora::core
