/*
 * Drives a LitraLightProvider against scripted HID devices on a hand-moved clock and checks which
 * lights it lists, what reaches the devices and what it logs or reports. A test plugs a FakeLitra
 * into the bed's device list, builds the provider with Make or MakeOverDevices, calls Start and
 * then moves time with Pass, so sweeps and refreshes fall at known moments. Results are read from
 * the light manager's snapshot, the recorded sightings and the trace lines. A second fixture
 * routes discovery and links through MockLitra, and the last test repeats the unplugging run on
 * real thread pools and the system clock.
 */
#include "engine/lights/litra/litra_light_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/litra/hid_litra_discovery.h"
#include "engine/lights/litra/litra_log_text.h"
#include "engine/lights/litra/mock_litra.h"
#include "engine/net/hid/hid_errors.h"
#include "testing/eventually.h"
#include "testing/hid/litra_test_bed.h"
#include "testing/hid/timed_report_log.h"
#include "testing/in_memory_settings.h"
#include "testing/recording_sightings.h"
#include "testing/trace_recorder.h"

namespace lumora::litra {
namespace {

using namespace std::chrono_literals;
using core::SightingKind;
using core::SightingStage;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeLitra;
using ::testing::IsEmpty;

// The ids that a FakeLitra with default options leads to: `litra-`, the product id in hex, then
// the kit serial; the backlight's card adds a suffix.
constexpr char kBeam[] = "litra-c903-2220AB01";
constexpr char kBacklight[] = "litra-c903-2220AB01-backlight";

// A store whose reads fail: a set-up that loads saved state from it fails half-way.
class BrokenSettings final : public core::ISettingsService {
 public:
  std::optional<std::string> GetText(std::string_view) override {
    throw std::runtime_error("settings unreadable");
  }
  void SetText(std::string_view, std::string_view) override {}
  void Delete(std::string_view) override {}
  void Flush() override {}
  void ReportUnconvertible(std::string_view, std::string_view, std::string_view,
                           std::string_view) override {}
};

// Counts the sweeps that reach the discovery.
class CountingDiscovery final : public ILitraDiscovery {
 public:
  explicit CountingDiscovery(std::shared_ptr<ILitraDiscovery> inner) : inner_(std::move(inner)) {}
  core::Task<std::vector<LitraDevice>> DiscoverAsync(core::CancellationToken token) override {
    ++sweeps;
    return inner_->DiscoverAsync(std::move(token));
  }
  // The inner event is handed through, so a device change still wakes the provider's sweep loop
  // early.
  core::Event<>& DevicesChanged() override { return inner_->DevicesChanged(); }
  int sweeps = 0;

 private:
  std::shared_ptr<ILitraDiscovery> inner_;
};

class LitraLightProviderTest : public ::testing::Test {
 protected:
  // Disposes the provider on the bed while the bed, the manager and the settings still exist. A
  // test that disposed it itself resets the pointer, and this step is then skipped.
  ~LitraLightProviderTest() override {
    if (provider_) bed_.Run(provider_->DisposeAsync());
  }

  // Builds the provider but starts nothing. The options begin as a copy of intervals_; settings
  // and sightings are then overwritten, and a null `settings` means the in-memory store.
  void Make(std::shared_ptr<ILitraDiscovery> discovery, LitraLinkOpener opener,
            std::shared_ptr<core::ISettingsService> settings = nullptr) {
    LitraLightProvider::Options options = intervals_;
    options.settings = settings ? std::move(settings) : settings_;
    options.sightings = sightings_;
    provider_ =
        std::make_unique<LitraLightProvider>(manager_, std::move(discovery), std::move(opener),
                                             bed_.Executor(), bed_.clock, std::move(options));
  }
  void MakeOverDevices(std::shared_ptr<core::ISettingsService> settings = nullptr) {
    Make(LitraHid::CreateDiscovery(bed_.Context()), LitraHid::LinkOpener(bed_.Context()),
         std::move(settings));
  }
  // Leaves the clock 1 s after the provider started, which later waits must count in: with sweeps
  // 3 s apart the next one comes 2 s after this returns, and the first refresh, at 5 s, comes 4 s
  // after it.
  void Start() {
    provider_->Start();
    bed_.Settle();
    bed_.Pass(1s);  // the first sweep's set-up reads, 40 ms apart
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    const auto snapshot = manager_.Snapshot();
    for (const auto& light : *snapshot) ids.push_back(light->Id());
    return ids;
  }
  // Null both for an unknown id and for a light that is not a T.
  template <class T = core::ILight>
  std::shared_ptr<T> Light(const std::string& id) const {
    const auto snapshot = manager_.Snapshot();
    for (const auto& light : *snapshot) {
      if (light->Id() == id) return std::dynamic_pointer_cast<T>(light);
    }
    return nullptr;
  }
  std::size_t Count(SightingStage stage) const { return sightings_->Count(stage); }

