/*
 * Runs table cases over static functions that read, rank and edit an order of row ids, then lays
 * out one example navigator and brings live lists into a target order. An edit returns the new
 * order, or nothing when the order stays as it was, so the cases don't depend on one another. The
 * sync tests hold pointers to local objects, so equality there means the same object. The last
 * test counts list operations as well as checking the order they lead to.
 */
#include "engine/core/nav/nav_order.h"

#include <gtest/gtest.h>

#include "engine/core/nav/nav_layout.h"
#include "engine/core/nav/nav_sync.h"

namespace lumora::core {
namespace {

TEST(NavOrderTest, ParseAndGroupIdOfRow) {
  EXPECT_EQ(NavOrder::Parse(std::nullopt), RowIds{});
  // Of the five comma-separated pieces two are blank and vanish; the other three lose their outer
  // spaces and keep their order.
  EXPECT_EQ(NavOrder::Parse(" a, ,b ,,grp:g1 "), (RowIds{"a", "b", "grp:g1"}));
  struct Case {
    const char* row;
    std::optional<std::string> group;
  };
  // The prefix match is exact in case and needs the colon. A bare "grp:" is still a folder row,
  // with an empty group id, which differs from having no group at all.
  for (const Case& c : {Case{"grp:", ""}, Case{"grp:g1", "g1"}, Case{"Grp:g1", std::nullopt},
                        Case{"grp", std::nullopt}, Case{"light", std::nullopt}}) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(NavOrder::GroupIdOfRow(c.row), c.group);
  }
}

TEST(NavOrderTest, ApplySavedRanksThenKeepsTheRest) {
  auto id = [](const std::string& s) { return s; };
  // The saved "x" matches no item and leaves no gap. n1 and n2 have no saved rank, so they follow
  // the ranked rows in the order they came in.
  EXPECT_EQ(NavOrder::ApplySaved(RowIds{"n1", "b", "n2", "a"}, id, {"a", "x", "b"}),
            (RowIds{"a", "b", "n1", "n2"}));
  // A later duplicate overrides the earlier position.
  EXPECT_EQ(NavOrder::ApplySaved(RowIds{"a", "b"}, id, {"a", "b", "a"}), (RowIds{"b", "a"}));
  // With nothing saved the input order stands; it is not sorted.
  EXPECT_EQ(NavOrder::ApplySaved(RowIds{"b", "a"}, id, {}), (RowIds{"b", "a"}));
}

TEST(NavOrderTest, OrderEdits) {
  const RowIds saved{"a", "grp:g", "b"};
  // "new" is present but not saved. The moves that pass this list show it joining at the end of
  // the order first, so moving "a" to the end puts it after "new".
  const RowIds present{"a", "grp:g", "b", "new"};
  struct Case {
    const char* name;
    std::optional<RowIds> result;
    std::optional<RowIds> expected;  // none: unchanged
  };
  // In the PlaceInLevel cases the slot counts within the given level, not the whole order: slot 5
  // of the level {"a"} is cut to its end, so "b" lands right after "a" and ahead of "grp:g". The
  // last argument decides what an edit without effect returns: true gives nothing, false gives the
  // same order back. Replacing "grp:g" by {"m1", "b", "m1"} drops the repeat and takes "b" out of
  // its old place, so no id appears twice.
  const Case cases[] = {
      {"move before", NavOrder::Move(saved, present, "b", "a"), RowIds{"b", "a", "grp:g", "new"}},
      {"move to the end", NavOrder::Move(saved, present, "a", std::nullopt),
       RowIds{"grp:g", "b", "new", "a"}},
      {"move before an absent id", NavOrder::Move(saved, {}, "a", "ghost"),
       RowIds{"grp:g", "b", "a"}},
      {"place after", NavOrder::PlaceAfter(saved, {}, "a", "b"), RowIds{"grp:g", "b", "a"}},
      {"place after where it stands", NavOrder::PlaceAfter(saved, {}, "b", "grp:g"), std::nullopt},
      {"place after an id the order lacks", NavOrder::PlaceAfter(saved, {}, "a", "z"),
       RowIds{"grp:g", "b", "z", "a"}},
      {"replace a folder by its members",
       NavOrder::ReplaceRow(saved, {}, "grp:g", {"m1", "b", "m1"}), RowIds{"a", "m1", "b"}},
      {"replace by nothing", NavOrder::ReplaceRow(saved, {}, "grp:g", {}), RowIds{"a", "b"}},
      {"a replacement naming the row itself", NavOrder::ReplaceRow(saved, {}, "b", {"b"}),
       RowIds{"a", "grp:g"}},
      {"replace in place, unchanged", NavOrder::ReplaceRow({"a", "m1"}, {}, "grp:z", {"m1"}),
       std::nullopt},
      {"level slot 0", NavOrder::PlaceInLevel(saved, {}, {"a", "grp:g"}, "b", 0, true),
       RowIds{"b", "a", "grp:g"}},
      {"level same slot kept", NavOrder::PlaceInLevel(saved, {}, {"a", "grp:g"}, "b", 2, true),
       std::nullopt},
      {"level same slot rewritten",
       NavOrder::PlaceInLevel(saved, {}, {"a", "grp:g"}, "b", 2, false), saved},
      {"level past the end", NavOrder::PlaceInLevel(saved, {}, {"a"}, "b", 5, false),
       RowIds{"a", "b", "grp:g"}},
      {"empty level", NavOrder::PlaceInLevel(saved, {}, {}, "a", 0, false),
       RowIds{"grp:g", "b", "a"}},
      {"new level ids join the list", NavOrder::PlaceInLevel({}, {}, {"m1", "m2"}, "x", 1, true),
       RowIds{"m1", "x", "m2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing optionals keeps "nothing to change" apart from "the same order, written again".
    EXPECT_EQ(c.result, c.expected);
  }
}

TEST(NavLayoutTest, ArrangedRows) {
  auto members = [](const std::string& g) { return g == "g1" ? RowIds{"m1", "m2"} : RowIds{}; };
  // The saved order names only l2 and grp:g2; the folder g1 and the light l1 follow, folder first.
  // Collapsing g1 doesn't drop its members: they are laid out as hidden rows behind it.
  const auto rows =
      NavLayout::Arranged({"g1", "g2"}, members, {"l1", "l2"}, {"g1"}, {"l2", "grp:g2"});
  std::vector<std::string> got;
  for (const auto& r : rows) got.push_back(r.RowId() + ":" + ToString(r.Kind()));
  EXPECT_EQ(got,
            (std::vector<std::string>{"l2:LooseLight", "grp:g2:Folder", "grp:g1:CollapsedFolder",
                                      "m1:HiddenMember", "m2:HiddenMember", "l1:LooseLight"}));
  // Id stays the bare group id while RowId carries the prefix. The folder itself isn't hidden;
  // only its members are.
  EXPECT_EQ(rows[2].ToString(),
            "NavRowRef { Id = g1, IsFolder = True, IsMember = False, IsCollapsed = True, "
            "IsHidden = False, RowId = grp:g1, Kind = CollapsedFolder }");
}

TEST(NavSyncTest, KeepsTheLongestRunInPlace) {
  // Distinct objects with equal names: identity decides, not value.
  struct Item {
    std::string name;
  };
  Item a{"A"}, b{"B"}, c{"C"}, d{"D"}, a2{"A"};
  struct Case {
    const char* name;
    std::vector<Item*> live;
    std::vector<Item*> target;
    std::vector<bool> kept;
  };
  // In the second case d is not in the target and the second &a is a repeat, so only the first &a
  // and &b can be kept. In the reversed case the target positions are 2, 1, 0, every run has
  // length one, and the earliest item wins because a later run must be strictly longer to replace
  // it.
  const Case cases[] = {
      {"one moved to the front", {&a, &b, &c}, {&c, &a, &b}, {true, true, false}},
      {"unknown and repeated items go", {&a, &d, &a, &b}, {&a, &b}, {true, false, false, true}},
      {"same value, other object", {&a2, &b}, {&a, &b}, {false, true}},
      {"reversed keeps the first", {&c, &b, &a}, {&a, &b, &c}, {true, false, false}},
      {"empty live", {}, {&a}, {}},
  };
  for (const Case& c_ : cases) {
    SCOPED_TRACE(c_.name);
    EXPECT_EQ(NavSync::LongestRunInTargetOrder(c_.live, c_.target), c_.kept);
    // Every kept item survives in place; the result is the target.
    std::vector<Item*> live = c_.live;
    NavSync::Sync(live, c_.target);
    EXPECT_EQ(live, c_.target);
  }
}

TEST(NavSyncTest, FewMovesOnAnObservedList) {
  struct Item {};
  Item a, b, c;
  // The vector's erase and insert are not virtual. These versions are reached because Sync is a
  // template and calls them on the list's own type.
  struct Recorded : std::vector<Item*> {
    using std::vector<Item*>::vector;
    std::vector<std::string> ops;
    iterator erase(const_iterator at) {
      // The index is taken before the base call, which invalidates the iterator.
      ops.push_back("remove " + std::to_string(at - cbegin()));
      return std::vector<Item*>::erase(at);
    }
    iterator insert(const_iterator at, Item* item) {
      ops.push_back("insert " + std::to_string(at - cbegin()));
      return std::vector<Item*>::insert(at, item);
    }
  };
  Recorded live{&a, &b, &c};
  // The target is spelled out as a vector because its item type can't be deduced from a bare
  // braced list.
  NavSync::Sync(live, std::vector<Item*>{&c, &a, &b});
  // The live items stand at target positions 1, 2, 0, so a and b form the kept run and only c
  // moves: out at index 2, in at index 0.
  EXPECT_EQ(live.ops, (std::vector<std::string>{"remove 2", "insert 0"}));
}

}  // namespace
}  // namespace lumora::core
