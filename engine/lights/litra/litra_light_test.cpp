/*
 * Checks one LitraLight through its real writer and link against a FakeLitra: what is stored, what
 * is sent and which property changes are raised. A setter stores its value and queues a write, and
 * Idle lets the writer finish before the sent reports or the fake's state are read. Values read
 * from the device go in through ApplyDeviceState, with a token from CaptureReadback that lets the
 * light tell whether a write came in between.
 */
#include "engine/lights/litra/litra_light.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include "testing/hid/litra_test_bed.h"
#include "testing/hid/timed_report_log.h"

namespace lumora::litra {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

constexpr std::uint8_t kIndex = 6;

// Bytes 4 and 5 carry the value, high byte first: 0x01 0x90 is 400.
int Word(const std::vector<std::uint8_t>& r) { return (int{r[4]} << 8) | r[5]; }

class LitraLightTest : public ::testing::Test {
 protected:
  LitraLightTest() {
    link_ = bed_.PlugAndLink(fake_, log_.Recorder());
    writer_ = std::make_shared<LitraLightWriter>(link_, model_, bed_.Executor(), bed_.clock,
                                                 "litra-c903-TEST");
    gate_ =
        std::make_shared<core::ReadbackGate>(bed_.clock, core::ReadbackGate::kDefaultSettleWindow);
    // The light starts as off, 24 % and 4500 K, the stored values that the tests below compare
    // with.
    light_ = std::make_shared<LitraLight>(LitraLight::Init{.id = "litra-c903-TEST",
                                                           .name = "Logi Litra Beam LX",
                                                           .writer = writer_,
                                                           .is_on = false,
                                                           .serial = "TEST",
                                                           .gate = gate_,
                                                           .brightness = 24,
                                                           .kelvin = 4500});
    events_ = light_->PropertyChanged().Subscribe(
        [this](const std::string& name) { raised_.push_back(name); });
  }
  ~LitraLightTest() override {
    // Writer before link: the writer sends on this link and does not dispose it.
    bed_.Run(writer_->DisposeAsync());
    bed_.Run(link_->DisposeAsync());
  }
  void Idle() { bed_.Run(writer_->WaitForIdleAsync()); }
  std::vector<testing::TimedReportLog::Entry> Sent(std::uint8_t function_byte) {
    return log_.Matching(kIndex, function_byte);
  }

