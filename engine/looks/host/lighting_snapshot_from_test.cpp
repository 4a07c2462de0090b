/*
 * Checks the lighting snapshot of a page that has no camera service, along with the disc layout,
 * the face scene input and the tracked face item. The fixture fills a light manager with mock
 * lights; Measured stores a profile in the settings and Held puts a scripted controller behind a
 * light. Both act before Make, since the page picks up its profile and lights as it starts. Tests
 * then change the page through its own methods and compare the snapshot, or the JSON written from
 * it, with fixed values or with the page itself. Passes that build a new page dispose of the old
 * one first.
 */
#include "engine/looks/host/lighting_snapshot_from.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/mock_lights.h"
#include "engine/looks/host/face_scene_input_from.h"
#include "engine/looks/lighting_measurer.h"
#include "engine/looks/page/page_rules.h"
#include "engine/util/lighting_colour.h"
#include "testing/held_write_controller.h"
#include "testing/in_memory_settings.h"
#include "testing/looks/fixture_profile.h"
#include "testing/looks/page_fixture.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::looks {
namespace {

using namespace std::chrono_literals;
using testing::FixtureLight;
using testing::FixtureProfileBuilder;

// NaN compares false with everything, so it gets past a check such as width <= 0 but not past
// !(width > 0).
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A page over the four mock lights; a light given a held controller answers with it.
class SnapshotFromTest : public ::lumora::testing::PageFixture {
 protected:
  SnapshotFromTest() {
    for (const auto& light : core::MockLights::Create()) manager_->Add(light);
  }

  IntelligentLightingViewModel& Make() { return MakePage(cameras_, /*allow_simulation=*/true); }

  // Builds a light whose name equals its id. DeltaY holds five values, as many as there are face
  // regions. A null direction makes a light that is measured but has no known place around the
  // face.
  static FixtureLight Light(std::string id, std::optional<LightDirection> direction) {
    FixtureLight light;
    light.Id = id;
    light.Name = id;
    light.Capabilities = FixtureProfileBuilder::WhiteAndColour();
    light.DeltaY = {0.2, 0.1, 0.1, 0.05, 0.02};
    light.Direction = direction;
    return light;
  }

  // Stores a simulated-source profile of the lights, so the page starts measured.
  void Measured(const std::vector<FixtureLight>& lights) {
    FixtureProfileBuilder builder;
    // Must name the same source as the setting stored below, so that the profile belongs to the
    // source the page starts with.
    builder.Source(FaceSource::Simulated);
    for (const auto& light : lights) builder.Light(light);
    LightingProfile profile = *builder.Build();
    // A stored profile lists its colour steps, even when there are none.
    std::vector<InfluencePtr> influences;
    for (const auto& l : *profile.Lights) {
      // The influences are changed in copies, and the profile's list is then replaced as a whole,
      // which leaves the builder's own objects untouched.
      auto copy = std::make_shared<LightInfluence>(*l);
      // Makes the list present but empty, which is not the same as an absent one.
      copy->ColourSteps.emplace();
      influences.push_back(std::move(copy));
    }
    profile.Lights = std::move(influences);
    // The page reads these when it is made, so Measured has to be called before Make, and again
    // after settings_ is replaced.
    settings_->Set(PageRules::kSourceKey, "Simulated");
    settings_->Set(PageRules::kProfileKey, profile.ToJson());
  }

  // A ready light answered by a held controller in the given state.
  void Held(const std::string& id, core::LightControlState state) {
    state.Availability = core::LightAvailability::Ready;
    held_[id] = std::make_shared<testing::HeldWriteController>(
        id, FixtureProfileBuilder::WhiteAndColour(), state, id + " light");
  }
  void HeldRgbww(const core::LightControlState& state) { Held("mock-rgbww", state); }

  // Goes through the real writer and back, so tests that use it check the key names and JSON types
  // a reader of the document would meet.
  static boost::json::object Json(const LightingSnapshot& snapshot) {
    return boost::json::parse(WriteLightingSnapshot(snapshot)).as_object();
  }

