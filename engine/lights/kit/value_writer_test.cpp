/*
 * Drives ValueWriter through a small writer whose sends hang on a completion, so a test decides
 * when a send ends and whether it was refused. Requests fill the pending batch; the pass takes it,
 * notes it in `wire` and waits for the test to release it. Work moves on when the test runs the
 * executor, so requests made between two runs merge into one batch. The batch types' own order and
 * merge rules are checked at the end without a loop.
 */
#include "engine/lights/kit/value_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testing/test_executor.h"

namespace lumora::lights::kit {
namespace {

using core::LightStateField;

// Colour is added before brightness on purpose: Sent keeps the batch's own order.
struct Values {
  std::optional<bool> power;
  std::optional<int> level;
  std::optional<int> colour;
  Fields Carried() const {
    return Fields{}
        .Add(LightStateField::Power, power.has_value())
        .Add(LightStateField::Colour, colour.has_value())
        .Add(LightStateField::Brightness, level.has_value());
  }
};

// A writer whose wire is a list the test reads and a send the test ends, refused or not; a
// refused send puts back what nobody replaced meanwhile.
class Writer {
 public:
  explicit Writer(core::Executor executor)
      : values_(std::move(executor), {.name = "value writer"},
                [this](core::CancellationToken stop) { return Pass(stop); }) {
    values_.Begin();
    // Land raises Sent before it takes the lock. That lets this handler call HasOutstanding, which
    // locks the same non-recursive mutex.
    sub_ = values_.Sent().Subscribe([this](const std::vector<LightStateField>& fields) {
      sent.push_back(fields);
      // Still outstanding while subscribers hear of the send.
      for (auto f : fields) still_outstanding.push_back(values_.HasOutstanding(f));
    });
  }
  ~Writer() = default;

  ValueWriter<Values>& Inner() { return values_; }
  void Level(int level) {
    values_.Request([&](Values& v) { v.level = level; });
  }
  void Power(bool on) {
    values_.Request([&](Values& v) { v.power = on; });
  }

  std::vector<std::string> wire;
  std::vector<std::vector<LightStateField>> sent;
  std::vector<bool> still_outstanding;
  core::Completion<bool> release;  // true: the device refused

 private:
  core::Task<bool> Pass(core::CancellationToken stop) {
    const Values taken = values_.Take();
    // With nothing taken there is no send to end: the loop goes on, and neither `wire` nor `sent`
    // gets an entry.
    if (taken.Carried().Empty()) co_return true;
    // Power comes first, then the level: both set give "on 9", the level alone gives "9".
    wire.push_back((taken.power ? std::string(*taken.power ? "on " : "off ") : std::string()) +
                   (taken.level ? std::to_string(*taken.level) : std::string()));
    // Each send needs its own completion, as one already set would end the next wait at once. A
    // test must therefore run the executor until the pass gets here before it sets a result; until
    // then `release` belongs to the send before.
    release = core::Completion<bool>();
    bool refused = false;
    try {
      refused = co_await release.Wait(stop);
    } catch (const core::OperationCanceled&) {
      // A cancelled wait ends the loop. Land is skipped, so Sent is not raised for a send that had
      // no outcome.
      co_return false;
    }
    if (refused) {
      // Fills gaps only, so a value requested during the send wins over the refused one. It runs
      // before Land clears the in-flight marks; the other way round, a field would briefly look
      // settled while its value still had to go out.
      values_.PutBack([&](Values& v) {
        if (!v.level) v.level = taken.level;
        if (!v.power) v.power = taken.power;
      });
    }
    values_.Land(taken.Carried());
    co_return true;
  }

