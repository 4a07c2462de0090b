/*
 * Checks the catalogue of models through its public lookups, so a changed, added or reordered row
 * shows up as a failed count, index or text. Rows come from shared lists, and several tests
 * compare the pointers themselves, because identity is what IndexOf relies on. Named lookups fall
 * back to the unnamed last row, while a lookup by radio id gives null. Expected positions depend
 * on catalogue order, so inserting a row shifts the numbers here.
 */
#include "engine/lights/godox/godox_model.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace lumora::godox {
namespace {

TEST(GodoxModelTest, ChoicesEndWithTheFallbackRow) {
  const auto& choices = GodoxModel::Choices();
  ASSERT_EQ(choices.size(), 208u);
  EXPECT_EQ(GodoxModel::All().size(), 207u);
  // Compares shared pointers, so the last choice must be the very object Fallback returns, not an
  // equal copy.
  EXPECT_EQ(choices.back(), GodoxModel::Fallback());
  EXPECT_EQ(choices.back()->Label(), "Other Godox light");
  EXPECT_EQ(choices.back()->Summary(), "2800\u20136500K, bi-colour");
  EXPECT_EQ(choices.front()->Name(), "AM1600R");
  EXPECT_EQ(choices[206]->Name(), "WT60R");
  EXPECT_TRUE(choices.back()->RadioIds().empty());
}

TEST(GodoxModelTest, RadioIdsAreDistinctAndInRange) {
  std::set<std::uint16_t> seen;
  for (const GodoxModelPtr& m : GodoxModel::All()) {
    for (std::uint16_t id : m->RadioIds()) {
      // insert reports false for an id already seen, so two rows claiming one id fail here with
      // that id printed.
      EXPECT_TRUE(seen.insert(id).second) << id;
      EXPECT_GE(id, 1);
      EXPECT_LE(id, 217);
    }
  }
  // Ids 1 to 217 less the nine gaps listed below leave 208, one more than the 207 rows, so a row
  // may carry more than one id.
  EXPECT_EQ(seen.size(), 208u);
  for (std::uint16_t unused : {7, 37, 40, 41, 76, 82, 201, 207, 213}) {
    EXPECT_FALSE(seen.contains(unused)) << unused;
  }
}

TEST(GodoxModelTest, LookupsByNameAndRadioId) {
  const GodoxModelPtr sl300r = GodoxModel::ForModel("sl300r");
  ASSERT_TRUE(sl300r->Name());
  EXPECT_EQ(sl300r->RadioIds()[0], 93);
  EXPECT_EQ(sl300r->MinKelvin(), 2500);
  EXPECT_EQ(sl300r->MaxKelvin(), 10000);
  EXPECT_EQ(sl300r->Gm().Max, 50);
  // Two rows share the name SL300R: the name lookup returns the one whose first id is 93, and id
  // 163 reaches the other. Only the radio id can tell them apart.
  const GodoxModelPtr other = GodoxModel::ForRadioId(163);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Name(), "SL300R");
  EXPECT_NE(other, sl300r);
  EXPECT_EQ(GodoxModel::ForModel("No such light"), GodoxModel::Fallback());
  EXPECT_EQ(GodoxModel::ForRadioId(7), nullptr);
  ASSERT_TRUE(GodoxModel::ForRadioId(192));
  EXPECT_EQ(GodoxModel::ForRadioId(192)->Name(), "DL200Bi");
  // Ids 192 and 114 belong to one row, so both lookups must return the same pointer.
  EXPECT_EQ(GodoxModel::ForRadioId(192), GodoxModel::ForRadioId(114));
}

TEST(GodoxModelTest, DetectNeedsTenBytes) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::optional<std::string> name;
  };
  // The id sits in bytes 6 and 7, low byte first: A1 00 is 161. Nine bytes are too few even though
  // the id is present, and extra bytes are ignored. Id 7 is a gap and A1 01 is 417, beyond the
  // last id, so both end in an unnamed model, not null.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{0, 0, 0, 0, 0, 0, 0xA1, 0x00, 0}, std::nullopt},
      {{0, 0, 0, 0, 0, 0, 0xA1, 0x00, 0, 0}, "C30R"},
      {{9, 9, 9, 9, 9, 9, 0xA1, 0x00, 9, 9, 9, 9}, "C30R"},
      {{0, 0, 0, 0, 0, 0, 0x07, 0x00, 0, 0}, std::nullopt},
      {{0, 0, 0, 0, 0, 0, 0xA1, 0x01, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GodoxModel::Detect(c.data)->Name(), c.name) << c.data.size();
  }
}

