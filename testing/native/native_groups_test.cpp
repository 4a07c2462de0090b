// Groups, the navigator, saved connections and web links driven through dlopen only, one child
// process per scenario.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr int32_t kGroupBit = 0x40000000;
constexpr int32_t kId = 0;
constexpr int32_t kName = 1;

// Row kinds.
constexpr int32_t kLoose = 0;
constexpr int32_t kMember = 1;
constexpr int32_t kHiddenMember = 2;
constexpr int32_t kFolder = 3;
constexpr int32_t kCollapsedFolder = 4;
// Zones, bands and hints.
constexpr int32_t kOnRow = 0;
constexpr int32_t kBesideRow = 1;
constexpr int32_t kBelowAll = 3;
constexpr int32_t kAbove = 0;
constexpr int32_t kMiddle = 1;
constexpr int32_t kCreateGroup = 1;
constexpr int32_t kAddToGroup = 2;
constexpr int32_t kRemoveFromGroup = 4;
constexpr int32_t kMoveHere = 5;

constexpr char kOrderKey[] = "Nav_Order";

const ScenarioEnvironment kMockLights = {{"LUMORA_MOCK_LIGHTS", "1"},
                                         {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}};

std::atomic<int> g_groups_changed{0};
void OnGroupsChanged() { ++g_groups_changed; }

using Row = std::pair<std::string, int32_t>;

// The scenario's binding; `g` names the same table where a test reads group and navigator calls.
struct Engine {
  NativeBinding& lib;
  NativeBinding& g;

  explicit Engine(ScenarioContext& c) : lib(c.lib), g(c.lib) {}
  bool Bound() const { return g.lm_nav_group_lights != nullptr && g.lm_link_tuya_guide != nullptr; }

  std::string T(char* text) { return Take(lib, text); }

  std::vector<Row> Layout(const char* collapsed = "") {
    const int32_t count = g.lm_nav_layout(kOrderKey, collapsed);
    std::vector<Row> rows;
    for (int32_t i = 0; i < count; ++i)
      rows.emplace_back(T(g.lm_nav_row_id(i)), g.lm_nav_row_kind(i));
    return rows;
  }
  std::vector<std::string> Decision() {
    return {T(g.lm_nav_drop_string(0)), T(g.lm_nav_drop_string(1)), T(g.lm_nav_drop_string(2))};
  }
};

std::string Folder(const std::string& group_id) { return "grp:" + group_id; }

// The engine of the running scenario, for callbacks (a C function pointer has no state).
Engine* g_engine = nullptr;
std::atomic<int> g_stale_handles{0};

// The app answers the callback by reading the groups: their handles must already be rebuilt.
void OnGroupsChangedReadHandles() {
  ++g_groups_changed;
  Engine& e = *g_engine;
  const int32_t count = e.g.lm_group_count();
  for (int32_t i = 0; i < count; ++i) {
    const std::string id = e.T(e.g.lm_group_id(i));
    if (e.g.lm_group_handle(id.c_str()) != (kGroupBit | i) ||
        e.T(e.lib.lm_light_get_string(kGroupBit | i, kId)) != id) {
      ++g_stale_handles;
    }
  }
  if (!e.T(e.lib.lm_light_get_string(kGroupBit | count, kId)).empty()) ++g_stale_handles;
}

