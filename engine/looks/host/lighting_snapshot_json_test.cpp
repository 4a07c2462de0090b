/*
 * Pins the JSON text of WriteLightingSnapshot down to key order, escapes and number format. The
 * tests write either a default LightingSnapshot or the one built by Sample, then search the raw
 * text where the exact spelling matters and parse it with Boost.JSON where the decoded value
 * matters. The test of non-finite numbers also reads the application log, and it depends on state
 * that lasts for the whole process: a name is warned about once, so no earlier test may use up the
 * names it counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/looks/host/lighting_snapshot.h"
#include "testing/scoped_app_log.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;

// The app's decoder reads the keys in this order; the order is part of the contract.
const std::vector<std::string> kKeys = {"revision",
                                        "status",
                                        "source",
                                        "sources",
                                        "cameras",
                                        "selectedCameraId",
                                        "isCameraPreviewOn",
                                        "cameraSamplerReady",
                                        "isBusy",
                                        "isMeasuring",
                                        "canMeasureAgain",
                                        "progressText",
                                        "progressFraction",
                                        "canApplyOnce",
                                        "canStartContinuous",
                                        "canStopContinuous",
                                        "isContinuousPaused",
                                        "holdCameraSettings",
                                        "canChangeCameraSettings",
                                        "canAdjustSliders",
                                        "exposureUnlocked",
                                        "needsMeasurement",
                                        "recommendsMeasurement",
                                        "showRemeasure",
                                        "calibrationReason",
                                        "brightnessErrorText",
                                        "colourErrorText",
                                        "structureErrorText",
                                        "intensity",
                                        "intensityText",
                                        "selectedPresetName",
                                        "presets",
                                        "lights",
                                        "readingsLabel",
                                        "predicted",
                                        "regions",
                                        "selectedRegion",
                                        "regionEditorId",
                                        "sliders",
                                        "flyoutReady",
                                        "hasProfile",
                                        "canReopenOnLooks",
                                        "successfulMeasurements",
                                        "canApplyDefault",
                                        "defaultPresetId",
                                        "state",
                                        "headline",
                                        "activityStatus",
                                        "previewNotice",
                                        "stateActionLabel",
                                        "measurementSummary",
                                        "measurementPlanText",
                                        "shouldChooseMeasurementLights",
                                        "measuringHeadline",
                                        "measuringDetail",
                                        "measuringLightId",
                                        "inFrameNotice",
                                        "outOfFrameNotice",
                                        "allLightsIncluded",
                                        "measurementNotes",
                                        "isCameraFormatVerified",
                                        "cards",
                                        "selectedRegionIntensity",
                                        "selectedRegionTone",
                                        "canSetRegionTone",
                                        "canSetRegionNeutralTone",
                                        "canSetRegionColour",
                                        "canSetRegionSaturation",
                                        "selectedRegionHue",
                                        "selectedRegionSaturation",
                                        "discs",
                                        "trackedFace",
                                        "brightnessTolerancePercent",
                                        "colourTolerancePercent"};

// Fills just the fields the tests look at; the rest keep their defaults, which some expected
// strings below include. Changing a value here can therefore break several tests.
LightingSnapshot Sample() {
  LightingSnapshot s;
  s.Revision = 7;
  s.Sources = {"Camera", "Simulated"};
  s.SelectedPresetName = "Warm soft \xC2\xB7 Edited";
  s.Lights.push_back(
      {.Id = "a", .Name = "Desk \xF0\x9F\x92\xA1", .Colour = LightingSnapshot::Hex(1, 2, 254)});
  // Name, ToneMinimum and Brightness are left out on purpose of the expected text below, which
  // shows them as "", 0 and 0.
  s.Sliders.push_back({.LightId = "a", .ToneKind = "Kelvin", .ToneMaximum = 6500, .Tone = 4000});
  // One card with a side and one without, so that both the string and the null form of keySide
  // appear in the text.
  s.Cards.push_back({.Id = "sunset", .HasKeySide = true, .KeySide = "Left"});
  s.Cards.push_back({.Id = "daylight"});
  // Computed from fractions as doubles; the products round to exactly 10 and 5, so no trailing
  // digits are expected in the text.
  s.BrightnessTolerancePercent = 0.1 * 100.0;
  s.ColourTolerancePercent = 0.05 * 100.0;
  return s;
}

// A default snapshot is the hardest case for completeness: its optionals are empty and its lists
// have no items, yet each key has to be there.
TEST(LightingSnapshotJsonTest, EveryKeyIsWrittenInOrderEvenWhenNull) {
  const std::string text = WriteLightingSnapshot(LightingSnapshot{});
  const boost::json::object doc = boost::json::parse(text).as_object();
  std::vector<std::string> keys;
  // A parsed Boost.JSON object iterates in the order its keys were inserted, so this vector
  // reflects the order in the text and the comparison checks order as well as presence.
  for (const auto& member : doc) keys.emplace_back(member.key());
  EXPECT_EQ(keys, kKeys);
  // Ties the constant in the header to the real number of keys. A new field needs the writer,
  // kKeys and kKeyCount changed together.
  EXPECT_EQ(static_cast<int>(keys.size()), LightingSnapshot::kKeyCount);
  EXPECT_TRUE(doc.at("selectedCameraId").is_null());
  EXPECT_TRUE(doc.at("trackedFace").is_null());
  // The default is -1, not 0, as 0 would be a valid index into the regions.
  EXPECT_EQ(doc.at("selectedRegion").as_int64(), -1);
  EXPECT_EQ(doc.at("discs").as_array().size(), 0u);
}

TEST(LightingSnapshotJsonTest, TextStaysAsciiWithUpperCaseEscapes) {
  const std::string text = WriteLightingSnapshot(Sample());
  // Rejects control characters too, so the text must be a single line. A byte above 0x7E fails
  // whether char is signed or not: it is then either negative or too large. ASSERT stops at the
  // first bad character instead of printing the whole text for each one.
  for (const char c : text) ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << text;
  // The apostrophe of the fixed notice, the middle dot of " · Edited", a surrogate pair.
  EXPECT_NE(text.find(R"("inFrameNotice":"You\u0027re in frame.)"), std::string::npos);
  EXPECT_NE(text.find(R"("selectedPresetName":"Warm soft \u00B7 Edited")"), std::string::npos);
  // U+1F4A1 lies above U+FFFF and needs two escapes. Less 0x10000 it is 0xF4A1; the upper ten
  // bits, 0x3D, give D83D and the lower ten, 0xA1, give DCA1.
  EXPECT_NE(text.find(R"("name":"Desk \uD83D\uDCA1")"), std::string::npos);
  const auto doc = boost::json::parse(text).as_object();
  // Decoding must give back the original bytes, which shows that the escapes change the spelling
  // and not the content.
  EXPECT_EQ(doc.at("inFrameNotice").as_string(), LightingSnapshot::kInFrameNotice);
  EXPECT_EQ(doc.at("selectedPresetName").as_string(), "Warm soft \xC2\xB7 Edited");
}

TEST(LightingSnapshotJsonTest, ItemsInTheirOrderWithTolerancesAsPercentages) {
  const std::string text = WriteLightingSnapshot(Sample());
  EXPECT_NE(text.find(R"("colour":"#0102FE")"), std::string::npos);
  // Matches from the list's key into its first item, so the order of the members is fixed as well.
  // The whole numbers must appear without a decimal point although the fields are doubles.
  EXPECT_NE(text.find(R"("sliders":[{"lightId":"a","name":"","toneKind":"Kelvin","toneMinimum":0,)"
                      R"("toneMaximum":6500,"brightness":0,"tone":4000,"toneHeader":"",)"),
            std::string::npos)
      << text;
  // The key that follows is part of the search, which proves that the value ends right after
  // "Left".
  EXPECT_NE(text.find(R"("keySide":"Left","isLeftAvailable")"), std::string::npos);
  EXPECT_NE(text.find(R"("hasKeySide":false,"keySide":null,")"), std::string::npos);
  // The closing brace belongs to the expected text: these two keys have to be the last of the
  // document.
  EXPECT_NE(text.find(R"("brightnessTolerancePercent":10,"colourTolerancePercent":5})"),
            std::string::npos)
      << text;
}

// Covers the three outcomes for a number: Tone can't be null and becomes 0, the optional hue
// becomes null, and the finite saturation passes unchanged.
TEST(LightingSnapshotJsonTest, NonFiniteNumbersAreWrittenAsZeroOrNullWithOneWarningEach) {
  testing::ScopedAppLog log;
  LightingSnapshot s = Sample();
  s.Sliders[0].Tone = std::numeric_limits<double>::infinity();
  s.SelectedRegionHue = std::nan("");
  s.SelectedRegionSaturation = 40;
  const std::string first = WriteLightingSnapshot(s);
  // The second write meets the same bad values after their names have been recorded. It must skip
  // the Warning but still replace the numbers, hence the equal texts.
  const std::string second = WriteLightingSnapshot(s);
  EXPECT_EQ(first, second);
  const auto doc = boost::json::parse(first).as_object();
  // as_int64 also checks the spelling: the parser yields an integer for 0 but a double for 0.0.
  EXPECT_EQ(doc.at("sliders").as_array()[0].as_object().at("tone").as_int64(), 0);
  EXPECT_TRUE(doc.at("selectedRegionHue").is_null());
  EXPECT_EQ(doc.at("selectedRegionSaturation").as_int64(), 40);
  // Flushed before Messages is read, so that the counts below don't run ahead of the log.
  core::AppLog::Flush(1s);
  const auto messages = log.Messages();
  // Compares whole messages, so the "[lighting] " prefix and the wording in WarnNonFinite are
  // fixed by this test too.
  const auto count = [&](const std::string& m) {
    return std::count(messages.begin(), messages.end(), m);
  };
  // Two writes but one message: 0 would mean the Warning was lost, 2 that it was repeated.
  EXPECT_EQ(count("[lighting] Lighting snapshot: non-finite value in 'sliders.tone' written as 0"),
            1);
  EXPECT_EQ(
      count(
          "[lighting] Lighting snapshot: non-finite value in 'selectedRegionHue' written as null"),
      1);
}

// The values 0.1, 0.3 and 0.7 have no exact binary form, so a detour through double would show:
// 0.3f would become 0.30000001192092896. The fraction .125 of the timestamp is exact, which keeps
// its expected text short.
TEST(LightingSnapshotJsonTest, OutlinePointsAreWrittenAsSingles) {
  LightingSnapshot s;
  TrackedFaceItem face{.Width = 1280, .Height = 720, .Timestamp = 1767000000.125};
  // Region 0 gets one outline of three points, the last equal to the first. The writer must keep
  // that repeated point, and the four untouched regions must appear as [].
  face.Regions[0] = {{{0.1f, 0.25f}, {0.3f, 0.7f}, {0.1f, 0.25f}}};
  s.TrackedFace = face;
  const std::string text = WriteLightingSnapshot(s);
  EXPECT_NE(text.find(R"("trackedFace":{"width":1280,"height":720,"timestamp":1767000000.125,)"
                      R"("regions":[[[[0.1,0.25],[0.3,0.7],[0.1,0.25]]],[],[],[],[]]})"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace lumora::looks
