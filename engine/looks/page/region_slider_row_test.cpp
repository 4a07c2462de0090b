/*
 * Checks which changes reach the writer and which values a row ends up holding. The fixture's
 * writer appends to a list, so an empty list after a change shows that the row kept it to itself.
 * Rows are built in each test from a tone kind and a set of capabilities.
 */
#include "engine/looks/page/region_slider_row.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace lumora::looks {
namespace {

struct Write {
  bool brightness;
  double value;
};

core::LightCapabilities White(double min_k, std::optional<double> max_k) {
  core::LightCapabilities c;
  c.HasWhite = true;
  c.MinTemperatureK = min_k;
  c.MaxTemperatureK = max_k;
  return c;
}

class SliderRowTest : public ::testing::Test {
 protected:
  RegionSliderRow Make(ColourKind kind, const core::LightCapabilities& caps) {
    // The lambda holds the fixture by pointer, so a row must not be used after its test has ended.
    return RegionSliderRow(
        [this](RegionSliderRow&, bool b, double v) {
          writes.push_back({b, v});
        },
        "key", "Key", kind, caps);
  }
  std::vector<Write> writes;
};

TEST_F(SliderRowTest, SyncClampsAndWritesNothing) {
  auto hue = Make(ColourKind::Hue, {});
  std::vector<std::string> changed;
  auto sub = hue.PropertyChanged().Subscribe([&](const std::string& n) { changed.push_back(n); });
  // Both sliders start at 0 and so both change: 130 is cut to 100 and 400 to 360, the upper end of
  // the hue range.
  hue.Sync(130, 400);
  EXPECT_EQ(hue.Brightness(), 100);
  EXPECT_EQ(hue.Tone(), 360);
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(changed, (std::vector<std::string>{"Brightness", "Tone"}));
  hue.Sync(130, 400);
  EXPECT_EQ(changed.size(), 2u) << "the same values announce nothing";
}

TEST_F(SliderRowTest, TheAppsValuePassesUnclamped) {
  auto row = Make(ColourKind::Kelvin, White(2700, 6500));
  row.SetBrightness(130);
  row.SetTone(9000);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_TRUE(writes[0].brightness);
  EXPECT_EQ(writes[0].value, 130);
  EXPECT_FALSE(writes[1].brightness);
  EXPECT_EQ(writes[1].value, 9000);
}

TEST_F(SliderRowTest, NonFiniteValuesFromOutsideAreNoChange) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (const ColourKind kind : {ColourKind::None, ColourKind::Kelvin}) {
    auto row = Make(kind, White(2700, 6500));
    // Gives both sliders known values without a write, so the list stays empty unless a setter
    // below lets a value through.
    row.Sync(40, 4000);
    for (double v : values) {
      row.SetBrightness(v);
      row.SetTone(v);
    }
    EXPECT_EQ(row.Brightness(), 40);
    EXPECT_EQ(row.Tone(), kind == ColourKind::None ? 4000 : 4000);
  }
  EXPECT_TRUE(writes.empty());
}

TEST_F(SliderRowTest, AToneRowOfKindNoneNeverWritesTheTone) {
  auto row = Make(ColourKind::None, {});
  row.SetTone(120);
  EXPECT_EQ(row.Tone(), 120);
  EXPECT_TRUE(writes.empty());
}

TEST_F(SliderRowTest, KelvinRangeWithoutAMaximumStaysFinite) {
  auto open = Make(ColourKind::Kelvin, White(2700, std::nullopt));
  EXPECT_EQ(open.ToneMinimum(), 2700);
  EXPECT_EQ(open.ToneMaximum(), 10000);
  open.Sync(50, 20000);
  EXPECT_EQ(open.Tone(), 10000);
  // The minimum of 12000 lies above the fallback maximum of 10000, so the maximum is raised to
  // 12000. The range is then a single point, and 3000 lands on it.
  auto warm_only = Make(ColourKind::Kelvin, White(12000, std::nullopt));
  EXPECT_LE(warm_only.ToneMinimum(), warm_only.ToneMaximum());
  warm_only.Sync(50, 3000);
  EXPECT_EQ(warm_only.Tone(), 12000);
}

}  // namespace
}  // namespace lumora::looks
