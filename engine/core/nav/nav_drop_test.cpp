/*
 * Checks the drop rules against small hand-written row lists. The main table runs each pointer
 * position through Decide and feeds the result to HintOf and MarkOf, so the three are tested as a
 * chain on the same rows. The other tests cover what that table can't reach: empty lists and
 * folders, the row helpers' answers for unknown ids, and slot positions. kRows is shared and
 * constant, so changing a row in it shifts expected values in several tests.
 */
#include "engine/core/nav/nav_drop.h"

#include <gtest/gtest.h>

namespace lumora::core {
namespace {

using Z = NavDropZone;
using B = NavDropBand;
using H = NavDropHint;
using S = NavDropSlot;

// The visible rows: a loose light, an open folder with two members, a collapsed folder (its
// member is hidden, so not among the visible rows) and another loose light.
const NavRows kRows{
    {"L1", false, false, false, false}, {"A", true, false, false, false},
    {"a1", false, true, false, false},  {"a2", false, true, false, false},
    {"B", true, false, true, false},    {"L2", false, false, false, false},
};

// Builds expected targets without going through Decide, and leaves OntoLightId empty because
// equality compares all fields.
NavDropTarget Move(S slot, std::optional<std::string> folder = std::nullopt,
                   std::optional<std::string> anchor = std::nullopt,
                   std::optional<std::string> highlight = std::nullopt) {
  NavDropTarget t;
  t.Outcome = NavDropOutcome::Move;
  t.Slot = slot;
  t.Folder = std::move(folder);
  t.Anchor = std::move(anchor);
  t.Highlight = std::move(highlight);
  return t;
}

// The highlight is the light itself, which is why the expected marks for these targets are hidden.
NavDropTarget Onto(std::string light) {
  NavDropTarget t;
  t.Outcome = NavDropOutcome::GroupWith;
  t.OntoLightId = light;
  t.Highlight = light;
  return t;
}

NavDropMark Over(std::string row) { return {true, std::move(row), false}; }
NavDropMark Under(std::string row) { return {true, std::move(row), true}; }

// Each case states the whole chain for one position. For "folder over its own member", grp:A over
// a1 becomes Home; the Middle band isn't Above, so the answer is Before its successor grp:B, with
// the line over grp:B.
TEST(NavDropTest, DecideHintAndMark) {
  struct Case {
    const char* name;
    std::string dragged;
    Z zone;
    std::optional<std::string> over;
    B band;
    // An empty {} here equals NoDrop, and an empty mark means no line is shown.
    NavDropTarget target;
    H hint;
    NavDropMark mark;
  };
  // Neighbouring cases often differ in one input. The lower third of grp:A gives Start inside A
  // because it is open, while the same band on grp:B gives After grp:B because it is collapsed.
  // Likewise, the middle of grp:A reads as MoveToGroup for L2 but MoveHere for a1, which is
  // already inside.
  const Case cases[] = {
      {"nothing dragged", "", Z::OnRow, "L1", B::Middle, {}, H::None, {}},
      {"above all", "L1", Z::AboveAll, std::nullopt, B::Above, Move(S::Start), H::MoveHere,
       Over("L1")},
      {"below all", "a1", Z::BelowAll, std::nullopt, B::Below, Move(S::End), H::RemoveFromGroup,
       Under("L2")},
      {"over no known row", "L1", Z::OnRow, "ghost", B::Middle, Move(S::End), H::MoveHere,
       Under("L2")},
      {"below a folder's last member", "L2", Z::BelowFolder, "a2", B::Below,
       Move(S::After, std::nullopt, "grp:A"), H::MoveHere, Under("a2")},
      {"below its own folder", "grp:A", Z::BelowFolder, "a1", B::Below, {}, H::None, {}},
      {"on itself, upper third", "L1", Z::OnRow, "L1", B::Above, Move(S::Start), H::MoveHere,
       Over("L1")},
      {"beside itself, lower third", "L1", Z::BesideRow, "L1", B::Below,
       Move(S::Before, std::nullopt, "grp:A"), H::MoveHere, Over("grp:A")},
      {"member on itself", "a2", Z::OnRow, "a2", B::Below, Move(S::End, "A"), H::MoveHere,
       Under("a2")},
      {"folder over its own member", "grp:A", Z::OnRow, "a1", B::Middle,
       Move(S::Before, std::nullopt, "grp:B"), H::MoveHere, Over("grp:B")},
      {"light on the middle of a folder",
       "L2",
       Z::OnRow,
       "grp:A",
       B::Middle,
       Move(S::End, "A", std::nullopt, "grp:A"),
       H::MoveToGroup,
       {}},
      {"member on the middle of its folder",
       "a1",
       Z::OnRow,
       "grp:A",
       B::Middle,
       Move(S::End, "A", std::nullopt, "grp:A"),
       H::MoveHere,
       {}},
      {"loose on loose", "L2", Z::OnRow, "L1", B::Middle, Onto("L1"), H::CreateGroup, {}},
      {"loose on a member", "L1", Z::OnRow, "a1", B::Middle, Onto("a1"), H::AddToGroup, {}},
      {"member on a fellow member", "a2", Z::OnRow, "a1", B::Middle, Onto("a1"), H::AddToGroup, {}},
      {"folder on a member of another folder", "grp:B", Z::OnRow, "a1", B::Middle,
       Move(S::After, std::nullopt, "grp:A"), H::MoveHere, Under("a2")},
      {"folder above a light", "grp:B", Z::OnRow, "L1", B::Above,
       Move(S::Before, std::nullopt, "L1"), H::MoveHere, Over("L1")},
      {"light beside a member", "L1", Z::BesideRow, "a2", B::Above, Move(S::Before, "A", "a2"),
       H::MoveToGroup, Over("a2")},
      {"member below a loose light", "a1", Z::OnRow, "L2", B::Below,
       Move(S::After, std::nullopt, "L2"), H::RemoveFromGroup, Under("L2")},
      {"light above a folder", "L1", Z::OnRow, "grp:A", B::Above,
       Move(S::Before, std::nullopt, "grp:A"), H::MoveHere, Over("grp:A")},
      {"light on the lower third of an open folder", "L1", Z::OnRow, "grp:A", B::Below,
       Move(S::Start, "A"), H::MoveToGroup, Under("grp:A")},
      {"light on the lower third of a collapsed folder", "L1", Z::OnRow, "grp:B", B::Below,
       Move(S::After, std::nullopt, "grp:B"), H::MoveHere, Under("grp:B")},
      {"light beside the middle of a collapsed folder", "L2", Z::BesideRow, "grp:B", B::Middle,
       Move(S::After, std::nullopt, "grp:B"), H::MoveHere, Under("grp:B")},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure, since the expectations below share the same lines for every
    // case.
    SCOPED_TRACE(c.name);
    const NavDropTarget target = NavDrop::Decide(kRows, c.dragged, c.zone, c.over, c.band);
    EXPECT_EQ(target, c.target);
    // Hint and mark are computed from the decided target, not the expected one, so a wrong
    // decision can make these fail as well.
    EXPECT_EQ(NavDrop::HintOf(kRows, c.dragged, target), c.hint);
    EXPECT_EQ(NavDrop::MarkOf(kRows, target), c.mark);
  }
}

// With no rows there is nothing to draw beside, yet the drop remains possible, so the mark is
// shown without a row id.
TEST(NavDropTest, NoRowsAtAll) {
  const NavDropTarget target = NavDrop::Decide({}, "L1", Z::AboveAll, std::nullopt, B::Above);
  EXPECT_EQ(target, Move(S::Start));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(NavDrop::MarkOf({}, target), (NavDropMark{true, std::nullopt, false}));
  EXPECT_EQ(NavDrop::MarkOf({}, Move(S::End)), (NavDropMark{true, std::nullopt, false}));
}

// The folder is open but has no member rows, so each position in it or right after it ends up
// under the folder's own row.
TEST(NavDropTest, MarksInAnEmptyFolder) {
  const NavRows rows{{"E", true, false, false, false}, {"L1", false, false, false, false}};
  EXPECT_EQ(NavDrop::MarkOf(rows, Move(S::End, "E")), Under("grp:E"));
  // Before without an anchor takes the same path as End.
  EXPECT_EQ(NavDrop::MarkOf(rows, Move(S::Before, "E")), Under("grp:E"));
  // LastDrawnRowOf finds no members and returns the folder row itself.
  EXPECT_EQ(NavDrop::MarkOf(rows, Move(S::After, std::nullopt, "grp:E")), Under("grp:E"));
}

TEST(NavDropTest, RowHelpers) {
  EXPECT_EQ(NavDrop::IndexOf(kRows, "grp:B"), 4);
  // "B" is the group id; rows are looked up by row id, which carries the prefix for folders.
  EXPECT_EQ(NavDrop::IndexOf(kRows, "B"), -1);
  EXPECT_EQ(NavDrop::EnclosingFolderRowId(kRows, "a2"), "grp:A");
  // L1 is the first row, so the upward walk finds no folder; L2 would find grp:B, although it
  // isn't a member.
  EXPECT_EQ(NavDrop::EnclosingFolderRowId(kRows, "L1"), std::nullopt);
  EXPECT_EQ(NavDrop::EnclosingFolderRowId(kRows, "ghost"), std::nullopt);
  EXPECT_EQ(NavDrop::LevelOf(kRows, "a1"), "A");
  EXPECT_EQ(NavDrop::LevelOf(kRows, "L2"), std::nullopt);
  EXPECT_EQ(NavDrop::TopLevelAnchor(kRows, "a1"), "grp:A");
  EXPECT_EQ(NavDrop::TopLevelAnchor(kRows, "ghost"), "ghost");
  EXPECT_EQ(NavDrop::VisibleMemberRowIds(kRows, "grp:A"), (RowIds{"a1", "a2"}));
  // The row after grp:B is the loose L2, which ends the member run at once.
  EXPECT_EQ(NavDrop::VisibleMemberRowIds(kRows, "grp:B"), RowIds{});
  EXPECT_EQ(NavDrop::LastDrawnRowOf(kRows, "grp:A"), "a2");
  EXPECT_EQ(NavDrop::LastDrawnRowOf(kRows, "grp:B"), "grp:B");
  EXPECT_EQ(NavDrop::TopLevelRowIds(kRows), (RowIds{"L1", "grp:A", "grp:B", "L2"}));
  // Collected as a2, a1, a3 with x left out; a1 and a3 are ranked 0 and 1, and a2, which the saved
  // order lacks, goes last.
  EXPECT_EQ(NavDrop::MembersForRanking({"a2", "a1"}, {"a1", "x", "a3"}, "x", {"a1", "a3"}),
            (RowIds{"a1", "a3", "a2"}));
  EXPECT_EQ(NavDrop::MembersForRanking({}, {"x"}, "x", {}), RowIds{});
}

// The level has three ids, so 3 is the end position: End, After the last id, an unknown anchor and
// a missing anchor all give it.
TEST(NavDropTest, SlotIn) {
  const RowIds level{"x", "y", "z"};
  struct Case {
    NavDropTarget target;
    int slot;
  };
  for (const Case& c :
       {Case{Move(S::Start), 0}, Case{Move(S::End), 3}, Case{Move(S::Before, std::nullopt, "y"), 1},
        Case{Move(S::After, std::nullopt, "y"), 2}, Case{Move(S::After, std::nullopt, "z"), 3},
        Case{Move(S::Before, std::nullopt, "ghost"), 3}, Case{Move(S::After), 3}}) {
    EXPECT_EQ(NavDrop::SlotIn(level, c.target), c.slot);
  }
}

}  // namespace
}  // namespace lumora::core
