// The light and group view models: names and renames, recorded switches, fault reports and the
// notification fan-out tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log/app_log.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_group_view_model.h"
#include "engine/core/model/light_usage.h"
#include "engine/core/model/light_view_model.h"
#include "engine/core/model/settings_light_group_store.h"
#include "engine/core/model/settings_light_name_service.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"
#include "testing/recording_light.h"
#include "testing/scoped_app_log.h"
#include "testing/virtual_clock.h"

namespace lumora::core {
namespace {

using testing::FakeLight;
using testing::InMemorySettingsService;
using testing::RecordingLight;
using Names = std::vector<std::string>;

// Gives each test its own settings store, name service, clock and usage record. The members depend
// on the order of declaration: names and usage are built from the store, and usage also from the
// clock and the executor. Nothing posted to the io context runs until a test calls Drain.
struct ViewModelsTest : ::testing::Test {
  boost::asio::io_context io;
  std::shared_ptr<InMemorySettingsService> store = std::make_shared<InMemorySettingsService>();
  std::shared_ptr<SettingsLightNameService> names =
      std::make_shared<SettingsLightNameService>(store);
  testing::VirtualClock clock;
  std::shared_ptr<LightUsage> usage = std::make_shared<LightUsage>(store, clock, io.get_executor());

  // Runs what the view models fired until nothing is left.
  void Drain() {
    // An io_context that ran out of work stays stopped, so without the restart a second Drain
    // would run nothing.
    io.restart();
    // Returns as soon as no work is left; the five seconds only bound a test that hangs.
    io.run_for(std::chrono::seconds(5));
  }
  // The vector is captured by reference and must outlive the returned subscription, which the
  // caller has to hold on to.
  static Subscription Collect(UiBoundViewModel& vm, Names& out) {
    return vm.PropertyChanged().Subscribe([&out](const std::string& p) { out.push_back(p); });
  }
  // A dispatcher that keeps the actions for the test to run.
  static UiDispatcher QueueInto(std::vector<std::function<void()>>& queued) {
    // Dispatching only stores the action, so a test can look at the time between a raise and its
    // delivery.
    return [&queued](std::function<void()> action) { queued.push_back(std::move(action)); };
  }
};

TEST_F(ViewModelsTest, NameIsTheCustomNameUntilRenamedToBlank) {
  auto light = std::make_shared<FakeLight>("desk", "Key Light");
  // The fake's default brand does not allow renaming, as the second half of the test shows, so
  // another brand is set first.
  light->SetBrand(LightBrand::Elgato);
  names->SetCustomName("desk", "Desk");
  LightViewModel vm(light, names, std::make_shared<LightController>(light), io.get_executor());
  EXPECT_EQ(vm.Name(), "Desk");
  Names raised;
  auto sub = Collect(vm, raised);
  // A blank name removes the custom one, and the light's own name shows again.
  vm.Rename("  ");
  EXPECT_EQ(vm.Name(), "Key Light");
  // There is no custom name left to remove here, yet the name is raised a second time.
  vm.Rename(std::nullopt);
  EXPECT_EQ(raised, (Names{"Name", "Name"})) << "raised even when nothing changed";

  auto mock = std::make_shared<FakeLight>("mock", "Mock");  // the fake's brand is Mock
  LightViewModel mock_vm(mock, names, nullptr, io.get_executor());
  Names mock_raised;
  auto mock_sub = Collect(mock_vm, mock_raised);
  EXPECT_FALSE(mock_vm.CanRename());
  // A light that cannot be renamed ignores the request: the name stays and no change is raised.
  mock_vm.Rename("Other");
  EXPECT_EQ(mock_vm.Name(), "Mock");
  EXPECT_TRUE(mock_raised.empty());
}

TEST_F(ViewModelsTest, SwitchingALightIsARecordedUserAction) {
  auto light = std::make_shared<RecordingLight>("rec");
  // The controller gets the usage record, which is how the switch comes to be counted. The empty
  // dispatcher makes notifications run at once.
  auto controller = std::make_shared<LightController>(light, std::nullopt, UiDispatcher{}, usage);
  LightViewModel vm(light, names, controller, io.get_executor());
  vm.SetIsOn(true);
  Drain();
  // Exactly one write is expected, so a switch sent twice would fail here as well as in the count
  // below.
  EXPECT_EQ(light->Log().Lines(), Names{"SetIsOnAsync True"});
  EXPECT_EQ(usage->Read("rec").PowerOnCount, 1);
}

TEST_F(ViewModelsTest, AnActionStillQueuedWhenItsViewModelGoesRunsSafely) {
  // The view model is destroyed while its action waits on the executor: the action keeps what it
  // needs alive (run under AddressSanitizer, a freed notifier would show here).
  auto light = std::make_shared<RecordingLight>("rec");
  auto controller = std::make_shared<LightController>(light, std::nullopt, UiDispatcher{}, usage);
  {
    LightViewModel vm(light, names, controller, io.get_executor());
    Names raised;
    auto sub = Collect(vm, raised);
    // The switch is only queued at this point, because nobody runs the io context before Drain.
    vm.SetIsOn(true);
  }
  // View model, subscription and name list are all gone by now. The write must still reach the
  // light, since the controller and the light live outside the inner block.
  Drain();
  EXPECT_EQ(light->Log().Lines(), Names{"SetIsOnAsync True"});
}

TEST_F(ViewModelsTest, AFailedSwitchIsOneErrorLineAndNoException) {
  // Declared outside the block so that the entries can be checked after the scoped log has ended.
  std::vector<LogEntry> recent;
  {
    testing::ScopedAppLog log(clock);
    auto light = std::make_shared<RecordingLight>("rec");
    LightViewModel vm(light, names, std::make_shared<LightController>(light), io.get_executor());
    light->Log().FailNext("SetIsOnAsync", std::make_exception_ptr(std::runtime_error("link down")));
    // The armed failure happens later, inside Drain, so the caller of the switch sees no
    // exception. The log is where it has to show up.
    EXPECT_NO_THROW(vm.SetIsOn(true));
    Drain();
    // The entries are copied out while the scoped log still exists.
    recent = log.Entries();
  }
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].level, LogLevel::kError);
  // The line has to name the action, the light, the type of the exception and its text.
  EXPECT_EQ(recent[0].message,
            "[lights] apply a change failed for rec: std::runtime_error: link down");
}

