// Card layout, drop targets and the looks on a card.
#include "engine/scenes/scene_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_swatch.h"
#include "engine/scenes/scene_draft_controller.h"
#include "engine/scenes/scene_look.h"
#include "testing/fake_lights.h"
#include "testing/stub_light_controller.h"

namespace lumora::scenes {
namespace {

using Ids = std::vector<std::string>;
constexpr SceneColumn L = SceneColumn::Left;
constexpr SceneColumn R = SceneColumn::Right;

// Cards share their name and have empty entries, so comparing two of them comes down to id and
// column.
SceneDefinition Card(std::string id, SceneColumn column) {
  return {std::move(id), "Card", MakeEntries({}), column};
}

Ids IdsOf(const std::vector<SceneDefinition>& scenes) {
  Ids ids;
  for (const auto& s : scenes) ids.push_back(s.Id);
  return ids;
}

// The left column is L1, L2, L3 and the right just R1, so the merge gives L1, R1, L2 and then the
// rest of the left. Arranging that result again must change nothing, or the stored order would
// shift with each save.
TEST(SceneLayoutTest, StoresTheColumnsInterleavedAndArrangingAgainKeepsTheOrder) {
  const std::vector<SceneDefinition> scenes{Card("L1", L), Card("L2", L), Card("R1", R),
                                            Card("L3", L)};
  const std::vector<SceneDefinition> arranged = SceneLayout::Arrange(scenes);
  EXPECT_EQ(IdsOf(arranged), (Ids{"L1", "R1", "L2", "L3"}));
  EXPECT_EQ(SceneLayout::Arrange(arranged), arranged);
}

TEST(SceneLayoutTest, ANewSceneGoesToTheShorterColumnAndTiesGoLeft) {
  struct Case {
    std::vector<SceneColumn> columns;
    SceneColumn next;
  };
  // Two left and one right sends the next card right; an empty list and one card on each side are
  // ties and go left.
  const std::vector<Case> cases{{{}, L}, {{L, R}, L}, {{L, L, R}, R}, {{L}, R}, {{R}, L}};
  for (const Case& c : cases) {
    std::vector<SceneDefinition> scenes;
    for (const SceneColumn col : c.columns) scenes.push_back(Card("x", col));
    EXPECT_EQ(SceneLayout::ColumnForNext(scenes), c.next) << c.columns.size();
  }
}

// The columns start as a, c and b, d. Moving b left at 99 clamps to 2, giving a, c, b beside d,
// which interleaves to a, d, c, b. The index -3 clamps to 0. The last two cases end in the same
// flat order although their columns differ.
TEST(SceneLayoutTest, MoveClampsTheIndexIntoTheTargetColumn) {
  const std::vector<SceneDefinition> scenes{Card("a", L), Card("b", R), Card("c", L), Card("d", R)};
  struct Case {
    const char* id;
    SceneColumn column;
    int index;
    Ids order;
  };
  const std::vector<Case> cases{
      {"b", L, 99, {"a", "d", "c", "b"}},
      {"c", L, -3, {"c", "b", "a", "d"}},
      {"a", R, 1, {"c", "b", "a", "d"}},
  };
  for (const Case& c : cases) {
    const auto moved = SceneLayout::Move(scenes, c.id, c.column, c.index);
    ASSERT_TRUE(moved) << c.id;
    EXPECT_EQ(IdsOf(*moved), c.order) << c.id;
  }
  EXPECT_EQ(SceneLayout::Move(scenes, "missing", L, 0), std::nullopt);
  // The moved card must carry its new column too, or the next Arrange would put it back on the
  // right.
  EXPECT_EQ(SceneLayout::Move(scenes, "b", L, 99)->back().Column, L);
}

TEST(SceneDropTest, ResolvesTheGapTheInsertionIndexAndANoOp) {
  // The midlines are at 40, 140 and 240.
  const std::vector<SceneCardBox> cards{{0, 80}, {100, 80}, {200, 80}};
  struct Case {
    int dragged;
    double y;
    SceneDropTarget expected;
  };
  // Card 1 at y 130 or 150 lands in the gap just above or just below itself, and both leave it in
  // place. A card from the other column, -1, takes the gap's number unchanged. At y 240 the
  // pointer is exactly on the last midline, which counts as past it, so the gap is 3.
  const std::vector<Case> cases{
      {1, 130, {1, 1, true}},   {1, 150, {2, 1, true}},  {1, 250, {3, 2, false}},
      {-1, 150, {2, 2, false}}, {0, 150, {2, 1, false}}, {2, 10, {0, 0, false}},
      {0, 10, {0, 0, true}},    {2, 240, {3, 2, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SceneDrop::Resolve(cards, c.dragged, c.y), c.expected)
        << "dragged " << c.dragged << " y " << c.y;
  }
  EXPECT_EQ(SceneDrop::Resolve({}, -1, 0), (SceneDropTarget{0, 0, false}));
}

TEST(SceneLookTest, GivesTheLightsIconAndTheSwatchOfTheEntry) {
  auto light = std::make_shared<testing::FakeTunableWhiteLight>("desk");
  light->SetIcon(core::LightIcon::ElgatoKeyLightAir);
  auto controller = std::make_shared<core::LightController>(light);
  // A controller of another kind than the LightController above; its look falls back to the
  // default icon.
  auto group_like = std::make_shared<testing::StubLightController>(
      "shelf", core::LightCapabilities{.HasWhite = true});
  const SceneLook look({controller, group_like});

  const SceneEntry entry{"desk", {.Power = true, .Brightness = 40, .TemperatureK = 3000}};
  EXPECT_EQ(
      look.Of(entry),
      (SceneLightLook{core::LightIcon::ElgatoKeyLightAir,
                      core::LightSwatch::Captured(entry.Intent, controller->Capabilities())}));
  // An entry that is off has an empty swatch, and an id with no controller gives the default look
  // instead of an error.
  EXPECT_EQ(look.Of({"shelf", {.Power = false}}), (SceneLightLook{core::LightIcon::Default, {}}));
  EXPECT_EQ(look.Of({"gone", {.Power = true}}), SceneLightLook{});

  // An editor row keeps the icon it copied from its light.
  const auto row = SceneDraftController::FromLive(controller);
  EXPECT_EQ(SceneLook({row}).Of({"desk", {.Power = true}}).Icon,
            core::LightIcon::ElgatoKeyLightAir);
}

}  // namespace
}  // namespace lumora::scenes
