#include "engine/facade/engine_facade.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine/lights/elgato/native_elgato_discovery.h"

namespace lumora::facade {
namespace {

class EngineFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("facade-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  core::EnvironmentReader Environment() const {
    return [vars = environment_](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }

  std::filesystem::path folder_;
  std::map<std::string, std::string> environment_;
};

TEST_F(EngineFacadeTest, KeepConnectedFollowsTheSettingFromConstructionOn) {
  {
    EngineFacade facade(folder_ / "settings.json", Environment());
    EXPECT_TRUE(facade.LinkActivity().KeepConnected()) << "default true";
    int wakes = 0;
    auto woken = facade.LinkActivity().Woken().Subscribe(
        [&](const std::optional<std::string>&) { ++wakes; });
    facade.SetSettingBool(EngineFacade::kKeepConnectedKey, true);
    EXPECT_EQ(wakes, 0) << "the value it already has wakes no link";
    facade.SetSettingBool(EngineFacade::kKeepConnectedKey, false);
    EXPECT_FALSE(facade.LinkActivity().KeepConnected());
    EXPECT_EQ(wakes, 1);
    facade.SetSettingBool("Some_Other_Key", true);
    EXPECT_FALSE(facade.LinkActivity().KeepConnected());
  }
  EngineFacade again(folder_ / "settings.json", Environment());
  EXPECT_FALSE(again.LinkActivity().KeepConnected()) << "read from the stored setting";
}

TEST_F(EngineFacadeTest, ClaimsCountFromOneAndReleaseOnce) {
  EngineFacade facade(folder_ / "settings.json", Environment());
  const auto first = facade.ClaimLights();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(facade.LinkActivity().IdleSince("any"), std::nullopt) << "a claim holds all links";
  facade.ReleaseClaim(0);
  facade.ReleaseClaim(first);
  facade.ReleaseClaim(first);
  EXPECT_NE(facade.LinkActivity().IdleSince("any"), std::nullopt);
  EXPECT_EQ(facade.ClaimLights(), 2);
}

TEST_F(EngineFacadeTest, DiscoverySeedsOnlyWhatIsAskedFor) {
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
    EngineFacade facade(folder_ / ("settings-" + std::to_string(n++) + ".json"), Environment());
    facade.StartDiscovery();
    EXPECT_EQ(static_cast<int>(facade.Lights().Snapshot()->size()), c.lights) << c.what;
  }
}

TEST_F(EngineFacadeTest, ElgatoStartsOnceAndOnlyWhenRealLightsAreAllowed) {
  // The app's feed answers instead of the engine's own mDNS, so no test reaches the network.
  elgato::NativeElgatoDiscovery::Shared()->Engage();
  {
    environment_ = {{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};
    EngineFacade facade(folder_ / "suppressed.json", Environment());
    facade.StartDiscovery();
    EXPECT_EQ(facade.StartedElgato(), nullptr) << "suppressed";
    facade.StartElgato();
    EXPECT_NE(facade.StartedElgato(), nullptr) << "the maker's own start does not check";
  }
  {
    EngineFacade facade(folder_ / "quit.json", Environment());
    EXPECT_TRUE(facade.Shutdown());
    facade.StartElgato();
    EXPECT_EQ(facade.StartedElgato(), nullptr) << "no start after quit";
  }
  environment_ = {};
  EngineFacade facade(folder_ / "settings.json", Environment());
  EXPECT_EQ(facade.StartedElgato(), nullptr) << "nothing starts during construction";
  facade.StartDiscovery();
  auto* provider = facade.StartedElgato();
  ASSERT_NE(provider, nullptr);
  facade.StartElgato();
  EXPECT_EQ(facade.StartedElgato(), provider);
  EXPECT_TRUE(facade.Shutdown());
  EXPECT_TRUE(provider->StopToken().IsCancellationRequested()) << "stopped at quit";
}

TEST_F(EngineFacadeTest, TheElgatoTestIntervalOnlyShortensWithinItsRange) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    std::optional<std::string> value;
    core::Duration quick, rediscovery, refresh;
  };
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
        EngineFacade::ElgatoOptions([&](std::string_view name) -> std::optional<std::string> {
          if (name == EngineFacade::kElgatoTestIntervalVariable) return c.value;
          return std::nullopt;
        });
    const std::string what = c.value.value_or("<unset>");
    EXPECT_EQ(options.quick_rediscovery, c.quick) << what;
    EXPECT_EQ(options.rediscovery, c.rediscovery) << what;
    EXPECT_EQ(options.refresh, c.refresh) << what;
  }
}

TEST_F(EngineFacadeTest, AnUnreadableSettingsFileFailsConstruction) {
  // A folder where the file should be cannot be read as settings.
  std::filesystem::create_directories(folder_ / "settings.json");
  EXPECT_ANY_THROW(EngineFacade(folder_ / "settings.json", Environment()));
}

}  // namespace
}  // namespace lumora::facade
