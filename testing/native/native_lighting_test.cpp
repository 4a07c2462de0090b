// Looks through the library loaded with dlopen: the words and the snapshot as the app sends and
// reads them, and the quit step of the lighting host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>

#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

const ScenarioEnvironment kMockLights = {{"LUMORA_MOCK_LIGHTS", "1"},
                                         {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};

std::atomic<int> g_changed{0};
void OnLightingChanged() { g_changed.fetch_add(1); }

TEST(NativeLightingTest, BeforeAPageTheSnapshotIsAnAllocatedEmptyTextAndWordsChangeNothing) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    ASSERT_NE(lib.lm_lighting_snapshot, nullptr);
    lib.lm_lighting_set_changed_callback(&OnLightingChanged);
    EXPECT_EQ(Take(lib, lib.lm_lighting_snapshot()), "");
    lib.lm_lighting_command(nullptr, nullptr, 0);
    lib.lm_lighting_command("measure", "", 0);
    lib.lm_lighting_command("colourTolerance", "", std::numeric_limits<double>::infinity());
    lib.lm_lighting_close();
    EXPECT_EQ(Take(lib, lib.lm_lighting_snapshot()), "");
    EXPECT_EQ(g_changed.load(), 0);
    lib.lm_lighting_set_changed_callback(nullptr);
  });
}

TEST(NativeLightingTest, TheQuitStopsTheLightingHostWithinItsLimit) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    auto& lib = c.lib;
    lib.lm_start_discovery();
    lib.lm_lighting_open();
    lib.lm_lighting_command("flyoutOpen", "", 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.lm_shutdown(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  });
}

}  // namespace
}  // namespace lumora::testing