TEST(NativeGroups, GroupsFromMockLightsAndTheirHandles) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    ASSERT_TRUE(e.Bound());
    auto& g = e.g;
    e.lib.lm_start_discovery();
    g_groups_changed = 0;
    g_engine = &e;
    g.lm_set_groups_changed_callback(&OnGroupsChangedReadHandles);

    EXPECT_EQ(g.lm_group_count(), 0);
    EXPECT_EQ(g.lm_group_handle("group-00000000"), -1);
    EXPECT_EQ(e.T(e.lib.lm_light_get_string(kGroupBit, kId)), "") << "no group behind bit 30 yet";

    const std::string desk = e.T(g.lm_group_create(" \t "));
    EXPECT_THAT(desk, StartsWith("group-"));
    EXPECT_GE(g_groups_changed.load(), 1);
    EXPECT_EQ(e.T(g.lm_group_name(desk.c_str())), "New Group") << "a blank name";
    ASSERT_EQ(g.lm_group_handle(desk.c_str()), kGroupBit);
    EXPECT_EQ(e.T(e.lib.lm_light_get_string(kGroupBit, kId)), desk);

    g.lm_group_rename(desk.c_str(), "  Desk  ");
    EXPECT_EQ(e.T(g.lm_group_name(desk.c_str())), "Desk");
    EXPECT_EQ(e.T(e.lib.lm_light_get_string(kGroupBit, kName)), "Desk");

    const std::string shelf = e.T(g.lm_group_create("Shelf"));
    ASSERT_EQ(g.lm_group_count(), 2);
    EXPECT_EQ(e.T(g.lm_group_id(1)), shelf);
    EXPECT_EQ(g.lm_group_handle(shelf.c_str()), kGroupBit | 1);

    g.lm_group_add_member(desk.c_str(), "mock-dimmer");
    g.lm_group_add_member(shelf.c_str(), "mock-rgbww");
    EXPECT_EQ(e.T(g.lm_group_of("mock-dimmer")), desk);
    EXPECT_EQ(e.T(g.lm_group_of("mock-mixer")), "") << "a loose light";

    // Moving Desk's only light to Shelf deletes Desk; Shelf's handle moves to position 0.
    const int before = g_groups_changed.load();
    g.lm_group_add_member(shelf.c_str(), "mock-dimmer");
    EXPECT_GT(g_groups_changed.load(), before);
    ASSERT_EQ(g.lm_group_count(), 1);
    EXPECT_EQ(g.lm_group_handle(desk.c_str()), -1);
    EXPECT_EQ(g.lm_group_handle(shelf.c_str()), kGroupBit);
    EXPECT_EQ(e.T(e.lib.lm_light_get_string(kGroupBit, kId)), shelf);

    // Without a navigator, removing the last member deletes the group too.
    g.lm_group_remove_member("mock-dimmer");
    g.lm_group_remove_member("mock-rgbww");
    g.lm_group_remove_member("mock-rgbww");
    EXPECT_EQ(g.lm_group_count(), 0);
    EXPECT_EQ(e.T(g.lm_group_of("mock-rgbww")), "");

    // Ids and indexes that name nothing, and null texts.
    for (int32_t index : {-1, 0, 1}) EXPECT_EQ(e.T(g.lm_group_id(index)), "") << index;
    EXPECT_EQ(e.T(g.lm_group_name(nullptr)), "");
    EXPECT_EQ(e.T(g.lm_group_of(nullptr)), "");
    EXPECT_EQ(g.lm_group_handle(nullptr), -1);
    g.lm_group_delete("group-ffffffff");
    g.lm_group_rename(nullptr, nullptr);
    const std::string unnamed = e.T(g.lm_group_create(nullptr));
    EXPECT_EQ(e.T(g.lm_group_name(unnamed.c_str())), "New Group");
    g.lm_group_delete(unnamed.c_str());
    EXPECT_EQ(g.lm_group_count(), 0);

    EXPECT_EQ(g_stale_handles.load(), 0) << "a callback saw group handles not yet rebuilt";

    // A cleared callback hears nothing.
    g.lm_set_groups_changed_callback(nullptr);
    const int quiet = g_groups_changed.load();
    e.T(g.lm_group_create("Quiet"));
    EXPECT_EQ(g_groups_changed.load(), quiet);
  });
}

