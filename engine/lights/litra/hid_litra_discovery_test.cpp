/*
 * Drives the discovery over a fake device list and checks what a sweep returns, how many reports
 * reach the device, what is logged and which sightings are made. State kept between sweeps, such
 * as cached serials and reported paths, is tested by sweeping again with the same discovery. A
 * second fixture sets the mock light beside the real discovery and sends commands through the
 * links that the mock creates.
 */
#include "engine/lights/litra/hid_litra_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/lights/litra/litra_readers.h"
#include "engine/lights/litra/mock_litra.h"
#include "engine/net/hid/hid_errors.h"
#include "testing/hid/litra_test_bed.h"
#include "testing/recording_sightings.h"
#include "testing/trace_recorder.h"

namespace lumora::litra {
namespace {

using ::testing::ElementsAre;
using testing::FakeLitra;
using ::testing::Field;
using ::testing::IsEmpty;

// The bed and the sightings come before the discovery, whose initializer uses both, since members
// are built in the order they are declared.
class HidLitraDiscoveryTest : public ::testing::Test {
 protected:
  std::vector<LitraDevice> Sweep() { return bed_.Run(discovery_.DiscoverAsync({})); }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& d : Sweep()) ids.push_back(d.Id);
    return ids;
  }

  testing::LitraTestBed bed_;
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  HidLitraDiscovery discovery_{bed_.devices, bed_.Executor(), sightings_};
  testing::TraceRecorder trace_;
};

TEST_F(HidLitraDiscoveryTest, AGlowWithASystemSerialIsNamedWithoutAskingTheDevice) {
  // The blanks show where trimming happens: the ID has ABC, while the Serial field keeps the
  // system's text as it came.
  FakeLitra glow(
      {.product_id = 0xC900, .path = "/dev/hidraw4", .kit_serial = "  ABC ", .backlight = false});
  glow.PlugInto(*bed_.devices);
  const std::vector<LitraDevice> found = Sweep();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (LitraDevice{.Id = "litra-c900-ABC",
                                   .Name = "Logi Litra Glow",
                                   .ProductId = 0xC900,
                                   .DevicePath = "/dev/hidraw4",
                                   .OutputReportLength = 20,
                                   .Serial = "  ABC ",
                                   .IsMock = false}));
  EXPECT_EQ(glow.Log().Count(), 0u);
}

TEST_F(HidLitraDiscoveryTest, BothProductIdsOfABeamLxGiveTheSameId) {
  FakeLitra usb({.product_id = 0xC903, .path = "/fake/usb", .kit_serial = "2220AB01"});
  FakeLitra bluetooth({.product_id = 0xB903, .path = "/fake/bt", .kit_serial = "2220AB01"});
  bluetooth.PlugInto(*bed_.devices);
  usb.PlugInto(*bed_.devices);
  // Both interfaces are listed under one ID: discovery maps 0xB903 to c903 but does not merge the
  // entries.
  EXPECT_THAT(Ids(), ElementsAre("litra-c903-2220AB01", "litra-c903-2220AB01"));
}

TEST_F(HidLitraDiscoveryTest, OnlyTheHidppInterfaceOfALightCounts) {
  // The consumer interface has the same product and serial, is plugged first and has the path that
  // sorts first, so taking the first match would give the wrong one.
  bed_.devices->Plug(FakeLitra::ConsumerInterface(0xC901, "/fake/a-consumer", "S1"), {});
  FakeLitra beam(
      {.product_id = 0xC901, .path = "/fake/b-hidpp", .kit_serial = "S1", .backlight = false});
  beam.PlugInto(*bed_.devices);
  const std::vector<LitraDevice> found = Sweep();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].DevicePath, "/fake/b-hidpp");
}

TEST_F(HidLitraDiscoveryTest, AnInterfaceWithoutUsagesCountsOnlyWithTwentyByteReports) {
  // With no usage in the descriptor the lengths decide: 19 data bytes and the ID byte make 20 and
  // pass, while 63 and the ID byte make 64 and do not.
  const auto plain = [](std::string path, std::uint8_t count) {
    hid::HidDeviceInfo info{
        .VendorId = 0x046D, .ProductId = 0xC900, .Path = std::move(path), .Serial = "P"};
    // Report ID 0x11, `count` bytes in and out, no usage at all.
    info.SetReportDescriptor(
        std::vector<std::uint8_t>{0x85, 0x11, 0x75, 0x08, 0x95, count, 0x81, 0x02, 0x91, 0x02});
    return info;
  };
  bed_.devices->Plug(plain("/fake/twenty", 19), {});
  bed_.devices->Plug(plain("/fake/sixty-four", 63), {});
  const std::vector<LitraDevice> found = Sweep();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].DevicePath, "/fake/twenty");
}

