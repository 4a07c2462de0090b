/*
 * Drives EngineFacade through its public calls and checks construction, discovery, scenes, effects
 * and the quit, with an in-memory credential store and, where makers matter, fake ones. A test
 * builds options from its fixture, constructs a facade from them, acts, and compares what the
 * facade, the log or the settings file then shows. In the tests with fake makers, a Journal shared
 * by the providers records builds, starts and disposals, and it is cleared between phases so that
 * each phase's order stands alone. Work that runs on engine threads is awaited with Eventually.
 * The effects fixture swaps in a virtual clock, which has to be advanced while Shutdown runs on
 * another thread.
 */
#include "engine/facade/engine_facade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/spawn.h"
#include "engine/lights/elgato/elgato_maker.h"
#include "engine/lights/elgato/usb/elgato_usb_maker.h"
#include "engine/lights/litra/litra_maker.h"
#include "engine/lights/neewer/neewer_maker.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "engine/net/discovery/fake_mdns_transport.h"
#include "testing/eventually.h"
#include "testing/held_write_controller.h"
#include "testing/scoped_app_log.h"
#include "testing/transient_fake_light.h"
#include "testing/virtual_clock.h"

namespace lumora::facade {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test its own folder and environment map. Facades are locals of the test body, so they
// are destroyed before TearDown deletes the folder their settings live in.
class EngineFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps tests of one run apart:
    // process 812 running ClaimsCountFromOneAndReleaseOnce gets
    // "facade-812-ClaimsCountFromOneAndReleaseOnce".
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("facade-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would feed old settings into this test.
    // Removing a path that does not exist is no error.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The map is copied into the reader at the call, so a test must fill environment_ before it
  // calls OptionsFor; a later change does not reach a facade already built. A missing variable
  // gives nullopt, while one set to empty text gives an empty string.
  core::EnvironmentReader Environment() const {
    return [vars = environment_](std::string_view name) -> std::optional<std::string> {
      // The map is keyed by std::string with the default comparison, which cannot look up a
      // string_view directly.
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }

  // The engine's own table unless the test gives one.
  EngineFacade::Options OptionsFor(const std::string& file,
                                   std::optional<lights::MakerTable> makers = std::nullopt) {
    EngineFacade::Options options;
    options.services.settings_path = folder_ / file;
    options.services.environment = Environment();
    // Each call makes a new, empty store, so credentials do not pass from one facade to the next
    // within a test, while settings in a file of the same name do.
    options.services.open_credentials = [] {
      return std::make_shared<net::InMemoryCredentialStore>();
    };
    // The makers' own browsers listen to a fake: no test browses the network.
    options.services.mdns_transport = std::make_shared<net::FakeMdnsTransport>();
    // A table with no makers still counts as given; nullopt alone leaves the default in place.
    if (makers) options.makers = std::move(*makers);
    return options;
  }

  std::filesystem::path folder_;
  std::map<std::string, std::string> environment_;
};

TEST_F(EngineFacadeTest, KeepConnectedFollowsTheSettingFromConstructionOn) {
  {
    EngineFacade facade(OptionsFor("settings.json"));
    EXPECT_TRUE(facade.LinkActivity().KeepConnected()) << "default true";
    int wakes = 0;
    // Declared after the facade and the counter, so it is destroyed before both.
    auto woken = facade.LinkActivity().Woken().Subscribe(
        [&](const std::optional<std::string>&) { ++wakes; });
    facade.SetSettingBool(EngineFacade::kKeepConnectedKey, true);
    EXPECT_EQ(wakes, 0) << "the value it already has wakes no link";
    facade.SetSettingBool(EngineFacade::kKeepConnectedKey, false);
    EXPECT_FALSE(facade.LinkActivity().KeepConnected());
    EXPECT_EQ(wakes, 1);
    // An unrelated key set to true must not be mistaken for this setting, which was just made
    // false.
    facade.SetSettingBool("Some_Other_Key", true);
    EXPECT_FALSE(facade.LinkActivity().KeepConnected());
  }
  // The same file as the block above, whose facade is gone by now. The default is true, so false
  // can have come from nowhere but the disk.
  EngineFacade again(OptionsFor("settings.json"));
  EXPECT_FALSE(again.LinkActivity().KeepConnected()) << "read from the stored setting";
}

TEST_F(EngineFacadeTest, ClaimsCountFromOneAndReleaseOnce) {
  EngineFacade facade(OptionsFor("settings.json"));
  const auto first = facade.Claims().Claim();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(facade.LinkActivity().IdleSince("any"), std::nullopt) << "a claim holds all links";
  // Zero was not handed out and first is released twice: neither the stray release nor the
  // repeated one may upset the bookkeeping, which goes on to 2 below.
  facade.Claims().Release(0);
  facade.Claims().Release(first);
  facade.Claims().Release(first);
  EXPECT_NE(facade.LinkActivity().IdleSince("any"), std::nullopt);
  // A released number is not used again: after 1 comes 2, although no claim is held.
  EXPECT_EQ(facade.Claims().Claim(), 2);
}

TEST_F(EngineFacadeTest, DiscoverySeedsOnlyWhatIsAskedFor) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    int lights;
  };
  // Every row suppresses real lights, so the counts come from seeded lights alone. The flag must
  // be the exact text "1": "true" seeds nothing.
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
    // Set before OptionsFor, which copies it.
    environment_ = c.environment;
    // A file per case, settings-0.json to settings-3.json, so nothing stored by one case is read
    // by the next.
    EngineFacade facade(OptionsFor("settings-" + std::to_string(n++) + ".json"));
    facade.StartDiscovery();
    EXPECT_EQ(static_cast<int>(facade.Lights().Snapshot()->size()), c.lights) << c.what;
  }
}

