/*
 * Tests the layout rule and the discovery sweep against a fake light. The descriptor tests send
 * the fake's report descriptor through the real Describe, compare the result with the expected
 * record, and then alter one property at a time. The fixture tests run Discover over a fake device
 * list and check the devices returned, the sightings recorded and the trace lines written.
 */
#include "engine/lights/elgato/usb/elgato_usb_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/lights/elgato/elgato_sightings.h"
#include "testing/hid/fake_elgato_usb_light.h"
#include "testing/recording_sightings.h"
#include "testing/trace_recorder.h"

namespace lumora::elgato {
namespace {

using ::testing::ElementsAre;
using testing::FakeElgatoUsbLight;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// No lengths are set here, so the 512, 512 and 0 that the first test expects must come from
// SetReportDescriptor.
ElgatoUsbDescriptor Mk2() {
  hid::HidDeviceInfo info;
  info.SetReportDescriptor(FakeElgatoUsbLight::Descriptor(FakeElgatoUsbLight::Layout::AirMk2));
  return HidElgatoUsbDiscovery::Describe(info);
}

TEST(ElgatoUsbDescriptorTest, OurParserReadsTheAirMk2Layout) {
  // The field reads as 8 bits, 511 elements, flags 2; with the id byte that gives 1 + 511 = 512
  // bytes.
  const ElgatoUsbReport report{.ReportId = 2, .Length = 512, .Fields = {{8, 511, 2}}};
  const ElgatoUsbDescriptor expected{.ReportsUseId = true,
                                     .InputReportLength = 512,
                                     .OutputReportLength = 512,
                                     .FeatureReportLength = 0,
                                     .Collections = {{.CollectionType = 1,
                                                      .Usages = {0x000C0001},
                                                      .InputReports = {report},
                                                      .OutputReports = {report},
                                                      .FeatureReportCount = 0}}};
  EXPECT_EQ(Mk2(), expected);
  EXPECT_TRUE(Mk2().IsSupported());
}

TEST(ElgatoUsbDescriptorTest, EveryDepartureFromTheLayoutIsUnsupported) {
  // Each case breaks one condition and leaves the others intact. "64-byte input", for example,
  // changes the interface's length while the report itself still says 512, so it is the interface
  // length test that must refuse it. "Two usages" repeats the accepted usage, so the refusal rests
  // on the count.
  const std::vector<std::pair<std::string, std::function<void(ElgatoUsbDescriptor&)>>> cases = {
      {"no report ids", [](auto& d) { d.ReportsUseId = false; }},
      {"64-byte input", [](auto& d) { d.InputReportLength = 64; }},
      {"a feature report length", [](auto& d) { d.FeatureReportLength = 8; }},
      {"two collections", [](auto& d) { d.Collections.push_back(d.Collections[0]); }},
      {"a physical collection", [](auto& d) { d.Collections[0].CollectionType = 0; }},
      {"another usage", [](auto& d) { d.Collections[0].Usages = {0xFF430001}; }},
      {"two usages", [](auto& d) { d.Collections[0].Usages.push_back(0x000C0001); }},
      {"a feature report", [](auto& d) { d.Collections[0].FeatureReportCount = 1; }},
      {"report id 3", [](auto& d) { d.Collections[0].InputReports[0].ReportId = 3; }},
      {"two output reports",
       [](auto& d) {
         // The copy is a valid report in itself, so only the rule of exactly one report can refuse
         // it.
         d.Collections[0].OutputReports.push_back(d.Collections[0].OutputReports[0]);
       }},
      {"a constant field", [](auto& d) { d.Collections[0].InputReports[0].Fields[0].Flags = 3; }},
      {"16-bit elements",
       [](auto& d) { d.Collections[0].OutputReports[0].Fields[0].ElementBits = 16; }},
      {"510 elements",
       [](auto& d) { d.Collections[0].OutputReports[0].Fields[0].ElementCount = 510; }},
  };
  for (const auto& [name, change] : cases) {
    // A fresh descriptor for each case keeps one change from masking the next.
    ElgatoUsbDescriptor d = Mk2();
    change(d);
    EXPECT_FALSE(d.IsSupported()) << name;
  }
}

// discovery_ is built from devices_ and sightings_, so it must stay declared after them.
class ElgatoUsbDiscoveryTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::FakeElgatoUsbDevices> devices_ =
      std::make_shared<testing::FakeElgatoUsbDevices>();
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
  HidElgatoUsbDiscovery discovery_{devices_, sightings_};
  testing::TraceRecorder trace_;
};

// A light without a usable serial is still listed, since discovery judges the layout alone; the
// provider refuses it later, when IdFor finds no id.
TEST_F(ElgatoUsbDiscoveryTest, SerialsAreTrimmedAndBlankOnesAreNone) {
  devices_->Plug("/dev/hidraw1", "  BW01  ");
  devices_->Plug("/dev/hidraw2", "   ");
  devices_->Plug("/dev/hidraw3", std::nullopt);
  EXPECT_THAT(discovery_.Discover(), ElementsAre(ElgatoUsbDevice{"/dev/hidraw1", "BW01"},
                                                 ElgatoUsbDevice{"/dev/hidraw2", std::nullopt},
                                                 ElgatoUsbDevice{"/dev/hidraw3", std::nullopt}));
  // Supported devices leave no sighting, not even when the serial is missing.
  EXPECT_THAT(sightings_->All(), IsEmpty());
}

TEST_F(ElgatoUsbDiscoveryTest, ASixtyFourByteDeviceIsLoggedOnceAndSightedEverySweep) {
  devices_->Plug("/dev/hidraw4", "BW04", FakeElgatoUsbLight::Layout::SixtyFourByte);
  // The three sweeps share one discovery object, because the memory of paths already logged lives
  // in it.
  for (int sweep = 0; sweep < 3; ++sweep) EXPECT_THAT(discovery_.Discover(), IsEmpty());
  EXPECT_THAT(trace_.Matching("[elgato-usb] /dev/hidraw4: ignored, its HID report layout is not "
                              "the Air MK.2's"),
              SizeIs(1));
  const auto all = sightings_->All();
  // One sighting for each of the three sweeps, against the single trace line above.
  ASSERT_THAT(all, SizeIs(3));
  for (const auto& s : all) {
    EXPECT_EQ(s.kind, core::SightingKind::Unsupported);
    EXPECT_EQ(s.stage, core::SightingStage::Discovery);
    const auto payload = s.PayloadAs<ElgatoUsbPayload>();
    ASSERT_TRUE(payload);
    // The payload gives the usage page, the upper half of 0x000C0001, as four hex digits. It is
    // the same page the supported layout has, so this device is not refused for its page.
    EXPECT_EQ(payload->usage_pages, std::vector<std::string>{"000C"});
  }
}

}  // namespace
}  // namespace lumora::elgato