TEST(NativeGroups, NavigatorLayoutDropsAndTheGroupsChangedCallback) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    ASSERT_TRUE(e.Bound());
    auto& g = e.g;
    e.lib.lm_start_discovery();
    g.lm_set_groups_changed_callback(&OnGroupsChanged);

    std::vector<Row> rows = e.Layout();
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& [id, kind] : rows) EXPECT_EQ(kind, kLoose) << id;
    EXPECT_EQ(e.T(g.lm_nav_row_id(4)), "");
    EXPECT_EQ(g.lm_nav_row_kind(-1), -1);

    // Grouping: present lights once each, in the given order; unknown ids drop out.
    const std::string desk =
        e.T(g.lm_nav_group_lights(" mock-dimmer , ,mock-rgbww,mock-dimmer,no-such-light"));
    ASSERT_THAT(desk, StartsWith("group-"));
    EXPECT_EQ(e.T(g.lm_nav_group_lights("no-such-light")), "");
    rows = e.Layout();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], Row(Folder(desk), kFolder));
    EXPECT_EQ(rows[1], Row("mock-dimmer", kMember));
    EXPECT_EQ(rows[2], Row("mock-rgbww", kMember));
    EXPECT_EQ(rows[3].second, kLoose);
    EXPECT_EQ(rows[4].second, kLoose);

    // Collapsed folders still hand their members over, marked hidden.
    const std::vector<Row> collapsed = e.Layout((" " + desk + " ,").c_str());
    ASSERT_EQ(collapsed.size(), 5u);
    EXPECT_EQ(collapsed[0].second, kCollapsedFolder);
    EXPECT_EQ(collapsed[1].second, kHiddenMember);
    EXPECT_EQ(collapsed[2].second, kHiddenMember);
    rows = e.Layout();

    // A loose light dropped on the middle of another: a new group before the other light.
    const std::string loose_a = rows[3].first;
    const std::string loose_b = rows[4].first;
    EXPECT_EQ(g.lm_nav_drop_decide(loose_b.c_str(), kOnRow, loose_a.c_str(), kMiddle),
              kCreateGroup);
    EXPECT_THAT(e.Decision(), ElementsAre(loose_a, "", "")) << "highlight, no mark, no landing";
    EXPECT_EQ(g.lm_nav_drop_int(0), 0);
    EXPECT_EQ(g.lm_nav_drop_int(1), 1);
    EXPECT_EQ(e.T(g.lm_nav_drop_string(3)), "");
    EXPECT_EQ(g.lm_nav_drop_int(2), 0);
    int before = g_groups_changed.load();
    const std::string made =
        e.T(g.lm_nav_drop_perform(loose_b.c_str(), kOnRow, loose_a.c_str(), kMiddle));
    ASSERT_THAT(made, StartsWith("group-"));
    EXPECT_NE(made, desk);
    EXPECT_GT(g_groups_changed.load(), before);
    EXPECT_EQ(e.T(g.lm_group_of(loose_a.c_str())), made);
    EXPECT_EQ(e.T(g.lm_group_of(loose_b.c_str())), made);
    EXPECT_THAT(e.Layout(), ElementsAre(Row(Folder(desk), kFolder), Row("mock-dimmer", kMember),
                                        Row("mock-rgbww", kMember), Row(Folder(made), kFolder),
                                        Row(loose_a, kMember), Row(loose_b, kMember)));

    // Onto the middle of a light in another folder: it lands in that folder.
    EXPECT_EQ(g.lm_nav_drop_decide(loose_b.c_str(), kOnRow, "mock-dimmer", kMiddle), kAddToGroup);
    EXPECT_THAT(e.Decision(), ElementsAre("mock-dimmer", "", desk));
    EXPECT_EQ(g.lm_nav_drop_int(1), 1);
    char* done = g.lm_nav_drop_perform(loose_b.c_str(), kOnRow, "mock-dimmer", kMiddle);
    ASSERT_NE(done, nullptr) << "a drop that changed something";
    EXPECT_EQ(e.T(done), "") << "and made no group";
    EXPECT_EQ(e.T(g.lm_group_of(loose_b.c_str())), desk);
    e.Layout();

    // Onto a light of its own folder: the hint still says add, but nothing would change.
    EXPECT_EQ(g.lm_nav_drop_decide(loose_b.c_str(), kOnRow, "mock-rgbww", kMiddle), kAddToGroup);
    EXPECT_EQ(g.lm_nav_drop_int(1), 0);
    before = g_groups_changed.load();
    EXPECT_EQ(g.lm_nav_drop_perform(loose_b.c_str(), kOnRow, "mock-rgbww", kMiddle), nullptr);
    EXPECT_EQ(g_groups_changed.load(), before);

    // A member dropped below everything leaves its folder, which goes when it empties.
    rows = e.Layout();
    EXPECT_EQ(g.lm_nav_drop_decide(loose_a.c_str(), kBelowAll, "", kAbove), kRemoveFromGroup);
    EXPECT_THAT(e.Decision(), ElementsAre("", rows.back().first, ""));
    EXPECT_EQ(g.lm_nav_drop_int(0), 1) << "the mark under the last drawn row";
    EXPECT_EQ(e.T(g.lm_nav_drop_perform(loose_a.c_str(), kBelowAll, nullptr, kAbove)), "");
    EXPECT_EQ(g.lm_group_handle(made.c_str()), -1);
    EXPECT_EQ(g.lm_group_count(), 1);
    rows = e.Layout();
    EXPECT_EQ(rows.back(), Row(loose_a, kLoose));

    // A pure reorder is announced through the navigator's order change.
    ASSERT_EQ(rows.front().first, Folder(desk));
    EXPECT_EQ(g.lm_nav_drop_decide(loose_a.c_str(), kBesideRow, Folder(desk).c_str(), kAbove),
              kMoveHere);
    before = g_groups_changed.load();
    EXPECT_EQ(e.T(g.lm_nav_drop_perform(loose_a.c_str(), kBesideRow, Folder(desk).c_str(), kAbove)),
              "");
    EXPECT_GT(g_groups_changed.load(), before);
    EXPECT_EQ(e.Layout().front(), Row(loose_a, kLoose));
    EXPECT_THAT(e.T(e.lib.lm_setting_get_string(kOrderKey, "")), StartsWith(loose_a + ","));
  });
}

