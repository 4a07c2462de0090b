/*
 * Checks how CalibrationHealth compares the change between two face samples with the change
 * between two predictions, and how that verdict moves its count. The faces are grey around 0.2, so
 * a region's offset is its whole change, and a prediction is a plain list of greys. Matches,
 * SameCameraState and Norm are called without an instance, while Observe runs on one instance
 * whose count carries over from call to call.
 */
#include "engine/looks/calibration_health.h"

#include <gtest/gtest.h>

#include "testing/looks/face_sample_builders.h"

namespace lumora::looks {
namespace {

using testing::BuildSample;
using testing::FaceSampleSpec;
using testing::GreySpec;
using util::LinearRgb;

// A face whose regions are 0.2 grey plus a per-region offset.
FaceSample Face(const std::array<double, kRegionCount>& offsets,
                std::optional<CameraSampleMetadata> camera = std::nullopt, double scale = 1) {
  FaceSampleSpec spec = GreySpec(0.2);
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    // The scale applies after the offset, so it acts like exposure: offset 0 with scale 1.05 moves
    // a region from 0.2 to 0.21.
    const double y = (0.2 + offsets[i]) * scale;
    spec.Means[i] = LinearRgb{y, y, y};
  }
  spec.Camera = std::move(camera);
  return BuildSample(spec);
}

// Adds no 0.2 base, unlike Face: 0.05 stays 0.05 here but becomes 0.25 there. The two can be
// compared only as changes from their kZero counterparts.
RgbList Grey(const std::array<double, kRegionCount>& values) {
  RgbList out;
  for (double v : values) out.push_back(LinearRgb{v, v, v});
  return out;
}

const std::array<double, kRegionCount> kZero{0, 0, 0, 0, 0};
const std::array<double, kRegionCount> kStructured{0.05, 0.02, -0.02, 0.0, -0.01};

TEST(CalibrationHealthTest, MatchesJudgesStructureOnly) {
  struct Case {
    const char* name;
    std::array<double, kRegionCount> observed;  // change of the face
    std::array<double, kRegionCount> predicted;
    bool judged;
    bool matches;
  };
  // The second row is kStructured plus 0.01 in every region (0.05 becomes 0.06, -0.01 becomes 0.0)
  // and must still match. The third flips each sign, which is judged but does not match. The last
  // predicts the same 0.03 everywhere, which leaves nothing to compare, although the face did
  // change.
  const Case cases[] = {
      {"same as predicted", kStructured, kStructured, true, true},
      {"predicted plus a common offset", {0.06, 0.03, -0.01, 0.01, 0.0}, kStructured, true, true},
      {"opposite of predicted", {-0.05, -0.02, 0.02, 0.0, 0.01}, kStructured, true, false},
      {"uniform prediction has no structure",
       kStructured,
       {0.03, 0.03, 0.03, 0.03, 0.03},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [judged, matches] = CalibrationHealth::Matches(
        Face(kZero), Face(c.observed), Grey(kZero), Grey(c.predicted), 0.0001);
    EXPECT_EQ(judged, c.judged);
    EXPECT_EQ(matches, c.matches);
  }
}

TEST(CalibrationHealthTest, UniformBrighteningIsNotJudged) {
  // 5 % brighter everywhere, as after an exposure change, while the prediction says otherwise.
  const auto [judged, matches] = CalibrationHealth::Matches(
      Face(kZero), Face(kZero, std::nullopt, 1.05), Grey(kZero), Grey(kStructured), 0.0001);
  // All regions rise together from 0.2 to 0.21, so there is no verdict rather than a mismatch. The
  // second result is false as well, so it means something only when the first is true.
  EXPECT_FALSE(judged);
  EXPECT_FALSE(matches);
}

TEST(CalibrationHealthTest, ClippedRegionIsNotJudged) {
  FaceSample after = Face(kStructured);
  // The face follows the prediction exactly, so this one region is the sole reason to refuse a
  // verdict.
  after.Regions[2].Statistics->BrightClippedFraction = 0.02;
  EXPECT_FALSE(
      CalibrationHealth::Matches(Face(kZero), after, Grey(kZero), Grey(kStructured), 0.0001).first);
}

TEST(CalibrationHealthTest, SameCameraState) {
  CameraSampleMetadata fixed = testing::FixedCamera();
  CameraSampleMetadata automatic = testing::AutomaticCamera();
  CameraSampleMetadata other = testing::FixedCamera("camera-2");
  struct Case {
    const char* name;
    std::optional<CameraSampleMetadata> a, b;
    bool same;
  };
  // Equal metadata is not enough: two identical automatic states still count as different, while
  // two absent ones count as the same.
  const Case cases[] = {
      {"both absent", std::nullopt, std::nullopt, true},
      {"one absent", fixed, std::nullopt, false},
      {"equal fixed", fixed, fixed, true},
      {"other camera", fixed, other, false},
      {"equal automatic", automatic, automatic, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CalibrationHealth::SameCameraState(c.a, c.b), c.same);
  }
}

TEST(CalibrationHealthTest, CountNeedsConfirmationAndStaysInRange) {
  CalibrationHealth health;
  const FaceSample before = Face(kZero);
  const FaceSample wrong = Face({-0.05, -0.02, 0.02, 0.0, 0.01});
  const FaceSample right = Face(kStructured);
  const RgbList pa = Grey(kZero), pb = Grey(kStructured);
  const double noise = 0.0001;

  // The same mismatch is refused without a sixth argument, and also when the fifth is true;
  // neither call may move the count.
  EXPECT_FALSE(health.Observe(before, wrong, pa, pb, false, std::nullopt, noise));
  EXPECT_FALSE(health.Observe(before, wrong, pa, pb, true, before, noise));
  EXPECT_EQ(health.Count(), 0);

  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(health.Observe(before, wrong, pa, pb, false, before, noise));
    EXPECT_EQ(health.Count(), i);
  }
  EXPECT_FALSE(health.Reason().empty());
  // A match needs no confirming sample. It takes one off, 3 to 2, and clears the reason even
  // though the count is still above 0.
  EXPECT_TRUE(health.Observe(before, right, pa, pb, false, std::nullopt, noise));
  EXPECT_EQ(health.Count(), 2);
  EXPECT_TRUE(health.Reason().empty());

  // Ten calls in each direction overshoot both ends, so the count has to stop at kMaxCount and at
  // 0.
  for (int i = 0; i < 10; ++i) health.Observe(before, wrong, pa, pb, false, before, noise);
  EXPECT_EQ(health.Count(), CalibrationHealth::kMaxCount);
  for (int i = 0; i < 10; ++i) health.Observe(before, right, pa, pb, false, std::nullopt, noise);
  EXPECT_EQ(health.Count(), 0);
}

// The sum of absolute values, 1 + 2 + 3; a Euclidean norm would give about 3.74.
TEST(CalibrationHealthTest, Norm) { EXPECT_DOUBLE_EQ(CalibrationHealth::Norm(-1, 2, -3), 6); }

}  // namespace
}  // namespace lumora::looks
