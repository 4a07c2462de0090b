/*
 * Drives the backlight, its writer and its feature lookup against a fake Litra and checks the
 * reports sent, trace lines, saved settings and raised events. LitraBacklightTest builds link,
 * writer and light anew for each test. Requests go out through the writer's send loop, so a test
 * usually waits with Idle and then takes Reports, which also empties the log. A test can wrap the
 * fake's responder to reject or swallow chosen reports. BacklightAdoption needs only a link, for
 * the lookups and the brightness read. Expected times follow the link's pacing: 0 ms for a first
 * report, 40 ms for one sent right after it.
 */
#include "engine/lights/litra/litra_backlight.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>

#include "engine/net/hid/hid_errors.h"
#include "testing/hid/litra_test_bed.h"
#include "testing/hid/timed_report_log.h"
#include "testing/in_memory_settings.h"
#include "testing/trace_recorder.h"

namespace lumora::litra {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The same indexes the fake answers with, seen as 0A and 0C in the third byte of the expected
// reports.
constexpr LitraBacklightFeatures kFeatures{10, 12};
constexpr util::Color kRed{255, 0xE6, 0x39, 0x46};
const std::string kId = "litra-c903-TEST-backlight";

// The report's bytes as "11 FF ..." up to the first byte after its last parameter.
std::string Shown(const std::vector<std::uint8_t>& r) {
  // Byte 3 picks the length: four header bytes plus the parameters that request carries, so 5 is
  // one parameter, 14 is ten and 7 is three. Anything else is taken for a brightness report with
  // two.
  if (r[3] == 0x4B) return HidppReport::Hex(r, 5);
  if (r[3] == 0x6C) return HidppReport::Hex(r, 14);
  if (r[3] == 0x7C) return HidppReport::Hex(r, 7);
  return HidppReport::Hex(r, 6);
}

// Starts with the light off, red and at 50 percent; Reopen gives a test a faulty device or a light
// that starts on.
class LitraBacklightTest : public ::testing::Test {
 protected:
  LitraBacklightTest() { Open({}); }
  ~LitraBacklightTest() override { Close(); }

  void Open(std::function<hid::HidResponder(hid::HidResponder)> fault, bool is_on = false) {
    auto recorder = log_.Recorder();
    link_ = bed_.PlugAndLink(fake_, [recorder, fault](hid::HidResponder inner) {
      // The recorder wraps the fault, not the other way round, so a report is logged even when the
      // fault answers in place of the fake.
      return recorder(fault ? fault(std::move(inner)) : std::move(inner));
    });
    writer_ =
        std::make_shared<LitraBacklightWriter>(link_, kFeatures, kId, bed_.Executor(), bed_.clock);
    light_ = std::make_shared<LitraBacklight>(
        LitraBacklight::Init{.id = kId,
                             .name = "Logi Litra Beam LX backlight",
                             .writer = writer_,
                             .is_on = is_on,
                             .colour = kRed,
                             .settings = core::LightSettings(settings_, kId),
                             .brightness = 50,
                             .gate = std::make_shared<core::ReadbackGate>(
                                 bed_.clock, core::ReadbackGate::kDefaultSettleWindow)});
    // The names collect in raised_, which neither Reports nor Reopen clears.
    events_ = light_->PropertyChanged().Subscribe(
        [this](const std::string& name) { raised_.push_back(name); });
  }
  void Close() {
    // The writer goes first because it sends over the link. Both pointers are reset afterwards, so
    // a second Close does nothing.
    if (writer_) bed_.Run(writer_->DisposeAsync());
    if (link_) bed_.Run(link_->DisposeAsync());
    writer_.reset();
    link_.reset();
  }
  void Reopen(std::function<hid::HidResponder(hid::HidResponder)> fault, bool is_on = false) {
    Close();
    Open(std::move(fault), is_on);
  }
  void Idle() { bed_.Run(writer_->WaitForIdleAsync()); }
  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const auto& e : log_.Entries()) out.push_back(Shown(e.report));
    // Emptying the log here means each call returns only what was sent since the one before.
    log_.Clear();
    return out;
  }

  testing::LitraTestBed bed_;
  testing::FakeLitra fake_;
  testing::TimedReportLog log_{bed_.clock};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<ILitraLink> link_;
  std::shared_ptr<LitraBacklightWriter> writer_;
  std::shared_ptr<LitraBacklight> light_;
  core::Subscription events_;
  std::vector<std::string> raised_;
};