TEST(GodoxModelTest, IndexOfIsByIdentityWithTheFallbackRule) {
  EXPECT_EQ(GodoxModel::IndexOf(nullptr), -1);
  EXPECT_EQ(GodoxModel::IndexOf(GodoxModel::Fallback().get()), 207);
  EXPECT_EQ(GodoxModel::IndexOf(GodoxModel::All()[0].get()), 0);
  EXPECT_EQ(GodoxModel::IndexOf(GodoxModel::ForRadioId(163).get()), 174);
  EXPECT_EQ(GodoxModel::IndexOf(GodoxModel::ForModel("SL300R").get()), 173);
  // The copy shares the original's radio id list, so it compares equal, yet its address is in no
  // list and it has a name, so IndexOf gives -1.
  const GodoxModel copy = *GodoxModel::All()[3];
  EXPECT_EQ(copy, *GodoxModel::All()[3]);
  EXPECT_EQ(GodoxModel::IndexOf(&copy), -1);

  struct Case {
    double min, max;
    bool colour;
    std::int32_t gm;
    bool rgbw;
    std::int32_t index;
  };
  // Only the first case has the fallback's range with no colour, tint or RGBW. Each later case
  // changes one of those values, which is enough to lose index 207.
  const std::vector<Case> cases = {
      {2800, 6500, false, 0, false, 207}, {2700, 6500, false, 0, false, -1},
      {2800, 6500, true, 0, false, -1},   {2800, 6500, false, 50, false, -1},
      {2800, 6500, false, 0, true, -1},
  };
  for (const Case& c : cases) {
    const GodoxModel m(std::nullopt, c.min, c.max, c.colour,
                       std::make_shared<const GodoxGm>(GodoxGm{c.gm}), nullptr,
                       core::LightIcon::Default, nullptr, c.rgbw, false);
    EXPECT_EQ(GodoxModel::IndexOf(&m), c.index) << c.min << " " << c.colour << " " << c.gm;
  }
}

TEST(GodoxModelTest, OnlyTheMl40RowsHaveTheirIcon) {
  for (const GodoxModelPtr& m : GodoxModel::All()) {
    const bool ml40 = m->Name() == "ML40R" || m->Name() == "ML40Bi";
    EXPECT_EQ(m->Icon(), ml40 ? core::LightIcon::GodoxMl40 : core::LightIcon::Default)
        << *m->Name();
  }
}

TEST(GodoxModelTest, Summaries) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SL200Bi", "1800\u201310000K, bi-colour, \u00b1G/M"},
      {"TL60", "2700\u20136500K, full colour"},
      {"G1200D", "5600K, daylight"},
      {"AM1600R", "1800\u201310000K, full colour, \u00b1G/M"},
      {"F7-120Bi", "3200\u20135600K, bi-colour"},
  };
  // The summary shows one temperature when minimum and maximum are equal, as for G1200D, and adds
  // the G/M part only for models with a tint range.
  for (const auto& [name, summary] : cases) {
    EXPECT_EQ(GodoxModel::ForModel(name)->Summary(), summary) << name;
  }
}

TEST(GodoxModelTest, MatchesFiltersByLettersAndDigits) {
  struct Case {
    std::optional<std::string> query;
    std::vector<std::string> named;  // every named row that matches; "*" for all of them
  };
  // Queries are reduced to lower-case letters and digits before matching: "-- !" becomes empty and
  // matches everything, and "GODOX ml4" becomes "godoxml4", found at the start of "godoxml40bi".
  // Lists are compared in catalogue order.
  const std::vector<Case> cases = {
      {std::nullopt, {"*"}},
      {"", {"*"}},
      {"-- !", {"*"}},
      {"Godox", {"*"}},
      {"ml100bi", {"ML100Bi", "ML100Bi(新版）"}},
      {"ml-60", {"ML60Bi", "ML60IIBi", "ML60R"}},
      {"amaran", {}},
      {"GODOX ml4", {"ML40Bi", "ML40R"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const GodoxModelPtr& m : GodoxModel::All()) {
      if (m->Matches(c.query)) got.push_back(*m->Name());
    }
    if (c.named == std::vector<std::string>{"*"}) {
      EXPECT_EQ(got.size(), 207u) << c.query.value_or("(none)");
    } else {
      EXPECT_EQ(got, c.named) << c.query.value_or("(none)");
    }
    // The fallback row matches every query, even "amaran", so a filtered list still offers it.
    EXPECT_TRUE(GodoxModel::Fallback()->Matches(c.query));
  }
}

TEST(GodoxModelTest, NameWithFullWidthBracketIsKeptAsWritten) {
  const GodoxModelPtr m = GodoxModel::ForRadioId(164);
  ASSERT_TRUE(m);
  // The opening bracket is ASCII and the closing one full-width. The search key drops both along
  // with the Chinese characters, leaving the same key as the plain ML100Bi.
  EXPECT_EQ(*m->Name(), "ML100Bi(\u65b0\u7248\uff09");
  EXPECT_EQ(GodoxModel::SearchKey(*m->Name()), "ml100bi");
}

}  // namespace
}  // namespace lumora::godox
