/*
 * Checks how an ElgatoLight turns a requested change into a stored value and a send, and which
 * device readings may replace that value. The client holds each send until the test releases it,
 * so the light can be examined while a write is outstanding. Tasks run on a real two-thread
 * runtime and the tests block on them, while the settle window and the age of a signal reading
 * follow a virtual clock. Raised property names are collected, which tells a silent update from an
 * announced one.
 */
#include "engine/lights/elgato/elgato_light.h"

#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "testing/elgato/held_elgato_client.h"
#include "testing/virtual_clock.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using Call = testing::HeldElgatoClient::Call;

class ElgatoLightTest : public ::testing::Test {
 protected:
  ElgatoLightTest() {
    // The handler may run on a runtime thread while the test reads the list, hence the lock.
    raised_sub_ = light_->PropertyChanged().Subscribe([this](const std::string& name) {
      std::lock_guard lock(mu_);
      raised_.push_back(name);
    });
  }
  // The writer is disposed while the runtime that executes it still exists.
  ~ElgatoLightTest() override { core::BlockOn(runtime_.GetExecutor(), writer_->DisposeAsync()); }

  // Lights made here share the fixture's writer and gate, but the recorded notifications are those
  // of light_ alone.
  std::shared_ptr<ElgatoLight> MakeLight(bool on, double brightness, double kelvin) {
    return std::make_shared<ElgatoLight>(ElgatoLight::Init{.id = "elgato-127.0.0.9",
                                                           .name = "Desk",
                                                           .writer = writer_,
                                                           .is_on = on,
                                                           .gate = gate_,
                                                           .brightness = brightness,
                                                           .temperature = kelvin},
                                         clock_);
  }
  void Run(core::Task<void> task) { core::BlockOn(runtime_.GetExecutor(), std::move(task)); }
  // Lets the held send through and waits until the writer is idle.
  void Deliver() {
    client_->Release(true);
    Run(writer_->WaitForIdleAsync());
  }
  // Empties the list as it returns it, so each check sees just what was raised since the last one.
  std::vector<std::string> TakeRaised() {
    std::lock_guard lock(mu_);
    return std::exchange(raised_, {});
  }

  core::Runtime runtime_{2};
  testing::VirtualClock clock_;
  std::shared_ptr<testing::HeldElgatoClient> client_ =
      std::make_shared<testing::HeldElgatoClient>();
  std::shared_ptr<ElgatoLightWriter> writer_ =
      ElgatoLightWriter::Create(client_, runtime_.GetExecutor());
  std::shared_ptr<core::ReadbackGate> gate_ =
      std::make_shared<core::ReadbackGate>(clock_, core::ReadbackGate::kDefaultSettleWindow);
  // Must stay below the clock, writer and gate, which MakeLight uses while the members are being
  // initialised.
  std::shared_ptr<ElgatoLight> light_ = MakeLight(true, 100, 5000);
  std::mutex mu_;
  std::vector<std::string> raised_;
  // Declared last, so the subscription ends before the list and mutex its handler uses are
  // destroyed.
  core::Subscription raised_sub_;
};