TEST_F(ViewModelsTest, LightChangesFanOutByTheTable) {
  // Each row pairs a name raised by the light with what the view model raises for it, in order.
  // One change can fan out, as "IsOn" does to itself and "PowerState", or be translated, as
  // "SelectedShapeKey" is to "SelectedShape". The last rows raise nothing: an empty name, one that
  // is not passed on, and one that differs only in case.
  const std::vector<std::pair<std::string, Names>> table{
      {"IsOn", {"IsOn", "PowerState"}},
      {"Name", {"Name"}},
      {"Size", {"Size"}},
      {"Colour", {"Colour"}},
      {"Shapes", {"Shapes", "SelectedShape"}},
      {"Brightness", {"Brightness"}},
      {"IsHdrActive", {"IsHdrActive"}},
      {"Temperature", {"Temperature"}},
      {"Availability", {"Availability"}},
      {"SelectedShape", {"SelectedShape"}},
      {"SelectedShapeKey", {"SelectedShape"}},
      {"", {}},
      {"Tint", {}},
      {"isOn", {}},
  };
  auto light = std::make_shared<FakeLight>("desk");
  // Fan-out needs neither a name service nor a controller, so both are null.
  LightViewModel vm(light, nullptr, nullptr, io.get_executor());
  for (const auto& [property, expected] : table) {
    Names raised;
    // A new subscription for each row keeps the names of one row out of the next.
    auto sub = Collect(vm, raised);
    // With no dispatcher the view model raises inside this call, so the result can be compared
    // right after it.
    light->RaisePropertyChanged(property);
    EXPECT_EQ(raised, expected) << "'" << property << "'";
  }
}

