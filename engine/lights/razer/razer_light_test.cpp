/*
 * Checks how a RazerLight turns colour, temperature, brightness and power requests into protocol
 * frames, by comparing the frames a fake light on a loopback address recorded. The fixture joins
 * the light to that fake through a RazerConnection. A test calls Make first, runs the light's
 * coroutines to their end with Block, waits for the connection to go idle and then reads the
 * frames. The light and the connection take their time from a virtual clock that a test advances
 * by hand, while the waits on futures use real time.
 */
#include "engine/lights/razer/razer_light.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "testing/eventually.h"
#include "testing/razer/fake_razer_light.h"
#include "testing/virtual_clock.h"

namespace lumora::razer {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeRazerLight;

TEST(RazerLightChannels, ForEachTone) {
  struct Case {
    const char* tone;
    double brightness;
    std::pair<int, int> channels;
  };
  // Each pair is white first, then colour. Halves round to the even neighbour, so 57.5 gives 58
  // but 56.5 gives 56. Colour above zero is held to at least 1 (0.3 gives 1), white is not (0.5
  // gives 0). Lit pastel keeps colour at 100 and scales white up to 15: at 10 that is 1.5, hence
  // 2, and at 1 it is 0.15, raised to 1.
  const Case cases[] = {
      {"colour", 0.3, {0, 1}},    {"colour", 57.5, {0, 58}}, {"colour", 56.5, {0, 56}},
      {"colour", 0, {0, 0}},      {"colour", -3, {0, 0}},    {"colour", 150, {0, 100}},
      {"pastel", 100, {15, 100}}, {"pastel", 10, {2, 100}},  {"pastel", 1, {1, 100}},
      {"pastel", 0, {0, 0}},      {"pastel", 0.4, {0, 0}},   {"white", 100, {100, 0}},
      {"white", 0.5, {0, 0}},     {"white", 1.5, {2, 0}},    {"anything", 40, {40, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RazerLight::ChannelsFor(c.tone, c.brightness), c.channels)
        << c.tone << " at " << c.brightness;
  }
}

template <class T>
T Block(core::Runtime& rt, core::Task<T> task) {
  auto f = core::Spawn(rt.GetExecutor(), std::move(task), boost::asio::use_future);
  // The limit is in real time, so a coroutine stuck on the virtual clock fails the test instead of
  // hanging it.
  if (f.wait_for(10s) != std::future_status::ready) {
    throw std::runtime_error("the task did not finish within 10 s");
  }
  return f.get();
}

class RazerLightTest : public ::testing::Test {
 protected:
  ~RazerLightTest() override {
    // The light shares the connection, so it goes first. The connection is still null if a test
    // ended before Make.
    light_.reset();
    if (connection_) Block(rt_, connection_->DisposeAsync());
  }

  // With the default settle of zero a wake runs through without anyone advancing the clock.
  void Make(core::Duration settle = core::Duration::zero()) {
    connection_ = std::make_shared<RazerConnection>(
        RazerDevice{"Key Light", boost::asio::ip::make_address(fake_.Config().address)},
        rt_.GetExecutor(), clock_, RazerConnection::Options{.tag = "razer-light-test"});
    light_ = std::make_unique<RazerLight>("razer-light-test", "Key Light", connection_, nullptr,
                                          clock_, false, "0A1B2C3D4E5F", 10, 5000, settle);
    connection_->Start();
    ASSERT_TRUE(testing::Eventually(
        [&] { return connection_->State() == core::LightAvailability::Ready; }));
  }
  std::vector<FakeRazerLight::Bytes> Sent() const {
    const auto frames = fake_.Frames();
    // Needs at least two recorded frames, which is why Make waits for Ready before a test gets
    // here.
    return {frames.begin() + 2, frames.end()};  // after the opening exchange
  }
  void WaitArmed(core::Duration d) {
    ASSERT_TRUE(testing::Eventually([&] {
      // Compares the time left, not just that a timer exists, so another pending delay isn't taken
      // for the expected one.
      const auto next = clock_.NextDue();
      return next && *next - clock_.Now() == d;
    }));
  }

  FakeRazerLight fake_{FakeRazerLight::Options{.address = "127.0.34.21"}};
  testing::VirtualClock clock_;
  core::Runtime rt_{1};
  std::shared_ptr<RazerConnection> connection_;
  std::unique_ptr<RazerLight> light_;
};

TEST_F(RazerLightTest, SwitchingOnInColourWakesThroughTheWhiteGroup) {
  Make();
  Block(rt_, light_->SetColourAsync(util::Color{255, 255, 0, 0}, {}));
  Block(rt_, connection_->WaitForIdleAsync());
  EXPECT_THAT(Sent(),
              ElementsAre(RazerProtocol::Brightness(1), RazerProtocol::Rgb(255, 0, 0),
                          RazerProtocol::ChromaBrightness(10), RazerProtocol::Brightness(0)));
  EXPECT_TRUE(light_->IsOn());
  EXPECT_EQ(light_->Mode(), "colour");
}

TEST_F(RazerLightTest, ABrightnessDuringTheWakeEndsIt) {
  Make(400ms);
  auto woken =
      core::Spawn(rt_.GetExecutor(), light_->SetColourAsync(util::Color{255, 0, 0, 255}, {}),
                  boost::asio::use_future);
  // Four frames are the two of the opening exchange plus the wake's first step, white at 1 and the
  // colour.
  ASSERT_TRUE(fake_.WaitForFrames(4, 5s));
  WaitArmed(400ms);  // the settle after the first step
  Block(rt_, light_->SetBrightnessAsync(50, {}));
  Block(rt_, connection_->WaitForIdleAsync());
  // Lets the interrupted wake run out its settle. It must end without an exception and add no
  // frame: the list below has no ChromaBrightness(10), the level Make gave the light.
  clock_.Advance(400ms);
  ASSERT_EQ(woken.wait_for(10s), std::future_status::ready);
  woken.get();
  Block(rt_, connection_->WaitForIdleAsync());
  EXPECT_THAT(Sent(),
              ElementsAre(RazerProtocol::Brightness(1), RazerProtocol::Rgb(0, 0, 255),
                          RazerProtocol::Brightness(0), RazerProtocol::ChromaBrightness(50)));
}

TEST_F(RazerLightTest, TemperatureIsClampedAndAHalfKelvinIsNoChange) {
  Make();
  std::vector<std::string> changes;
  auto sub =
      light_->PropertyChanged().Subscribe([&](const std::string& n) { changes.push_back(n); });
  Block(rt_, light_->SetTemperatureAsync(8000, {}));
  EXPECT_EQ(light_->Temperature(), 7000);
  Block(rt_, connection_->WaitForIdleAsync());
  const std::size_t sent = fake_.Frames().size();
  EXPECT_THAT(Sent(), ::testing::Contains(RazerProtocol::Temperature(7000)));
  changes.clear();
  // 7000.3 is above the upper limit of 7000, so it comes back to the value already set: no notice
  // and no frame.
  Block(rt_, light_->SetTemperatureAsync(7000.3, {}));
  Block(rt_, connection_->WaitForIdleAsync());
  EXPECT_EQ(light_->Temperature(), 7000);
  EXPECT_THAT(changes, ::testing::IsEmpty());
  EXPECT_FALSE(fake_.WaitForFrames(sent + 1, 50ms));
}

TEST_F(RazerLightTest, ZeroBrightnessTurnsOffAndKeepsTheLastLitLevel) {
  Make();
  Block(rt_, light_->SetBrightnessAsync(40, {}));
  Block(rt_, light_->SetBrightnessAsync(0, {}));
  EXPECT_FALSE(light_->IsOn());
  Block(rt_, connection_->WaitForIdleAsync());
  const auto off = Sent();
  ASSERT_GE(off.size(), 2u);
  // Only the tail is compared, because nothing waited for the frames of level 40 before 0 was
  // asked for.
  EXPECT_THAT(std::vector(off.end() - 2, off.end()),
              ElementsAre(RazerProtocol::Brightness(0), RazerProtocol::ChromaBrightness(0)));
  Block(rt_, light_->SetIsOnAsync(true, {}));
  EXPECT_EQ(light_->Brightness(), 40);
  Block(rt_, connection_->WaitForIdleAsync());
  const auto sent = Sent();
  ASSERT_GE(sent.size(), 2u);
  // Colour off while the white comes on: the colour frame goes first.
  EXPECT_EQ(sent[sent.size() - 2], RazerProtocol::ChromaBrightness(0));
  EXPECT_EQ(sent.back(), RazerProtocol::Brightness(40));
}

}  // namespace
}  // namespace lumora::razer