  // The page under test.
  std::unique_ptr<IntelligentLightingViewModel>& page_ = vm_;
  // Left null, so these pages have no camera service and the tracked face stays empty even with
  // the flyout ready.
  std::shared_ptr<ICameraService> cameras_{};
};

TEST_F(SnapshotFromTest, AFreshPageFillsEveryListAndNullsWhatItLacks) {
  auto& page = Make();
  const auto doc = Json(SnapshotFrom(page, {.Revision = 1}));
  // Ties the number of keys written to the declared constant, so adding or dropping a key without
  // changing kKeyCount fails here.
  EXPECT_EQ(static_cast<int>(doc.size()), LightingSnapshot::kKeyCount);
  EXPECT_EQ(doc.at("revision").as_int64(), 1);
  EXPECT_EQ(doc.at("source").as_string(), "Camera");
  EXPECT_EQ(boost::json::serialize(doc.at("sources")), R"(["Camera","Simulated"])");
  EXPECT_EQ(doc.at("hasProfile").as_bool(), false);
  EXPECT_EQ(doc.at("needsMeasurement").as_bool(), true);
  EXPECT_EQ(doc.at("showRemeasure").as_bool(), true);
  EXPECT_EQ(doc.at("state").as_string(), "Off");
  EXPECT_EQ(doc.at("headline").as_string(), "Choose a look");
  EXPECT_EQ(doc.at("selectedPresetName").as_string(), "Daylight");
  EXPECT_EQ(doc.at("intensityText").as_string(), "80%");
  EXPECT_EQ(doc.at("readingsLabel").as_string(), "Face readings");
  EXPECT_EQ(doc.at("predicted").as_bool(), false);
  EXPECT_EQ(doc.at("measuringHeadline").as_string(), "Measuring room lighting");
  EXPECT_TRUE(doc.at("measuringLightId").is_null());
  EXPECT_TRUE(doc.at("regionEditorId").is_null());
  // as_int64 throws on a number parsed as a double, so this also shows that a whole value is
  // written as 10 and not as 10.0.
  EXPECT_EQ(doc.at("brightnessTolerancePercent").as_int64(), 10);
  EXPECT_EQ(doc.at("colourTolerancePercent").as_int64(), 10);
  EXPECT_EQ(doc.at("brightnessErrorText").as_string(), "Brightness error: 0%");

  // No region selected.
  EXPECT_EQ(doc.at("selectedRegion").as_int64(), -1);
  EXPECT_EQ(doc.at("selectedRegionIntensity").as_int64(), 0);
  // Values that do not exist without a region are null, while the abilities checked next are plain
  // false.
  for (const char* key : {"selectedRegionTone", "selectedRegionHue", "selectedRegionSaturation"})
    EXPECT_TRUE(doc.at(key).is_null()) << key;
  for (const char* key : {"canSetRegionTone", "canSetRegionNeutralTone", "canSetRegionColour",
                          "canSetRegionSaturation"})
    EXPECT_FALSE(doc.at(key).as_bool()) << key;

  // Flyout closed: no discs, no face, every other list filled.
  EXPECT_EQ(doc.at("flyoutReady").as_bool(), false);
  EXPECT_TRUE(doc.at("discs").as_array().empty());
  EXPECT_TRUE(doc.at("trackedFace").is_null());
  const auto& presets = doc.at("presets").as_array();
  // The order counts: presets and cards are both compared with this list index by index.
  const std::vector<std::string> ids = {"daylight",     "softbox", "ring-light-eyes", "chroma",
                                        "battle-ready", "sunset",  "moonlight"};
  ASSERT_EQ(presets.size(), ids.size());
  const auto& cards = doc.at("cards").as_array();
  ASSERT_EQ(cards.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(presets[i].as_object().at("id").as_string(), ids[i]);
    const auto& card = cards[i].as_object();
    EXPECT_EQ(card.at("id").as_string(), ids[i]);
    EXPECT_EQ(card.at("name").as_string(), presets[i].as_object().at("name").as_string());
    EXPECT_FALSE(card.at("isAvailable").as_bool()) << ids[i];
    EXPECT_EQ(card.at("reason").as_string(), "Your lights haven't been measured yet.");
    EXPECT_TRUE(card.at("keySide").is_null()) << ids[i];
    EXPECT_FALSE(card.at("isLeftAvailable").as_bool());
    EXPECT_FALSE(card.at("isRightAvailable").as_bool());
    // Offering a key side depends on the look and not on a measurement, so these two say yes here
    // although no side is set or available yet.
    EXPECT_EQ(card.at("hasKeySide").as_bool(), ids[i] == "sunset" || ids[i] == "moonlight");
  }
  const auto& regions = doc.at("regions").as_array();
  // Listed in FaceRegion order, because the snapshot makes its regions by counting through the
  // enum from 0.
  const std::vector<std::string> names = {"Forehead", "Left cheek", "Right cheek", "Nose", "Chin"};
  ASSERT_EQ(regions.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& region = regions[i].as_object();
    EXPECT_EQ(region.at("name").as_string(), names[i]);
    EXPECT_EQ(region.at("reading").as_string(), "No reading");
    EXPECT_EQ(region.at("highlight").as_int64(), 0);
  }
  const auto& notes = doc.at("measurementNotes").as_array();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].as_object().at("title").as_string(), "Face the camera");
  EXPECT_EQ(notes[3].as_object().at("title").as_string(), "Leave the room as it is");
  // Compared with the page and not with a number, so the test does not depend on how many mock
  // lights get a row.
  EXPECT_EQ(doc.at("lights").as_array().size(), page.LightRows().size());
  EXPECT_TRUE(doc.at("sliders").as_array().empty());
}

