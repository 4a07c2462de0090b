// Light groups: the stored form, membership moves, following the light list, and the one
// controller per present light.
#include "engine/core/model/light_group_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/model/settings_light_group_store.h"
#include "engine/base/runtime/runtime.h"
#include "testing/fake_lights.h"
#include "testing/in_memory_settings.h"

namespace lumora::core {
namespace {

using testing::FakeLight;
using testing::InMemorySettingsService;
using Ids = std::vector<std::string>;

// Blank entries in either comma list are dropped and the rest trimmed, so " ,a,,b ," yields a and
// b, and " x ,, y," yields x and y. Group a has no name or members key and still loads, with the
// name "Group" and an empty list.
TEST(SettingsLightGroupStoreTest, MessyStoredListsLoadLeniently) {
  auto settings = std::make_shared<InMemorySettingsService>(std::map<std::string, std::string>{
      {"lightgroups.ids", " ,a,,b ,"},
      {"lightgroup.b.name", "Shelf"},
      {"lightgroup.b.members", " x ,, y,"},
  });
  SettingsLightGroupStore store(settings);
  EXPECT_EQ(store.Load(),
            (std::vector<LightGroupDefinition>{{"a", "Group", {}}, {"b", "Shelf", {"x", "y"}}}));
}

// The second save of a overwrites its name and members but leaves the id list at "a,b", neither
// repeated nor reordered. An empty member list is stored as an empty value, not as a missing key,
// and deleting an unknown id changes nothing.
TEST(SettingsLightGroupStoreTest, SaveAppendsOnceAndDeleteRemovesTheKeys) {
  auto settings = std::make_shared<InMemorySettingsService>();
  SettingsLightGroupStore store(settings);
  store.Save({"a", "Desk", {"l1", "l2"}});
  store.Save({"b", "Shelf", {}});
  store.Save({"a", "Desk 2", {"l2"}});
  EXPECT_EQ(settings->Values(), (std::map<std::string, std::string>{
                                    {"lightgroup.a.members", "l2"},
                                    {"lightgroup.a.name", "Desk 2"},
                                    {"lightgroup.b.members", ""},
                                    {"lightgroup.b.name", "Shelf"},
                                    {"lightgroups.ids", "a,b"},
                                }));
  store.Delete("a");
  store.Delete("unknown");
  EXPECT_EQ(settings->Values(), (std::map<std::string, std::string>{
                                    {"lightgroup.b.members", ""},
                                    {"lightgroup.b.name", "Shelf"},
                                    {"lightgroups.ids", "b"},
                                }));
}

// Declaration order matters here: store is built from settings, so settings must come first. The
// service takes a raw pointer to lights, and each test creates its service as a local, so the
// light list outlives it.
struct LightGroupServiceTest : ::testing::Test {
  std::shared_ptr<InMemorySettingsService> settings = std::make_shared<InMemorySettingsService>();
  std::shared_ptr<SettingsLightGroupStore> store =
      std::make_shared<SettingsLightGroupStore>(settings);
  LightManager lights{[](std::string_view) {}};
  std::shared_ptr<FakeLight> desk = std::make_shared<FakeLight>("desk", "Desk");
  std::shared_ptr<FakeLight> shelf = std::make_shared<FakeLight>("shelf", "Shelf");

