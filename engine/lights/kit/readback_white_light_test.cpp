/*
 * Runs ReadbackWhiteLight against a writer that logs requests instead of sending them. TestLight
 * fills in what the base leaves to the maker: it follows the writer's reports and has a brightness
 * set, which does nothing here. Each log entry ends in "later" or "now", so a "later" followed by
 * "start" shows that a value was staged first and sent by a separate StartSending. Calls that wait
 * for the writer end only when the test completes its idle completion or cancels the token.
 */
#include "engine/lights/kit/readback_white_light.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/lights/kit/coalescing_writer.h"
#include "testing/test_executor.h"

namespace lumora::lights::kit {
namespace {

using core::LightStateField;

// Notes each request and whether it waited for StartSending; idle when the test says so.
class FakeWriter final : public core::IOutstandingWrites {
 public:
  using Start = CoalescingWriter::Start;

  void RequestOnOff(bool on, Start start) { Note("power " + std::to_string(on), start); }
  void RequestBrightness(int value, Start start) {
    Note("brightness " + std::to_string(value), start);
  }
  void RequestTemperature(int kelvin, Start start) {
    Note("temperature " + std::to_string(kelvin), start);
  }
  void RequestOnOffAndBrightness(bool on, int value, Start start) {
    Note("power " + std::to_string(on) + " brightness " + std::to_string(value), start);
  }
  void StartSending() { log.push_back("start"); }
  core::Task<void> WaitForIdleAsync(core::CancellationToken token) {
    co_await idle.Wait(std::move(token));
  }
  core::Task<bool> ConfirmPowerWriteAsync(bool, core::CancellationToken) { co_return true; }
  // Nothing in this fake raises the event, so no write is ever reported as sent.
  core::Event<std::vector<LightStateField>>& Sent() { return sent_; }
  bool HasOutstanding(LightStateField) const override { return false; }

  std::vector<std::string> log;
  // Stays pending until a test sets it, which lets a test hold a transient call in its wait.
  core::Completion<> idle;

 private:
  void Note(std::string what, Start start) {
    log.push_back(what + (start == Start::kLater ? " later" : " now"));
  }
  core::Event<std::vector<LightStateField>> sent_;
};

template <TransientWait kWait>
class TestLight final : public ReadbackWhiteLight<FakeWriter, kWait> {
 public:
  TestLight(std::shared_ptr<FakeWriter> writer, core::IClock& clock, core::KelvinRange range)
      : ReadbackWhiteLight<FakeWriter, kWait>({.id = "light"}, {.is_on = false, .brightness = 40},
                                              writer, std::make_shared<core::ReadbackGate>(clock),
                                              5000, range) {
    // Done in the body because the base constructor only stores the gate and leaves Follow to the
    // maker. The "this->" is required, as the base class depends on a template parameter.
    this->readback_.Follow(*this->writer_);
  }
  core::Task<void> SetBrightnessAsync(double, core::CancellationToken) override { co_return; }
};

TEST(ReadbackWhiteLightTest, EachWriteIsStagedThenSentAndRaisedOnlyOnAChange) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  auto writer = std::make_shared<FakeWriter>();
  TestLight<TransientWait::kThrows> light(writer, clock, {2700, 6500});
  std::vector<std::string> raised;
  const auto subscription =
      light.PropertyChanged().Subscribe([&](const std::string& name) { raised.push_back(name); });

  executor.Run(light.SetIsOnAsync(true, {}));
  // Repeating the stored value raises no second change, yet the request is still staged and sent,
  // so the log holds "power 1 later" twice.
  executor.Run(light.SetIsOnAsync(true, {}));
  // Clamping comes before rounding and storing: 9000.4 in 2700 to 6500 becomes 6500 in the log, in
  // the raised change and in Temperature().
  executor.Run(light.SetTemperatureAsync(9000.4, {}));
  // EndTransientAsync waits for idle, so its wait would stay pending without this.
  writer->idle.TrySetResult();
  executor.Run(light.EndTransientAsync({}));
  EXPECT_EQ(writer->log, (std::vector<std::string>{"power 1 later", "start", "power 1 later",
                                                   "start", "temperature 6500 later", "start",
                                                   "power 1 brightness 40 later", "start"}));
  EXPECT_EQ(raised, (std::vector<std::string>{core::light_property::kIsOn,
                                              core::light_property::kTemperature}));
  EXPECT_EQ(light.Temperature(), 6500);
}

TEST(ReadbackWhiteLightTest, ATransientWriteLightsAnOffLightAndItsCancelledWaitFollowsThePolicy) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  auto writer = std::make_shared<FakeWriter>();
  // Both lights share one writer, so its log shows their requests in call order.
  TestLight<TransientWait::kThrows> throws(writer, clock, {2700, 6500});
  TestLight<TransientWait::kReturns> returns(writer, clock, {2700, 6500});
  core::CancellationSource cancelled;
  cancelled.Cancel();

  // The tie 70.5 rounds to the even 70. StartSending runs before the wait, so the write is in the
  // log although the call throws.
  EXPECT_THROW(executor.Run(throws.SetTransientBrightnessAsync(70.5, cancelled.Token())),
               core::OperationCanceled);
  // 120 is clamped to 100, and the cancelled wait ends without an exception. The light is off, so
  // power and brightness go out as one request.
  executor.Run(returns.SetTransientBrightnessAsync(120, cancelled.Token()));
  EXPECT_EQ(writer->log, (std::vector<std::string>{"power 1 brightness 70 later", "start",
                                                   "power 1 brightness 100 later", "start"}));
  EXPECT_EQ(throws.Brightness(), 40) << "a transient write stores nothing";
}

TEST(ReadbackWhiteLightTest, AReversedRangeIsAnArgumentError) {
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  // The constructor accepts the reversed range; it is checked when a temperature is set, before
  // anything is stored or staged.
  TestLight<TransientWait::kThrows> light(std::make_shared<FakeWriter>(), clock, {6500, 2700});
  EXPECT_THROW(executor.Run(light.SetTemperatureAsync(4000, {})), core::ArgumentError);
}

}  // namespace
}  // namespace lumora::lights::kit