// The light starts on, so the first off is a real change. The second changes nothing and raises
// nothing, yet sends all three reports again: a requested power command goes out even if the
// writer remembers the same power state.
TEST_F(LitraBacklightTest, OffSendsPowerOffAndBlackZonesEveryTimeButRaisesOnce) {
  Reopen({}, /*is_on=*/true);
  bed_.Run(light_->SetIsOnAsync(false, {}));
  Idle();
  const std::vector<std::string> off = {
      "11 FF 0A 4B 00", "11 FF 0C 6C 00 00 00 01 02 03 04 05 06 07", "11 FF 0C 7C 00 00 01"};
  EXPECT_EQ(Reports(), off);
  bed_.Run(light_->SetIsOnAsync(false, {}));
  Idle();
  EXPECT_EQ(Reports(), off);
  EXPECT_THAT(raised_, ElementsAre("IsOn"));
  EXPECT_EQ(settings_->Values().at("light." + kId + ".isOn"), "False");
}

// While off, a colour reaches the settings but not the device. The following power on must carry
// the new blue (00 00 FF), not the red the light started with.
TEST_F(LitraBacklightTest, AColourWhileOffIsSavedAndSentWithTheNextPowerOn) {
  constexpr util::Color kBlue{255, 0, 0, 0xFF};
  bed_.Run(light_->SetColourAsync(kBlue, {}));
  Idle();
  EXPECT_THAT(Reports(), IsEmpty());
  EXPECT_EQ(settings_->Values().at("light." + kId + ".colour"),
            std::to_string(kBlue.ToSignedArgb()));
  bed_.Run(light_->SetIsOnAsync(true, {}));
  Idle();
  EXPECT_THAT(Reports(), ElementsAre("11 FF 0A 4B 01", "11 FF 0C 6C 00 00 FF 01 02 03 04 05 06 07",
                                     "11 FF 0C 7C 00 00 01"));
}

TEST_F(LitraBacklightTest, AColourMatchingTheRememberedPowerSendsOnlyTheZones) {
  bed_.Run(light_->SetIsOnAsync(true, {}));
  Idle();
  // Drops the power-on reports, so the check below sees only what the colour caused.
  Reports();
  // Not black, so it means on, which the writer already remembers from the power command; no 4B
  // report is needed.
  bed_.Run(light_->SetColourAsync({255, 1, 2, 3}, {}));
  Idle();
  EXPECT_THAT(Reports(),
              ElementsAre("11 FF 0C 6C 01 02 03 01 02 03 04 05 06 07", "11 FF 0C 7C 00 00 01"));
}

TEST_F(LitraBacklightTest, ARejectedPowerCommandIsNeverSentAgainAndLoggedOnce) {
  testing::TraceRecorder trace;
  Reopen([](hid::HidResponder inner) -> hid::HidResponder {
    return [inner](std::span<const std::uint8_t> r) {
      // Only the power command is refused; brightness and zone reports still reach the fake and
      // are acknowledged.
      return r[3] == 0x4B ? testing::HidppError(5)(r) : inner(r);
    };
  });
  bed_.Run(light_->SetIsOnAsync(true, {}));
  Idle();
  // Power, zone colour and frame end: the rejection does not stop the zones of the same pass.
  EXPECT_EQ(Reports().size(), 3u);
  // Acknowledged zones after a rejected power command still count as delivered.
  EXPECT_TRUE(bed_.Run(light_->ConfirmPowerWriteAsync(true, {})));
  // Off is black zones now, and on only the colour.
  bed_.Run(light_->SetIsOnAsync(false, {}));
  Idle();
  bed_.Run(light_->SetIsOnAsync(true, {}));
  Idle();
  EXPECT_THAT(Reports(),
              ElementsAre("11 FF 0C 6C 00 00 00 01 02 03 04 05 06 07", "11 FF 0C 7C 00 00 01",
                          "11 FF 0C 6C E6 39 46 01 02 03 04 05 06 07", "11 FF 0C 7C 00 00 01"));
  EXPECT_THAT(trace.Matching("rejected"),
              ElementsAre("[litra " + kId +
                          "] backlight power command rejected with an HID++ error: not sending it "
                          "again, off stays a black colour"));
}

