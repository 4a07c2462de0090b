/*
 * Holds the product table and the lookup by code to fixed expectations. The first two tests go
 * over the raw rows and the map keyed by code; the others, but for one text check, go through
 * ForCode, which answers with the shared fallback or with a newly made model. For a catalogued
 * code the fields filled in depend on whether the code is also fully supported, so the cases come
 * in two groups. The tests only read static data and need no fixture or order among them.
 */
#include "engine/lights/amaran/amaran_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace lumora::amaran {
namespace {

TEST(AmaranModelTest, CatalogueHoldsEachCodeOnceInOrder) {
  const auto rows = AmaranModel::Catalogue();
  ASSERT_EQ(rows.size(), 97u);
  EXPECT_EQ(rows.front().Code, "00005");
  EXPECT_EQ(rows.back().Code, "EM015");
  std::set<std::string> codes;
  for (const auto& row : rows) {
    EXPECT_EQ(row.Code.size(), 5u) << row.Code;
    // The second member of insert's result is false for a code already in the set, so a duplicate
    // fails here and is named.
    EXPECT_TRUE(codes.insert(row.Code).second) << row.Code;
    // The bounds may be equal: a fixed-white row such as 00005 has 5600 for both.
    EXPECT_LE(row.MinKelvin, row.MaxKelvin) << row.Code;
  }
  // As many map entries as rows means no row was lost to another with the same key.
  EXPECT_EQ(AmaranModel::ByCode().size(), 97u);
  EXPECT_EQ(AmaranModel::Catalogue(), rows);
}

TEST(AmaranModelTest, RowsCarryTheirProductColumns) {
  struct Case {
    const char* code;
    const char* name;
    double min, max;
    bool colour;
    int tint;
  };
  const Case cases[] = {
      {"00005", "LS C300d II", 5600, 5600, false, 0},
      {"000J5", "Electro Storm XT26", 2700, 6500, false, 5},
      {"05010", "MC Pro", 2000, 10000, true, 0},
      {"02075", "NOVA 9\u00B0 2\u00D71", 1800, 20000, true, 0},
      {"40005", "amaran P60x", 3200, 6500, false, 0},
      {"400F5", "amaran SM5c", 3200, 6500, true, 10},
      {"400U5", "amaran Ace 25c", 2300, 10000, true, 10},
      {"40085", "amaran T2c", 2500, 7500, true, 10},
      {"400G5", "amaran PT1c", 2700, 10000, true, 10},
      {"000M5", "STORM 1200x", 2500, 10000, false, 0},
      {"EM015", "Motorized F14 Fresnel", 2700, 6500, false, 0},
  };
  for (const auto& c : cases) {
    // A code without a row makes at() throw std::out_of_range, which fails the test before the
    // comparison.
    const auto& row = AmaranModel::ByCode().at(c.code);
    // The extra parentheses keep the commas of the braced row from splitting the macro's
    // arguments.
    EXPECT_EQ(row, (CatalogueRow{c.code, c.name, c.min, c.max, c.colour, c.tint})) << c.code;
  }
}

TEST(AmaranModelTest, UncataloguedCodesGiveTheOneFallback) {
  // Three entries are near misses of the catalogued 400U5: lower case, a leading space and a
  // trailing space. They show that the lookup neither folds case nor trims. ZZZZZ has the right
  // length but no row.
  const std::optional<std::string_view> codes[] = {std::nullopt, "",       "400u5",
                                                   " 400U5",     "400U5 ", "ZZZZZ"};
  for (const auto& code : codes) {
    // Both sides are shared pointers, so this asks for the very same object and not for equal
    // contents.
    EXPECT_EQ(AmaranModel::ForCode(code), AmaranModel::Fallback()) << code.value_or("(absent)");
  }
  const auto& f = *AmaranModel::Fallback();
  EXPECT_FALSE(f.Name);
  EXPECT_EQ(f.MinKelvin, 2700);
  EXPECT_EQ(f.MaxKelvin, 6500);
  EXPECT_EQ(f.Modes, AmaranModes::Cct);
  EXPECT_EQ(f.Icon, core::LightIcon::Default);
  EXPECT_FALSE(f.HasTint);
  EXPECT_TRUE(f.Effects.empty());
}

TEST(AmaranModelTest, ModelsByCode) {
  struct Case {
    const char* code;
    std::optional<std::string> name;
    double min, max;
    // The mode flags as a plain number: 1 is Cct alone, 3 is Cct with Hsi (1 + 2), 127 is All.
    int modes;
    bool tint;
    core::LightIcon icon;
    bool fan;
  };
  const Case cases[] = {
      // catalogued, not fully supported: the range only
      {"40005", std::nullopt, 3200, 6500, 1, false, core::LightIcon::Default, false},
      {"000G5", std::nullopt, 2300, 10000, 1, false, core::LightIcon::Default, false},
      {"00055", std::nullopt, 5600, 5600, 1, false, core::LightIcon::Default, false},
      // fully supported
      {"400Z5", "Verge Max", 2700, 6500, 1, false, core::LightIcon::AmaranVergeMax, false},
      {"400Y5", "Verge", 2700, 6500, 1, false, core::LightIcon::Default, false},
      {"40085", "T2c", 2500, 7500, 3, true, core::LightIcon::Default, false},
      {"400U5", "Ace 25c", 2300, 10000, 127, true, core::LightIcon::Default, true},
  };
  for (const auto& c : cases) {
    const auto m = AmaranModel::ForCode(c.code);
    // A catalogued code may still give no name: 40005 has the product name amaran P60x in its row,
    // but its model carries only the 3200 to 6500 range.
    EXPECT_EQ(m->Name, c.name) << c.code;
    EXPECT_EQ(m->MinKelvin, c.min) << c.code;
    EXPECT_EQ(m->MaxKelvin, c.max) << c.code;
    EXPECT_EQ(static_cast<int>(m->Modes), c.modes) << c.code;
    EXPECT_EQ(m->HasTint, c.tint) << c.code;
    EXPECT_EQ(m->Icon, c.icon) << c.code;
    EXPECT_EQ(m->HasFan, c.fan) << c.code;
  }
  const auto ace = AmaranModel::ForCode("400U5");
  EXPECT_EQ(ace->BoostRange, (std::pair<double, double>(4000, 5000)));
  EXPECT_EQ(ace->BoostMinimumFirmware, "1.5");
  EXPECT_EQ(ace->Effects, AmaranModel::SystemEffectNames());
  EXPECT_EQ(ace->Effects.size(), 12u);
  const auto t2c = AmaranModel::ForCode("40085");
  EXPECT_TRUE(t2c->Effects.empty());
  EXPECT_FALSE(t2c->BoostRange);
}

TEST(AmaranModelTest, SameCodeGivesEqualButDistinctModels) {
  const auto a = AmaranModel::ForCode("400Z5");
  const auto b = AmaranModel::ForCode("400Z5");
  // Pointers are compared here and contents on the next line, so a cached, shared model would fail
  // the first check.
  EXPECT_NE(a, b);
  EXPECT_EQ(*a, *b);
  // 400Y5 has the same 2700 to 6500 range as 400Z5, so the inequality must come from other fields,
  // such as name and icon.
  EXPECT_NE(*a, *AmaranModel::ForCode("400Y5"));
  EXPECT_TRUE(AmaranModel::ForCode("00075")->IsDaylight());
  EXPECT_FALSE(AmaranModel::ForCode("400Y5")->IsDaylight());
}

TEST(AmaranModelTest, TextForms) {
  // Only the start is compared, up to the icon's label, so the text of the icon's value stays
  // open. Whole kelvin values print without decimals.
  EXPECT_THAT(AmaranModel::ForCode("400Y5")->ToString(),
              ::testing::StartsWith("AmaranModel { Name = Verge, MinKelvin = 2700, MaxKelvin = "
                                    "6500, Icon = "));
  EXPECT_EQ(AmaranModel::ByCode().at("40085").ToString(),
            "CatalogueRow { Code = 40085, ProductName = amaran T2c, MinKelvin = 2500, MaxKelvin = "
            "7500, HasColour = True, TintSteps = 10 }");
}

}  // namespace
}  // namespace lumora::amaran