  // The loops' pauses; a test shortens them before Make.
  LitraLightProvider::Options intervals_;
  testing::LitraTestBed bed_;
  core::LightManager manager_{[](std::string_view) {}};
  std::shared_ptr<testing::InMemorySettingsService> settings_ =
      std::make_shared<testing::InMemorySettingsService>();
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  // Declared after the bed and the manager it was given, so it is destroyed before them.
  std::unique_ptr<LitraLightProvider> provider_;
  testing::TraceRecorder trace_;
};

TEST_F(LitraLightProviderTest, ABeamLxBecomesALightAndItsBacklight) {
  // 215 lm is the middle of the Beam LX's 30 to 400 lm: (215 - 30) / 370 = 50 %, the brightness
  // expected below.
  FakeLitra beam({.state = {.Lumens = 215, .Kelvin = 3000, .BacklightPercent = 40, .On = true}});
  beam.PlugInto(*bed_.devices);
  MakeOverDevices();
  Start();
  ASSERT_THAT(Ids(), ElementsAre(kBeam, kBacklight));
  auto light = Light<LitraLight>(kBeam);
  EXPECT_EQ(light->Name(), "Logi Litra Beam LX");
  EXPECT_EQ(light->Model(), "Litra Beam LX");
  EXPECT_EQ(light->Icon(), core::LightIcon::LitraBeam);
  EXPECT_TRUE(light->IsOn());
  EXPECT_EQ(light->Brightness(), 50);
  EXPECT_EQ(light->Temperature(), 3000);
  auto backlight = Light<LitraBacklight>(kBacklight);
  EXPECT_EQ(backlight->Name(), "Logi Litra Beam LX backlight");
  EXPECT_EQ(backlight->Brightness(), 40);
  // The device is on, but the backlight's power and colour come from settings, not from the
  // device; with none saved it shows as off and white.
  EXPECT_FALSE(backlight->IsOn());
  EXPECT_EQ(backlight->Colour(), (util::Color{255, 255, 255, 255}));
  EXPECT_THAT(
      trace_.Lines(),
      Contains("[litra litra-c903-2220AB01-backlight] backlight adopted: brightness feature at "
               "0x0A, zone feature at 0x0C; device reported brightness 40%, in 40 ms"));
  EXPECT_THAT(trace_.Lines(),
              Contains("[litra litra-c903-2220AB01-backlight] power and colour shown as off, "
                       "#FFFFFF from settings, off and white when none was saved"));
  EXPECT_THAT(trace_.Lines(), Contains("[litra litra-c903-2220AB01-backlight] backlight card "
                                       "added beside litra-c903-2220AB01"));
}

TEST_F(LitraLightProviderTest, AGlowWithoutBacklightFeaturesIsOneLight) {
  FakeLitra glow({.product_id = 0xC900, .kit_serial = "G1", .backlight = false});
  glow.PlugInto(*bed_.devices);
  MakeOverDevices();
  Start();
  EXPECT_THAT(Ids(), ElementsAre("litra-c900-G1"));
  EXPECT_THAT(trace_.Lines(),
              Contains("[litra litra-c900-G1] backlight not adopted: the device did not report "
                       "both backlight features (0x8040 and 0x8081)"));
}

TEST_F(LitraLightProviderTest, SweepsComeEvery3sAndEarlierWhenTheDevicesChange) {
  auto discovery = std::make_shared<CountingDiscovery>(LitraHid::CreateDiscovery(bed_.Context()));
  Make(discovery, LitraHid::LinkOpener(bed_.Context()));
  provider_->Start();
  // A second Start adds no second loop: the count below stays at one sweep.
  provider_->Start();
  bed_.Settle();
  EXPECT_EQ(discovery->sweeps, 1);
  bed_.Pass(2999ms);
  EXPECT_EQ(discovery->sweeps, 1);
  bed_.Pass(1ms);
  EXPECT_EQ(discovery->sweeps, 2);
  bed_.Pass(1s);
  // Some device came: the list says it changed, and the sweep runs at once.
  bed_.devices->Plug({.VendorId = 0x1234, .ProductId = 1, .Path = "/fake/keyboard"}, {});
  bed_.Settle();
  // The early sweep came 1 s after the second one, and for a device that is no Litra: the change
  // itself wakes the loop, whatever was plugged in.
  EXPECT_EQ(discovery->sweeps, 3);
  // The next one keeps its 3 s after the early one.
  bed_.Pass(2999ms);
  // The old rhythm's slot, 2 s after the early sweep, has passed without a sweep; had the timer
  // not restarted, the count would be 4 already.
  EXPECT_EQ(discovery->sweeps, 3);
  bed_.Pass(1ms);
  EXPECT_EQ(discovery->sweeps, 4);
}

TEST_F(LitraLightProviderTest, UnplugAndReplugAtOnePathRemovesBothAndAddsThemBackUnderTheSameIds) {
  FakeLitra beam;
  beam.PlugInto(*bed_.devices);
  MakeOverDevices();
  Start();
  const auto before = Light(kBeam);
  bed_.devices->Unplug(beam.GetOptions().path);
  // This ends 2 s after the start, short of the 3 s sweep, so the removal shows that unplugging
  // wakes the sweep.
  bed_.Pass(1s);
  EXPECT_THAT(Ids(), IsEmpty());
  EXPECT_THAT(trace_.Lines(), Contains("[litra litra-c903-2220AB01-backlight] backlight card "
                                       "removed: litra-c903-2220AB01 is gone or changed link"));
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
  beam.PlugInto(*bed_.devices);
  bed_.Pass(1s);
  EXPECT_THAT(Ids(), ElementsAre(kBeam, kBacklight));
  // Same id, different object: `before` keeps the old light alive, so the new one cannot share its
  // address.
  EXPECT_NE(Light(kBeam), before);
}

TEST_F(LitraLightProviderTest, ALightThatMovedToAnotherPathIsMadeAnew) {
  FakeLitra first({.path = "/fake/hidraw0"});
  first.PlugInto(*bed_.devices);
  MakeOverDevices();
  Start();
  const auto before = Light(kBeam);
  // The clock is not moved between unplugging and plugging in, so the sweep meets the light under
  // an unchanged id and a new path.
  bed_.devices->Unplug("/fake/hidraw0");
  FakeLitra moved({.path = "/fake/hidraw7"});
  moved.PlugInto(*bed_.devices);
  bed_.Pass(1s);
  EXPECT_THAT(Ids(), ElementsAre(kBeam, kBacklight));
  EXPECT_NE(Light(kBeam), before);
}

TEST_F(LitraLightProviderTest, BluetoothAndUsbLinksOfOneSerialGiveOneUsbLight) {
  // The Bluetooth path sorts before the USB one and is plugged in first, so a provider that kept
  // the first link found would fail here. Both fakes carry the default serial, which is what makes
  // them one light.
  FakeLitra bluetooth({.product_id = 0xB903, .path = "/fake/a-bt"});
  FakeLitra usb({.product_id = 0xC903, .path = "/fake/b-usb"});
  bluetooth.PlugInto(*bed_.devices);
  usb.PlugInto(*bed_.devices);
  MakeOverDevices();
  Start();
  ASSERT_THAT(Ids(), ElementsAre(kBeam, kBacklight));
  EXPECT_EQ(Light(kBeam)->Connectivity(), core::Connectivity::Usb);
  // The link not chosen gets no report, not even a set-up read.
  EXPECT_EQ(bluetooth.Log().Count(), 0u);
  bed_.Run(Light(kBeam)->SetIsOnAsync(true, {}));
  bed_.Pass(1s);
  EXPECT_TRUE(usb.State().On);
  EXPECT_FALSE(bluetooth.State().On);
}

TEST_F(LitraLightProviderTest, AFailingListingKeepsEveryLightAndIsReported) {
  FakeLitra beam;
  beam.PlugInto(*bed_.devices);
  MakeOverDevices();
  Start();
  // From 1 s to 10 s the sweeps at 3, 6 and 9 s fail, hence three sightings. A failed listing says
  // nothing about which devices are gone, so none is removed.
  bed_.devices->FailListings(-1);
  bed_.Pass(9s);
  EXPECT_THAT(Ids(), ElementsAre(kBeam, kBacklight));
  // The backlight card belongs to its device and has no entry of its own here.
  EXPECT_EQ(provider_->DeviceIds(), std::vector<std::string>{kBeam});
  ASSERT_EQ(Count(SightingStage::Discovery), 3u);
  EXPECT_EQ(sightings_->All()[0].kind, SightingKind::Failed);
  EXPECT_EQ(sightings_->All()[0].payload, nullptr);
  bed_.devices->FailListings(0);
  bed_.Pass(3s);
  EXPECT_EQ(Count(SightingStage::Discovery), 3u);
}

TEST_F(LitraLightProviderTest, ASetUpThatFailsHalfWayLeavesNoConnectionOpen) {
  FakeLitra beam;
  beam.PlugInto(*bed_.devices);
  // The link is already open when loading the saved state throws, so the provider has to close it
  // on the way out.
  MakeOverDevices(std::make_shared<BrokenSettings>());
  Start();
  EXPECT_THAT(Ids(), IsEmpty());
  // Proves that a connection was opened at all; otherwise zero open ones would say nothing.
  EXPECT_GE(bed_.devices->OpensAt(beam.GetOptions().path), 1u);
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
  EXPECT_GE(Count(SightingStage::Discovery), 1u);
  bed_.Pass(3s);
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
}

TEST_F(LitraLightProviderTest, AFailedBacklightCheckIsAskedAgainNextSweep) {
  auto silent = std::make_shared<std::atomic<bool>>(true);
  FakeLitra beam;
  beam.PlugInto(*bed_.devices, [silent](hid::HidResponder inner) -> hid::HidResponder {
    return [silent, inner](std::span<const std::uint8_t> r) {
      // Root lookups go to feature index 0 with the feature id from byte 4 on, high byte first:
      // both 0x8040 and 0x8081 start with 0x80. Other requests are still answered, so only the
      // backlight check fails.
      const bool backlight_lookup = r[2] == 0 && r[4] == 0x80;
      // An empty answer list is silence, which ends as the timeout quoted in the trace line below.
      return backlight_lookup && *silent ? std::vector<testing::HidReport>{} : inner(r);
    };
  });
  MakeOverDevices();
  Start();
  EXPECT_THAT(Ids(), ElementsAre(kBeam));
  EXPECT_THAT(trace_.Lines(),
              Contains("[litra litra-c903-2220AB01] backlight not adopted yet: the backlight check "
                       "failed, HidTimeoutError: Root.getFeature(0x8040) got no answer; asking "
                       "again next sweep"));
  *silent = false;
  bed_.Pass(3s);
  EXPECT_THAT(Ids(), ElementsAre(kBeam, kBacklight));
  // A further sweep must not add the backlight a second time.
  bed_.Pass(3s);
  EXPECT_THAT(Ids(), ElementsAre(kBeam, kBacklight));
}

TEST_F(LitraLightProviderTest, NoRefreshReadWhileAWriteIsOutstanding) {
  testing::TimedReportLog log(bed_.clock);
  FakeLitra beam;
  beam.PlugInto(*bed_.devices, log.Recorder());
  MakeOverDevices();
  const core::TimePoint start = bed_.clock.Now();
  Start();
  // Stops 20 ms short of the 5 s refresh. The power report goes out at 4.98 s and the brightness
  // 40 ms later at 5.02 s, so the refresh falls between the two.
  bed_.Pass(start + 5s - 20ms - bed_.clock.Now());
  auto light = Light<LitraLight>(kBeam);
  log.Clear();
  bed_.Run(light->SetIsOnAsync(true, {}));
  bed_.Run(light->SetBrightnessAsync(80, {}));  // waits 40 ms behind the power report
  bed_.Pass(1s);  // the refresh comes at 5 s, while the brightness is still outstanding
  for (const auto& e : log.Entries()) {
    // The condition groups as (function 0x1C at index 6) ? value is on : function is 0x4C, so a
    // report with another function byte, such as a state read, fails here.
    EXPECT_TRUE(e.report[3] == 0x1C && e.report[2] == 6 ? e.report[4] == 1 : e.report[3] == 0x4C)
        << HidppReport::Hex(e.report, 6);
  }
  EXPECT_EQ(log.Entries().size(), 2u);
  // The next refresh reads again; the device's own change shows once the writes settled.
  beam.Device().Set({.Lumens = 30, .Kelvin = 6500, .BacklightPercent = 70, .On = true});
  bed_.Pass(5s);
  // 30 lm is the bottom of the range and reads as 0 %, although the light is on.
  EXPECT_EQ(light->Brightness(), 0);
  EXPECT_EQ(light->Temperature(), 6500);
  EXPECT_EQ(Light(kBacklight)->Brightness(), 70);
  EXPECT_THAT(trace_.Lines(),
              Contains("[litra litra-c903-2220AB01-backlight] device reported brightness 70%"));
}

TEST_F(LitraLightProviderTest, FailedWritesAndReadsAreReportedWithTheDevice) {
  auto failing = std::make_shared<std::atomic<bool>>(false);
  FakeLitra beam;
  beam.PlugInto(*bed_.devices, [failing](hid::HidResponder inner) -> hid::HidResponder {
    return [failing, inner](std::span<const std::uint8_t> r) -> std::vector<testing::HidReport> {
      // Throws for reads and writes alike, but only once the flag is set, after the set-up has
      // succeeded.
      if (*failing) throw hid::HidIoError("device stalled");
      return inner(r);
    };
  });
  MakeOverDevices();
  Start();
  *failing = true;
  bed_.Run(Light(kBeam)->SetBrightnessAsync(30, {}));
  bed_.Pass(5s);
  ASSERT_EQ(Count(SightingStage::Write), 1u);
  ASSERT_GE(Count(SightingStage::Refresh), 1u);
  // Kept as a local so that the reference found next stays valid.
  const std::vector<testing::RecordedSighting> all = sightings_->All();
  const testing::RecordedSighting& write = *std::find_if(
      all.begin(), all.end(), [](auto& s) { return s.stage == SightingStage::Write; });
  EXPECT_EQ(write.brand, core::LightBrand::Litra);
  EXPECT_EQ(write.kind, SightingKind::Failed);
  EXPECT_EQ(write.model, "Litra Beam LX");
  EXPECT_EQ(write.PayloadAs<LitraHidPayload>(), *LitraHidPayload::Create(0x046D, 0xC903, 20));
  EXPECT_EQ(FailureText(write.failure), "HidIoError: device stalled");
  // A device that stops answering stays listed as long as the sweeps still find it.
  EXPECT_THAT(Ids(), ElementsAre(kBeam, kBacklight));
}

TEST_F(LitraLightProviderTest, ABacklightReadFailureIsLoggedOncePerText) {
  auto failing = std::make_shared<std::atomic<bool>>(false);
  FakeLitra beam;
  beam.PlugInto(*bed_.devices, [failing](hid::HidResponder inner) -> hid::HidResponder {
    return [failing, inner](std::span<const std::uint8_t> r) -> std::vector<testing::HidReport> {
      // Index 10 is the backlight's brightness feature (0x0A in the adoption line), so the light's
      // own reads keep working.
      if (*failing && r[2] == 10) throw hid::HidIoError("backlight stalled");
      return inner(r);
    };
  });
  MakeOverDevices();
  Start();
  *failing = true;
  // The refreshes at 5 s and 10 s both fail: two sightings are reported, but the repeated text is
  // logged once.
  bed_.Pass(10s);
  EXPECT_EQ(trace_.Matching("backlight read failed").size(), 1u);
  EXPECT_EQ(trace_.Matching("backlight read failed")[0],
            "[litra litra-c903-2220AB01-backlight] backlight read failed, HidIoError: backlight "
            "stalled");
  EXPECT_EQ(Count(SightingStage::Refresh), 2u);
}

TEST_F(LitraLightProviderTest, DisposalStopsTheLoopsAndLeavesTheLightsListed) {
  FakeLitra beam;
  beam.PlugInto(*bed_.devices);
  MakeOverDevices();
  Start();
  bed_.Run(provider_->DisposeAsync());
  // Taken after disposal ended; 10 s would otherwise bring at least three more sweeps.
  const int listings = bed_.devices->Listings();
  bed_.Pass(10s);
  EXPECT_EQ(bed_.devices->Listings(), listings);
  EXPECT_THAT(Ids(), ElementsAre(kBeam, kBacklight));
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
  // A light that outlived its entry drops what it is asked quietly.
  bed_.Run(Light(kBeam)->SetBrightnessAsync(40, {}));
  // Asking a disposed writer for a confirmation gives false instead of waiting, and adds no second
  // trace line.
  EXPECT_FALSE(bed_.Run(Light<LitraLight>(kBeam)->ConfirmPowerWriteAsync(true, {})));
  EXPECT_THAT(trace_.Matching("request dropped"),
              ElementsAre("[litra litra-c903-2220AB01] brightness request dropped: the light's "
                          "writer is disposed"));
  // Already disposed, so the fixture's destructor must find no provider.
  provider_.reset();
}

// Lights driven and a device unplugged and plugged back while short loops run: writes, sweeps
// and refreshes interleave round by round, and the end leaves every light back and no link open.
TEST_F(LitraLightProviderTest, DrivingAndUnpluggingWhileTheLoopsRunEndsCleanly) {
  intervals_ = {.sweep_interval = 20ms, .refresh_interval = 30ms};
  FakeLitra first({.path = "/fake/hidraw0", .kit_serial = "A"});
  FakeLitra second(
      {.product_id = 0xC900, .path = "/fake/hidraw1", .kit_serial = "B", .backlight = false});
  first.PlugInto(*bed_.devices);
  second.PlugInto(*bed_.devices);
  MakeOverDevices();
  Start();
  const auto all =
      ::testing::UnorderedElementsAre("litra-c903-A", "litra-c903-A-backlight", "litra-c900-B");
  ASSERT_THAT(Ids(), all);
  for (int round = 0; round < 20; ++round) {
    // The snapshot holds its lights for the whole round, so one removed meanwhile can still be
    // driven.
    const auto snapshot = manager_.Snapshot();
    for (const auto& light : *snapshot) {
      bed_.Run(light->SetBrightnessAsync(round * 5, {}));
      bed_.Run(light->SetIsOnAsync(round % 2 == 0, {}));
    }
    // Rounds 0, 5, 10 and 15 pull the first device out and rounds 2, 7, 12 and 17 put it back, so
    // two rounds in five run without it.
    if (round % 5 == 0) bed_.devices->Unplug("/fake/hidraw0");
    if (round % 5 == 2) first.PlugInto(*bed_.devices);
    bed_.Pass(10ms);
  }
  first.PlugInto(*bed_.devices);
  bed_.Pass(1s);
  EXPECT_THAT(Ids(), all);
  // Round 19 is odd and therefore asked for off.
  EXPECT_FALSE(second.State().On) << "the last round's power write reached the device";
  bed_.Run(provider_->DisposeAsync());
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
  provider_.reset();
}

// The fake Beam LX of mock pairing, end to end through the provider.
class MockLitraProviderTest : public LitraLightProviderTest {
 protected:
  MockLitraProviderTest() {
    // Passed as a function, not a value, so that clearing mock_pairing_ later takes the fake away.
    mock_ = std::make_shared<MockLitra>([this] { return mock_pairing_.load(); }, bed_.Executor(),
                                        LitraHid::LinkOpener(bed_.Context()));
    Make(std::make_shared<MockLitra::Discovery>(LitraHid::CreateDiscovery(bed_.Context()), mock_),
         mock_->LinkOpener());
  }
  std::atomic<bool> mock_pairing_{true};
  std::shared_ptr<MockLitra> mock_;
};

TEST_F(MockLitraProviderTest, TheFakeAppearsAtItsStateAndTakesWrites) {
  Start();
  const std::string id = "litra-c903-MOCKBEAMLX01";
  ASSERT_THAT(Ids(), ElementsAre(id, id + "-backlight"));
  auto light = Light<LitraLight>(id);
  EXPECT_EQ(light->Name(), "Logi Litra Beam LX");
  EXPECT_EQ(light->Brightness(), 24);
  EXPECT_EQ(light->Temperature(), 4500);
  EXPECT_FALSE(light->IsOn());
  auto backlight = Light<LitraBacklight>(id + "-backlight");
  EXPECT_EQ(backlight->Brightness(), 50);
  EXPECT_THAT(trace_.Lines(),
              Contains("[litra litra-c903-MOCKBEAMLX01-backlight] power and colour shown as off, "
                       "#FFFFFF and not kept: Mock pairing persists nothing"));

  bed_.Run(light->SetBrightnessAsync(25, {}));
  bed_.Run(light->SetTemperatureAsync(2850, {}));
  bed_.Pass(1s);
  // 25 % of the 370 lm span is 92.5, rounded to the even 92: 30 + 92 = 122 lm. 2850 K likewise
  // goes out as 2800.
  EXPECT_EQ(mock_->State().Lumens, 122);
  EXPECT_EQ(mock_->State().Kelvin, 2800);
  auto link = mock_->CreateLink(MockLitra::Device());
  EXPECT_EQ(bed_.Run(LitraStateReader::ReadAsync(link, MockLitra::Model(), {})).BrightnessPercent,
            25);
  bed_.Run(link->DisposeAsync());
  bed_.Pass(10s);  // refreshes read back what the device holds
  // 122 lm reads back as 92 / 370 = 24.9 %, rounded to 25, so the refreshes leave the shown
  // brightness alone. The temperature does move, from the asked 2850 to the sent 2800.
  EXPECT_EQ(light->Brightness(), 25);
  EXPECT_EQ(light->Temperature(), 2800);
  // Nothing was saved, although the provider was given a working store.
  EXPECT_TRUE(settings_->Values().empty());

  mock_pairing_ = false;
  bed_.Pass(3s);
  EXPECT_THAT(Ids(), IsEmpty());
}

}  // namespace
}  // namespace lumora::litra