TEST(NativeGroups, ChangesIsAnsweredOncePerDecision) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    ASSERT_TRUE(e.Bound());
    auto& g = e.g;
    e.lib.lm_start_discovery();
    e.Layout();
    const std::string desk = e.T(g.lm_nav_group_lights("mock-dimmer,mock-rgbww"));
    e.Layout();

    ASSERT_EQ(g.lm_nav_drop_decide("mock-mixer", kOnRow, "mock-dimmer", kMiddle), kAddToGroup);
    EXPECT_EQ(g.lm_nav_drop_int(1), 1);
    // Filing the light by hand would make the drop a no-op, but the answer of this decision
    // stands until the next decide, layout, perform, delete or member removal.
    g.lm_group_add_member(desk.c_str(), "mock-mixer");
    EXPECT_EQ(g.lm_nav_drop_int(1), 1);
    ASSERT_EQ(g.lm_nav_drop_decide("mock-mixer", kOnRow, "mock-dimmer", kMiddle), kAddToGroup);
    EXPECT_EQ(g.lm_nav_drop_int(1), 0);

    // Each of the clearing calls makes the next question plan afresh.
    g.lm_group_remove_member("mock-mixer");  // now loose again
    EXPECT_EQ(g.lm_nav_drop_int(1), 1);
    e.Layout();
    EXPECT_EQ(g.lm_nav_drop_int(1), 1) << "the decision outlives a layout with the same key";
    g.lm_group_add_member(desk.c_str(), "mock-mixer");
    g.lm_group_delete("group-ffffffff");
    EXPECT_EQ(g.lm_nav_drop_int(1), 0);
  });
}