  // The marker for a missing key keeps it distinct from a key stored with an empty value, as an
  // empty member list is.
  std::string Stored(const std::string& key) {
    auto values = settings->Values();
    auto it = values.find(key);
    return it == values.end() ? "<absent>" : it->second;
  }
  // Reads the attached controllers, that is the members whose light is present, whereas the
  // service's MemberIds also lists absent ones.
  static Ids MemberIdsOf(const LightGroupController& group) {
    Ids ids;
    for (const auto& m : group.MemberControllers()) ids.push_back(m->Id());
    return ids;
  }
};

// Both lights join the list before the service exists, so the constructor itself has to attach
// them; no later list change would do it.
TEST_F(LightGroupServiceTest, LoadsStoredGroupsAndAttachesPresentMembers) {
  settings->SetText("lightgroups.ids", "g1,g2");
  settings->SetText("lightgroup.g1.members", "shelf,desk,gone");
  settings->SetText("lightgroup.g2.members", "desk");  // one light in two groups
  lights.Add(desk);
  lights.Add(shelf);
  LightGroupService service(store, &lights);
  const auto groups = service.Groups();
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_EQ((*groups)[0]->Name(), "Group");
  EXPECT_EQ(MemberIdsOf(*(*groups)[0]), (Ids{"desk", "shelf"})) << "in light-list order";
  EXPECT_EQ(MemberIdsOf(*(*groups)[1]), (Ids{"desk"}));
  // Compares pointers: desk sits in both groups, and both must hold the same controller object.
  EXPECT_EQ((*groups)[0]->MemberControllers()[0], (*groups)[1]->MemberControllers()[0])
      << "one controller per light";
  EXPECT_EQ(service.GroupOf("desk"), "g1") << "the first group in order";
  // g1 lists shelf, desk and gone, so the count is 3 although just two controllers are attached.
  EXPECT_EQ(service.MemberCount("g1"), 3) << "absent members count";
  EXPECT_EQ(service.MemberIds("g1"), (Ids{"shelf", "desk", "gone"}));
  EXPECT_EQ(service.MemberCount("nope"), 0);
  EXPECT_TRUE(service.MemberIds("nope").empty());
  EXPECT_EQ(service.GroupOf("gone-too"), std::nullopt);
}

TEST_F(LightGroupServiceTest, CreateAndRenameStoreTheGroup) {
  LightGroupService service(store, &lights);
  int changed = 0;
  auto sub = service.Changed().Subscribe([&] { ++changed; });
  auto group = service.CreateGroup("Desk");
  const std::string id = group->Id();
  // Six characters of "group-" plus eight hexadecimal digits make 14.
  EXPECT_EQ(id.size(), 14u);
  EXPECT_EQ(id.rfind("group-", 0), 0u) << id;
  EXPECT_TRUE(std::all_of(id.begin() + 6, id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  })) << id;
  auto second = service.CreateGroup("Shelf");
  EXPECT_EQ(Stored("lightgroups.ids"), group->Id() + "," + second->Id());
  EXPECT_EQ(changed, 2);

  struct Case {
    std::optional<std::string> name;
    std::string stored;
  };
  // Each name is checked in the settings and on the live controller, since a rename has to reach
  // both.
  for (const Case& c : std::vector<Case>{
           {"   ", "Group"}, {"  Desk  ", "Desk"}, {std::nullopt, "Group"}, {"Shelf", "Shelf"}}) {
    service.RenameGroup(group->Id(), c.name);
    EXPECT_EQ(Stored("lightgroup." + group->Id() + ".name"), c.stored);
    EXPECT_EQ(group->Name(), c.stored);
  }
  // The count restarts so that nothing raised by the steps above hides a notification from the
  // three calls below.
  changed = 0;
  service.RenameGroup("nope", "X");
  service.DeleteGroup("nope");
  service.RemoveMember("ungrouped");
  EXPECT_EQ(changed, 0) << "unknown ids and ungrouped lights raise nothing";

