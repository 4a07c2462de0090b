#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/facade/engine_facade.h"
#include "engine/lights/maker_table.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/desk_lamp/desk_lamp_maker.h"

namespace lumora::desk_lamp {

// This test's table: the engine's makers and the desk lamp (its CMakeLists.txt).
const lights::MakerRegistry& TestMakers();

namespace {

using ::testing::ElementsAre;

struct Journal {
  std::mutex mu;
  std::vector<std::string> lines;
};

// Stands in for an engine maker: notes how many lights the list holds when it starts.
class NotingProvider final : public lights::ILightProvider {
 public:
  NotingProvider(std::string name, core::LightManager& lights, std::shared_ptr<Journal> journal)
      : name_(std::move(name)), lights_(lights), journal_(std::move(journal)) {}
  std::string_view Name() const override { return name_; }
  void Start() override {
    std::lock_guard lock(journal_->mu);
    // The count is taken at the moment of the start, so it shows which makers have already added
    // their lights.
    journal_->lines.push_back(name_ + " starts beside " +
                              std::to_string(lights_.Snapshot()->size()) + " lights");
  }
  core::Task<void> DisposeAsync() override { co_return; }

 private:
  const std::string name_;
  core::LightManager& lights_;
  const std::shared_ptr<Journal> journal_;
};

lights::Maker Noting(std::string name, std::shared_ptr<Journal> journal) {
  lights::Maker maker;
  maker.name = name;
  // The name and journal are captured by value because the engine runs this function after Noting
  // has returned.
  maker.build = [name, journal](const lights::MakerServices& services) {
    return lights::MakerParts{
        .provider = std::make_shared<NotingProvider>(name, services.lights, journal)};
  };
  return maker;
}

TEST(DeskLampTest, OneLineOfATablePlacesTheNewMakerAsItDeclares) {
  EXPECT_THAT(TestMakers().discovery,
              ElementsAre("Elgato", "Elgato USB", "Litra", kMakerName, "Razer", "WLED", "Hue",
                          "Home Assistant", "Tuya"));
  EXPECT_THAT(TestMakers().bluetooth, ElementsAre("amaran", "Neewer", "Godox"));
  // Two of the nine discovery makers have no start function in this list, so the lamp is second
  // here but fourth above.
  EXPECT_THAT(lights::StartFunctions(TestMakers(), lights::AppStart::kNetwork),
              ElementsAre("lm_start_elgato", "lm_start_desk_lamp", "lm_start_razer",
                          "lm_start_wled", "lm_start_hue", "lm_start_ha", "lm_start_tuya"));
  // The engine's own table stays without it.
  EXPECT_THAT(lights::EngineMakers().discovery, ::testing::Not(::testing::Contains(kMakerName)));
}

TEST(DeskLampTest, TheFacadeStartsTheLampInItsPlace) {
  // The process id keeps test processes that run at the same time out of each other's folder; the
  // removal below clears what an earlier process with the same id may have left.
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       ("desk-lamp-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  auto journal = std::make_shared<Journal>();
  {
    facade::EngineFacade::Options options;
    options.services.settings_path = folder / "settings.json";
    // Answers every name with no value, so variables set on the machine do not come in through
    // this option.
    options.services.environment = [](std::string_view) { return std::optional<std::string>(); };
    options.services.open_credentials = [] {
      return std::make_shared<net::InMemoryCredentialStore>();
    };
    // Pushed in the reverse of the expected start order, so the test fails if the makers simply
    // start as listed instead of by the table.
    std::vector<lights::Maker> makers;
    makers.push_back(Noting("Razer", journal));
    makers.push_back(DeskLampMaker());
    makers.push_back(Noting("Litra", journal));
    options.makers = lights::MakerTable::Of(std::move(makers), TestMakers());
    facade::EngineFacade engine(std::move(options));
    EXPECT_EQ(engine.Lights().Snapshot()->size(), 0u) << "built idle";

    engine.StartDiscovery();
    // The maker before the lamp finds 0 lights, the lamp adds its own, and the maker after it
    // finds 1.
    EXPECT_THAT(journal->lines,
                ElementsAre("Litra starts beside 0 lights", "Razer starts beside 1 lights"));
    const auto lights = engine.Lights().Snapshot();
    // Stops the test on a wrong size, since front() on an empty list would be undefined.
    ASSERT_EQ(lights->size(), 1u);
    EXPECT_EQ(lights->front()->Id(), kLampId);
    EXPECT_TRUE(engine.Shutdown());
  }
  // The block above has ended, so the engine is destroyed before its settings folder goes.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lumora::desk_lamp
