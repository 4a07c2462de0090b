// Region intensity's and master brightness's bookkeeping on its own: the newest request per
// region, the region records and the master bases.
#include "engine/looks/control/region_edits.h"

#include <gtest/gtest.h>

#include "testing/stub_light_controller.h"

namespace lumora::looks {
namespace {

using testing::StubLightController;

std::shared_ptr<StubLightController> Light(const std::string& id, bool on, double brightness) {
  return std::make_shared<StubLightController>(
      id, core::LightCapabilities{}, core::LightControlState{.IsOn = on, .Brightness = brightness});
}

TEST(RegionEditsTest, ANewerRequestForARegionCancelsTheOneStillWaiting) {
  RegionEdits edits;
  const core::CancellationSource page;
  const auto first = edits.Request(FaceRegion::Forehead, page.Token());
  const auto cheek = edits.Request(FaceRegion::LeftCheek, page.Token());
  const auto second = edits.Request(FaceRegion::Forehead, page.Token());
  EXPECT_TRUE(first->IsCancellationRequested());
  EXPECT_FALSE(cheek->IsCancellationRequested());
  EXPECT_FALSE(second->IsCancellationRequested());
  // The older request settling later leaves the newer one waiting, so a third still replaces it.
  edits.Settle(FaceRegion::Forehead, first);
  const auto third = edits.Request(FaceRegion::Forehead, page.Token());
  EXPECT_TRUE(second->IsCancellationRequested());
  // A settled request is not cancelled by the next one.
  edits.Settle(FaceRegion::Forehead, third);
  const auto fourth = edits.Request(FaceRegion::Forehead, page.Token());
  EXPECT_FALSE(third->IsCancellationRequested());
  // The page's cancellation reaches every request.
  page.Cancel();
  EXPECT_TRUE(fourth->IsCancellationRequested());
  EXPECT_TRUE(cheek->IsCancellationRequested());
}

TEST(RegionEditsTest, ARegionRecordLastsUntilItsLightsOrProfileChange) {
  RegionEdits edits;
  const auto profile = std::make_shared<const LightingProfile>();
  const auto a = Light("a", true, 40);
  const auto b = Light("b", false, 70);
  const RegionEdits::ControllerList lights{a, b};
  const RegionEdits::MaxOf max_of = [](const core::ILightController& light) {
    return light.Id() == "a" ? 80.0 : 60.0;
  };
  // At 50 %: the lit light's base is its brightness doubled, the off light's its maximum.
  RegionEdits::Edit* edit = &edits.EditFor(FaceRegion::Nose, profile, lights, 0.5, max_of);
  EXPECT_EQ(edit->Bases, (std::vector<double>{80, 60}));
  EXPECT_EQ(edit->States.size(), 2u);

  // Kept while nothing changed, whatever the intensity now reads; a move within the rounding is
  // no change.
  edit->Bases = {81, 61};
  a->SetState({.IsOn = true, .Brightness = 40.005});
  EXPECT_EQ(edits.EditFor(FaceRegion::Nose, profile, lights, 0.9, max_of).Bases,
            (std::vector<double>{81, 61}));

  struct Change {
    std::string name;
    std::function<void()> apply;
    ProfilePtr profile;
    RegionEdits::ControllerList lights;
  };
  const auto other_profile = std::make_shared<const LightingProfile>();
  const std::vector<Change> changes = {
      {"a light moved elsewhere", [&] { a->SetState({.IsOn = true, .Brightness = 30}); }, profile,
       lights},
      {"a light switched elsewhere", [&] { b->SetState({.IsOn = true, .Brightness = 70}); },
       profile, lights},
      {"another profile", [] {}, other_profile, lights},
      {"other lights", [] {}, profile, {a}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    edits.EditFor(FaceRegion::Nose, profile, lights, 0.5, max_of).Bases = {1, 1};
    c.apply();
    const RegionEdits::Edit& made =
        edits.EditFor(FaceRegion::Nose, c.profile, c.lights, 0.5, max_of);
    EXPECT_NE(made.Bases[0], 1);
    EXPECT_EQ(made.Lights, c.lights);
  }
  // Another region has a record of its own.
  edits.EditFor(FaceRegion::Nose, profile, {a}, 0.5, max_of).Bases = {1};
  edits.EditFor(FaceRegion::Chin, profile, lights, 0.5, max_of);
  EXPECT_EQ(edits.EditFor(FaceRegion::Nose, profile, {a}, 0.5, max_of).Bases,
            (std::vector<double>{1}));
  // Nothing lit: every base is the light's maximum.
  a->SetState({.IsOn = false, .Brightness = 30});
  b->SetState({.IsOn = false, .Brightness = 70});
  EXPECT_EQ(edits.EditFor(FaceRegion::Chin, profile, lights, 0, max_of).Bases,
            (std::vector<double>{80, 60}));
}

TEST(RegionEditsTest, TheMasterBaseIsKeptExactlyWhileTheLightStaysWhereItWasLeft) {
  RegionEdits edits;
  // Nothing remembered: the base follows from the look's previous percent.
  EXPECT_DOUBLE_EQ(edits.MasterBase("a", 30, 50), 60);
  EXPECT_DOUBLE_EQ(edits.MasterBase("a", 30, 0), 30);
  // Left at 33.4 by a change from the base 66.7: the light reporting 33 still has that base.
  edits.RememberMaster("a", 66.7, 33.4);
  EXPECT_DOUBLE_EQ(edits.MasterBase("a", 33, 50), 66.7);
  // Moved elsewhere, or another light: from the percent again.
  EXPECT_DOUBLE_EQ(edits.MasterBase("a", 40, 50), 80);
  EXPECT_DOUBLE_EQ(edits.MasterBase("b", 33, 50), 66);
  edits.RememberMaster("a", 20, 10);
  EXPECT_DOUBLE_EQ(edits.MasterBase("a", 10, 50), 20);
}

}  // namespace
}  // namespace lumora::looks
