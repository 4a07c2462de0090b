#include "engine/lights/neewer/neewer_model.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>

namespace lumora::neewer {
namespace {

TEST(NeewerModelTables, HoldEveryRowOnceInLightTypeOrder) {
  const auto& models = NeewerModel::Models();
  ASSERT_EQ(models.size(), 165u);
  std::set<std::int32_t> types;
  for (std::size_t i = 0; i < models.size(); ++i) {
    types.insert(models[i].LightType);
    if (i > 0) EXPECT_LT(models[i - 1].LightType, models[i].LightType);
    EXPECT_FALSE(NeewerModel::IsExcluded(models[i].LightType)) << models[i].LightType;
  }
  EXPECT_EQ(std::count_if(models.begin(), models.end(), [](const auto& m) { return !m.Name; }), 24);
  EXPECT_EQ(NeewerModel::ProductCodeCount(), 102u);
  EXPECT_FALSE(NeewerModel::ForLightType(0).has_value());
}

TEST(NeewerModelTables, GiveTheGl1IconToItsThreeTypesOnly) {
  for (const auto& m : NeewerModel::Models()) {
    const bool gl1 = m.LightType == 4 || m.LightType == 33 || m.LightType == 39;
    EXPECT_EQ(m.Icon == core::LightIcon::NeewerGl1, gl1) << m.LightType;
  }
}

TEST(NeewerModelTables, NameEveryExcludedTypeButTenThroughTheRules) {
  std::set<std::int32_t> ruled;
  for (const auto& rule : NeewerModel::Rules()) ruled.insert(rule.LightType);
  for (int type : {17, 23, 35, 36, 41, 48, 68, 93, 113, 114, 212, 213, 233, 235, 237, 240, 258}) {
    EXPECT_TRUE(ruled.contains(type)) << type;
  }
  EXPECT_FALSE(ruled.contains(10));
}

struct NameCase {
  const char* name;
  std::optional<std::int32_t> driven_as;  // none: not driven
  bool identity;
};

TEST(NeewerModelFromName, PlacesEachNameAsTheCatalogueSays) {
  const NameCase cases[] = {
      {"NEEWER-RGB176", 5, true},
      {"NW-20220016&X", 60, true},
      {"NW-20220016", 60, true},
      {"NW-20230092&X", 18, true},
      {"NW-20250104&Z", 82, true},
      {"neewer-gl1", 4, true},
      {"NEEWER-ZK-RY", std::nullopt, false},
      {"NEEWER-RGB660 PRO", 3, false},
      {"NEEWER-SNL-NL480S", 7, false},
      {"NEEWER-HS200C-2", 105, false},
      {"NH-Desk", 0, false},
      {"NEEWER-Foo", 0, false},
      {"NW-12345678&abc", 0, false},
      {" NEEWER_ RGB1 ", 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto model = NeewerModel::FromName(std::string(c.name));
    ASSERT_EQ(model.has_value(), c.driven_as.has_value());
    if (model) EXPECT_EQ(model->LightType, *c.driven_as);
    EXPECT_EQ(NeewerModel::IdentityFor(std::string(c.name)).has_value(), c.identity);
  }
  EXPECT_EQ(NeewerModel::FromName(std::string("neewer-gl1"))->Icon, core::LightIcon::NeewerGl1);
  EXPECT_EQ(NeewerModel::FromName(std::string("NH-Desk")), NeewerModel::Fallback());
  EXPECT_EQ(NeewerModel::FromName(std::nullopt), NeewerModel::Fallback());
  EXPECT_EQ(NeewerModel::FromName(std::string()), NeewerModel::Fallback());
}

TEST(NeewerModelClassify, FollowsTheRulesNotTheIdentity) {
  EXPECT_EQ(NeewerModel::Classify(" NEEWER_ RGB1 "), 0);
  EXPECT_EQ(NeewerModel::Classify("NW-20220016&X"), 60);
  EXPECT_EQ(NeewerModel::Classify("NW-20220016"), 60);
  EXPECT_EQ(NeewerModel::Classify("NEEWER-ZK-RY"), 17);
  EXPECT_EQ(NeewerModel::Classify("neewer-gl1"), std::nullopt);
  EXPECT_EQ(NeewerModel::Classify("NH-Desk"), std::nullopt);
  EXPECT_EQ(NeewerModel::AppLightType(std::nullopt), std::nullopt);
  EXPECT_EQ(NeewerModel::AppLightType(std::string()), std::nullopt);
}

TEST(NeewerModelProjectName, TakesTheFirstCaseThatApplies) {
  const std::pair<const char*, const char*> cases[] = {
      {"NEEWER-", ""},
      {"NW-", ""},
      {"NWR", ""},
      {"NW-&x", ""},
      {"NW", "NW"},
      {"NEEWER", "NEEWER"},
      {"NW&x", "NW&x"},
      {"NW-20220016&X", "PL60C"},
      {"NW-20220016", "20220016"},
      {"NH-Desk", "Smart Home Lights"},
      {"NWR-ABC", "ABC"},
      {"neewer-gl1", "neewer-gl1"},
      {"NW-12345678&x", "12345678"},
      {"NW-12a&x", "12a"},
      {"N", "N"},
  };
  for (const auto& [name, project] : cases) {
    EXPECT_EQ(NeewerModel::ProjectName(name), project) << name;
  }
}

TEST(NeewerModelProjectName, ReadsProductCodesTheSameInEveryLocale) {
  const char* before = std::setlocale(LC_ALL, nullptr);
  const std::string saved = before ? before : "C";
  // A locale with other digit grouping, where one is installed; the test holds either way.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_EQ(NeewerModel::ProjectName("NW-20220016&X"), "PL60C");
  EXPECT_EQ(NeewerModel::Normalise(std::string("rgb 1")), "RGB1");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(NeewerModelNames, RecogniseThePrefixesIgnoringCase) {
  for (const char* name : {"NEEWER-X", "neewer", "NW-1", "nw", "NH-Desk", "nh-x"}) {
    EXPECT_TRUE(NeewerModel::IsNeewerName(std::string(name))) << name;
  }
  for (const char* name : {"NH", "Elgato", "", " NEEWER"}) {
    EXPECT_FALSE(NeewerModel::IsNeewerName(std::string(name))) << name;
  }
  EXPECT_FALSE(NeewerModel::IsNeewerName(std::nullopt));
  EXPECT_EQ(NeewerModel::Designation(std::string("  ")), "");
  EXPECT_EQ(NeewerModel::Designation(std::string("NW-20230092&X")), "RGB1200");
  EXPECT_EQ(NeewerModel::Normalise(std::nullopt), "");
}

TEST(NeewerModelText, NamesEveryMember) {
  const auto model = *NeewerModel::ForLightType(5);
  EXPECT_EQ(model.ToString(),
            "NeewerModel { Name = RGB176, TemperatureRange = (3200, 5600), LightType = 5, Icon = "
            "Default, SupportsColour = True, SupportsTint = False, SupportsDimmingCurve = False, "
            "Protocol = Combined, IsDaylight = False }");
  EXPECT_TRUE(NeewerModel::ForLightType(24)->IsDaylight());
}

}  // namespace
}  // namespace lumora::neewer