TEST_F(ViewModelsTest, GroupChangesFanOutByTheTable) {
  // The service holds a pointer to the manager, so the manager is declared first and destroyed
  // last.
  LightManager lights([](std::string_view) {});
  LightGroupService service(std::make_shared<SettingsLightGroupStore>(store), &lights);
  auto group = service.CreateGroup("Desk");
  LightGroupViewModel vm(group, &service, io.get_executor());
  // A single "State" change of the group stands for seven view model properties. "Tone" is raised
  // by the view model as part of that fan-out, but a group change that is itself called "Tone" is
  // not passed on.
  const std::vector<std::pair<std::string, Names>> table{
      {"State",
       {"IsOn", "PowerState", "Brightness", "Colour", "Temperature", "Tone", "Availability"}},
      {"Capabilities", {"SupportsTone"}},
      {"Members", {"MembersLabel"}},
      {"Name", {"Name"}},
      {"", {}},
      {"Tone", {}},
  };
  for (const auto& [property, expected] : table) {
    Names raised;
    auto sub = Collect(vm, raised);
    // The group's own event is raised directly, so the table is tested without changing any light.
    group->PropertyChanged().Raise(property);
    EXPECT_EQ(raised, expected) << "'" << property << "'";
  }
  // A group view model cannot work without its group or its service, so each is checked when it is
  // built.
  EXPECT_THROW(LightGroupViewModel(nullptr, &service, io.get_executor()), ArgumentNullError);
  EXPECT_THROW(LightGroupViewModel(group, nullptr, io.get_executor()), ArgumentNullError);
}

TEST_F(ViewModelsTest, SwitchingAGroupAppliesToEveryMember) {
  LightManager lights([](std::string_view) {});
  auto a = std::make_shared<RecordingLight>("a");
  auto b = std::make_shared<RecordingLight>("b");
  // Both lights are known to the manager before the group names them as members by id.
  lights.Add(a);
  lights.Add(b);
  // The usage record goes to the service here, since group switches run through it and not through
  // a controller made by the test.
  LightGroupService service(std::make_shared<SettingsLightGroupStore>(store), &lights, {}, usage);
  auto group = service.CreateGroup("Desk");
  service.AddMember(group->Id(), "a");
  service.AddMember(group->Id(), "b");
  LightGroupViewModel vm(group, &service, io.get_executor());
  vm.SetIsOn(true);
  Drain();
  EXPECT_TRUE(a->IsOn());
  EXPECT_TRUE(b->IsOn());
  // The group's own state is read back as well, which shows that it follows its members.
  EXPECT_TRUE(vm.IsOn());
  // One group switch counts as one power-on for each member, not as one for the group.
  EXPECT_EQ(usage->Read("a").PowerOnCount, 1);
  EXPECT_EQ(usage->Read("b").PowerOnCount, 1);
}

TEST_F(ViewModelsTest, WithADispatcherNothingIsRaisedBeforeItRuns) {
  std::vector<std::function<void()>> queued;
  auto light = std::make_shared<FakeLight>("desk");
  light->SetBrand(LightBrand::Elgato);
  // The dispatcher holds a reference to the queue, which is declared earlier and so outlives the
  // view model.
  LightViewModel vm(light, names, nullptr, io.get_executor(), QueueInto(queued));
  Names raised;
  auto sub = Collect(vm, raised);
  light->ReportIsOn(true);
  vm.Rename("Desk");
  EXPECT_TRUE(raised.empty());
  // Three actions wait: the switch gives "IsOn" and "PowerState", the rename gives "Name". Each
  // property is handed over on its own.
  ASSERT_EQ(queued.size(), 3u);
  for (auto& action : queued) action();
  EXPECT_EQ(raised, (Names{"IsOn", "PowerState", "Name"}));
}

