// The agent's light directory: order, names, membership, and which changes it announces.
#include "engine/agent/light_controller_directory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/settings_light_group_store.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"

namespace lumora::agent {
namespace {

using testing::FakeLight;
using testing::InMemorySettingsService;

class FakeNames final : public core::ILightNameService {
 public:
  std::optional<std::string> GetCustomName(std::string_view id) override {
    auto it = names_.find(std::string(id));
    if (it == names_.end()) return std::nullopt;
    return it->second;
  }
  void SetCustomName(std::string_view id, std::optional<std::string_view> name) override {
    if (name)
      names_[std::string(id)] = std::string(*name);
    else
      names_.erase(std::string(id));
    changed_.Raise(std::string(id));
  }
  core::Event<std::string>& CustomNameChanged() override { return changed_; }

 private:
  std::map<std::string, std::string> names_;
  core::Event<std::string> changed_;
};

struct DirectoryTest : ::testing::Test {
  std::shared_ptr<InMemorySettingsService> settings = std::make_shared<InMemorySettingsService>();
  core::LightManager lights{[](std::string_view) {}};
  core::LightGroupService groups{std::make_shared<core::SettingsLightGroupStore>(settings),
                                 &lights};
  FakeNames names;
  std::shared_ptr<FakeLight> desk = std::make_shared<FakeLight>("desk", "Desk");
  std::shared_ptr<FakeLight> shelf = std::make_shared<FakeLight>("shelf", "Shelf");

  // One line per entry: id|kind|name|group|members.
  static std::vector<std::string> Lines(const std::vector<LightDirectoryEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
      std::string members = "-";
      if (e.MemberIds) {
        members.clear();
        for (const auto& m : *e.MemberIds) members += m + ",";
      }
      out.push_back(e.Controller->Id() + "|" + e.Kind + "|" + e.DisplayName + "|" +
                    e.GroupId.value_or("-") + "|" + members);
    }
    return out;
  }
};

TEST_F(DirectoryTest, RefusesAMissingSourceByName) {
  try {
    LightControllerDirectory d(nullptr, &groups);
    FAIL();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "lightManager");
  }
  try {
    LightControllerDirectory d(&lights, nullptr);
    FAIL();
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "groups");
  }
}

TEST_F(DirectoryTest, EmptyHasNothingToFind) {
  LightControllerDirectory directory(&lights, &groups, &names);
  EXPECT_TRUE(directory.Snapshot().empty());
  EXPECT_FALSE(directory.Find("desk"));
  EXPECT_FALSE(directory.Find(""));
}

TEST_F(DirectoryTest, GroupsComeFirstAndGroupedLightsAreListedTwice) {
  desk->SetConnectivity(core::Connectivity::WiFi);
  shelf->SetConnectivity(core::Connectivity::Bluetooth);
  lights.Add(desk);
  lights.Add(shelf);
  auto group = groups.CreateGroup("Studio");
  groups.AddMember(group->Id(), "shelf");
  groups.AddMember(group->Id(), "desk");
  names.SetCustomName("desk", "Key light");
  names.SetCustomName("shelf", "");
  LightControllerDirectory directory(&lights, &groups, &names);
  EXPECT_EQ(Lines(directory.Snapshot()), (std::vector<std::string>{
                                             group->Id() + "|group|Studio|-|shelf,desk,",
                                             "desk|wifi|Key light|" + group->Id() + "|-",
                                             "shelf|bluetooth|Shelf|" + group->Id() + "|-",
                                         }));
}

TEST_F(DirectoryTest, FindIsExactAndSharesTheGroupServicesController) {
  lights.Add(desk);
  LightControllerDirectory directory(&lights, &groups, &names);
  auto found = directory.Find("desk");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Controller, groups.ControllerFor(desk));
  const std::vector<std::pair<core::Connectivity, std::string>> kinds = {
      {core::Connectivity::OnScreen, "onscreen"},
      {core::Connectivity::WiFi, "wifi"},
      {core::Connectivity::Bluetooth, "bluetooth"},
      {core::Connectivity::Usb, "usb"}};
  for (const auto& [connectivity, kind] : kinds) {
    desk->SetConnectivity(connectivity);
    EXPECT_EQ(directory.Find("desk")->Kind, kind);
  }
  EXPECT_FALSE(directory.Find("Desk"));
  EXPECT_FALSE(directory.Find("des"));
}

struct Counts {
  int changed = 0;
  int state = 0;
};

TEST_F(DirectoryTest, AnnouncesStructureAndStateChanges) {
  LightControllerDirectory directory(&lights, &groups, &names);
  Counts counts;
  bool subscribed_when_changed = false;
  auto a = directory.Changed().Subscribe([&] {
    ++counts.changed;
    // The new light's controller is subscribed before the change is announced.
    const int before = counts.state;
    desk->RaisePropertyChanged("");
    subscribed_when_changed = counts.state > before;
  });
  auto b = directory.StateChanged().Subscribe([&] { ++counts.state; });

  lights.Add(desk);
  EXPECT_EQ(counts.changed, 1);
  EXPECT_TRUE(subscribed_when_changed);

  counts = {};
  desk->ReportBrightness(40);
  EXPECT_EQ(counts.changed, 0);
  EXPECT_GE(counts.state, 1);

  counts = {};
  names.SetCustomName("desk", "Key");
  EXPECT_EQ(counts.changed, 0);
  EXPECT_EQ(counts.state, 1);
}

TEST_F(DirectoryTest, OnlyListedPropertiesCount) {
  lights.Add(desk);
  LightControllerDirectory directory(&lights, &groups, &names);
  auto controller = directory.Find("desk")->Controller;
  int state = 0;
  auto s = directory.StateChanged().Subscribe([&] { ++state; });
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 1}, {"State", 1}, {"Capabilities", 1}, {"Name", 1}, {"Brightness", 0}, {"state", 0}};
  for (const auto& [property, expected] : cases) {
    state = 0;
    controller->PropertyChanged().Raise(property);
    EXPECT_EQ(state, expected) << property;
  }
}

TEST_F(DirectoryTest, RemovedLightAndDeletedGroupAreUnsubscribed) {
  lights.Add(desk);
  auto group = groups.CreateGroup("Studio");
  LightControllerDirectory directory(&lights, &groups, &names);
  auto light_controller = directory.Find("desk")->Controller;
  auto group_controller = directory.Find(group->Id())->Controller;
  Counts counts;
  auto a = directory.Changed().Subscribe([&] { ++counts.changed; });
  auto b = directory.StateChanged().Subscribe([&] { ++counts.state; });

  lights.Remove("desk");
  groups.DeleteGroup(group->Id());
  EXPECT_EQ(counts.changed, 2);
  counts = {};
  light_controller->PropertyChanged().Raise("State");
  group_controller->PropertyChanged().Raise("State");
  EXPECT_EQ(counts.state, 0);
}

}  // namespace
}  // namespace lumora::agent