TEST_F(LitraBacklightTest, SendsAreLoggedWithTheirOutcomeAndTime) {
  testing::TraceRecorder trace;
  Reopen([](hid::HidResponder inner) -> hid::HidResponder {
    return [inner](std::span<const std::uint8_t> r) {
      // An empty list is no answer, so the frame end becomes NoReply while the zone colour before
      // it is still acknowledged.
      return r[3] == 0x7C ? std::vector<testing::HidReport>{} : inner(r);
    };
  });
  // The report is clamped to 1 percent, while the light itself goes on showing the 0 that was
  // asked for.
  bed_.Run(light_->SetBrightnessAsync(0, {}));
  bed_.Run(light_->SetIsOnAsync(true, {}));
  Idle();
  EXPECT_THAT(
      trace.Matching("] sent "),
      ElementsAre("[litra " + kId + "] sent brightness 1%: ok in 0 ms",
                  "[litra " + kId + "] sent backlight power on (11 FF 0A 4B 01): ok in 40 ms",
                  "[litra " + kId +
                      "] sent colour #E63946 to 7 zones: answered Acknowledged, NoReply in "
                      "80 ms"));
  EXPECT_EQ(light_->Brightness(), 0);
  // One NoReply among the two zone reports is enough to leave the power change unconfirmed.
  EXPECT_FALSE(bed_.Run(light_->ConfirmPowerWriteAsync(true, {})));
}

// The device is gone for both sends. The first failure is logged in full; the second has the same
// text, so its line only refers back to it.
TEST_F(LitraBacklightTest, ARepeatedSendFailureIsLoggedAsTheSameError) {
  testing::TraceRecorder trace;
  bed_.devices->Unplug(fake_.GetOptions().path);
  bed_.Run(light_->SetBrightnessAsync(20, {}));
  Idle();
  bed_.Pass(1s);
  bed_.Run(light_->SetBrightnessAsync(30, {}));
  Idle();
  EXPECT_THAT(
      trace.Matching("] sent "),
      ElementsAre(
          "[litra " + kId +
              "] sent brightness 20%: failed after 0 ms, HidIoError: Litra device not "
              "present at path '/fake/hidraw0'.",
          "[litra " + kId + "] sent brightness 30%: failed after 0 ms, same error as before"));
}

TEST_F(LitraBacklightTest, TenBrightnessRequestsDuringAPassGiveOneReportWithTheLast) {
  bed_.Run(light_->SetIsOnAsync(true, {}));
  bed_.Settle();  // the power command is out; the zones wait for their turn
  // Each request overwrites the one pending value, so the next pass finds only 100, sent as 0x64.
  for (int p = 10; p <= 100; p += 10) bed_.Run(light_->SetBrightnessAsync(p, {}));
  Idle();
  std::vector<std::string> brightness;
  for (const auto& r : Reports()) {
    // Power and zone reports of the pass under way are in the log too, so only brightness reports
    // are kept.
    if (r.starts_with("11 FF 0A 2C")) brightness.push_back(r);
  }
  EXPECT_THAT(brightness, ElementsAre("11 FF 0A 2C 00 64"));
  EXPECT_EQ(fake_.State().BacklightPercent, 100);
}

