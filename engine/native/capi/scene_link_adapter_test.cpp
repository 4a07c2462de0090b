/*
 * Pins the exact JSON that the adapter's two static writers produce, comparing whole strings, so a
 * renamed, moved or differently escaped field fails here; no engine is needed.
 */
#include "engine/native/capi/scene_link_adapter.h"

#include <gtest/gtest.h>

namespace lumora::capi {
namespace {

using scenes::links::SceneLinkChoice;
using scenes::links::SceneLinkPrompt;

TEST(SceneLinkAdapterJson, ChoicesAreAnArrayInTheServicesOrder) {
  const struct {
    std::vector<SceneLinkChoice> choices;
    std::string json;
  } cases[] = {
      {{}, "[]"},
      {{{"u-main", "Main", true}}, R"([{"id":"u-main","name":"Main","linked":true}])"},
      {{{"b", "B", false}, {"a", "A \"quoted\"", true}},
       R"([{"id":"b","name":"B","linked":false},{"id":"a","name":"A \u0022quoted\u0022","linked":true}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(SceneLinkAdapter::ChoicesJson(c.choices), c.json);
}

TEST(SceneLinkAdapterJson, APromptHasItsFiveTextsInOrder) {
  const SceneLinkPrompt prompt{"obs-restart", "OBS needs to restart", "Line 1\nLine 2",
                               "Restart OBS", "Later"};
  EXPECT_EQ(SceneLinkAdapter::PromptJson(prompt),
            R"({"id":"obs-restart","title":"OBS needs to restart","message":"Line 1\nLine 2",)"
            R"("action":"Restart OBS","close":"Later"})");
}

}  // namespace
}  // namespace lumora::capi