namespace lumora::litra {
namespace {

using namespace std::chrono_literals;
using testing::FakeLitra;

// The same run on the engine's real pools and clock: its point is the threads racing, which the
// sanitizers watch, so it stays in real time.
TEST(LitraLightProviderOnPoolsTest, DrivingAndUnpluggingWhileTheLoopsRunEndsCleanly) {
  // The runtime and the clock come before the objects that refer to them: the context keeps the
  // clock's address, and the provider is given both.
  core::Runtime runtime(2, 2);
  core::SystemClock clock;
  auto devices = std::make_shared<testing::ScriptedHidDeviceList>();
  const LitraHidContext context{devices, runtime.BlockingExecutor(), &clock};
  FakeLitra first({.path = "/fake/hidraw0", .kit_serial = "A"});
  FakeLitra second(
      {.product_id = 0xC900, .path = "/fake/hidraw1", .kit_serial = "B", .backlight = false});
  first.PlugInto(*devices, {}, std::chrono::milliseconds(1));
  second.PlugInto(*devices, {}, std::chrono::milliseconds(1));
  core::LightManager manager{[](std::string_view) {}};
  LitraLightProvider provider(manager, LitraHid::CreateDiscovery(context),
                              LitraHid::LinkOpener(context), runtime.GetExecutor(), clock,
                              {.sweep_interval = 20ms,
                               .refresh_interval = 30ms,
                               .sightings = std::make_shared<testing::RecordingSightings>()});
  provider.Start();
  // The three are the first device, its backlight and the second device. Real time gives no fixed
  // moment for the first sweep, so the test polls.
  ASSERT_TRUE(testing::Eventually([&] { return manager.Snapshot()->size() == 3; }));
  for (int round = 0; round < 20; ++round) {
    const auto snapshot = manager.Snapshot();
    for (const auto& light : *snapshot) {
      core::BlockOn(runtime.GetExecutor(), light->SetBrightnessAsync(round * 5, {}));
      core::BlockOn(runtime.GetExecutor(), light->SetIsOnAsync(round % 2 == 0, {}));
    }
    if (round % 5 == 0) devices->Unplug("/fake/hidraw0");
    if (round % 5 == 2) first.PlugInto(*devices, {}, std::chrono::milliseconds(1));
    std::this_thread::sleep_for(10ms);
  }
  first.PlugInto(*devices, {}, std::chrono::milliseconds(1));
  EXPECT_TRUE(testing::Eventually([&] { return manager.Snapshot()->size() == 3; }));
  // Ends the loops before the connections are counted and before the pools stop, since
  // DisposeAsync itself needs a running executor.
  core::BlockOn(runtime.GetExecutor(), provider.DisposeAsync());
  EXPECT_EQ(devices->OpenConnections(), 0u);
  // The pools stop before the objects their last handlers may still reach are destroyed.
  runtime.Shutdown();
}

}  // namespace
}  // namespace lumora::litra