// A transient lights a light that is off without changing its state: IsOn and Brightness keep
// their values and no event is raised. Its reports carry 70 percent (0x46), power on and the
// stored red; the end sends 50 percent (0x32), power off and black zones. There is no Idle here,
// so both calls must have sent everything by the time they finish.
TEST_F(LitraBacklightTest, ATransientWhileOffShowsTheColourAndTheEndRestoresBlack) {
  bed_.Run(light_->SetTransientBrightnessAsync(70, {}));
  EXPECT_THAT(Reports(),
              ElementsAre("11 FF 0A 2C 00 46", "11 FF 0A 4B 01",
                          "11 FF 0C 6C E6 39 46 01 02 03 04 05 06 07", "11 FF 0C 7C 00 00 01"));
  EXPECT_FALSE(light_->IsOn());
  EXPECT_EQ(light_->Brightness(), 50);
  EXPECT_THAT(raised_, IsEmpty());
  bed_.Run(light_->EndTransientAsync({}));
  EXPECT_THAT(Reports(),
              ElementsAre("11 FF 0A 2C 00 32", "11 FF 0A 4B 00",
                          "11 FF 0C 6C 00 00 00 01 02 03 04 05 06 07", "11 FF 0C 7C 00 00 01"));
}

TEST_F(LitraBacklightTest, AReadbackWaitsForOutstandingWritesAndTheHold) {
  testing::TraceRecorder trace;
  bed_.Run(light_->SetBrightnessAsync(80, {}));
  // The write of 80 has not finished, so a device reading of 60 must not replace it.
  light_->ApplyDeviceState(light_->CaptureReadback(), 60);
  EXPECT_EQ(light_->Brightness(), 80);
  Idle();
  // Lets the hold after the write run out on the test clock, so that the next reading counts.
  bed_.Pass(3s);
  light_->ApplyDeviceState(light_->CaptureReadback(), 60);
  // The same reading again changes nothing, and the trace must still hold a single line.
  light_->ApplyDeviceState(light_->CaptureReadback(), 60);
  EXPECT_EQ(light_->Brightness(), 60);
  EXPECT_THAT(trace.Matching("by readback"),
              ElementsAre("[litra " + kId + "] brightness set to 60% by readback"));
}

TEST_F(LitraBacklightTest, PowerConfirmationAfterDisposalIsFalse) {
  bed_.Run(light_->SetIsOnAsync(true, {}));
  Idle();
  EXPECT_TRUE(bed_.Run(light_->ConfirmPowerWriteAsync(true, {})));
  // The last delivered change was on, so asking about off is false even though nothing failed.
  EXPECT_FALSE(bed_.Run(light_->ConfirmPowerWriteAsync(false, {})));
  // Disposal turns the answer that was true above into false, without any new write.
  bed_.Run(writer_->DisposeAsync());
  EXPECT_FALSE(bed_.Run(light_->ConfirmPowerWriteAsync(true, {})));
  bed_.Run(light_->SetIsOnAsync(false, {}));  // dropped quietly
}

// Looks features up on a fresh link per test and keeps the trace, since the number of lookups and
// their log lines are part of what is checked.
class BacklightAdoption : public ::testing::Test {
 protected:
  std::optional<LitraBacklightFeatures> Read(testing::FakeLitra& fake) {
    auto link = bed_.PlugAndLink(fake);
    std::optional<LitraBacklightFeatures> features;
    std::exception_ptr failure;
    try {
      features = bed_.Run(LitraBacklightFeatures::ReadAsync(link, "litra-c903-X", bed_.clock, {}));
    } catch (...) {
      // The failure is held back so that the link is disposed on this path too, then rethrown for
      // the test to see.
      failure = std::current_exception();
    }
    bed_.Run(link->DisposeAsync());
    if (failure) std::rethrow_exception(failure);
    return features;
  }
  testing::LitraTestBed bed_;
  testing::TraceRecorder trace_;
};

