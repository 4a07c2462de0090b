/*
 * Exercises the two separate reasons for refusing a report, a write since the token was taken and
 * a write too recent to have settled, along with reset, odd field values and the writer's own
 * queue. Virtual time lets the tests hit the 2 s window exactly.
 */
#include "engine/core/links/readback_gate.h"

#include <gtest/gtest.h>

#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using namespace std::chrono_literals;
using testing::VirtualClock;

constexpr LightStateField kAll[] = {LightStateField::Power, LightStateField::Brightness,
                                    LightStateField::Temperature, LightStateField::Colour};

// Stands in for a driver's writer with at most Brightness outstanding.
class Outstanding final : public IOutstandingWrites {
 public:
  bool HasOutstanding(LightStateField field) const override {
    return field == LightStateField::Brightness && brightness_queued;
  }
  bool brightness_queued = false;
};

TEST(ReadbackGateTest, FreshGateAcceptsEverything) {
  VirtualClock clock;
  ReadbackGate gate(clock);
  const ReadbackToken token = gate.Capture();
  clock.Advance(1h);
  for (LightStateField f : kAll) EXPECT_TRUE(gate.ShouldAccept(f, token));
}

TEST(ReadbackGateTest, WriteRefusesEarlierTokensAndSettlesLaterOnes) {
  VirtualClock clock;
  ReadbackGate gate(clock);
  const ReadbackToken before = gate.Capture();
  gate.RecordWrite(LightStateField::Brightness);
  EXPECT_FALSE(gate.ShouldAccept(LightStateField::Brightness, before));
  // Counters are kept per quantity, so the Brightness write leaves Power's token valid.
  EXPECT_TRUE(gate.ShouldAccept(LightStateField::Power, before));

  const ReadbackToken after = gate.Capture();
  struct Case {
    Duration since_write;
    bool accepted;
  };
  Duration elapsed{};
  for (const Case& c :
       {Case{0ms, false}, Case{1999ms, false}, Case{2000ms, true}, Case{10s, true}}) {
    // Times in the table count from the write, so only the difference is added: 0, 1999, 1 and
    // then 8000 ms.
    clock.Advance(c.since_write - elapsed);
    elapsed = c.since_write;
    SCOPED_TRACE(c.since_write.count());
    EXPECT_EQ(gate.ShouldAccept(LightStateField::Brightness, after), c.accepted);
    // An old token stays refused however long ago the write was.
    EXPECT_FALSE(gate.ShouldAccept(LightStateField::Brightness, before));
  }
  // A second write opens a new generation: the token from between the writes is stale now.
  gate.RecordWrite(LightStateField::Brightness);
  // The window has long passed, so the refusal can only come from the counter, which went from 1
  // to 2.
  clock.Advance(5s);
  EXPECT_FALSE(gate.ShouldAccept(LightStateField::Brightness, after));
  EXPECT_TRUE(gate.ShouldAccept(LightStateField::Brightness, gate.Capture()));
}

TEST(ReadbackGateTest, ResetRefusesOldTokensAndAcceptsNewOnesAtOnce) {
  VirtualClock clock;
  ReadbackGate gate(clock);
  gate.RecordWrite(LightStateField::Colour);
  const ReadbackToken before = gate.Capture();
  gate.Reset();
  const ReadbackToken after = gate.Capture();
  for (LightStateField f : kAll) {
    EXPECT_FALSE(gate.ShouldAccept(f, before));
    EXPECT_TRUE(gate.ShouldAccept(f, after));  // no settle wait: the write times are gone
  }
  // Reset raised each counter by one; Colour had already reached 1 through its write.
  EXPECT_EQ(after.ToString(),
            "ReadbackToken { Power = 1, Brightness = 1, Temperature = 1, Colour = 2 }");
}

// Both 7 and -1 must answer 4, the Colour value of this token.
TEST(ReadbackGateTest, OutOfRangeFieldsCountAsColour) {
  const ReadbackToken token{1, 2, 3, 4};
  EXPECT_EQ(token.For(static_cast<LightStateField>(7)), 4);
  EXPECT_EQ(token.For(static_cast<LightStateField>(-1)), 4);
  EXPECT_EQ(token.For(LightStateField::Temperature), 3);
}

TEST(ReadbackGateTest, ReadRefusesWhileTheWriterStillHoldsTheQuantity) {
  VirtualClock clock;
  ReadbackGate gate(clock);
  Outstanding writer;
  writer.brightness_queued = true;
  const auto read = gate.BeginRead();
  // The gate alone would accept this, as no write was recorded; the refusal comes from the writer.
  EXPECT_FALSE(read.ShouldTake(LightStateField::Brightness, &writer));
  EXPECT_TRUE(read.ShouldTake(LightStateField::Power, &writer));
  writer.brightness_queued = false;
  EXPECT_TRUE(read.ShouldTake(LightStateField::Brightness, &writer));
  // The queue is empty now, but the recorded write makes the read's token stale.
  gate.RecordWrite(LightStateField::Brightness);
  EXPECT_FALSE(read.ShouldTake(LightStateField::Brightness, &writer));
}

}  // namespace
}  // namespace lumora::core