  service.DeleteGroup(group->Id());
  EXPECT_EQ(Stored("lightgroups.ids"), second->Id());
  EXPECT_EQ(Stored("lightgroup." + group->Id() + ".name"), "<absent>");
  EXPECT_EQ(service.Groups()->size(), 1u);
  EXPECT_EQ(changed, 1);
}

TEST_F(LightGroupServiceTest, AddingMovesALightBetweenGroupsAndAnnouncesBoth) {
  lights.Add(desk);
  lights.Add(shelf);
  LightGroupService service(store, &lights);
  auto a = service.CreateGroup("A");
  auto b = service.CreateGroup("B");
  service.AddMember(a->Id(), "desk");
  service.AddMember(a->Id(), "shelf");

  // Subscribing after the setup leaves just the move itself to be counted.
  int changed = 0;
  std::vector<std::string> announced;
  auto s0 = service.Changed().Subscribe([&] { ++changed; });
  auto s1 = a->PropertyChanged().Subscribe([&](const std::string& p) {
    if (p == "Members") announced.push_back("A");
  });
  auto s2 = b->PropertyChanged().Subscribe([&](const std::string& p) {
    if (p == "Members") announced.push_back("B");
  });
  // One call rewrites two stored lists: A goes from desk,shelf to shelf, and B from empty to desk.
  // Each group announces its members once, the one losing the light first, while the service
  // raises a single Changed for the whole move.
  service.AddMember(b->Id(), "desk");
  EXPECT_EQ(Stored("lightgroup." + a->Id() + ".members"), "shelf");
  EXPECT_EQ(Stored("lightgroup." + b->Id() + ".members"), "desk");
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(announced, (Ids{"A", "B"}));
  EXPECT_EQ(MemberIdsOf(*b), Ids{"desk"});

  service.AddMember(b->Id(), "shelf");
  // B holds desk,shelf at this point. Adding desk again takes it out and appends it, giving
  // shelf,desk, and the attached controllers follow the same order.
  service.AddMember(b->Id(), "desk");
  EXPECT_EQ(service.MemberIds(b->Id()), (Ids{"shelf", "desk"})) << "re-adding moves to the end";
  EXPECT_EQ(MemberIdsOf(*b), (Ids{"shelf", "desk"}));

  service.AddMember(b->Id(), "offline");  // not present: listed, not attached
  EXPECT_EQ(service.MemberIds(b->Id()), (Ids{"shelf", "desk", "offline"}));
  EXPECT_EQ(MemberIdsOf(*b).size(), 2u);
  // An unknown target must not cost the light its current group, so desk is still in B afterwards.
  service.AddMember("nope", "desk");
  EXPECT_EQ(service.GroupOf("desk"), b->Id());
}

TEST_F(LightGroupServiceTest, MembersFollowTheLightList) {
  lights.Add(desk);
  LightGroupService service(store, &lights);
  auto group = service.CreateGroup("Desk");
  service.AddMember(group->Id(), "desk");
  // Kept so that it can be compared with the controller handed out once the light has returned.
  const auto first_controller = service.ControllerFor(desk);
  int changed = 0;
  int members_announced = 0;
  auto s0 = service.Changed().Subscribe([&] { ++changed; });
  auto s1 = group->PropertyChanged().Subscribe([&](const std::string& p) {
    if (p == "Members") ++members_announced;
  });

  // Leaving the light list detaches the controller but keeps the stored membership, which is what
  // lets the light rejoin its group without another AddMember.
  lights.Remove("desk");
  EXPECT_TRUE(group->MemberControllers().empty());
  EXPECT_EQ(Stored("lightgroup." + group->Id() + ".members"), "desk") << "an offline light stays";
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(members_announced, 1);
  int relayed = 0;
  auto s2 = first_controller->PropertyChanged().Subscribe([&](const std::string&) { ++relayed; });
  // The light object still works and reports a change; the old controller must no longer pass it
  // on.
  desk->ReportIsOn(true);
  EXPECT_EQ(relayed, 0) << "the departed light's controller was disposed";

  // The same light object comes back, yet it gets a fresh controller, because the earlier one was
  // disposed on removal. The group and ControllerFor must agree on the new one.
  lights.Add(desk);
  ASSERT_EQ(group->MemberControllers().size(), 1u);
  EXPECT_NE(service.ControllerFor(desk), first_controller) << "a new controller when it returns";
  EXPECT_EQ(group->MemberControllers()[0], service.ControllerFor(desk));
  EXPECT_EQ(changed, 2);

  // Another object with the same id replaces the cached controller.
  lights.Remove("desk");
  auto other_desk = std::make_shared<FakeLight>("desk", "Desk");
  lights.Add(other_desk);
  // Matching by id alone would return a controller bound to the departed object, so the light
  // behind the controller is compared.
  EXPECT_EQ(service.ControllerFor(other_desk)->Light(), other_desk);
  EXPECT_EQ(group->State().Availability, LightAvailability::Ready);
}

// Both handlers call methods that need the service's mutex. It is a std::mutex, which a thread may
// not lock twice, so these calls work just because the handlers run after it has been released.
TEST_F(LightGroupServiceTest, HandlersMayCallBackIntoTheService) {
  lights.Add(desk);
  LightGroupService service(store, &lights);
  auto group = service.CreateGroup("Desk");
  std::vector<int> counts;
  auto s0 =
      service.Changed().Subscribe([&] { counts.push_back(service.MemberCount(group->Id())); });
  auto s1 = group->PropertyChanged().Subscribe([&](const std::string& p) {
    if (p == "Members") service.GroupOf("desk");
  });
  service.AddMember(group->Id(), "desk");
  lights.Remove("desk");
  // One entry per Changed: the count is 1 after the add and still 1 after the removal, because an
  // absent light stays listed.
  EXPECT_EQ(counts, (std::vector<int>{1, 1}));
}

// Applies, state reads and membership and light-list changes from several threads at once: a
// lock-order fault would hang here and a data race shows under ThreadSanitizer.
TEST_F(LightGroupServiceTest, ConcurrentAppliesAndMembershipChanges) {
  std::vector<std::shared_ptr<FakeLight>> members;
  for (const char* id : {"l0", "l1", "l2"}) {
    members.push_back(std::make_shared<FakeLight>(id));
    lights.Add(members.back());
  }
  LightGroupService service(store, &lights);
  auto group = service.CreateGroup("All");
  for (const auto& m : members) service.AddMember(group->Id(), m->Id());
  // Atomic because the handler can run on the applier and the mover thread.
  std::atomic<int> notifications{0};
  auto sub = group->PropertyChanged().Subscribe([&](const std::string&) {
    ++notifications;  // raised on whichever thread changed things, one at a time per member
    (void)service.GroupOf("l0");
  });
  Runtime rt(4, 1);
  constexpr int kRounds = 200;
  std::thread applier([&] {
    // Power alternates and brightness runs from 0 to 99 twice over the 200 rounds. BlockOn
    // finishes one apply before the next starts, so the overlap comes from the mover thread.
    for (int i = 0; i < kRounds; ++i) {
      BlockOn(rt.GetExecutor(),
              group->ApplyAsync({.Power = i % 2 == 0, .Brightness = double(i % 100)}, {}));
    }
  });
  std::thread mover([&] {
    // Each round ends as it began, with l1 in the group and l2 in the light list, which makes the
    // final state independent of how the threads interleave.
    for (int i = 0; i < kRounds; ++i) {
      service.RemoveMember("l1");
      service.AddMember(group->Id(), "l1");
      lights.Remove("l2");
      lights.Add(members[2]);
      (void)group->State();
    }
  });
  // Both threads must be finished before the checks, which expect a settled group.
  applier.join();
  mover.join();
  // Starting from l0,l1,l2, the first round removes l1 and appends it, giving l0,l2,l1, and later
  // rounds keep that order. Taking l2 off the light list does not touch its place among the
  // members.
  EXPECT_EQ(service.MemberIds(group->Id()), (Ids{"l0", "l2", "l1"}));
  EXPECT_EQ(group->MemberControllers().size(), 3u);
  EXPECT_EQ(group->ApplyingCount(), 0);
}

}  // namespace
}  // namespace lumora::core