TEST_F(SnapshotFromTest, LightItemsFollowTheRowsInOrder) {
  Measured({Light("mock-rgbww", FixtureProfileBuilder::Front())});
  auto& page = Make();
  ASSERT_FALSE(page.LightRows().empty());
  const auto snapshot = SnapshotFrom(page, {.Revision = 3});
  ASSERT_EQ(snapshot.Lights.size(), page.LightRows().size());
  for (std::size_t i = 0; i < snapshot.Lights.size(); ++i) {
    const auto& row = *page.LightRows()[i];
    const auto& item = snapshot.Lights[i];
    EXPECT_EQ(item.Id, row.Id());
    EXPECT_EQ(item.Name, row.Name());
    EXPECT_EQ(item.Measured, row.IsMeasured());
    EXPECT_EQ(item.Included, row.IsIncluded());
    EXPECT_EQ(item.Mark, row.Mark());
    EXPECT_EQ(item.InclusionName, "Use " + row.Name() + " for Looks");
    // Seven characters are the # and two hex digits for each of red, green and blue.
    EXPECT_EQ(item.Colour.size(), 7u);
  }
  EXPECT_TRUE(snapshot.HasProfile);
  EXPECT_EQ(snapshot.Source, "Simulated");
  // Readings predicted from the profile, no face sample.
  ASSERT_FALSE(page.Sample());
  ASSERT_TRUE(page.RegionColours() && !page.RegionColours()->empty());
  EXPECT_TRUE(snapshot.Predicted);
  EXPECT_EQ(snapshot.ReadingsLabel, "Face readings");
  for (const auto& region : snapshot.Regions) EXPECT_TRUE(region.Reading.starts_with("L* "));
}