TEST(NativeGroups, UndefinedZonesAndBandsDecideNothing) {
  struct Case {
    int32_t zone;
    int32_t band;
  };
  const Case cases[] = {{5, kMiddle}, {-1, kMiddle}, {kOnRow, 3}, {kOnRow, -1}, {1 << 30, 1 << 30}};
  RunScenario(kMockLights, [&](ScenarioContext& c) {
    Engine e(c);
    ASSERT_TRUE(e.Bound());
    auto& g = e.g;
    e.lib.lm_start_discovery();
    g.lm_set_groups_changed_callback(&OnGroupsChanged);
    const std::vector<Row> rows = e.Layout();
    const std::string a = rows[0].first;
    const std::string b = rows[1].first;
    for (const Case& k : cases) {
      ASSERT_EQ(g.lm_nav_drop_decide(b.c_str(), kOnRow, a.c_str(), kMiddle), kCreateGroup);
      EXPECT_EQ(g.lm_nav_drop_decide(b.c_str(), k.zone, a.c_str(), k.band), 0)
          << k.zone << "/" << k.band;
      EXPECT_THAT(e.Decision(), ElementsAre("", "", "")) << "the stored decision is reset";
      EXPECT_EQ(g.lm_nav_drop_int(0), 0);
      EXPECT_EQ(g.lm_nav_drop_int(1), 0);
      const int before = g_groups_changed.load();
      EXPECT_EQ(g.lm_nav_drop_perform(b.c_str(), k.zone, a.c_str(), k.band), nullptr);
      EXPECT_EQ(g_groups_changed.load(), before);
    }
    EXPECT_EQ(g.lm_group_count(), 0);
    EXPECT_EQ(e.Layout(), rows);
  });
}

TEST(NativeGroups, WithoutANavigatorDropsDoNothing) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    ASSERT_TRUE(e.Bound());
    auto& g = e.g;
    e.lib.lm_start_discovery();
    EXPECT_EQ(g.lm_nav_drop_decide("mock-mixer", kOnRow, "mock-dimmer", kMiddle), 0);
    ASSERT_EQ(e.Layout().size(), 4u);
    ASSERT_EQ(g.lm_nav_drop_decide("mock-mixer", kOnRow, "mock-dimmer", kMiddle), kCreateGroup);

    // An empty key drops the navigator, its rows and the stored decision.
    EXPECT_EQ(g.lm_nav_layout(nullptr, nullptr), 0);
    EXPECT_EQ(e.T(g.lm_nav_row_id(0)), "");
    EXPECT_THAT(e.Decision(), ElementsAre("", "", ""));
    EXPECT_EQ(g.lm_nav_drop_int(1), 0);
    EXPECT_EQ(g.lm_nav_drop_decide("mock-mixer", kOnRow, "mock-dimmer", kMiddle), 0);
    EXPECT_EQ(g.lm_nav_drop_perform("mock-mixer", kOnRow, "mock-dimmer", kMiddle), nullptr);
    EXPECT_EQ(e.T(g.lm_nav_group_lights("mock-mixer,mock-dimmer")), "");
    EXPECT_EQ(g.lm_group_count(), 0);
  });
}

TEST(NativeGroups, NavigatorGroupEditsKeepTheOrder) {
  RunScenario(kMockLights, [](ScenarioContext& c) {
    Engine e(c);
    ASSERT_TRUE(e.Bound());
    auto& g = e.g;
    e.lib.lm_start_discovery();
    e.Layout();
    const std::string desk = e.T(g.lm_nav_group_lights("mock-dimmer,mock-rgbww"));
    std::vector<Row> rows = e.Layout();
    ASSERT_EQ(rows[0].first, Folder(desk));
    const std::string last_loose = rows.back().first;

    // Removing a member puts it right after its folder's rows.
    g.lm_group_remove_member("mock-dimmer");
    rows = e.Layout();
    EXPECT_THAT(std::vector<Row>(rows.begin(), rows.begin() + 3),
                ElementsAre(Row(Folder(desk), kFolder), Row("mock-rgbww", kMember),
                            Row("mock-dimmer", kLoose)));

    // Deleting a folder puts its members where it stood.
    g.lm_group_delete(desk.c_str());
    rows = e.Layout();
    EXPECT_EQ(g.lm_group_count(), 0);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], Row("mock-rgbww", kLoose));
    EXPECT_EQ(rows[1], Row("mock-dimmer", kLoose));
    EXPECT_EQ(rows.back().first, last_loose);

    // Another key is another navigator with its own saved order.
    EXPECT_EQ(g.lm_nav_layout("Other_Order", ""), 4);
    EXPECT_THAT(e.T(e.lib.lm_setting_get_string(kOrderKey, "")), StartsWith("mock-rgbww,"));
  });
}

