/*
 * Checks with two overlapping instances, and one that filled nothing, that slots are emptied only
 * by their owner.
 */
#include "engine/facade/process_slots.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/light_service_doubles.h"

namespace lumora::facade {
namespace {

// Two engines in one process (tests build many): each empties only what is still its own.
TEST(ProcessSlotsTest, AnEngineEmptiesOnlyTheSlotsThatStillHoldItsOwn) {
  core::LightManager lights;
  auto first_usage = std::make_shared<testing::RecordingSessionUsage>();
  auto second_usage = std::make_shared<testing::RecordingSessionUsage>();
  {
    ProcessSlots first;
    first.FillSessionUsage(first_usage);
    first.FillErrorReports(lights);
    EXPECT_EQ(core::ILightSessionUsage::Slot().Current(), first_usage);
    const auto first_reporter = core::ILightErrorReporter::Slot().Current();
    EXPECT_NE(first_reporter, nullptr);
    {
      // Built while the first is alive, so it overwrites both slots.
      ProcessSlots second;
      second.FillSessionUsage(second_usage);
      second.FillErrorReports(lights);
      // The slot now holds the second usage, which differs from the first's own, so nothing is
      // reset.
      first.EmptySessionUsage();
      first.EmptyErrorReports();
      EXPECT_EQ(core::ILightSessionUsage::Slot().Current(), second_usage)
          << "the later engine keeps its own";
      EXPECT_NE(core::ILightErrorReporter::Slot().Current(), nullptr);
    }
    // The second's destructor has run by now and emptied what it still held.
    EXPECT_EQ(core::ILightSessionUsage::Slot().Current(), nullptr) << "emptied at its end";
    EXPECT_EQ(core::ILightErrorReporter::Slot().Current(), nullptr);
  }
  ProcessSlots unused;  // fills nothing, so it empties nothing
  // Set directly, without any ProcessSlots, to stand for a slot owned by someone else.
  core::ILightSessionUsage::Slot().Set(first_usage);
  unused.EmptySessionUsage();
  unused.EmptyErrorReports();
  EXPECT_EQ(core::ILightSessionUsage::Slot().Current(), first_usage);
  // The slot is process-wide, so it is cleared by hand for later tests.
  core::ILightSessionUsage::Slot().Reset();
}

}  // namespace
}  // namespace lumora::facade
