/*
 * Exercises the registry facade through real instances, each built on a settings file in a
 * per-test temporary folder and on a made-up environment instead of the process's own. The tests
 * build registries directly rather than through the process-wide instance, so one test can build
 * several in turn, change the environment between them or expect construction to throw. A registry
 * reads its environment from a copy, so the variables must be set before it is built.
 */
#include "engine/registry/light_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine/lights/elgato/native_elgato_discovery.h"

namespace lumora::registry {
namespace {

class LightRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes running at the same time out of each
    // other's settings files.
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("registry-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder left by a run that died before TearDown could
    // carry old settings into this one.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  core::EnvironmentReader Environment() const {
    // The map is captured by value: assigning environment_ later changes only registries built
    // afterwards.
    return [vars = environment_](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }

  std::filesystem::path folder_;
  std::map<std::string, std::string> environment_;
  // Registries keep a pointer to these slots. As a fixture member they outlive every registry
  // local to a test body.
  CallbackSlots slots_;
};

TEST_F(LightRegistryTest, KeepConnectedFollowsTheSettingFromConstructionOn) {
  {
    LightRegistry registry(folder_ / "settings.json", slots_, Environment());
    EXPECT_TRUE(registry.LinkActivity().KeepConnected()) << "default true";
    int wakes = 0;
    auto woken = registry.LinkActivity().Woken().Subscribe(
        [&](const std::optional<std::string>&) { ++wakes; });
    registry.SetSettingBool(LightRegistry::kKeepConnectedKey, true);
    EXPECT_EQ(wakes, 0) << "the value it already has wakes no link";
    registry.SetSettingBool(LightRegistry::kKeepConnectedKey, false);
    EXPECT_FALSE(registry.LinkActivity().KeepConnected());
    EXPECT_EQ(wakes, 1);
    registry.SetSettingBool("Some_Other_Key", true);
    EXPECT_FALSE(registry.LinkActivity().KeepConnected());
  }
  // The first registry is gone by now, so false can only have come through the file; a missing key
  // would give the default, true.
  LightRegistry again(folder_ / "settings.json", slots_, Environment());
  EXPECT_FALSE(again.LinkActivity().KeepConnected()) << "read from the stored setting";
}

TEST_F(LightRegistryTest, ClaimsCountFromOneAndReleaseOnce) {
  LightRegistry registry(folder_ / "settings.json", slots_, Environment());
  const auto first = registry.ClaimLights();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(registry.LinkActivity().IdleSince("any"), std::nullopt) << "a claim holds all links";
  // Zero is never handed out, so this must leave the claim in force. The second release of the
  // same token finds no entry and returns early.
  registry.ReleaseClaim(0);
  registry.ReleaseClaim(first);
  registry.ReleaseClaim(first);
  EXPECT_NE(registry.LinkActivity().IdleSince("any"), std::nullopt);
  // The counter moves on even though no claim is left: a stale token 1 can't release a newer
  // claim.
  EXPECT_EQ(registry.ClaimLights(), 2);
}

TEST_F(LightRegistryTest, DiscoverySeedsOnlyWhatIsAskedFor) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    int lights;
  };
  const Case cases[] = {
      {"nothing asked", {{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, 0},
      {"mock lights", {{"LUMORA_MOCK_LIGHTS", "1"}, {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, 4},
      {"mock flag not exactly 1",
       {{"LUMORA_MOCK_LIGHTS", "true"}, {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}},
       0},
      {"a faulty showcase is ignored",
       {{"LUMORA_SHOWCASE", "{not json"}, {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}},
       0},
  };
  int n = 0;
  for (const Case& c : cases) {
    environment_ = c.environment;
    // A file of its own for each case keeps settings stored by one from seeding lights in the
    // next.
    LightRegistry registry(folder_ / ("settings-" + std::to_string(n++) + ".json"), slots_,
                           Environment());
    registry.StartDiscovery();
    EXPECT_EQ(registry.Handles().Count(), c.lights) << c.what;
  }
}

TEST_F(LightRegistryTest, ElgatoStartsOnceAndOnlyWhenRealLightsAreAllowed) {
  // The app's feed answers instead of the engine's own mDNS, so no test reaches the network.
  elgato::NativeElgatoDiscovery::Shared()->Engage();
  {
    environment_ = {{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};
    LightRegistry registry(folder_ / "suppressed.json", slots_, Environment());
    registry.StartDiscovery();
    EXPECT_EQ(registry.StartedElgato(), nullptr) << "suppressed";
    registry.StartElgato();
    EXPECT_NE(registry.StartedElgato(), nullptr) << "the maker's own start does not check";
  }
  {
    LightRegistry registry(folder_ / "quit.json", slots_, Environment());
    // Shutdown begins the provider's disposal even though it never started, and that alone makes
    // the later StartElgato return early.
    EXPECT_TRUE(registry.Shutdown());
    registry.StartElgato();
    EXPECT_EQ(registry.StartedElgato(), nullptr) << "no start after quit";
  }
  environment_ = {};
  LightRegistry registry(folder_ / "settings.json", slots_, Environment());
  EXPECT_EQ(registry.StartedElgato(), nullptr) << "nothing starts during construction";
  registry.StartDiscovery();
  auto* provider = registry.StartedElgato();
  ASSERT_NE(provider, nullptr);
  registry.StartElgato();
  EXPECT_EQ(registry.StartedElgato(), provider);
  EXPECT_TRUE(registry.Shutdown());
  // The raw pointer is still good here, because the registry shares ownership of the provider
  // until its destructor runs.
  EXPECT_TRUE(provider->StopToken().IsCancellationRequested()) << "stopped at quit";
}

TEST_F(LightRegistryTest, TheElgatoTestIntervalOnlyShortensWithinItsRange) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    std::optional<std::string> value;
    core::Duration quick, rediscovery, refresh;
  };
  // Each pause becomes the smaller of its default and the cap: 4000 ms leaves the 3 s quick pause,
  // but cuts 30 s and 5 s to 4 s. 49 and 5001 sit just outside the accepted range, and "100ms"
  // fails because parsing stops before the end of the text.
  const Case cases[] = {
      {std::nullopt, seconds(3), seconds(30), seconds(5)},
      {"50", milliseconds(50), milliseconds(50), milliseconds(50)},
      {"4000", seconds(3), milliseconds(4000), milliseconds(4000)},
      {"5000", seconds(3), milliseconds(5000), seconds(5)},
      {"49", seconds(3), seconds(30), seconds(5)},
      {"0", seconds(3), seconds(30), seconds(5)},
      {"5001", seconds(3), seconds(30), seconds(5)},
      {"-100", seconds(3), seconds(30), seconds(5)},
      {"100ms", seconds(3), seconds(30), seconds(5)},
      {"", seconds(3), seconds(30), seconds(5)},
  };
  for (const Case& c : cases) {
    const auto options =
        LightRegistry::ElgatoOptions([&](std::string_view name) -> std::optional<std::string> {
          if (name == LightRegistry::kElgatoTestIntervalVariable) return c.value;
          return std::nullopt;
        });
    const std::string what = c.value.value_or("<unset>");
    EXPECT_EQ(options.quick_rediscovery, c.quick) << what;
    EXPECT_EQ(options.rediscovery, c.rediscovery) << what;
    EXPECT_EQ(options.refresh, c.refresh) << what;
  }
}

TEST_F(LightRegistryTest, AnUnreadableSettingsFileFailsConstruction) {
  // A folder where the file should be cannot be read as settings.
  std::filesystem::create_directories(folder_ / "settings.json");
  // The constructor is called directly since Instance would store the error for the rest of the
  // process.
  EXPECT_ANY_THROW(LightRegistry(folder_ / "settings.json", slots_, Environment()));
}

}  // namespace
}  // namespace lumora::registry