  ValueWriter<Values> values_;
  // Declared after `values_`, so it is destroyed before the event it subscribes to.
  core::Subscription sub_;
};

struct ValueWriterTest : ::testing::Test {
  // A destructor body runs before the members go, so the loop is disposed while the executor can
  // still run it.
  ~ValueWriterTest() override { executor.Run(writer.Inner().DisposeAsync()); }
  // Must stay above `writer`, which is built from it and has to be destroyed first.
  testing::TestExecutor executor;
  Writer writer{executor.Get()};
};

TEST_F(ValueWriterTest, TheNewestValueWinsAndStaysOutstandingUntilItsSendLanded) {
  writer.Level(1);
  executor.RunUntilIdle();
  ASSERT_EQ(writer.wire, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(writer.Inner().HasOutstanding(LightStateField::Brightness)) << "in flight";
  EXPECT_FALSE(writer.Inner().HasOutstanding(LightStateField::Power));
  // Requested while "1" is still on the wire: each level overwrites the one before, and power
  // joins the same batch. The next send is a single "on 9".
  for (int level = 2; level <= 9; ++level) writer.Level(level);
  writer.Power(true);
  EXPECT_TRUE(writer.Inner().HasOutstanding(LightStateField::Power)) << "pending";
  writer.release.TrySetResult(false);
  executor.RunUntilIdle();
  EXPECT_EQ(writer.wire, (std::vector<std::string>{"1", "on 9"}));
  writer.release.TrySetResult(false);
  executor.RunUntilIdle();
  EXPECT_EQ(writer.sent, (std::vector<std::vector<LightStateField>>{
                             {LightStateField::Brightness},
                             {LightStateField::Power, LightStateField::Brightness}}));
  // One entry for each field reported: brightness from the first send, then power and brightness
  // from the second.
  EXPECT_EQ(writer.still_outstanding, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(writer.Inner().HasOutstanding(LightStateField::Brightness));
  EXPECT_FALSE(writer.Inner().HasOutstanding(LightStateField::Power));
  auto idle = executor.Start(writer.Inner().WaitForIdleAsync());
  executor.RunUntilIdle();
  EXPECT_TRUE(idle.Done());
}

TEST_F(ValueWriterTest, APutBackGoesOutAgainUnlessANewerValueReplacedIt) {
  writer.Power(false);
  writer.Level(4);
  executor.RunUntilIdle();
  // Arrives while "off 4" is out. The refusal then finds level 5 pending and puts back just the
  // power, which makes "off 5".
  writer.Level(5);
  writer.release.TrySetResult(true);
  executor.RunUntilIdle();
  ASSERT_EQ(writer.wire, (std::vector<std::string>{"off 4", "off 5"}));
  // The wait begins with the second send still on the wire, so it has to last until that send
  // lands.
  auto idle = executor.Start(writer.Inner().WaitForIdleAsync());
  writer.release.TrySetResult(false);
  executor.RunUntilIdle();
  EXPECT_TRUE(idle.Done());
  EXPECT_EQ(writer.wire.size(), 2u);
}

TEST(FieldsTest, KeepTheOrderAddedAndEachFieldOnce) {
  Fields fields;
  // The repeated Temperature is ignored and keeps its first place; Colour is not present and is
  // left out.
  fields.Add(LightStateField::Temperature)
      .Add(LightStateField::Power)
      .Add(LightStateField::Temperature)
      .Add(LightStateField::Colour, false);
  EXPECT_EQ(fields.List(),
            (std::vector<LightStateField>{LightStateField::Temperature, LightStateField::Power}));
  // The cast shows the enumerators' numbers, so reordering LightStateField would fail here.
  EXPECT_EQ(fields.List<int>(), (std::vector<int>{2, 0}));
  EXPECT_FALSE(fields.Has(LightStateField::Colour));
  EXPECT_TRUE(Fields{}.Empty());
}

TEST(WhiteValuesTest, CarriesWhatIsSetInPowerBrightnessTemperatureOrder) {
  struct Case {
    WhiteValues values;
    std::vector<LightStateField> carried;
  };
  // Presence decides, not the value: power false and brightness 0 are both carried.
  const Case cases[] = {
      {{}, {}},
      {{{}, {}, 4000}, {LightStateField::Temperature}},
      {{false, {}, 4000}, {LightStateField::Power, LightStateField::Temperature}},
      {{true, 0, 2900},
       {LightStateField::Power, LightStateField::Brightness, LightStateField::Temperature}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.values.Carried().List(), c.carried);
}

TEST(ToneValuesTest, ANewerToneReplacesTheOtherAndEmptyValuesChangeNothing) {
  using Tones = ToneValues<int, std::string>;
  struct Case {
    // The braces read power, brightness, white, colour; `{}` leaves a value unset.
    Tones pending;
    Tones newer;
    Tones merged;
    std::vector<LightStateField> carried;
  };
  // In the first row "red" clears white 250 while power and brightness 40 stay. The second goes
  // the other way: white 300 clears "red". The last merges an empty batch and changes nothing.
  const Case cases[] = {
      {{true, 40, 250, {}},
       {{}, {}, {}, "red"},
       {true, 40, {}, "red"},
       {LightStateField::Power, LightStateField::Brightness, LightStateField::Colour}},
      {{{}, {}, {}, "red"},
       {{}, 10, 300, {}},
       {{}, 10, 300, {}},
       {LightStateField::Brightness, LightStateField::Temperature}},
      {{true, 40, {}, {}},
       {false, {}, {}, {}},
       {false, 40, {}, {}},
       {LightStateField::Power, LightStateField::Brightness}},
      {{{}, {}, 250, {}}, {}, {{}, {}, 250, {}}, {LightStateField::Temperature}},
  };
  for (const Case& c : cases) {
    Tones merged = c.pending;
    merged.Merge(c.newer);
    EXPECT_EQ(merged.power, c.merged.power);
    EXPECT_EQ(merged.brightness, c.merged.brightness);
    EXPECT_EQ(merged.white, c.merged.white);
    EXPECT_EQ(merged.colour, c.merged.colour);
    EXPECT_EQ(merged.Carried().List(), c.carried);
  }
}

}  // namespace
}  // namespace lumora::lights::kit