TEST_F(SnapshotFromTest, AllLightsIncludedIsFalseForNoneTrueForAllAndNullForSome) {
  settings_->Set(PageRules::kSourceKey, "Simulated");
  auto& page = Make();
  const std::vector<std::string> eligible = page.EligibleLightIds();
  ASSERT_GE(eligible.size(), 2u);
  struct Case {
    std::vector<std::string> excluded;
    std::optional<bool> expected;
  };
  // The third case excludes every eligible light. The fourth repeats the first, to show that the
  // answer returns to true after all the lights had been out.
  const Case cases[] = {{{}, true}, {{eligible[0]}, std::nullopt}, {eligible, false}, {{}, true}};
  for (const auto& c : cases) {
    // Includes all the lights again before each case, so a case does not build on the exclusions
    // of the one before.
    executor_.Run(page.SetLightsIncludedAsync(eligible, true, false));
    if (!c.excluded.empty()) executor_.Run(page.SetLightsIncludedAsync(c.excluded, false, false));
    const auto doc = Json(SnapshotFrom(page, {}));
    if (c.expected) {
      EXPECT_EQ(doc.at("allLightsIncluded").as_bool(), *c.expected) << c.excluded.size();
    } else {
      // A mixed selection has no yes or no answer, and the empty optional is written as null.
      EXPECT_TRUE(doc.at("allLightsIncluded").is_null()) << c.excluded.size();
    }
  }
}

TEST_F(SnapshotFromTest, AHealthCountOfThreeRecommendsMeasuringAgain) {
  // The two counts sit on either side of the limit: 2 does not recommend a new measurement and 3
  // does.
  for (const auto& [count, recommends] : {std::pair{2, false}, std::pair{3, true}}) {
    // The settings are replaced before Measured, which writes the profile into whichever settings
    // object is current.
    settings_ = std::make_shared<::lumora::testing::InMemorySettingsService>();
    Held("mock-rgbww", {});
    Measured({Light("mock-rgbww", FixtureProfileBuilder::Front())});
    {
      // A first page is needed just to learn the key under which the health count is stored. It is
      // disposed before the page under test is made, and that page then starts with the count in
      // place.
      auto& probe = Make();
      ASSERT_NE(probe.Controller().Profile(), nullptr);
      settings_->Set(probe.HealthStorageKey(), count);
      executor_.Run(page_->DisposeAsync());
    }
    auto& page = Make();
    const auto snapshot = SnapshotFrom(page, {});
    EXPECT_FALSE(snapshot.NeedsMeasurement) << count;
    EXPECT_EQ(snapshot.RecommendsMeasurement, recommends) << count;
    // NeedsMeasurement is false in both passes, so ShowRemeasure can become true here through the
    // recommendation alone.
    EXPECT_EQ(snapshot.ShowRemeasure, recommends) << count;
    EXPECT_EQ(snapshot.CalibrationReason, page.CalibrationReason());
    executor_.Run(page_->DisposeAsync());
    page_.reset();
  }
}

TEST(LightingSnapshotHexTest, RedGreenBlueInUpperCaseWithoutAlpha) {
  struct Case {
    util::Color colour;
    const char* expected;
  };
  // The first value of a Color is alpha. {0, 1, 2, 254} is therefore red 1, green 2 and blue 254,
  // giving #0102FE, and the alpha of 0 leaves no trace.
  const Case cases[] = {{{255, 255, 255, 255}, "#FFFFFF"},
                        {{0, 1, 2, 254}, "#0102FE"},
                        {{128, 0xAB, 0xCD, 0xEF}, "#ABCDEF"}};
  for (const auto& c : cases)
    EXPECT_EQ(LightingSnapshot::Hex(c.colour.R, c.colour.G, c.colour.B), c.expected);
}

TEST_F(SnapshotFromTest, DiscsOnlyWhileTheFlyoutIsReadyWithAPositiveSize) {
  for (const char* id : {"mock-dimmer", "mock-rgbww", "mock-warm-panel"}) Held(id, {});
  Measured({Light("mock-dimmer", std::nullopt), Light("mock-rgbww", FixtureProfileBuilder::Front()),
            Light("mock-warm-panel", std::nullopt)});
  auto& page = Make();
  // Makes sure there are three lights to draw, so that the zero counts below come from the flyout
  // or the size and not from a lack of lights.
  ASSERT_EQ(page.EditableLights().size(), 3u);
  struct Case {
    bool ready;
    double width;
    double height;
    std::size_t discs;
  };
  // The first case is the one that gives discs. The others close the flyout or spoil the size with
  // zero, a negative number or NaN in a dimension.
  const Case cases[] = {{true, 400, 300, 3}, {false, 400, 300, 0}, {true, 0, 0, 0},
                        {true, 400, 0, 0},   {true, -1, 300, 0},   {true, kNaN, 300, 0},
                        {true, 400, kNaN, 0}};
  for (const auto& c : cases) {
    const auto snapshot = SnapshotFrom(
        page, {.FlyoutReady = c.ready, .DiscAreaWidth = c.width, .DiscAreaHeight = c.height});
    EXPECT_EQ(snapshot.Discs.size(), c.discs) << c.ready << " " << c.width << "x" << c.height;
    EXPECT_FALSE(snapshot.TrackedFace) << "no camera service";
  }
}