TEST_F(BacklightAdoption, BothFeaturesGiveTheirIndexes) {
  testing::FakeLitra fake;
  EXPECT_EQ(Read(fake), (LitraBacklightFeatures{10, 12}));
  EXPECT_THAT(
      trace_.Matching("asked for"),
      ElementsAre("[litra litra-c903-X] asked for feature 0x8040: at index 0x0A, in 0 ms",
                  "[litra litra-c903-X] asked for feature 0x8081: at index 0x0C, in 40 ms"));
}

TEST_F(BacklightAdoption, AMissingZoneFeatureGivesNothingAfterTwoLookups) {
  testing::FakeLitra fake;
  fake.PlugInto(*bed_.devices);
  // A device with the brightness feature only.
  testing::FakeLitra partial({.path = "/fake/hidraw1"});
  litra::FakeLitraDevice::Layout layout;
  layout.BacklightZonesIndex.reset();
  litra::FakeLitraDevice device(layout, {});
  bed_.devices->Plug(partial.Info(), device.Responder());
  // The path does not begin with "/dev/hidraw", so the link goes through the fake device list and
  // not to a real node.
  auto link = LitraHid::OpenLink({.DevicePath = "/fake/hidraw1"}, bed_.Context());
  EXPECT_EQ(bed_.Run(LitraBacklightFeatures::ReadAsync(link, "litra-c903-X", bed_.clock, {})),
            std::nullopt);
  EXPECT_EQ(trace_.Matching("asked for").size(), 2u);
  EXPECT_EQ(trace_.Matching("asked for").back(),
            "[litra litra-c903-X] asked for feature 0x8081: not present, in 40 ms");
  bed_.Run(link->DisposeAsync());
}

TEST_F(BacklightAdoption, AMissingBrightnessFeatureGivesNothingAfterOneLookup) {
  testing::FakeLitra glow({.product_id = 0xC900, .backlight = false});
  EXPECT_EQ(Read(glow), std::nullopt);
  // A single report shows that the zone feature was not asked for once the brightness feature was
  // found absent.
  EXPECT_EQ(glow.Log().Count(), 1u);
}

TEST_F(BacklightAdoption, ALookupWithoutAnAnswerFailsAsATimeOut) {
  testing::FakeLitra silent;
  // The fake's own responder is ignored, so even the first lookup stays unanswered.
  auto link = bed_.PlugAndLink(silent, [](hid::HidResponder) { return testing::Silence(); });
  try {
    bed_.Run(LitraBacklightFeatures::ReadAsync(link, "litra-c903-X", bed_.clock, {}));
    FAIL() << "no failure";
  } catch (const hid::HidTimeoutError& e) {
    EXPECT_STREQ(e.what(), "Root.getFeature(0x8040) got no answer");
  }
  EXPECT_THAT(trace_.Matching("asked for"),
              ElementsAre("[litra litra-c903-X] asked for feature 0x8040: no answer, in 0 ms"));
  bed_.Run(link->DisposeAsync());
}

TEST_F(BacklightAdoption, ABrightnessReadIsCappedAt100) {
  // A level above the range, 150, which the reader must bring down to 100.
  testing::FakeLitra fake({.state = {.BacklightPercent = 150}});
  auto link = bed_.PlugAndLink(fake);
  EXPECT_EQ(bed_.Run(LitraBacklightStateReader::ReadAsync(link, kFeatures, {})).BrightnessPercent,
            100);
  EXPECT_EQ(bed_.Run(LitraBacklightStateReader::ReadAsync(link, kFeatures, {}, [] { return true; }))
                .BrightnessPercent,
            std::nullopt);
  // Still one report in total: the second read was told to stop before it sent anything.
  EXPECT_EQ(fake.Log().Count(), 1u);
  bed_.Run(link->DisposeAsync());
}

}  // namespace
}  // namespace lumora::litra