TEST_F(EngineFacadeTest, ElgatoStartsOnceAndOnlyWhenRealLightsAreAllowed) {
  // The app's feed answers instead of the engine's own mDNS; each engine has its own feed.
  {
    environment_ = {{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};
    EngineFacade facade(OptionsFor("suppressed.json"));
    // Engaged before the first start, so that the provider finds the feed in place when it begins
    // to browse.
    facade.BrowseFeed(elgato::kMakerName).Engage();
    facade.StartDiscovery();
    EXPECT_EQ(facade.StartedProvider(elgato::kMakerName), nullptr) << "suppressed";
    facade.StartProvider(elgato::kMakerName);
    EXPECT_NE(facade.StartedProvider(elgato::kMakerName), nullptr)
        << "the maker's own start does not check";
  }
  {
    EngineFacade facade(OptionsFor("quit.json"));
    // After the quit, starting a known maker is quietly ignored rather than an error, so a late
    // call from the app does no harm here.
    EXPECT_TRUE(facade.Shutdown());
    facade.StartProvider(elgato::kMakerName);
    EXPECT_EQ(facade.StartedProvider(elgato::kMakerName), nullptr) << "no start after quit";
  }
  // Litra starts too; it lists none of this computer's HID devices here.
  environment_ = {{litra::kTestNoHidVariable, "1"}};
  EngineFacade facade(OptionsFor("settings.json"));
  facade.BrowseFeed(elgato::kMakerName).Engage();
  EXPECT_EQ(facade.StartedProvider(elgato::kMakerName), nullptr)
      << "nothing starts during construction";
  EXPECT_THROW(facade.BrowseFeed(litra::kMakerName), std::invalid_argument)
      << "a maker of USB lights has no browse feed";
  facade.StartDiscovery();
  // The cast gives null both when nothing has started and when the provider is of another type,
  // hence the ASSERT before it is used.
  auto* provider =
      dynamic_cast<elgato::ElgatoNetworkProvider*>(facade.StartedProvider(elgato::kMakerName));
  ASSERT_NE(provider, nullptr);
  // A second start keeps the running provider: the pointer stays the same, so no second one
  // replaced it.
  facade.StartProvider(elgato::kMakerName);
  EXPECT_EQ(facade.StartedProvider(elgato::kMakerName), provider);
  EXPECT_TRUE(facade.Shutdown());
  // Read through the pointer taken before the quit: the facade is still in scope, so this looks at
  // the stopped provider itself.
  EXPECT_TRUE(provider->Inner().StopToken().IsCancellationRequested()) << "stopped at quit";
  // An unknown name throws even after the quit, when a known one is merely ignored.
  EXPECT_THROW(facade.StartProvider("Lumen"), std::invalid_argument);
}

// The settings file is saved by a writer thread, and derived values wait up to a second: the
// quit returns only once everything changed before it is on disk.
TEST_F(EngineFacadeTest, TheQuitReturnsWithEveryChangeOnDisk) {
  EngineFacade facade(OptionsFor("settings.json"));
  // This change may be held back to be saved with others, the next one is an ordinary set. Both
  // must be in the file when Shutdown returns, with no wait in the test.
  facade.Settings().Apply({.set = {{"light.desk.usage.powerOn", "7"}}, .coalesce = true});
  facade.SetSettingBool("Privacy_Analytics", true);
  EXPECT_TRUE(facade.Shutdown());
  // Read while the facade still lives, so it is the quit, not the destructor, that must have
  // written the file.
  std::ifstream in(folder_ / "settings.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"light.desk.usage.powerOn\": \"7\""), std::string::npos) << text;
  // Booleans are stored as text, true as "True".
  EXPECT_NE(text.find("\"Privacy_Analytics\": \"True\""), std::string::npos) << text;
}

TEST_F(EngineFacadeTest, AnUnreadableSettingsFileFailsConstruction) {
  // A folder where the file should be cannot be read as settings.
  std::filesystem::create_directories(folder_ / "settings.json");
  EXPECT_ANY_THROW(EngineFacade(OptionsFor("settings.json")));
}

TEST_F(EngineFacadeTest, TheBluetoothBridgeIsTheEnginesWhileItLives) {
  {
    EngineFacade facade(OptionsFor("settings.json"));
    ASSERT_NE(facade.Services().Bluetooth(), nullptr);
    EXPECT_EQ(net::BleBridge::Current(), facade.Services().Bluetooth());
  }
  // On destruction the services put back the bridge that was installed before theirs, which here
  // was none.
  EXPECT_EQ(net::BleBridge::Current(), nullptr) << "no bridge of its own once the engine is gone";
}

// ---- the provider table ----