TEST_F(SnapshotFromTest, LightsWithoutADirectionQueueDownTheLeftColumnInLightOrder) {
  for (const char* id : {"mock-dimmer", "mock-rgbww", "mock-warm-panel"}) Held(id, {});
  Measured({Light("mock-dimmer", std::nullopt), Light("mock-rgbww", FixtureProfileBuilder::Front()),
            Light("mock-warm-panel", std::nullopt)});
  auto& page = Make();
  std::vector<std::string> order;
  for (const auto& light : page.EditableLights()) order.push_back(light->Id());
  // The height of 60 is chosen to be less than the second queued disc's Y of 69, which is 44 below
  // the first one at 25.
  const auto discs = PlaceDiscs(page, 400, 60);
  ASSERT_EQ(discs.size(), 3u);
  std::vector<std::string> ids;
  std::vector<DiscItem> queued;
  for (const auto& disc : discs) {
    ids.push_back(disc.Id);
    if (disc.Queued) queued.push_back(disc);
  }
  // Queued and placed discs share one list in the lights' order: the queue does not move lights
  // without a direction to the front or the end.
  EXPECT_EQ(ids, order);
  ASSERT_EQ(queued.size(), 2u);
  // The second one is below the area's height: the column is not held inside it.
  EXPECT_EQ(queued[0].X, 25);
  EXPECT_EQ(queued[0].Y, 25);
  EXPECT_EQ(queued[1].X, 25);
  EXPECT_EQ(queued[1].Y, 69);
  for (const auto& disc : discs) {
    if (disc.Queued) continue;
    EXPECT_EQ(disc.Id, "mock-rgbww");
    // A double that survives the trip through float unchanged holds a single-precision value, so
    // the layout's rounding is part of what is checked.
    EXPECT_EQ(disc.X, static_cast<double>(static_cast<float>(disc.X))) << "a single's value";
    EXPECT_GT(disc.X, 0);
    EXPECT_LT(disc.X, 400);
  }
}

TEST_F(SnapshotFromTest, DiscsOfMeasuredDirectionsStayInsideTheArea) {
  for (const char* id : {"mock-rgbww", "mock-mixer", "mock-warm-panel"}) Held(id, {});
  Measured({Light("mock-rgbww", FixtureProfileBuilder::Left()),
            Light("mock-mixer", FixtureProfileBuilder::Right()),
            Light("mock-warm-panel", FixtureProfileBuilder::Front())});
  auto& page = Make();
  struct Size {
    double width;
    double height;
  };
  // The small and the large area show that the margin is a fixed distance and does not scale with
  // the size.
  for (const Size size : {Size{400, 300}, Size{180, 120}, Size{1200, 900}}) {
    const auto discs = PlaceDiscs(page, size.width, size.height);
    ASSERT_EQ(discs.size(), 3u);
    for (const auto& disc : discs) {
      EXPECT_FALSE(disc.Queued);
      // Each measured disc's centre keeps at least 21 from the edges. In the 180 x 120 area X must
      // lie from 21 to 159 and Y from 21 to 99.
      EXPECT_GE(disc.X, 21) << disc.Id << " in " << size.width;
      EXPECT_LE(disc.X, size.width - 21) << disc.Id << " in " << size.width;
      EXPECT_GE(disc.Y, 21) << disc.Id << " in " << size.height;
      EXPECT_LE(disc.Y, size.height - 21) << disc.Id << " in " << size.height;
    }
  }
}

