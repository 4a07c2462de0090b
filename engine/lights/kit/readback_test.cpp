/*
 * Checks when a value read back from a device is taken, given what happened between the start of
 * the read and the judgement. `Judge` captures a token, lets one step happen, moves the virtual
 * clock on and asks `Accept`. The same table runs twice, once with a writer that reports fields
 * and once with one that reports plain numbers. The last test looks at time instead of order: a
 * read begun soon after a sent write.
 */
#include "engine/lights/kit/readback.h"

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testing/test_executor.h"

namespace lumora::lights::kit {
namespace {

using core::LightStateField;

// A writer whose sends end on the test executor, reporting the quantities they carried as
// `Quantity` values (fields, or a maker's own numbers); `during_ask` runs while it is asked what
// is outstanding.
template <class Quantity>
class FakeWriter final : public core::IOutstandingWrites {
 public:
  explicit FakeWriter(testing::TestExecutor& ex) : ex_(ex) {}

  core::Event<std::vector<Quantity>>& Sent() { return sent_; }
  bool HasOutstanding(LightStateField field) const override {
    // Runs before the answer is worked out, which places an event between the two times `Accept`
    // asks the gate.
    if (during_ask) during_ask();
    return outstanding.contains(field);
  }
  // Queues the end of a send of `field`.
  void EndSend(LightStateField field) {
    // Posted, so the send ends only when the test runs the executor, not within this call.
    boost::asio::post(ex_.Get(), [this, field] {
      sent_.Raise(std::vector<Quantity>{static_cast<Quantity>(field)});
    });
  }

  std::set<LightStateField> outstanding;
  std::function<void()> during_ask;

 private:
  testing::TestExecutor& ex_;
  core::Event<std::vector<Quantity>> sent_;
};

enum class Step {
  kNothing,
  kLightWrote,
  kSentIt,
  kSentAnother,
  kStillOutstanding,
  kSentWhileAsked,
  kReset,
};

struct ReadCase {
  const char* name;
  Step between;  // what happens after the read began, before its brightness is judged
  bool taken;
};

class ReadbackTest : public ::testing::TestWithParam<ReadCase> {
 protected:
  template <class Quantity>
  bool Judge(Step step) {
    // Declared before the readback, which keeps a pointer to the writer it follows.
    FakeWriter<Quantity> writer(ex_);
    Readback readback(std::make_shared<core::ReadbackGate>(clock_));
    readback.Follow(writer);
    // The read begins here, so the step below falls after it.
    const core::ReadbackToken token = readback.Capture();
    switch (step) {
      case Step::kNothing:
        break;
      case Step::kLightWrote:
        readback.RecordWrite(LightStateField::Brightness);
        break;
      case Step::kSentIt:
        writer.EndSend(LightStateField::Brightness);
        break;
      case Step::kSentAnother:
        writer.EndSend(LightStateField::Power);
        break;
      case Step::kStillOutstanding:
        // The gate hears of no write in this case; the refusal comes from the writer's answer
        // alone.
        writer.outstanding.insert(LightStateField::Brightness);
        break;
      case Step::kSentWhileAsked:
        // The gate has already been asked once when the send ends.
        writer.during_ask = [this, &writer] {
          writer.EndSend(LightStateField::Brightness);
          // Ends the send before `HasOutstanding` returns. Nothing is in `outstanding`, so the
          // writer answers false, and only the gate's second answer refuses the value.
          ex_.RunUntilIdle();
        };
        break;
      case Step::kReset:
        // The token was captured before the reset, and the gate no longer accepts it.
        readback.Reset();
        break;
    }
    // Long past the settle window: only the order of reads and writes decides.
    ex_.AdvanceAndRun(clock_, std::chrono::seconds(10));
    return readback.Accept(LightStateField::Brightness, token);
  }

  testing::VirtualClock clock_;
  testing::TestExecutor ex_;
};

TEST_P(ReadbackTest, TakesAReportedValueOnlyWhenNoWriteOfItCameSinceTheReadBegan) {
  EXPECT_EQ(Judge<LightStateField>(GetParam().between), GetParam().taken);
}

TEST_P(ReadbackTest, AMakersOwnQuantityNumbersCountAsTheSameFields) {
  // `EndSend` turns the field into an int and `Follow` turns it back, so the gate records the same
  // field.
  EXPECT_EQ(Judge<int>(GetParam().between), GetParam().taken);
}

// The names become part of the test names, so they keep to letters and underscores.
INSTANTIATE_TEST_SUITE_P(
    Reads, ReadbackTest,
    ::testing::Values(ReadCase{"nothing", Step::kNothing, true},
                      ReadCase{"the_light_wrote_it", Step::kLightWrote, false},
                      ReadCase{"the_writer_sent_it", Step::kSentIt, false},
                      ReadCase{"the_writer_sent_another", Step::kSentAnother, true},
                      ReadCase{"still_outstanding", Step::kStillOutstanding, false},
                      ReadCase{"sent_while_the_writer_is_asked", Step::kSentWhileAsked, false},
                      ReadCase{"reset", Step::kReset, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadbackSettleTest, AReadBegunAfterASentWriteWaitsForItToSettle) {
  testing::VirtualClock clock;
  testing::TestExecutor ex;
  FakeWriter<LightStateField> writer(ex);
  Readback readback(std::make_shared<core::ReadbackGate>(clock));
  readback.Follow(writer);
  writer.EndSend(LightStateField::Colour);
  ex.RunUntilIdle();
  // Captured after the send was recorded, so the order of read and write would allow the value;
  // the settle window still refuses it.
  const core::ReadbackToken token = readback.Capture();
  EXPECT_FALSE(readback.Accept(LightStateField::Colour, token));
  ex.AdvanceAndRun(clock, core::ReadbackGate::kDefaultSettleWindow);
  // The same token is accepted once the full window has passed, without a new read.
  EXPECT_TRUE(readback.Accept(LightStateField::Colour, token));
}

}  // namespace
}  // namespace lumora::lights::kit