TEST_F(ElgatoLightTest, BrightnessIsClampedRoundedHalfEvenAndSnapsBack) {
  struct Case {
    double requested;
    double stored;
    int sent;
    bool raised;
  };
  // The stored value keeps its fraction while the device gets a whole number, ties going to the
  // even one: 50.5 is sent as 50 and 51.5 as 52. The repeated 51.5 changes nothing and raises
  // nothing.
  const Case cases[] = {
      {150, 100, 100, true},  // already 100, raised anyway so a view snaps back
      {-5, 0, 0, true},       {50.5, 50.5, 50, true},
      {51.5, 51.5, 52, true}, {51.5, 51.5, 52, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    Run(light_->SetBrightnessAsync(c.requested, {}));
    EXPECT_EQ(light_->Brightness(), c.stored);
    EXPECT_EQ(TakeRaised().size(), c.raised ? 1u : 0u);
    Deliver();
    EXPECT_EQ(client_->Calls().back().brightness, c.sent);
  }
}

TEST_F(ElgatoLightTest, MaximumBrightnessFollowsThePowerLimit) {
  Run(light_->SetBrightnessAsync(80, {}));
  Deliver();
  TakeRaised();
  // An absent limit still counts as read, which differs from never having asked; the maximum is
  // then 100.
  light_->SetMaximumBrightness(std::nullopt);
  EXPECT_TRUE(light_->PowerLimitRead());
  EXPECT_FALSE(light_->PowerLimitPresent());
  EXPECT_EQ(light_->MaximumBrightness(), 100);
  // The limit itself is kept within 1 to 100, so 0 gives 1 and 250 gives 100.
  const std::pair<int, double> cases[] = {{60, 60}, {0, 1}, {250, 100}};
  for (auto [limit, maximum] : cases) {
    light_->SetMaximumBrightness(limit);
    EXPECT_EQ(light_->MaximumBrightness(), maximum);
  }
  EXPECT_TRUE(light_->PowerLimitPresent());
  EXPECT_EQ(light_->Brightness(), 1);
  // The limit 60 pulls 80 down to 60 and the limit 0 pulls it to 1, one notification each. Raising
  // the limit afterwards does not bring the old brightness back, so the third step is silent.
  EXPECT_EQ(TakeRaised(), (std::vector<std::string>{"Brightness", "Brightness"}));
}

TEST_F(ElgatoLightTest, TemperatureIsClampedToTheRange) {
  Run(light_->SetTemperatureAsync(2500, {}));
  // Clamping happens before storing, so the light shows the same value that is sent.
  EXPECT_EQ(light_->Temperature(), 2907);
  Deliver();
  EXPECT_EQ(client_->Calls().back().kelvin, 2907);
}

TEST_F(ElgatoLightTest, TransientBrightnessOnAnOffLightLeavesItsStoredState) {
  auto off = MakeLight(false, 30, 5000);
  // Spawned instead of run, because the call ends when its send does, and blocking on it here
  // would never reach the Release.
  auto transient = core::Spawn(runtime_.GetExecutor(), off->SetTransientBrightnessAsync(70, {}),
                               boost::asio::use_future);
  client_->Release(true);
  transient.get();
  EXPECT_EQ(client_->Calls().back(), (Call{true, 70, std::nullopt}));
  EXPECT_FALSE(off->IsOn());
  EXPECT_EQ(off->Brightness(), 30);
  auto end =
      core::Spawn(runtime_.GetExecutor(), off->EndTransientAsync({}), boost::asio::use_future);
  client_->Release(true);
  end.get();
  // Ending the transient sends the stored state back: off, at 30.
  EXPECT_EQ(client_->Calls().back(), (Call{false, 30, std::nullopt}));
}

TEST_F(ElgatoLightTest, ReadbackWaitsForOutstandingWritesAndTheSettleWindow) {
  Run(light_->SetBrightnessAsync(60, {}));
  // Pending or in flight: ignored.
  light_->ApplyDeviceState(light_->CaptureReadback(), std::nullopt, 40, std::nullopt);
  EXPECT_EQ(light_->Brightness(), 60);
  // Captured while the write is still outstanding, to be used after it has been delivered.
  const core::ReadbackToken before_send = light_->CaptureReadback();
  Deliver();
  // Taken before the send was recorded: refused even after the window.
  clock_.Advance(3s);
  light_->ApplyDeviceState(before_send, std::nullopt, 40, std::nullopt);
  EXPECT_EQ(light_->Brightness(), 60);
  // A token taken now, with no write outstanding and the window over, lets the same reading of 40
  // through.
  light_->ApplyDeviceState(light_->CaptureReadback(), false, 40, 4505);
  EXPECT_EQ(light_->Brightness(), 40);
  EXPECT_FALSE(light_->IsOn());
  EXPECT_EQ(light_->Temperature(), 4505);
}

TEST_F(ElgatoLightTest, TemperatureReadBackOnTheDeviceScaleIsNoChange) {
  Run(light_->SetTemperatureAsync(4500, {}));
  Deliver();
  clock_.Advance(3s);
  TakeRaised();
  // The device works in whole mireds: 1,000,000 / 4500 is about 222, and 1,000,000 / 222 is about
  // 4505. The light recognises its own rounded value and keeps 4500, so the setting does not
  // drift.
  light_->ApplyDeviceState(light_->CaptureReadback(), std::nullopt, std::nullopt, 4505);
  EXPECT_EQ(light_->Temperature(), 4500);
  EXPECT_TRUE(TakeRaised().empty());
}

TEST_F(ElgatoLightTest, SignalStrengthOnlyWhenPlausibleAndFresh) {
  // The accepted range is -127 to -1, tested at both ends and one step beyond each.
  const std::pair<int, bool> cases[] = {
      {-48, true}, {-1, true}, {-127, true}, {0, false}, {-128, false}};
  for (auto [rssi, reported] : cases) {
    ElgatoLight light(
        ElgatoLight::Init{.id = "x",
                          .name = "x",
                          .writer = writer_,
                          .signal = core::LightSignalStrength{rssi, clock_.WallNow()}},
        clock_);
    EXPECT_EQ(light.SignalStrength().has_value(), reported) << rssi;
  }
  ElgatoLight light(ElgatoLight::Init{.id = "x",
                                      .name = "x",
                                      .writer = writer_,
                                      .signal = core::LightSignalStrength{-50, clock_.WallNow()}},
                    clock_);
  // Age is judged when the strength is asked for, so a reading that was good at construction
  // disappears without any update.
  clock_.Advance(301s);
  EXPECT_FALSE(light.SignalStrength());
}

}  // namespace
}  // namespace lumora::elgato