TEST_F(SnapshotFromTest, WithoutAMeasurementNoLightGetsADisc) {
  auto& page = Make();
  // The size is valid here, so the empty result comes from there being no editable lights before a
  // measurement.
  EXPECT_TRUE(PlaceDiscs(page, 400, 300).empty());
}

TEST_F(SnapshotFromTest, WhileMeasuringTheDiscsAreTheLightsBeingMeasured) {
  settings_->Set(PageRules::kSourceKey, "Simulated");
  auto& page = Make();
  for (const char* id : {"mock-rgbww", "mock-mixer"}) {
    auto light = page.Controller().Resolve(id);
    ASSERT_NE(light, nullptr) << id;
    // Switches both lights on through the controllers the page itself uses, before the measurement
    // starts.
    executor_.Run(light->ApplyAsync({.Power = true, .Brightness = 60}, {}));
  }
  ASSERT_TRUE(page.EditableLights().empty()) << "nothing measured yet";
  // Started and not run to its end, so that the snapshot can be taken while the measurement is
  // still under way.
  auto measured = executor_.Start(page_->MeasureAsync());
  ASSERT_TRUE(RunUntil([&] { return page.MeasuringLight().has_value(); }, 5min));
  const SnapshotArgs args{.FlyoutReady = true, .DiscAreaWidth = 400, .DiscAreaHeight = 300};
  const auto during = SnapshotFrom(page, args);
  EXPECT_TRUE(during.IsMeasuring);
  EXPECT_TRUE(during.IsBusy);
  EXPECT_EQ(during.MeasuringLightId, page.MeasuringLight()->Id);
  // The headline's verb depends on whether the light is being checked or measured at this moment,
  // so the expected text is built from the page's own state.
  EXPECT_EQ(
      during.MeasuringHeadline,
      (page.MeasuringLight()->Checking ? "Checking " : "Measuring ") + page.MeasuringLight()->Name);
  EXPECT_EQ(during.MeasuringDetail, page.MeasuringDetail());
  EXPECT_EQ(during.ProgressText, page.ProgressText());
  std::vector<std::string> measuring;
  for (const auto& light : page.MeasuringLights()) measuring.push_back(light->Id());
  std::vector<std::string> discs;
  for (const auto& disc : during.Discs) {
    discs.push_back(disc.Id);
    EXPECT_TRUE(disc.Queued) << "no direction before the measurement ends";
  }
  // Without this, two empty lists would compare equal below and the test would pass with no disc
  // at all.
  EXPECT_FALSE(measuring.empty());
  EXPECT_EQ(discs, measuring);

  ASSERT_TRUE(RunUntil([&] { return measured.Done(); }, 30min));
  // The same arguments are used again, so the differences from the first snapshot come from the
  // measurement having ended.
  const auto after = SnapshotFrom(page, args);
  EXPECT_FALSE(after.IsMeasuring);
  EXPECT_FALSE(after.MeasuringLightId);
  EXPECT_EQ(after.MeasuringHeadline, "Measuring room lighting");
  EXPECT_EQ(after.SuccessfulMeasurements, page.SuccessfulMeasurements());
  EXPECT_EQ(after.HasProfile, page.Controller().Profile() != nullptr);
}