// As the app answers the notice: lay out again at once, on the thread that announced it.
std::atomic<int> g_relayouts{0};
void OnGroupsChangedLayOut() {
  ++g_relayouts;
  Engine& e = *g_engine;
  const int32_t count = e.g.lm_nav_layout(kOrderKey, "");
  for (int32_t i = 0; i < count; ++i) e.T(e.g.lm_nav_row_id(i));
}

// Layouts on one thread replace the rows that grouping, ungrouping, deleting and drops on another
// read; the notice those raise lays out again from inside the callback.
TEST(NativeGroups, LayoutsBesideGroupingOnTwoThreads) {
  // Settings in memory where the machine has it: every edit writes them durably, and on a disk
  // the two threads would mostly wait for the disk instead of meeting.
  ScenarioEnvironment environment = kMockLights;
  std::filesystem::path in_memory;
  if (std::filesystem::is_directory("/dev/shm")) {
    in_memory = "/dev/shm/lumora-nav-race-" + std::to_string(::getpid());
    environment["LUMORA_SETTINGS_PATH"] = (in_memory / "settings.json").string();
  }
  RunScenario(environment, [](ScenarioContext& c) {
    Engine e(c);
    ASSERT_TRUE(e.Bound());
    auto& g = e.g;
    e.lib.lm_start_discovery();
    std::vector<std::string> lights;
    for (const auto& [id, kind] : e.Layout()) lights.push_back(id);
    ASSERT_EQ(lights.size(), 4u);
    g_engine = &e;
    g_relayouts = 0;
    g.lm_set_groups_changed_callback(&OnGroupsChangedLayOut);

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<bool> stop{false};
    std::thread layouts([&] {
      for (int i = 0; i < 200000 && !stop; ++i) {
        const int32_t count = g.lm_nav_layout(kOrderKey, i % 3 == 0 ? "" : "x");
        for (int32_t r = 0; r < count; ++r) {
          e.T(g.lm_nav_row_id(r));
          g.lm_nav_row_kind(r);
        }
        g.lm_nav_drop_decide(lights[static_cast<std::size_t>(i) % 4].c_str(), kOnRow,
                             lights[static_cast<std::size_t>(i + 1) % 4].c_str(), kMiddle);
        e.T(g.lm_nav_drop_string(i % 3));
        g.lm_nav_drop_int(i % 2);
      }
    });
    int rounds = 0;
    for (; rounds < 5000 && std::chrono::steady_clock::now() < until; ++rounds) {
      const auto n = static_cast<std::size_t>(rounds);
      const std::string a = lights[n % 4];
      const std::string b = lights[(n + 1) % 4];
      const std::string made = e.T(g.lm_nav_group_lights((a + "," + b).c_str()));
      e.T(g.lm_nav_drop_perform(lights[(n + 2) % 4].c_str(), kOnRow, a.c_str(), kMiddle));
      e.T(g.lm_nav_drop_perform(b.c_str(), kBelowAll, nullptr, kAbove));
      // Drops onto a row's own place read the rows and mostly write nothing.
      for (int k = 0; k < 20; ++k) {
        const char* row = lights[static_cast<std::size_t>(k) % 4].c_str();
        e.T(g.lm_nav_drop_perform(row, kBesideRow, row, k % 2 == 0 ? kAbove : kMiddle));
      }
      g.lm_group_remove_member(a.c_str());
      g.lm_group_add_member(made.c_str(), lights[(n + 3) % 4].c_str());
      g.lm_group_delete(made.c_str());
      while (g.lm_group_count() > 0) g.lm_group_delete(e.T(g.lm_group_id(0)).c_str());
    }
    stop = true;
    layouts.join();
    g.lm_set_groups_changed_callback(nullptr);
    EXPECT_GT(rounds, 0);
    EXPECT_GT(g_relayouts.load(), 0);

    // What is left lays out as the groups say: every light once, each member under its folder.
    EXPECT_EQ(g.lm_group_count(), 0);
    const std::vector<Row> rows = e.Layout();
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& [id, kind] : rows) EXPECT_EQ(kind, kLoose) << id;
    const std::string desk = e.T(g.lm_nav_group_lights((lights[2] + "," + lights[0]).c_str()));
    const std::vector<Row> grouped = e.Layout();
    const auto folder = std::find(grouped.begin(), grouped.end(), Row(Folder(desk), kFolder));
    ASSERT_LE(std::distance(folder, grouped.end()), 5);
    ASSERT_GE(std::distance(folder, grouped.end()), 3);
    EXPECT_EQ(folder[1], Row(lights[2], kMember));
    EXPECT_EQ(folder[2], Row(lights[0], kMember));
    std::printf("navigator race: %d rounds, %d layouts from the callback\n", rounds,
                g_relayouts.load());
  });
  std::error_code ignored;
  if (!in_memory.empty()) std::filesystem::remove_all(in_memory, ignored);
}