TEST_F(HidLitraDiscoveryTest, UnsupportedLitraProductsAreReportedOnceAndOthersNever) {
  // Three ways to be no light: a product in the Litra block without a model, a Logitech product
  // outside the block, and a Litra product number under another vendor. Only the first earns a
  // sighting.
  bed_.devices->Plug({.VendorId = 0x046D, .ProductId = 0xC9FF, .Path = "/fake/c9ff"}, {});
  bed_.devices->Plug({.VendorId = 0x046D, .ProductId = 0x0A00, .Path = "/fake/headset"}, {});
  bed_.devices->Plug({.VendorId = 0x0FD9, .ProductId = 0xC900, .Path = "/fake/other-vendor"}, {});
  // Three sweeps must still leave a single sighting, since the path is remembered after the first.
  for (int i = 0; i < 3; ++i) EXPECT_THAT(Sweep(), IsEmpty());
  const std::vector<testing::RecordedSighting> sightings = sightings_->All();
  ASSERT_EQ(sightings.size(), 1u);
  EXPECT_EQ(sightings[0].brand, core::LightBrand::Litra);
  EXPECT_EQ(sightings[0].kind, core::SightingKind::Unsupported);
  EXPECT_EQ(sightings[0].stage, core::SightingStage::Discovery);
  EXPECT_EQ(sightings[0].model, std::nullopt);
  EXPECT_EQ(sightings[0].PayloadAs<LitraHidPayload>(), *LitraHidPayload::Create(0x046D, 0xC9FF, 0));
  EXPECT_FALSE(sightings[0].usb_only);
}

TEST_F(HidLitraDiscoveryTest, AMissingSerialIsReadOverHidppOnceAndKeptWhileThePathStays) {
  // The length is given because the text holds zero bytes: 8 characters and 3 zeros are 11 bytes,
  // and without it the string would end at the first zero. Neither the blanks nor the zeros reach
  // the ID.
  FakeLitra beam({.kit_serial = std::nullopt, .hidpp_serial = std::string("  SER123\0\0\0", 11)});
  beam.PlugInto(*bed_.devices);
  EXPECT_THAT(Ids(), ElementsAre("litra-c903-SER123"));
  // Two reports make one serial read: the feature lookup and the read itself. The next sweep uses
  // the cache, so the count stays at 2.
  EXPECT_EQ(beam.Log().Count(), 2u);
  EXPECT_THAT(Ids(), ElementsAre("litra-c903-SER123"));
  EXPECT_EQ(beam.Log().Count(), 2u);
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
  // Gone for one sweep: read again when it is back.
  bed_.devices->Unplug(beam.GetOptions().path);
  // This empty sweep is what drops the cached serial; without it the replugged light would be
  // found with no new reports and the count would stay at 2 instead of reaching 4.
  EXPECT_THAT(Ids(), IsEmpty());
  beam.PlugInto(*bed_.devices);
  EXPECT_THAT(Ids(), ElementsAre("litra-c903-SER123"));
  EXPECT_EQ(beam.Log().Count(), 4u);
}

TEST_F(HidLitraDiscoveryTest, ADeviceThatDoesNotTellItsSerialIsLeftOutAndLoggedOnce) {
  FakeLitra mute({.kit_serial = std::nullopt});
  // The light's responder is swapped for a silent one, so the read ends with no serial rather than
  // an error.
  mute.PlugInto(*bed_.devices, [](hid::HidResponder) { return testing::Silence(); });
  for (int i = 0; i < 3; ++i) EXPECT_THAT(Sweep(), IsEmpty());
  EXPECT_THAT(trace_.Matching("serial read failed"),
              ElementsAre("[litra] serial read failed at /fake/hidraw0, trying again next sweep: "
                          "no answer"));
}

TEST_F(HidLitraDiscoveryTest, AnIoErrorOfTheSerialReadIsLoggedWithItsMessage) {
  FakeLitra stalled({.kit_serial = std::nullopt});
  stalled.PlugInto(*bed_.devices, [](hid::HidResponder) -> hid::HidResponder {
    return [](std::span<const std::uint8_t>) -> std::vector<testing::HidReport> {
      throw hid::HidIoError("device stalled");
    };
  });
  // An I/O error in a serial read costs that light its place in the sweep, whereas the same error
  // from the listing fails the whole sweep.
  EXPECT_THAT(Sweep(), IsEmpty());
  EXPECT_THAT(trace_.Matching("serial read failed"),
              ElementsAre("[litra] serial read failed at /fake/hidraw0, trying again next sweep: "
                          "device stalled"));
}

TEST_F(HidLitraDiscoveryTest, AFailedListingFailsTheSweep) {
  FakeLitra beam;
  beam.PlugInto(*bed_.devices);
  // One listing fails, so the same discovery has to throw once and then find the light in the next
  // sweep.
  bed_.devices->FailListings(1);
  EXPECT_THROW(Sweep(), hid::HidIoError);
  EXPECT_EQ(Sweep().size(), 1u);
}