TEST_F(SnapshotFromTest, TheSelectedRegionBringsItsControlsSlidersAndColour) {
  // Finds the hue tone among the capabilities the held light is given. Its id serves below as the
  // mode that puts the light in colour.
  const auto hue =
      LightingMeasurer::ToneWith(FixtureProfileBuilder::WhiteAndColour(), core::ToneControl::Hue);
  ASSERT_TRUE(hue);
  struct Case {
    std::optional<std::string> mode;
    bool colour;
  };
  // Both passes give the light the same hue and colour and differ in the mode alone. Without a
  // mode the colour must not be reported, even though the state holds one.
  for (const Case& c : {Case{std::nullopt, false}, Case{hue->Id, true}}) {
    // Drops the controller of the previous pass, whose page has been disposed by then.
    held_.clear();
    core::LightControlState state;
    state.IsOn = true;
    state.Brightness = 50;
    state.Mode = c.mode;
    state.HueDegrees = 200;
    state.Colour = {255, 0, 128, 255};
    HeldRgbww(state);
    Measured({Light("mock-rgbww", FixtureProfileBuilder::Front())});
    auto& page = Make();
    ASSERT_TRUE(page.InteractiveRegions()[0]);
    page.SelectRegion(FaceRegion::Forehead);
    const auto snapshot = SnapshotFrom(page, {.Revision = 2, .RegionEditorId = "mock-rgbww"});
    const auto controls = page.GetRegionToneControls(FaceRegion::Forehead);
    EXPECT_EQ(snapshot.SelectedRegion, 0);
    EXPECT_EQ(snapshot.RegionEditorId, "mock-rgbww");
    EXPECT_EQ(snapshot.SelectedRegionIntensity, page.GetRegionIntensity(FaceRegion::Forehead));
    EXPECT_EQ(snapshot.CanSetRegionTone, controls.CanSetTone);
    EXPECT_EQ(snapshot.CanSetRegionColour, controls.CanSetColour);
    // True in both passes: being able to set a colour does not depend on the light showing one
    // now.
    EXPECT_TRUE(snapshot.CanSetRegionColour);
    EXPECT_EQ(snapshot.SelectedRegionHue.has_value(), c.colour);
    EXPECT_EQ(snapshot.SelectedRegionSaturation.has_value(), c.colour);
    // This is the HueDegrees value set on the state above, reaching the snapshot by way of the
    // region's controls.
    if (c.colour) EXPECT_EQ(snapshot.SelectedRegionHue, 200);
    EXPECT_TRUE(snapshot.Regions[0].Interactive);
    // The one measured light is the one slider, so index 0 can be compared with the page's first
    // slider below.
    ASSERT_EQ(snapshot.Sliders.size(), 1u);
    const auto& slider = snapshot.Sliders[0];
    const auto& row = *page.Sliders()[0];
    EXPECT_EQ(slider.LightId, "mock-rgbww");
    EXPECT_EQ(slider.Brightness, 50);
    EXPECT_EQ(slider.BrightnessName, row.Name() + " brightness");
    EXPECT_EQ(slider.ToneKind, ToString(row.ToneKind()));
    EXPECT_EQ(slider.ToneHeader, row.ToneKind() == ColourKind::Hue ? "Hue" : "Colour temperature");
    EXPECT_EQ(slider.ToneMinimum, row.ToneMinimum());
    EXPECT_EQ(slider.ToneMaximum, row.ToneMaximum());
    executor_.Run(page_->DisposeAsync());
    page_.reset();
    // Lets work left by the disposed page finish before the next pass clears the held controllers.
    executor_.RunUntilIdle();
  }
}

TEST_F(SnapshotFromTest, AnEditedLookIsNamedSo) {
  core::LightControlState state;
  state.IsOn = true;
  state.Brightness = 50;
  HeldRgbww(state);
  Measured({Light("mock-rgbww", FixtureProfileBuilder::Front())});
  auto& page = Make();
  page.SelectRegion(FaceRegion::Forehead);
  ASSERT_EQ(page.Sliders().size(), 1u);
  // An edit is counted against an applied look, so the page is told that one is applied before the
  // slider moves from 50 to 70.
  page.SetHasAppliedLook(true);
  page.Sliders()[0]->SetBrightness(70);
  executor_.RunUntilIdle();
  ASSERT_TRUE(page.LightsEdited());
  const std::string text = WriteLightingSnapshot(SnapshotFrom(page, {}));
  // In a raw string the backslash is literal, so this expects the middle dot in its escaped form,
  // with upper-case hex digits.
  EXPECT_NE(text.find(R"("selectedPresetName":"Daylight \u00B7 Edited")"), std::string::npos)
      << text;
}