// What the fake makers did, in order: "start Hue", "dispose Hue", "build Hue sees x".
class Journal {
 public:
  // Providers write from engine threads while the test reads, so each access takes the lock.
  void Note(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
  }
  // Returns a copy made under the lock, which the caller can compare while providers go on
  // writing.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // Called between phases, so that a later comparison does not have to repeat the earlier lines.
  void Clear() {
    std::lock_guard lock(mu_);
    lines_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// Stands in for a maker's provider: it touches no light and leaves a line in the Journal when
// started and when its disposal ends.
class FakeProvider final : public lights::ILightProvider {
 public:
  FakeProvider(std::string name, std::shared_ptr<Journal> journal)
      : name_(std::move(name)), journal_(std::move(journal)) {}
  std::string_view Name() const override { return name_; }
  void Start() override { journal_->Note("start " + name_); }
  // The line is written after the wait, so it marks the end of the disposal. While hold is set and
  // not completed, a missing "dispose Hue" means that Hue is still stopping.
  core::Task<void> DisposeAsync() override {
    if (hold) co_await hold->Wait();
    journal_->Note("dispose " + name_);
  }
  std::optional<core::Completion<>> hold;  // set before the quit: disposal waits for it

 private:
  const std::string name_;
  const std::shared_ptr<Journal> journal_;
};

class FakeRemoval final : public core::IRemovableLightProvider {
 public:
  FakeRemoval(std::string name, std::shared_ptr<Journal> journal)
      : name_(std::move(name)), journal_(std::move(journal)) {}
  // Answers false for every id, so no maker settles the removal and the facade goes on to the next
  // one. That makes the whole asking order visible.
  core::Task<bool> TryRemoveLightAsync(std::string) override {
    journal_->Note("remove asks " + name_);
    co_return false;
  }

 private:
  const std::string name_;
  const std::shared_ptr<Journal> journal_;
};

// Offers one fixed connection titled with the maker's name, so that a test can tell from the
// titles which maker each came from: "Hue" gives id "Hue-1" and title "Hue".
class FakeConnections final : public core::IConnectionProvider {
 public:
  explicit FakeConnections(std::string name) : name_(std::move(name)) {}
  std::vector<core::SavedConnection> SavedConnections() const override {
    return {{name_ + "-1", name_, "127.0.0.1"}};
  }
  core::Event<>& SavedConnectionsChanged() override { return changed_; }
  core::Task<bool> ForgetAsync(std::string) override { co_return false; }

 private:
  const std::string name_;
  core::Event<> changed_;
};

// Says which optional parts the fake maker offers. Both are off by default, so {.name = "Hue"}
// gives a provider and nothing else.
struct FakeMakerSpec {
  std::string name;
  bool removal = false;
  bool connections = false;
};

// Makes a table entry that does nothing until its build function is called. When built is given,
// build also files the provider there under the maker's name, so that a test can reach the object
// the facade uses.
lights::Maker FakeMaker(const FakeMakerSpec& spec, std::shared_ptr<Journal> journal,
                        std::map<std::string, std::shared_ptr<FakeProvider>>* built = nullptr) {
  lights::Maker maker;
  maker.name = spec.name;
  // Build runs after this function has returned, so the spec is copied and the journal shared. The
  // map is held by plain pointer and must outlive the build.
  maker.build = [spec, journal, built](const lights::MakerServices& services) {
    // Records what the setting holds at the moment of building, or "-" when it is absent. The
    // migration test reads from this whether the rewriting came first.
    journal->Note("build " + spec.name + " sees " +
                  services.settings->Get("Shared_Legacy", std::string("-")));
    auto provider = std::make_shared<FakeProvider>(spec.name, journal);
    if (built != nullptr) (*built)[spec.name] = provider;
    lights::MakerParts parts{.provider = provider};
    // A part that is not asked for stays empty, which is how a maker says it does not offer it.
    if (spec.removal) parts.removal = std::make_shared<FakeRemoval>(spec.name, journal);
    if (spec.connections) parts.connections = std::make_shared<FakeConnections>(spec.name);
    return parts;
  };
  return maker;
}

using testing::Eventually;

TEST_F(EngineFacadeTest, MakersStartInTheTablesOrderAndStopInReverse) {
  auto journal = std::make_shared<Journal>();
  std::vector<lights::Maker> makers;
  // Added in any order: the table puts them in theirs.
  for (const char* name : {"Tuya", "Godox", "Hue", "amaran", "Elgato", "WLED"}) {
    makers.push_back(FakeMaker({.name = name}, journal));
  }
  EngineFacade facade(OptionsFor("settings.json", lights::MakerTable::Of(std::move(makers))));
  EXPECT_THAT(journal->Lines(),
              ElementsAre("build Elgato sees -", "build WLED sees -", "build Hue sees -",
                          "build Tuya sees -", "build amaran sees -", "build Godox sees -"));
  // Drops the six build lines, so the next comparison sees starts alone.
  journal->Clear();
  facade.StartDiscovery();
  EXPECT_THAT(journal->Lines(),
              ElementsAre("start Elgato", "start WLED", "start Hue", "start Tuya"))
      << "the Bluetooth makers wait for their own start";
  // Godox is started before amaran, yet is disposed before it below: the stop follows the reverse
  // of the table, where Godox is last, and not the reverse of the actual starts.
  facade.StartProvider("Godox");
  facade.StartProvider("amaran");
  EXPECT_NE(facade.StartedProvider("Godox"), nullptr);
  journal->Clear();
  EXPECT_TRUE(facade.Shutdown());
  EXPECT_THAT(journal->Lines(), ElementsAre("dispose Godox", "dispose amaran", "dispose Tuya",
                                            "dispose Hue", "dispose WLED", "dispose Elgato"));
}

TEST_F(EngineFacadeTest, ASlowMakerHoldsTheQuitNoLongerThanItsLimit) {
  auto journal = std::make_shared<Journal>();
  std::map<std::string, std::shared_ptr<FakeProvider>> built;
  std::vector<lights::Maker> makers;
  for (const char* name : {"Elgato", "Hue", "Tuya"}) {
    makers.push_back(FakeMaker({.name = name}, journal, &built));
  }
  EngineFacade facade(OptionsFor("settings.json", lights::MakerTable::Of(std::move(makers))));
  core::Completion<> release;
  // Construction has already built the providers, so the entry exists. The copy shares its state
  // with release, which is how completing release later lets Hue go on. It is set before the quit
  // begins.
  built["Hue"]->hold = release;
  facade.StartDiscovery();
  journal->Clear();
  // Bounded by the quit limit, not by Hue: the maker after it in reverse order still stops.
  EXPECT_TRUE(facade.Shutdown());
  // Reverse order is Tuya, Hue, Elgato. Hue is still waiting and has written nothing, so two lines
  // are expected, and Elgato's shows that the quit moved past Hue.
  ASSERT_TRUE(Eventually([&] { return journal->Lines().size() == 2; }));
  EXPECT_THAT(journal->Lines(), ElementsAre("dispose Tuya", "dispose Elgato"));
  // The quit gave up waiting for Hue but did not drop its disposal: once released, it runs to its
  // end and writes its line.
  release.TrySetResult();
  ASSERT_TRUE(Eventually([&] { return journal->Lines().size() == 3; }));
  EXPECT_EQ(journal->Lines().back(), "dispose Hue");
}

// A Looks page whose cancellation fails, as a page whose lights do not answer at quit.
class FailingLooksPage final : public looks::ILightingPage {
 public:
  void PageLoaded() override {}
  void Close() override {}
  std::optional<looks::FaceRegion> SelectedRegion() const override { return std::nullopt; }
  void SelectRegion(std::optional<looks::FaceRegion>) override {}
  bool Command(const looks::PageWord&) override { return true; }
  // Hands back the asked revision and leaves the rest at its defaults.
  looks::LightingSnapshot Snapshot(const looks::SnapshotArgs& args) override {
    looks::LightingSnapshot s;
    s.Revision = args.Revision;
    return s;
  }
  std::optional<std::string> AppliedLookName() const override { return std::nullopt; }
  // The co_return after the throw is never reached, but it makes this function a coroutine. The
  // exception therefore travels in the task to whoever awaits it, instead of leaving the call
  // directly.
  core::Task<void> CancelAsync() override {
    throw std::runtime_error("the lights did not answer");
    co_return;
  }
  core::Event<std::string>& Changed() override { return changed_; }

 private:
  core::Event<std::string> changed_;
};

TEST_F(EngineFacadeTest, AFailingLooksStopIsLoggedAndTheQuitGoesOn) {
  // Created before the facade, so it also catches what is logged during construction and the quit.
  testing::ScopedAppLog log;
  auto journal = std::make_shared<Journal>();
  std::vector<lights::Maker> makers;
  for (const char* name : {"Elgato", "WLED"}) makers.push_back(FakeMaker({.name = name}, journal));
  EngineFacade::Options options =
      OptionsFor("settings.json", lights::MakerTable::Of(std::move(makers)));
  options.lighting_page = [](looks::LightingHost&) -> std::shared_ptr<looks::ILightingPage> {
    return std::make_shared<FailingLooksPage>();
  };
  EngineFacade facade(std::move(options));
  facade.StartDiscovery();
  facade.Lighting().Open();
  facade.Lighting().Owner().Send([] {});
  journal->Clear();
  // False reports that one part of the quit failed. It does not mean that the quit ended early, as
  // the disposals below show.
  EXPECT_FALSE(facade.Shutdown());
  // The makers still stopped after it, the last started first.
  EXPECT_THAT(journal->Lines(), ElementsAre("dispose WLED", "dispose Elgato"));
  // Lets pending log lines arrive before they are read, for one second at the most.
  core::AppLog::Flush(std::chrono::seconds(1));
  const auto messages = log.Messages();
  // Counted rather than merely found, so that a failure logged twice would also fail the test. The
  // text after the colon is the page's own exception message.
  EXPECT_EQ(
      std::count(messages.begin(), messages.end(),
                 "[lighting] Intelligent lighting shutdown failed: the lights did not answer"),
      1);
}

TEST_F(EngineFacadeTest, RemovalAndSavedConnectionsAskTheMakersInTheirOwnOrders) {
  auto journal = std::make_shared<Journal>();
  std::vector<lights::Maker> makers;
  makers.push_back(FakeMaker({.name = "Tuya", .removal = true}, journal));
  makers.push_back(
      FakeMaker({.name = "Home Assistant", .removal = true, .connections = true}, journal));
  makers.push_back(FakeMaker({.name = "Hue", .removal = true, .connections = true}, journal));
  makers.push_back(FakeMaker({.name = "amaran", .removal = true}, journal));
  makers.push_back(FakeMaker({.name = "Elgato"}, journal));
  EngineFacade facade(OptionsFor("settings.json", lights::MakerTable::Of(std::move(makers))));
  // The five build lines are of no interest here.
  journal->Clear();

  // The asking goes on after this call returns, so the lines are awaited. Four are expected from
  // five makers, as Elgato offers no removal part.
  facade.RemoveLight("some-light");
  ASSERT_TRUE(Eventually([&] { return journal->Lines().size() == 4; }));
  // This order is separate from the one makers start in: amaran is asked first here, although it
  // comes after Hue and Tuya in the table.
  EXPECT_THAT(journal->Lines(), ElementsAre("remove asks amaran", "remove asks Hue",
                                            "remove asks Home Assistant", "remove asks Tuya"));
  const auto saved = facade.SavedConnections()->Snapshot();
  ASSERT_EQ(saved.size(), 2u);
  // Hue comes before Home Assistant although it was added after it. The other makers offer no
  // saved connections and so add no entry.
  EXPECT_EQ(saved[0].Title, "Hue");
  EXPECT_EQ(saved[1].Title, "Home Assistant");
}

// A maker that offers a part must have a place in that part's order. Otherwise construction
// throws, so that a maker added without one is noticed at once instead of being skipped in
// silence.
TEST_F(EngineFacadeTest, AMakerOutsideAnOrderIsRefused) {
  auto journal = std::make_shared<Journal>();
  struct Case {
    const char* what;
    FakeMakerSpec spec;
  };
  const Case cases[] = {
      {"removal", {.name = "Elgato", .removal = true}},
      {"saved connections", {.name = "Tuya", .connections = true}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<lights::Maker> makers;
    makers.push_back(FakeMaker(c.spec, journal));
    // The parts come into being when build runs, so the refusal belongs to the facade's
    // construction and not to the making of the table.
    EXPECT_THROW(EngineFacade(OptionsFor("settings-" + std::to_string(n++) + ".json",
                                         lights::MakerTable::Of(std::move(makers)))),
                 std::invalid_argument)
        << c.what;
  }
}

TEST_F(EngineFacadeTest, SettingsMigrationsRunBeforeAnyMakerIsBuilt) {
  // Written by an older version under the key a later maker migrates.
  {
    // The inner block ends this service before the facade opens the same file.
    core::FileSettingsService old(folder_ / "settings.json", core::SystemClock::Instance());
    old.Set("Shared_Legacy", std::string_view("legacy-7"));
    old.Set("legacy-7.name", std::string_view("Desk"));
  }
  auto journal = std::make_shared<Journal>();
  std::vector<lights::Maker> makers;
  makers.push_back(FakeMaker({.name = "Elgato"}, journal));
  lights::Maker tuya = FakeMaker({.name = "Tuya"}, journal);
  // Applied to keys and values alike: the value "legacy-7" becomes "tuya-7" and the key
  // "legacy-7.name" becomes "tuya-7.name". The 7 is the length of "legacy-". Text without that
  // prefix, such as "Shared_Legacy", comes back unchanged.
  tuya.migrate_settings = [](std::string_view text) {
    std::string out(text);
    if (out.starts_with("legacy-")) out.replace(0, 7, "tuya-");
    return out;
  };
  makers.push_back(std::move(tuya));
  EngineFacade facade(OptionsFor("settings.json", lights::MakerTable::Of(std::move(makers))));
  EXPECT_THAT(journal->Lines(), ElementsAre("build Elgato sees tuya-7", "build Tuya sees tuya-7"))
      << "the first maker built already reads migrated settings";
  // The value is found under the rewritten key, so keys are migrated as well as values.
  EXPECT_EQ(facade.Settings().Get("tuya-7.name", std::string()), "Desk");
}

TEST_F(EngineFacadeTest, LitraStartsAfterElgatoAndStopsWithinTheQuitLimit) {
  // The engine's real table, not a fake one: the first half checks its order, the second half runs
  // it.
  const lights::MakerTable table = lights::MakerTable::Engine();
  std::vector<std::string> order;
  for (const auto& entry : table.Entries()) order.push_back(entry.maker.name);
  const auto elgato = std::find(order.begin(), order.end(), elgato::kMakerName);
  const auto usb = std::find(order.begin(), order.end(), elgato::kUsbMakerName);
  const auto litra = std::find(order.begin(), order.end(), litra::kMakerName);
  // A maker that is not found gives end(), which compares greater than every found position and
  // could satisfy the order checks below, so presence is asserted first.
  ASSERT_NE(litra, order.end());
  ASSERT_NE(usb, order.end());
  EXPECT_LT(elgato, usb);
  EXPECT_LT(usb, litra);

  testing::ScopedAppLog log;
  // These two switches stand in for LUMORA_UITEST_NO_REAL_LIGHTS, which would keep StartDiscovery
  // from starting the makers that this test needs running.
  environment_ = {{litra::kTestNoHidVariable, "1"}, {elgato::kUsbTestNoHidVariable, "1"}};
  EngineFacade facade(OptionsFor("settings.json"));
  facade.BrowseFeed(elgato::kMakerName).Engage();
  // Set before discovery, so the fake's lights are there to be found.
  facade.SetMockPairing(true);
  facade.StartDiscovery();
  ASSERT_NE(facade.StartedProvider(litra::kMakerName), nullptr);
  ASSERT_NE(facade.StartedProvider(elgato::kUsbMakerName), nullptr);
  ASSERT_TRUE(Eventually([&] { return facade.Lights().Snapshot()->size() == 2; }));
  // The fake's lights are up and refreshed from here on; the quit stops them within its limit.
  EXPECT_TRUE(facade.Shutdown());
  // The result of Shutdown is not enough: it is true even when a maker overruns its limit, as with
  // the held Hue above. The log is what tells whether one did.
  EXPECT_THAT(log.Messages(), Not(Contains(HasSubstr("did not stop"))));
  EXPECT_EQ(facade.Lights().Snapshot()->size(), 2u) << "the lights stay listed";
}

TEST_F(EngineFacadeTest, NeewerIdsOfTheOlderFormAreRewrittenWhenTheSettingsOpen) {
  {
    core::FileSettingsService old(folder_ / "settings.json", core::SystemClock::Instance());
    // Three cases: the address ending in F6 exists in the older form alone, the one ending in F7
    // in both forms with different values, and the scene order holds an id inside a longer text.
    old.Set("light.neewer-A1:B2:C3:D4:E5:F6.brightness", std::string_view("40"));
    old.Set("light.neewer-A1B2C3D4E5F7.brightness", std::string_view("70"));
    old.Set("light.neewer-A1:B2:C3:D4:E5:F7.brightness", std::string_view("10"));
    old.Set("Scenes_Order", std::string_view("[\"neewer-A1:B2:C3:D4:E5:F6\",\"NEEWER-A1:B2\"]"));
  }
  EngineFacade facade(OptionsFor("settings.json"));
  auto& settings = facade.Settings();
  EXPECT_EQ(settings.Get("light.neewer-A1B2C3D4E5F6.brightness", std::string()), "40");
  // The older key is gone, so the entry was renamed and not copied.
  EXPECT_EQ(settings.GetText("light.neewer-A1:B2:C3:D4:E5:F6.brightness"), std::nullopt);
  EXPECT_EQ(settings.Get("light.neewer-A1B2C3D4E5F7.brightness", std::string()), "70")
      << "a key of the new form already there wins over the old one";
  EXPECT_EQ(settings.GetText("light.neewer-A1:B2:C3:D4:E5:F7.brightness"), std::nullopt);
  // The id is rewritten in the middle of the stored list too. The second entry differs in case and
  // is no full address, so it stays as it was.
  EXPECT_EQ(settings.Get("Scenes_Order", std::string()),
            "[\"neewer-A1B2C3D4E5F6\",\"NEEWER-A1:B2\"]");
}

TEST_F(EngineFacadeTest, NeewerStartsOnlyByItsOwnStartAndStopsWithinTheQuitLimit) {
  environment_ = {{litra::kTestNoHidVariable, "1"}, {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};
  testing::ScopedAppLog log;
  EngineFacade facade(OptionsFor("settings.json"));
  facade.StartDiscovery();
  // Discovery leaves this maker alone, and the explicit start below works although real lights are
  // suppressed, as it does for Elgato.
  EXPECT_EQ(facade.StartedProvider(neewer::kMakerName), nullptr);
  facade.StartProvider(neewer::kMakerName);
  EXPECT_NE(facade.StartedProvider(neewer::kMakerName), nullptr);
  EXPECT_TRUE(facade.Shutdown());
  EXPECT_THAT(log.Messages(), Not(Contains(HasSubstr("did not stop"))));
}

// ---- scenes ----

std::vector<std::string> EntryIds(const scenes::SceneDefinition& scene) {
  // Keeps the order of the entries, which the tests compare along with the ids.
  std::vector<std::string> ids;
  for (const scenes::SceneEntry& e : *scene.Entries) ids.push_back(e.LightId);
  return ids;
}

TEST_F(EngineFacadeTest, AMakerThatGivesALightANewIdMovesItInTheScenes) {
  environment_ = {{"LUMORA_MOCK_LIGHTS", "1"}, {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};
  auto journal = std::make_shared<Journal>();
  // Filled in while the facade is being built, and declared before it so that it outlives the
  // build function that refers to it.
  std::function<void(std::string_view, std::string_view)> renumber;
  lights::Maker amaran = FakeMaker({.name = "amaran"}, journal);
  // Wraps the fake's build to take the id hook out of the services. The old function is copied
  // into inner before the assignment replaces it, so the wrapper calls the fake's build and not
  // itself.
  amaran.build = [inner = amaran.build, &renumber](const lights::MakerServices& services) {
    renumber = services.replace_light_id;
    return inner(services);
  };
  std::vector<lights::Maker> makers;
  makers.push_back(std::move(amaran));
  EngineFacade facade(OptionsFor("settings.json", lights::MakerTable::Of(std::move(makers))));
  ASSERT_TRUE(renumber) << "the hook reaches the maker";
  facade.StartDiscovery();
  const scenes::SceneDefinition scene = facade.Scenes()->Capture("Desk", facade.Controllers());
  ASSERT_THAT(EntryIds(scene),
              ElementsAre("mock-dimmer", "mock-warm-panel", "mock-rgbww", "mock-mixer"))
      << "the light list's order until the C interface sets its source";

  renumber("mock-rgbww", "mock-rgbww-2");
  // Looked up again by id, since scene is a copy taken before the change. The new id keeps the old
  // one's third place, and the other entries are untouched.
  EXPECT_THAT(EntryIds(*facade.Scenes()->Find(scene.Id)),
              ElementsAre("mock-dimmer", "mock-warm-panel", "mock-rgbww-2", "mock-mixer"));
}

TEST_F(EngineFacadeTest, DestroyingTheFacadeEndsSceneRequestsAndPreviewStepsStillAtWork) {
  const core::LightCapabilities white{.HasDiscretePower = true,
                                      .HasWhite = true,
                                      .MinTemperatureK = 2700.0,
                                      .MaxTemperatureK = 6500.0};
  const auto showing = [](double brightness) {
    return core::LightControlState{.IsOn = true,
                                   .Brightness = brightness,
                                   .Mode = "white",
                                   .TemperatureK = 4000,
                                   .Availability = core::LightAvailability::Ready};
  };
  // The light and both results are declared outside the block, so they can be examined after the
  // facade is destroyed.
  auto held = std::make_shared<testing::HeldWriteController>("held-1", white, showing(40));
  std::optional<core::Completion<>> restore;
  std::optional<core::Completion<scenes::SceneApplyReport>> request;
  {
    EngineFacade facade(OptionsFor("settings.json"));
    facade.SetControllerSource([held] { return EngineFacade::ControllerList{held}; });
    const std::string id = facade.Scenes()->Capture("Desk", facade.Controllers()).Id;
    facade.Preview()->Open();
    // The scene was captured and the preview opened at brightness 40. Moving the light to 70 gives
    // both the put-back and the scene something to write.
    held->SetState(showing(70));
    // Held before the two requests and not released in this test, so it is the facade's
    // destruction that has to end them.
    held->Hold();
    restore = facade.Preview()->RestoreRoomAsync({});
    request = facade.Scenes()->Request(id, facade.Controllers(), false, {}, true);
    // Waits until both writes are stuck, so that the block ends while they are truly at work.
    ASSERT_TRUE(held->WaitForHeld(2)) << "the room's put-back and the scene both write";
  }
  EXPECT_TRUE(restore->IsCompleted()) << "the preview step ended before the facade was gone";
  EXPECT_TRUE(request->IsCompleted()) << "the scene request ended before the facade was gone";
}

TEST_F(EngineFacadeTest, ALinkedSceneIsAppliedOnceItsRequestEndsAndAnUnsavedOneStillCompletes) {
  const core::LightCapabilities white{.HasDiscretePower = true,
                                      .HasWhite = true,
                                      .MinTemperatureK = 2700.0,
                                      .MaxTemperatureK = 6500.0};
  auto held = std::make_shared<testing::HeldWriteController>(
      "held-1", white,
      core::LightControlState{.IsOn = true,
                              .Brightness = 40,
                              .Mode = "white",
                              .TemperatureK = 4000,
                              .Availability = core::LightAvailability::Ready});
  EngineFacade facade(OptionsFor("settings.json"));
  facade.SetControllerSource([held] { return EngineFacade::ControllerList{held}; });
  const std::string id = facade.Scenes()->Capture("Desk", facade.Controllers()).Id;
  // Keeps the scene's write open, which gives the test a moment at which the request has begun but
  // not ended.
  held->Hold();
  // Without the C side's applier the facade requests the scene itself.
  core::Completion<> applied = facade.SceneApply(id);
  ASSERT_TRUE(held->WaitForHeld(1));
  EXPECT_FALSE(applied.IsCompleted()) << "it completes after the request";
  held->Release();
  EXPECT_TRUE(testing::Eventually([&] { return applied.IsCompleted(); }));

  core::Completion<> missing = facade.SceneApply("no-such-scene");
  EXPECT_TRUE(testing::Eventually([&] { return missing.IsCompleted(); }))
      << "a scene that is not saved ends too, so the links never wait for it";

  std::vector<std::string> routed;
  // Once an applier is set, SceneApply hands it the scene id and returns its completion. This one
  // is already completed, so the check below needs no waiting.
  facade.SetSceneApplier([&routed](const std::string& scene_id) {
    routed.push_back(scene_id);
    core::Completion<> done;
    done.TrySetResult();
    return done;
  });
  EXPECT_TRUE(facade.SceneApply(id).IsCompleted());
  EXPECT_EQ(routed, std::vector<std::string>{id});
}

TEST_F(EngineFacadeTest, TheQuitStopsTheSceneLinksAndTheirStopIsShared) {
  environment_ = {{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};
  EngineFacade facade(OptionsFor("settings.json"));
  // Started first, so the quit has running links to stop.
  facade.SceneLinks().Start();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(facade.Shutdown());
  // Ending below the limit shows that the links stopped by themselves, and that the quit did not
  // merely run out its wait for them.
  EXPECT_LT(std::chrono::steady_clock::now() - start, EngineFacade::kSceneLinksStopLimit);
  // A stop after the quit's is the same stop, already ended.
  std::future<void> again =
      core::Spawn(facade.Executor(), facade.SceneLinks().StopAsync(), boost::asio::use_future);
  // The wait is bounded, so a stop that does not end fails the check instead of blocking here.
  EXPECT_EQ(again.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
}

}  // namespace
}  // namespace lumora::facade

namespace lumora::facade {
namespace {

// Like the fixture above, but with virtual time and no makers, so that a quit which waits for a
// light can run into its limit without the test sitting through it.
class EngineFacadeEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("lumora-facade-effects-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  EngineFacade::Options Options() {
    EngineFacade::Options options;
    options.services.settings_path = folder_ / "settings.json";
    options.services.environment = [](std::string_view) -> std::optional<std::string> {
      return std::nullopt;
    };
    options.services.open_credentials = [] {
      return std::make_shared<net::InMemoryCredentialStore>();
    };
    // The facade keeps using this clock, so the clock must outlive it. As a member of the fixture
    // it does, since facades are locals of the test body.
    options.services.clock = &clock_;
    // An empty table is given on purpose, so the one light in play is the one a test adds.
    options.makers = lights::MakerTable::Of({});
    return options;
  }

  // Runs the quit on a thread of its own and moves virtual time until it ends (bounded).
  bool ShutdownOnVirtualTime(EngineFacade& facade) {
    // Shutdown blocks its caller, and its waits on the clock pass only when the clock is advanced,
    // so it needs a thread of its own.
    auto quit = std::async(std::launch::async, [&facade] { return facade.Shutdown(); });
    // Up to 100 steps of 100 ms make ten virtual seconds, for about half a second of real waiting.
    for (int i = 0; i < 100; ++i) {
      if (quit.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) break;
      clock_.Advance(std::chrono::milliseconds(100));
    }
    // Waits for the quit if the loop ended first, then passes on its result or its exception.
    return quit.get();
  }

  testing::VirtualClock clock_;
  std::filesystem::path folder_;
};

TEST_F(EngineFacadeEffectsTest, ShutdownIsTrueWithoutEffectsAndFalseWhenALightHoldsItsPutBack) {
  {
    EngineFacade facade(Options());
    EXPECT_TRUE(ShutdownOnVirtualTime(facade));
  }
  EngineFacade facade(Options());
  auto light = std::make_shared<testing::TransientFakeLight>("held", clock_);
  light->ReportIsOn(true);
  light->ReportBrightness(40);
  // The light will not finish its put-back until ReleaseEnds, which makes the quit run into its
  // limit.
  light->SetEndMode(testing::TransientFakeLight::EndMode::Held);
  facade.Lights().Add(light);
  auto playing = facade.Effects()->Player().PlayAsync(
      light, scenes::LightEffectCatalogue::ById("pulse-slow"), std::nullopt, {}, {});
  // A first frame proves that the effect is playing, so the quit has something to cut short.
  ASSERT_TRUE(Eventually([&] { return !light->Frames().empty(); }));
  EXPECT_FALSE(ShutdownOnVirtualTime(facade));
  // The quit has already returned false. The play still completes once the light lets go, so its
  // caller is not left waiting.
  light->ReleaseEnds();
  ASSERT_TRUE(Eventually([&] { return playing.IsCompleted(); }));
  // Later plays are refused: the quit's cut is final.
  auto late = facade.Effects()->Player().PlayAsync(
      light, scenes::LightEffectCatalogue::ById("pulse"), std::nullopt, {}, {});
  // A refused play comes back already completed, so a caller that awaits it goes on at once.
  EXPECT_TRUE(late.IsCompleted());
}

// A C family's state lives with its engine: one of each type, gone with the facade.
TEST_F(EngineFacadeTest, AFamilysStateIsOnePerTypeAndEndsWithItsEngine) {
  // Two types local to the test: the state is looked up by type, so each has its own object.
  struct Entries {
    std::vector<std::string> read;
  };
  struct Cloud {
    int fetches = 0;
  };
  // A weak reference, so the test does not keep the state alive. The strong one inside the block
  // is declared after the facade and goes first, leaving the facade as the last owner.
  std::weak_ptr<Entries> kept;
  {
    EngineFacade facade(OptionsFor("settings.json"));
    auto entries = facade.FamilyState<Entries>();
    entries->read.push_back("desk");
    EXPECT_EQ(facade.FamilyState<Entries>(), entries) << "the same state on every call";
    EXPECT_EQ(facade.FamilyState<Cloud>()->fetches, 0) << "each type its own";
    kept = entries;
  }
  EXPECT_TRUE(kept.expired()) << "destroyed with the facade";
  EngineFacade next(OptionsFor("settings.json"));
  EXPECT_TRUE(next.FamilyState<Entries>()->read.empty()) << "a new engine starts afresh";
}

}  // namespace
}  // namespace lumora::facade