  testing::LitraTestBed bed_;
  testing::FakeLitra fake_;
  testing::TimedReportLog log_{bed_.clock};
  LitraModel model_ = *LitraModel::ByProductId(0xC903);
  std::shared_ptr<ILitraLink> link_;
  std::shared_ptr<LitraLightWriter> writer_;
  std::shared_ptr<core::ReadbackGate> gate_;
  std::shared_ptr<LitraLight> light_;
  core::Subscription events_;
  std::vector<std::string> raised_;
};

TEST_F(LitraLightTest, BrightnessIsClampedStoredAndSentAsLumens) {
  struct Case {
    double asked;
    double stored;
    int lumens;
  };
  // The range is 30 to 400 lm. 150 is clamped to 100 %; -5 becomes 0 %, which is still 30 lm and
  // not dark; 25 % is 30 + 92 (92.5 rounds to even) = 122.
  for (const Case c : {Case{150, 100, 400}, Case{-5, 0, 30}, Case{25, 25, 122}}) {
    log_.Clear();
    bed_.Run(light_->SetBrightnessAsync(c.asked, {}));
    EXPECT_EQ(light_->Brightness(), c.stored);
    Idle();
    ASSERT_EQ(Sent(0x4C).size(), 1u) << c.asked;
    EXPECT_EQ(Word(Sent(0x4C)[0].report), c.lumens) << c.asked;
  }
}

TEST_F(LitraLightTest, TemperatureIsStoredAsAskedAndSentToTheNearestHundred) {
  bed_.Run(light_->SetTemperatureAsync(2850, {}));
  EXPECT_EQ(light_->Temperature(), 2850);
  Idle();
  // 2850 / 100 = 28.5 rounds to the even 28, so 2800 K is sent while the light goes on showing
  // 2850.
  EXPECT_EQ(fake_.State().Kelvin, 2800);
  bed_.Run(light_->SetTemperatureAsync(9000, {}));
  EXPECT_EQ(light_->Temperature(), 6500);
  EXPECT_EQ(light_->TemperatureRange(), (core::KelvinRange{2700, 6500}));
}

TEST_F(LitraLightTest, AnEqualValueIsSentAgainButRaisesNothing) {
  bed_.Run(light_->SetBrightnessAsync(24, {}));
  bed_.Run(light_->SetIsOnAsync(false, {}));
  Idle();
  EXPECT_TRUE(raised_.empty());
  // The device may hold something other than what the light shows, so an equal value still has to
  // go out.
  EXPECT_EQ(Sent(0x4C).size(), 1u);
  EXPECT_EQ(Sent(0x1C).size(), 1u);
  bed_.Run(light_->SetIsOnAsync(true, {}));
  EXPECT_THAT(raised_, ElementsAre("IsOn"));
}

TEST_F(LitraLightTest, ATransientOnALightThatIsOffLightsTheDeviceAndTheEndPutsItBack) {
  bed_.Run(light_->SetTransientBrightnessAsync(30, {}));
  // No Idle here: when the transient call returns, the device already has the values. 30 % is 30 +
  // 370 * 0.3 = 141 lm.
  EXPECT_TRUE(fake_.State().On);
  EXPECT_EQ(fake_.State().Lumens, 30 + 111);
  EXPECT_FALSE(light_->IsOn());
  EXPECT_EQ(light_->Brightness(), 24);
  EXPECT_TRUE(raised_.empty());
  bed_.Run(light_->EndTransientAsync({}));
  EXPECT_FALSE(fake_.State().On);
  // 24 % is 30 + 89 = 119 lm, which fits the low byte, so byte 5 alone is the whole value.
  EXPECT_EQ(fake_.State().Lumens, LitraLightWriter::BuildBrightness(model_, 24)[5]);
}

TEST_F(LitraLightTest, ConfirmationFollowsThePowerWrite) {
  bed_.Run(light_->SetIsOnAsync(true, {}));
  // Started before Idle so that it can wait on the write; get() comes after Idle because it blocks
  // this thread until the answer is there.
  auto confirmed = core::Spawn(bed_.Executor(), light_->ConfirmPowerWriteAsync(true, {}),
                               boost::asio::use_future);
  Idle();
  EXPECT_TRUE(confirmed.get());
  bed_.Run(writer_->DisposeAsync());
  EXPECT_FALSE(bed_.Run(light_->ConfirmPowerWriteAsync(true, {})));
}

TEST_F(LitraLightTest, AReadTakenBeforeAWriteIsIgnoredForThatFieldOnly) {
  bed_.Pass(3s);  // past the gate's hold of any earlier write
  const core::ReadbackToken before = light_->CaptureReadback();
  bed_.Run(light_->SetBrightnessAsync(60, {}));
  Idle();
  bed_.Pass(3s);
  raised_.clear();
  // The token is older than the brightness write, so the 10 % is dropped though the hold is long
  // over. Power and temperature were not written in between and are taken over.
  light_->ApplyDeviceState(before, true, 10, 3000);
  EXPECT_TRUE(light_->IsOn());
  EXPECT_EQ(light_->Brightness(), 60);
  EXPECT_EQ(light_->Temperature(), 3000);
  EXPECT_THAT(raised_, ElementsAre("IsOn", "Temperature"));
}

TEST_F(LitraLightTest, AReadOfTheStoredValuesRaisesNothing) {
  bed_.Pass(3s);
  light_->ApplyDeviceState(light_->CaptureReadback(), false, 24, 4500);
  EXPECT_TRUE(raised_.empty());
}

TEST_F(LitraLightTest, AReadWhileAWriteIsOutstandingOrSettlingIsDropped) {
  bed_.Pass(3s);
  bed_.Run(light_->SetBrightnessAsync(60, {}));
  // Queued, not yet sent.
  light_->ApplyDeviceState(light_->CaptureReadback(), std::nullopt, 10, std::nullopt);
  EXPECT_EQ(light_->Brightness(), 60);
  Idle();
  bed_.Pass(1s);  // sent, but within the hold
  light_->ApplyDeviceState(light_->CaptureReadback(), std::nullopt, 10, std::nullopt);
  EXPECT_EQ(light_->Brightness(), 60);
  // Now 3 s after the send, the hold is over and a fresh token lets the 10 % through.
  bed_.Pass(2s);
  light_->ApplyDeviceState(light_->CaptureReadback(), std::nullopt, 10, std::nullopt);
  EXPECT_EQ(light_->Brightness(), 10);
}

TEST_F(LitraLightTest, IdentityAndConstants) {
  light_->SetModel("Litra Beam LX");
  light_->SetIcon(core::LightIcon::LitraBeam);
  EXPECT_EQ(light_->Brand(), core::LightBrand::Litra);
  EXPECT_EQ(light_->Availability(), core::LightAvailability::Ready);
  EXPECT_EQ(light_->Colour(), (util::Color{255, 255, 255, 255}));
  EXPECT_TRUE(light_->ReportsFrameDelivery());
  EXPECT_EQ(light_->Connectivity(), core::Connectivity::Usb);
  EXPECT_EQ(light_->Serial(), "TEST");
  // An Init with just an id and a writer is refused.
  EXPECT_THROW(LitraLight(LitraLight::Init{.id = "x", .writer = writer_}), std::invalid_argument);
}

}  // namespace
}  // namespace lumora::litra