TEST_F(SnapshotFromTest, TheFaceSceneInputFreezesTheRowsAndTheRegionState) {
  core::LightControlState state;
  state.IsOn = true;
  state.Brightness = 50;
  HeldRgbww(state);
  Measured({Light("mock-rgbww", FixtureProfileBuilder::Front())});
  auto& page = Make();
  page.SelectRegion(FaceRegion::Forehead);
  // The hovered region differs from the selected one, so a mix-up of the two would show.
  page.SetHoveredRegion(FaceRegion::Chin);
  page.SetHoveredLightId("mock-rgbww");
  const FaceSceneInput input = FaceSceneInputFrom(page);
  EXPECT_EQ(input.Selected, FaceRegion::Forehead);
  EXPECT_EQ(input.Hovered, FaceRegion::Chin);
  EXPECT_EQ(input.HoveredLightId, "mock-rgbww");
  // The page's lists are copied into plain vectors so that they have the same type as the input's
  // fields.
  EXPECT_EQ(input.Highlights,
            std::vector<double>(page.RegionHighlights().begin(), page.RegionHighlights().end()));
  EXPECT_EQ(input.Interactive,
            std::vector<bool>(page.InteractiveRegions().begin(), page.InteractiveRegions().end()));
  ASSERT_EQ(input.Lights.size(), page.LightRows().size());
  // The checks on direction and effect sit behind an id test in the loop. Without this flag they
  // could be passed over unnoticed if the light were missing.
  bool found = false;
  for (std::size_t i = 0; i < input.Lights.size(); ++i) {
    const auto& row = *page.LightRows()[i];
    const auto& light = input.Lights[i];
    EXPECT_EQ(light.Id, row.Id());
    EXPECT_EQ(light.Colour, row.DisplayColour());
    EXPECT_EQ(light.Direction, row.Direction());
    EXPECT_EQ(light.PrimaryRegion, row.PrimaryRegion());
    if (light.Id == "mock-rgbww") {
      found = true;
      EXPECT_TRUE(light.Direction.has_value());
      EXPECT_TRUE(light.AffectsFace);
    }
  }
  EXPECT_TRUE(found);
  const auto& colours = page.RegionColours();
  ASSERT_TRUE(colours);
  // Stops the test before the loop below indexes the colours by region.
  ASSERT_EQ(colours->size(), kRegionCount) << "predicted from the profile";
  for (std::size_t r = 0; r < kRegionCount; ++r)
    EXPECT_EQ(input.RegionColours[r], util::LightingColour::FromLab((*colours)[r])) << r;
}

TEST(TrackedFaceItemTest, KeepsSizeTimeAndEveryOutlinePoint) {
  // The quarter second has an exact binary form, so the time stamp can be compared for equality
  // after copying.
  TrackedFace face{.Width = 640, .Height = 480, .Timestamp = 1767000000.25};
  // Region 1 gets one outline that returns to its first point and one that is empty. The repeated
  // point must not be merged and the empty outline must not be dropped.
  face.Regions[1] = {{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.1f, 0.2f}}, {}};
  face.Regions[4] = {{{0.5f, 0.6f}}};
  const auto item = TrackedFaceItemOf(face);
  EXPECT_EQ(item.Width, 640);
  EXPECT_EQ(item.Height, 480);
  EXPECT_EQ(item.Timestamp, 1767000000.25);
  ASSERT_EQ(item.Regions[1].size(), 2u);
  EXPECT_EQ(item.Regions[1][0],
            (TrackedFaceItem::Outline{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.1f, 0.2f}}));
  EXPECT_TRUE(item.Regions[1][1].empty());
  EXPECT_EQ(item.Regions[4], (std::vector<TrackedFaceItem::Outline>{{{0.5f, 0.6f}}}));
  // A region that was given no outlines stays an empty list at its own index, so the regions after
  // it do not move up.
  EXPECT_TRUE(item.Regions[0].empty());
}

}  // namespace
}  // namespace lumora::looks
