/*
 * Checks the navigator against real light and group services with settings kept in memory. The
 * fixture draws a small list with one open and one collapsed folder, and each test then plans a
 * drop, applies one or calls a group operation. Results are compared as comma-separated row texts
 * after a new Layout, since the operations do not lay out themselves. Some tests also read the
 * saved order, which keeps rows that are not drawn, and count the order events.
 */
#include "engine/core/nav/lights_nav.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/core/model/mock_light_base.h"
#include "engine/core/model/settings_light_group_store.h"
#include "testing/in_memory_settings.h"

namespace lumora::core {
namespace {

using Z = NavDropZone;
using B = NavDropBand;

constexpr char kKey[] = "mac.nav.order";

// Lights L1, a1, a2, b1, L2; folder A holds a1 and a2, folder B holds b1 and is collapsed.
// Group ids are made by the service, so texts in tests name them "A" and "B" and Sub() swaps
// in the real ids.
struct Nav {
  // With saved_as_drawn false no order is stored, which shows the default arrangement. Layout must
  // come last, as it collapses b and needs its id.
  explicit Nav(bool saved_as_drawn = true) {
    for (const char* id : {"L1", "a1", "a2", "b1", "L2"}) {
      lights.Add(std::make_shared<MockDimmerLight>(id, id));
    }
    a = groups.CreateGroup("A")->Id();
    b = groups.CreateGroup("B")->Id();
    groups.AddMember(a, "a1");
    groups.AddMember(a, "a2");
    groups.AddMember(b, "b1");
    if (saved_as_drawn) settings->Set(kKey, Sub("L1,grp:A,a1,a2,grp:B,b1,L2"));
    Layout();
  }

  // The word boundaries limit the swap to a standalone A or B, so grp:A changes and a1 does not.
  // The second pass also reads the id put in by the first, so a group id must not contain a
  // standalone B.
  std::string Sub(std::string text) const {
    text = std::regex_replace(text, std::regex("\\bA\\b"), a);
    return std::regex_replace(text, std::regex("\\bB\\b"), b);
  }
  std::optional<std::string> SubOpt(const std::optional<std::string>& text) const {
    return text ? std::optional(Sub(*text)) : std::nullopt;
  }
  const NavRows& Layout() { return nav.Layout({b}); }
  // The visible rows as "row id" texts, folders written with their symbolic names.
  std::string Drawn() const {
    std::string out;
    for (const auto& r : nav.VisibleRows()) {
      std::string id = r.RowId();
      if (r.IsFolder) id = "grp:" + Name(r.Id);
      out += (out.empty() ? "" : ",") + id;
    }
    return out;
  }
  // Groups made during a test appear under their own name, so a new folder is drawn as grp:New
  // Group; an id with no group left gives a question mark.
  std::string Name(const std::string& group_id) const {
    if (group_id == a) return "A";
    if (group_id == b) return "B";
    const auto groups_now = groups.Groups();
    for (const auto& g : *groups_now) {
      if (g->Id() == group_id) return g->Name();
    }
    return "?";
  }
  NavDropTarget Decide(const std::string& dragged, Z zone, std::optional<std::string> over,
                       B band) const {
    return NavDrop::Decide(nav.VisibleRows(), Sub(dragged), zone, SubOpt(over), band);
  }
  int OrderChanges() const { return order_changes; }