// A follower of a few properties hears only those, after the subscribers of every property;
// while nobody subscribes to every property, the other changes are not raised at all (nothing
// handed to the dispatcher for them), and once somebody does, they are raised again.
TEST_F(ViewModelsTest, FollowersHearTheirPropertiesAndTheRestIsRaisedOnlyForSomebody) {
  // Static, because the follower keeps a span over these names and not a copy.
  static constexpr std::string_view kFollowed[] = {"PowerState", "Name"};
  std::vector<std::function<void()>> queued;
  auto light = std::make_shared<FakeLight>("desk");
  light->SetBrand(LightBrand::Elgato);
  LightViewModel vm(light, names, nullptr, io.get_executor(), QueueInto(queued));
  Names heard;
  // Makes the same three changes each time and returns how many actions were handed over. The
  // switch flips the current state so that every run is a real change, and the rename raises
  // "Name" even when the name stays the same.
  auto run = [&] {
    queued.clear();
    heard.clear();
    light->ReportIsOn(!light->IsOn());
    light->RaisePropertyChanged("Brightness");
    vm.Rename("Desk");
    // Counted before the actions run, so anything they might queue would not blur the number.
    const std::size_t handed = queued.size();
    for (auto& action : queued) action();
    return handed;
  };
  auto follower = vm.FollowProperties(
      kFollowed, [&](const std::string& p) { heard.push_back("follower:" + p); });
  // Four names are raised by the view model, but "IsOn" and "Brightness" are not followed and stop
  // before the dispatcher.
  EXPECT_EQ(run(), 2u) << "only the followed changes reach the dispatcher";
  EXPECT_EQ(heard, (Names{"follower:PowerState", "follower:Name"}));

  auto everything =
      vm.PropertyChanged().Subscribe([&](const std::string& p) { heard.push_back("all:" + p); });
  // All four names now have a listener. "PowerState" and "Name" are each heard twice but handed
  // over once, which gives four actions and six entries.
  EXPECT_EQ(run(), 4u);
  EXPECT_EQ(heard, (Names{"all:IsOn", "all:PowerState", "follower:PowerState", "all:Brightness",
                          "all:Name", "follower:Name"}));

  everything.Reset();
  follower.Reset();
  // Ending the follow must clear its names from the mask too, or two actions would still be queued
  // for nobody.
  EXPECT_EQ(run(), 0u) << "nobody listens";
  auto again =
      vm.PropertyChanged().Subscribe([&](const std::string& p) { heard.push_back("all:" + p); });
  // Interest can come back after it dropped to nothing, since the check is made anew on each
  // raise.
  EXPECT_EQ(run(), 4u);
}

// A bare view model whose raises the test makes itself.
struct RaisingViewModel final : UiBoundViewModel {
  using UiBoundViewModel::OnPropertyChanged;
  using UiBoundViewModel::UiBoundViewModel;
};

