// The engine's tool table: order, hints, which call is long-running, and schemas that parse.
#include "engine/agent/light_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json/json_value.h"

namespace lumora::agent {
namespace {

// Compares the table with the expected rows index by index, so a reordered catalogue fails here
// just as a changed hint does.
TEST(LightToolsTest, NineToolsInListingOrderWithTheirHints) {
  // id, read-only, destructive, idempotent, open-world, long-running
  struct Row {
    std::string id;
    bool ro, destructive, idempotent, open_world, long_running;
  };
  const std::vector<Row> rows = {
      {"lights_list", true, false, true, false, false},
      {"lights_set", false, false, true, false, false},
      {"scenes_list", true, false, true, false, false},
      {"scenes_apply", false, false, true, false, false},
      {"scenes_toggle", false, false, false, false, false},
      {"presets_list", true, false, true, false, false},
      {"presets_apply", false, false, true, false, false},
      {"effects_list", true, false, true, false, false},
      {"effects_play", false, false, false, false, true},
  };
  const auto& all = LightTools::All();
  // Stops the test on a size mismatch, because the loop below indexes the table by row number and
  // would run past a shorter one.
  ASSERT_EQ(all.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& tool = all[i];
    EXPECT_EQ(tool.Id, rows[i].id);
    EXPECT_EQ(tool.Name, tool.Id);
    // The hints are optionals, so an unset one fails against a plain false as well as a wrong one.
    EXPECT_EQ(tool.ReadOnlyHint, rows[i].ro) << tool.Id;
    EXPECT_EQ(tool.DestructiveHint, rows[i].destructive) << tool.Id;
    EXPECT_EQ(tool.IdempotentHint, rows[i].idempotent) << tool.Id;
    EXPECT_EQ(tool.OpenWorldHint, rows[i].open_world) << tool.Id;
    EXPECT_EQ(tool.LongRunning, rows[i].long_running) << tool.Id;
    EXPECT_EQ(LightTools::IsLongRunning(tool.Id), rows[i].long_running) << tool.Id;
    EXPECT_FALSE(tool.Description.empty()) << tool.Id;
    const auto schema = json::JsonValue::Parse(tool.InputSchemaJson);
    EXPECT_TRUE(schema.IsObject()) << tool.Id;
  }
  // Rows 0 and 2, lights_list and scenes_list, take no arguments. The exact text is pinned, so
  // even an added blank fails.
  EXPECT_EQ(all[0].InputSchemaJson, R"({"type":"object","properties":{}})");
  EXPECT_EQ(all[2].InputSchemaJson, R"({"type":"object","properties":{}})");
  // Differs from effects_play only in its capital letter, which pins that ids are matched with
  // case. The next line covers an id that matches nothing.
  EXPECT_FALSE(LightTools::IsLongRunning("Effects_play"));
  EXPECT_FALSE(LightTools::IsLongRunning("nope"));
}

}  // namespace
}  // namespace lumora::agent