  // Declaration order matters: groups and nav are built from the members above them, and counting,
  // declared last, unsubscribes before nav is destroyed. Its handler captures this, so a Nav must
  // stay where it was built.
  std::shared_ptr<testing::InMemorySettingsService> settings =
      std::make_shared<testing::InMemorySettingsService>();
  LightManager lights{[](std::string_view) {}};
  LightGroupService groups{std::make_shared<SettingsLightGroupStore>(settings), &lights};
  LightsNav nav{lights, groups, *settings, kKey};
  std::string a, b;
  int order_changes = 0;
  Subscription counting = nav.OrderChanged().Subscribe([this] { ++order_changes; });
};

TEST(LightsNavTest, LayoutFollowsTheSavedOrder) {
  Nav f;
  EXPECT_EQ(f.Drawn(), "L1,grp:A,a1,a2,grp:B,L2");
  ASSERT_EQ(f.nav.Rows().size(), 7u);
  // Rows keeps the member of the collapsed folder: index 5 of L1,grp:A,a1,a2,grp:B,b1,L2 is b1,
  // which the six drawn rows leave out.
  EXPECT_EQ(f.nav.Rows()[5].Kind(), NavRowKind::HiddenMember);

  // No saved order: folders in group order, then loose lights; members in light-list order.
  Nav fresh(false);
  EXPECT_EQ(fresh.Drawn(), "grp:A,a1,a2,grp:B,L1,L2");

  // A new light comes after the saved rows of its level; an absent member has no row; a folder
  // without present members is a bare folder row.
  f.lights.Add(std::make_shared<MockDimmerLight>("a0", "a0"));
  f.groups.AddMember(f.a, "a0");
  f.lights.Add(std::make_shared<MockDimmerLight>("L0", "L0"));
  f.lights.Remove("b1");
  // Nothing is collapsed this time, so grp:B stands bare because b1 is gone and not because it is
  // hidden.
  f.nav.Layout({});
  EXPECT_EQ(f.Drawn(), "L1,grp:A,a1,a2,a0,grp:B,L2,L0");
}

// Plans are checked without being applied. Decide and Plan get the same visible rows, as they do
// in a real drop through Apply.
TEST(LightsNavTest, PlannedOutcomes) {
  struct Case {
    const char* name;
    std::string dragged;
    Z zone;
    std::optional<std::string> over;
    B band;
    std::optional<std::string> new_order;  // none: the order stays
    bool changes_membership;
    std::optional<std::string> destination;
    std::optional<std::string> onto;
    std::optional<std::string> join;
  };
  // The expected orders hold b1 although it is not drawn. Moving grp:B to the top moves just the
  // folder row, and b1 keeps its saved place between a2 and L2. A row dropped on its own place
  // gives no new order, yet a2 still reports A as its destination.
  const Case cases[] = {
      {"a row on itself", "L1", Z::OnRow, "L1", B::Below, std::nullopt, false, std::nullopt,
       std::nullopt, std::nullopt},
      {"member on itself", "a2", Z::BesideRow, "a2", B::Above, std::nullopt, false, "A",
       std::nullopt, std::nullopt},
      {"loose light into a folder's end", "L2", Z::OnRow, "grp:A", B::Middle,
       "L1,grp:A,a1,a2,L2,grp:B,b1", true, "A", std::nullopt, std::nullopt},
      {"light first into an open folder", "L1", Z::OnRow, "grp:A", B::Below,
       "grp:A,L1,a1,a2,grp:B,b1,L2", true, "A", std::nullopt, std::nullopt},
      {"member out below all", "a2", Z::BelowAll, std::nullopt, B::Below,
       "L1,grp:A,a1,grp:B,b1,L2,a2", true, std::nullopt, std::nullopt, std::nullopt},
      {"reorder inside a folder", "a2", Z::BesideRow, "a1", B::Above, "L1,grp:A,a2,a1,grp:B,b1,L2",
       false, "A", std::nullopt, std::nullopt},
      {"folder to the top", "grp:B", Z::OnRow, "L1", B::Above, "grp:B,L1,grp:A,a1,a2,b1,L2", false,
       std::nullopt, std::nullopt, std::nullopt},
      {"loose on loose", "L1", Z::OnRow, "L2", B::Middle, std::nullopt, false, std::nullopt, "L2",
       std::nullopt},
      {"loose on a member", "L1", Z::OnRow, "a1", B::Middle, std::nullopt, false, std::nullopt,
       "a1", "A"},
      {"member on a fellow member", "a2", Z::OnRow, "a1", B::Middle, std::nullopt, false,
       std::nullopt, std::nullopt, std::nullopt},
      {"no drop", "grp:A", Z::BelowFolder, "a2", B::Below, std::nullopt, false, std::nullopt,
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Nav f;
    const NavDropPlan plan = f.nav.Plan(f.nav.VisibleRows(), f.Sub(c.dragged),
                                        f.Decide(c.dragged, c.zone, c.over, c.band));
    NavDropPlan expected;
    if (c.new_order) expected.NewOrder = NavOrder::Parse(f.Sub(*c.new_order));
    expected.ChangesMembership = c.changes_membership;
    expected.Destination = f.SubOpt(c.destination);
    expected.OntoLightId = c.onto;
    expected.JoinGroupId = f.SubOpt(c.join);
    // Comparing whole plans also catches a field that was set when it should have stayed empty.
    EXPECT_EQ(plan, expected) << plan.ToString();
  }
}

// Carries each drop out and checks the drawing, the created group and the number of order events.
TEST(LightsNavTest, ApplyingDrops) {
  struct Case {
    const char* name;
    std::string dragged;
    Z zone;
    std::optional<std::string> over;
    B band;
    bool done;
    bool creates_group;
    std::string drawn;  // "N" names the created folder
    int order_changes;
  };
  // Making a folder expects no event although the order is rewritten, and filing L1 onto a2 leaves
  // the order as it was. Dropping L1 below the collapsed grp:B puts it at the top level behind
  // that folder, not inside it.
  const Case cases[] = {
      {"on itself changes nothing", "L1", Z::OnRow, "L1", B::Above, false, false,
       "L1,grp:A,a1,a2,grp:B,L2", 0},
      {"loose on loose makes a folder before the other", "L2", Z::OnRow, "L1", B::Middle, true,
       true, "grp:N,L1,L2,grp:A,a1,a2,grp:B", 0},
      // The filed light keeps its saved place, which ranks it first among the members.
      {"loose on a member files it", "L1", Z::OnRow, "a2", B::Middle, true, false,
       "grp:A,L1,a1,a2,grp:B,L2", 0},
      {"member on a fellow member does nothing", "a1", Z::OnRow, "a2", B::Middle, false, false,
       "L1,grp:A,a1,a2,grp:B,L2", 0},
      {"member out below all", "a1", Z::BelowAll, std::nullopt, B::Below, true, false,
       "L1,grp:A,a2,grp:B,L2,a1", 1},
      {"into a collapsed folder's place", "L1", Z::OnRow, "grp:B", B::Below, true, false,
       "grp:A,a1,a2,grp:B,L1,L2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Apply changes groups and settings, so each case starts from a fresh fixture.
    Nav f;
    const std::string before = f.settings->Get(kKey, "");
    const auto result = f.nav.Apply(f.Sub(c.dragged), f.Decide(c.dragged, c.zone, c.over, c.band));
    EXPECT_EQ(result.Done, c.done);
    EXPECT_EQ(result.CreatedGroupId.has_value(), c.creates_group);
    // A drop that reports nothing done must leave the stored text identical, not merely the
    // drawing.
    if (!c.done) EXPECT_EQ(f.settings->Get(kKey, ""), before);
    f.Layout();
    std::string drawn = f.Drawn();
    if (result.CreatedGroupId) {
      EXPECT_EQ(f.Name(*result.CreatedGroupId), "New Group");
      drawn = std::regex_replace(drawn, std::regex("New Group"), "N");
      // The light dropped on joins first and the dragged one second. Reading c.over is valid here
      // because a folder is created just for a drop onto a light.
      EXPECT_EQ(f.groups.MemberIds(*result.CreatedGroupId),
                (std::vector<std::string>{f.Sub(*c.over), f.Sub(c.dragged)}));
    }
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(f.OrderChanges(), c.order_changes);
  }
}

TEST(LightsNavTest, LastMemberLeavingDeletesTheFolder) {
  Nav f;
  // b1 is the only member of the collapsed folder B.
  EXPECT_TRUE(f.nav.Ungroup("b1"));
  EXPECT_EQ(f.groups.Groups()->size(), 1u);
  f.Layout();
  // b1 was already saved right behind grp:B, so with that folder gone it is drawn between a2 and
  // L2.
  EXPECT_EQ(f.Drawn(), "L1,grp:A,a1,a2,b1,L2");
  // L1 is in no folder, so there is nothing to take it out of.
  EXPECT_FALSE(f.nav.Ungroup("L1"));
}

TEST(LightsNavTest, GroupLights) {
  Nav f;
  EXPECT_EQ(f.nav.GroupLights({"ghost", ""}), std::nullopt);
  // Still two groups: the unusable ids are dropped before anything is created.
  EXPECT_EQ(f.groups.Groups()->size(), 2u);

  // The ghost and the second L2 are skipped, leaving L2,L1. The folder goes before L2, the first
  // of them, and L1 is pulled from the top of the list to sit behind L2.
  const auto id = f.nav.GroupLights({"L2", "ghost", "L1", "L2"});
  ASSERT_TRUE(id);
  f.Layout();
  EXPECT_EQ(f.Drawn(), "grp:A,a1,a2,grp:B,grp:New Group,L2,L1");
  EXPECT_EQ(f.OrderChanges(), 0);

  // Grouping a member puts the new folder right after its old one and prunes nothing else.
  Nav g;
  const auto moved = g.nav.GroupLights({"a1", "a2"});
  ASSERT_TRUE(moved);
  // The count stays at two because A is deleted once a2 has followed a1 out, while the new group
  // is added next to B.
  EXPECT_EQ(g.groups.Groups()->size(), 2u) << "folder A emptied and deleted";
  g.Layout();
  EXPECT_EQ(g.Drawn(), "L1,grp:New Group,a1,a2,grp:B,L2");
}

TEST(LightsNavTest, DeleteGroupPutsMembersInItsPlace) {
  Nav f;
  f.lights.Remove("a2");  // an absent member keeps its place in the order too
  f.Layout();
  EXPECT_TRUE(f.nav.DeleteGroup(f.a));
  EXPECT_EQ(f.OrderChanges(), 1);
  // The folder row gives way to its members and the rest stays in place. a2 remains in the stored
  // order without a light, but gets no row in the drawing below.
  EXPECT_EQ(f.settings->Get(kKey, ""), f.Sub("L1,a1,a2,grp:B,b1,L2"));
  f.Layout();
  EXPECT_EQ(f.Drawn(), "L1,a1,grp:B,L2");
  EXPECT_FALSE(f.nav.DeleteGroup("group-unknown"));
}

}  // namespace
}  // namespace lumora::core