// Followers and subscribers come and go; after each step every name the view models raise, and
// names outside that table, reach exactly whom a walk over the followers' own lists says, in
// subscription order, and only a raise somebody hears is handed to the dispatcher.
TEST_F(ViewModelsTest, EachRaiseReachesWhomTheFollowersListsName) {
  static constexpr std::array<std::string_view, 2> kFirst{"Brightness", "Name"};
  // "Custom" lies outside the table of raised names, so it has no mask bit and takes the slower
  // path through the lists. "Name" is shared with the first follower, so ending one follow must
  // not silence the other.
  static constexpr std::array<std::string_view, 3> kSecond{"PowerState", "Custom", "Name"};
  static constexpr std::array<std::string_view, 1> kLast{"MembersLabel"};
  struct FollowerCase {
    std::string label;
    std::span<const std::string_view> names;
  };
  const std::vector<FollowerCase> followers{
      {"first", kFirst}, {"second", kSecond}, {"last", kLast}};
  enum class Step { Follow, Unfollow, Subscribe, Unsubscribe };
  struct Case {
    Step step;
    std::size_t follower;  // for Follow and Unfollow
  };
  // The steps overlap followers with the subscriber of everything and then take them away in a
  // different order. Following the first again while the second is still there puts it behind the
  // second, which tests subscription order. The last step leaves nobody listening, as at the
  // start.
  const std::vector<Case> steps{
      {Step::Follow, 0},   {Step::Follow, 1},      {Step::Subscribe, 0}, {Step::Follow, 2},
      {Step::Unfollow, 0}, {Step::Unsubscribe, 0}, {Step::Unfollow, 2},  {Step::Follow, 0},
      {Step::Unfollow, 1}, {Step::Unfollow, 0},
  };
  Names raised(UiBoundViewModel::kRaisedNames.begin(), UiBoundViewModel::kRaisedNames.end());
  // Names outside the table: one that is followed, one that is not, a near miss of "Brightness"
  // and the empty name. A lookup that matched only a prefix would fail on the last two.
  for (const char* other : {"Custom", "Other", "Brightnes", ""}) raised.emplace_back(other);

  std::vector<std::function<void()>> queued;
  RaisingViewModel vm(QueueInto(queued));
  Names heard;
  // One slot per follower, empty until it follows. The vector is declared after the view model, so
  // what is left in it ends first.
  std::vector<Subscription> following(followers.size());
  std::vector<std::size_t> follow_order;  // who follows, oldest first
  Subscription everything;
  // Works out the expected listeners from plain lists, without the mask or the published follower
  // lists, and compares them with what is heard. It covers all names after each step, so a stale
  // bit for an unrelated name is caught too.
  auto check = [&](const std::string& after) {
    for (const std::string& name : raised) {
      Names expected;
      // Subscribers of every property come before followers, even when they subscribed later.
      if (everything.Active()) expected.push_back("all:" + name);
      for (std::size_t f : follow_order) {
        const auto& names = followers[f].names;
        if (std::find(names.begin(), names.end(), name) != names.end()) {
          expected.push_back(followers[f].label + ":" + name);
        }
      }
      queued.clear();
      heard.clear();
      vm.OnPropertyChanged(name);
      // The number of listeners does not matter: one raise is one action, or none when nobody
      // would hear it.
      EXPECT_EQ(queued.size(), expected.empty() ? 0u : 1u) << after << ", raising '" << name << "'";
      for (auto& action : queued) action();
      EXPECT_EQ(heard, expected) << after << ", raising '" << name << "'";
    }
  };
  check("nobody listening");
  for (const Case& c : steps) {
    std::string after;
    switch (c.step) {
      case Step::Follow:
        // The label is copied into the handler, while the list of heard names is shared by
        // reference.
        following[c.follower] =
            vm.FollowProperties(followers[c.follower].names,
                                [&, label = followers[c.follower].label](const std::string& p) {
                                  heard.push_back(label + ":" + p);
                                });
        // The expected order is kept beside the real one: a new follow goes to the end, and an
        // ended one is erased without moving the others.
        follow_order.push_back(c.follower);
        after = followers[c.follower].label + " followed";
        break;
      case Step::Unfollow:
        following[c.follower].Reset();
        std::erase(follow_order, c.follower);
        after = followers[c.follower].label + " left";
        break;
      case Step::Subscribe:
        everything = vm.PropertyChanged().Subscribe(
            [&](const std::string& p) { heard.push_back("all:" + p); });
        after = "subscribed to all";
        break;
      case Step::Unsubscribe:
        everything.Reset();
        after = "unsubscribed from all";
        break;
    }
    check(after);
  }
}

}  // namespace
}  // namespace lumora::core