TEST(NativeGroups, ConnectionsAndLinks) {
  RunScenario({}, [](ScenarioContext& c) {
    Engine e(c);
    ASSERT_TRUE(e.Bound());
    auto& g = e.g;
    // No maker keeps saved connections yet: an empty list, every index outside it.
    g.lm_connection_set_callback(&OnGroupsChanged);
    EXPECT_EQ(g.lm_connection_count(), 0);
    EXPECT_EQ(e.T(g.lm_connection_id(0)), "");
    EXPECT_EQ(e.T(g.lm_connection_title(-1)), "");
    EXPECT_EQ(e.T(g.lm_connection_detail(0)), "");
    g.lm_connection_forget("bridge-1");
    g.lm_connection_forget(nullptr);
    g.lm_connection_set_callback(nullptr);

    const char* campaign = "utm_source=lumora&utm_campaign=2.0.0_linux";
    for (auto link : {g.lm_link_changelog, g.lm_link_help, g.lm_link_privacy, g.lm_link_terms,
                      g.lm_link_community}) {
      EXPECT_THAT(e.T(link()), HasSubstr(campaign));
    }
    EXPECT_THAT(e.T(g.lm_link_terms()), ::testing::EndsWith("#terms-eula"));
    const std::string elgato = e.T(g.lm_link_brand_support("elgato"));
    EXPECT_THAT(elgato, StartsWith("https://"));
    EXPECT_THAT(elgato, Not(HasSubstr("utm_")));
    EXPECT_EQ(e.T(g.lm_link_brand_support("Elgato")), "");
    EXPECT_EQ(e.T(g.lm_link_brand_support(nullptr)), "");
    EXPECT_EQ(e.T(g.lm_link_tuya_guide("tinytuya")), e.T(g.lm_link_brand_support("tuya")));
    EXPECT_EQ(e.T(g.lm_link_tuya_guide("Platform")), "");

    // The maker's site is a setting.
    e.lib.lm_setting_set_string("Links_MakerSite", "https://staging.example.org");
    EXPECT_THAT(e.T(g.lm_link_help()), StartsWith("https://staging.example.org/support/lumora?"));
  });
}

}  // namespace
}  // namespace lumora::testing