class MockLitraTest : public ::testing::Test {
 protected:
  testing::LitraTestBed bed_;
  bool mock_pairing_ = false;
  // The predicate reads mock_pairing_ at each call, so a test can flip the flag between sweeps.
  std::shared_ptr<MockLitra> mock_ = std::make_shared<MockLitra>(
      [this] { return mock_pairing_; }, bed_.Executor(),
      [this](const LitraDevice& d) { return LitraHid::OpenLink(d, bed_.Context()); });
  std::shared_ptr<HidLitraDiscovery> real_ = LitraHid::CreateDiscovery(bed_.Context());
  MockLitra::Discovery discovery_{real_, mock_};
  testing::TraceRecorder trace_;
};

TEST_F(MockLitraTest, TheFakeJoinsTheRealDevicesLastWhileMockPairingIsOn) {
  FakeLitra real;
  real.PlugInto(*bed_.devices);
  EXPECT_EQ(bed_.Run(discovery_.DiscoverAsync({})).size(), 1u);
  mock_pairing_ = true;
  const std::vector<LitraDevice> on = bed_.Run(discovery_.DiscoverAsync({}));
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(on[1], MockLitra::Device());
  EXPECT_EQ(on[1].Id, "litra-c903-MOCKBEAMLX01");
  EXPECT_EQ(on[1].Name, "Logi Litra Beam LX");
  EXPECT_TRUE(on[1].IsMock);
  // A further sweep with pairing still on must add no log line: the trace below holds one line for
  // plugging in and one for unplugging.
  bed_.Run(discovery_.DiscoverAsync({}));
  mock_pairing_ = false;
  EXPECT_EQ(bed_.Run(discovery_.DiscoverAsync({})).size(), 1u);
  EXPECT_THAT(trace_.Matching("fake Beam LX"),
              ElementsAre("[litra litra-c903-MOCKBEAMLX01] fake Beam LX plugged in: Mock pairing "
                          "is on",
                          "[litra litra-c903-MOCKBEAMLX01] fake Beam LX unplugged: Mock pairing is "
                          "off"));
}

TEST_F(MockLitraTest, TheFakeAnswersThroughTheRealLinkCode) {
  auto link = mock_->CreateLink(MockLitra::Device());
  // 0x4C is function 4, which sets the lumens, and 0x00D7 is 215. The default is 120, so the 215
  // read back with function 3 (0x3C) shows that the write arrived.
  EXPECT_EQ(bed_.Run(link->SendReportAsync(HidppReport::Build(6, 0x4C, {0x00, 0xD7}), {})),
            LitraAck::Acknowledged);
  const std::optional<Report> lumens =
      bed_.Run(link->QueryReportAsync(HidppReport::Build(6, 0x3C), {}));
  ASSERT_TRUE(lumens.has_value());
  EXPECT_EQ(((*lumens)[4] << 8) | (*lumens)[5], 215);
  const std::optional<Report> backlight =
      bed_.Run(link->QueryReportAsync(HidppReport::Build(10, 0x1C), {}));
  ASSERT_TRUE(backlight.has_value());
  EXPECT_EQ((*backlight)[5], 50);
  // Unknown root functions get no answer; the fake has no device information.
  EXPECT_EQ(bed_.Run(link->QueryReportAsync(HidppReport::Build(0, 0x1C), {})), std::nullopt);
  EXPECT_EQ(bed_.Run(LitraSerialReader::ReadAsync(link, {})), std::nullopt);
  bed_.Run(link->DisposeAsync());
  // Its state outlives the link.
  EXPECT_EQ(mock_->State().Lumens, 215);
}

TEST_F(MockLitraTest, OtherDevicesGetTheRealLink) {
  FakeLitra real;
  real.PlugInto(*bed_.devices);
  auto link = mock_->CreateLink({.DevicePath = real.GetOptions().path});
  // Function 1 with a first value byte of 1 switches the light on; looking at both states
  // afterwards shows which device got the command.
  EXPECT_EQ(bed_.Run(link->SendReportAsync(HidppReport::Build(6, 0x1C, {1}), {})),
            LitraAck::Acknowledged);
  EXPECT_TRUE(real.State().On);
  EXPECT_FALSE(mock_->State().On);
  bed_.Run(link->DisposeAsync());
}

TEST(MockLitraConstructionTest, AMissingPredicateIsRefused) {
  testing::LitraTestBed bed;
  // The first argument is an empty function and the other two are filled in, so the exception
  // comes down to the predicate.
  EXPECT_THROW(MockLitra({}, bed.Executor(), [](const LitraDevice&) { return nullptr; }),
               std::invalid_argument);
}

}  // namespace
}  // namespace lumora::litra
