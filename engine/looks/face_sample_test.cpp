/*
 * Drives the sample pipeline on synthetic faces, from landmarks and pixels to region readings,
 * head pose, usability flags and motion. Most tests project the canonical mesh through a
 * MeshCamera, so the true pose is known, and the pixel tests paint a BGRA frame over the same
 * landmarks before measuring it. Readings from MeasureRegions are then put into an otherwise
 * usable sample, to check that Assess draws the matching verdict from them. The head pose search
 * is also compared with a plain reimplementation built on PoseFit, which has to agree with it
 * exactly.
 */
#include "engine/looks/face_sample.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/util/lighting_colour.h"
#include "testing/looks/face_sample_builders.h"

namespace lumora::looks {
namespace {

using testing::BuildSample;
using testing::FrontalCamera;
using testing::GreySpec;
using ::testing::HasSubstr;
using testing::PaintFrame;
using testing::ProjectedLandmarks;

// Comparisons with NaN are false, so a limit written as "reject if value > limit" lets it through.
// The NaN cases below pin that each check rejects it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The cameras written out below centre on 320, 240, the middle of this frame, so an unshifted face
// lies around its centre.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

using Bgr = std::array<std::uint8_t, 3>;
// The same colour for each region, in the byte order of the frame: blue, green, red.
std::array<Bgr, kRegionCount> AllRegions(Bgr colour) {
  std::array<Bgr, kRegionCount> regions;
  regions.fill(colour);
  return regions;
}

// Turns the outcome into a string so that refusals and successes fit in one table: the exception's
// text, or "" when the call succeeds. Only std::invalid_argument is caught; another exception type
// escapes and fails the test.
std::string MeasureError(std::span<const std::uint8_t> frame, int width, int height, int stride,
                         const LandmarkList& landmarks) {
  try {
    FaceSample::MeasureRegions(frame, width, height, stride, landmarks);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "";
}

// The cases share one table because each changes a single argument of a valid call. The last one
// is the valid call with padded rows, which shows that the size check is not too strict.
TEST(MeasureRegionsTest, RefusesBadFramesAndLandmarks) {
  const LandmarkList face = ProjectedLandmarks(FrontalCamera());
  const std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
  // The smallest buffer that holds the frame: 479 full rows of 2568 bytes and a last row of 2560
  // without its padding, 1,232,632 bytes in all. Requiring height × stride would wrongly refuse
  // it.
  const std::size_t exact = static_cast<std::size_t>(kHeight - 1) * (kWidth * 4 + 8) + kWidth * 4;
  const std::vector<std::uint8_t> padded(exact);
  LandmarkList short_list(face.begin(), face.end() - 1);
  LandmarkList long_list = face;
  long_list.push_back({});
  LandmarkList not_finite = face;
  // Only the depth is spoilt, so a check that looks at X and Y alone would let this list through.
  not_finite[200].Z = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::span<const std::uint8_t> bytes;
    int width, height, stride;
    const LandmarkList* landmarks;
    std::string message;
  };
  // The two overflow cases are chosen to wrap to harmless values in 32 bits: 2^30 rows of 2560
  // bytes come to 0, and so does a row of 2^30 pixels at 4 bytes each. The size check has to
  // compute in a wider type to refuse them.
  const Case cases[] = {
      {"zero width", frame, 0, kHeight, kWidth * 4, &face, "Invalid BGRA frame dimensions."},
      {"zero height", frame, kWidth, 0, kWidth * 4, &face, "Invalid BGRA frame dimensions."},
      {"short stride", frame, kWidth, kHeight, kWidth * 4 - 1, &face,
       "Invalid BGRA frame dimensions."},
      {"one byte short", std::span(padded).first(exact - 1), kWidth, kHeight, kWidth * 4 + 8, &face,
       "Invalid BGRA frame dimensions."},
      {"overflowing size", frame, kWidth, 1 << 30, kWidth * 4, &face,
       "Invalid BGRA frame dimensions."},
      {"overflowing row", frame, 1 << 30, 1, 1 << 30, &face, "Invalid BGRA frame dimensions."},
      {"467 landmarks", frame, kWidth, kHeight, kWidth * 4, &short_list, "Expected 468 landmarks."},
      {"469 landmarks", frame, kWidth, kHeight, kWidth * 4, &long_list, "Expected 468 landmarks."},
      {"infinite landmark", frame, kWidth, kHeight, kWidth * 4, &not_finite,
       "Landmarks must be finite."},
      {"exact padded frame", padded, kWidth, kHeight, kWidth * 4 + 8, &face, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = MeasureError(c.bytes, c.width, c.height, c.stride, *c.landmarks);
    // An empty string is a substring of any text, so HasSubstr would accept an error here. Success
    // therefore needs an exact comparison.
    if (c.message.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_THAT(error, HasSubstr(c.message));
    }
  }
}

TEST(MeasureRegionsTest, UniformRegionsGiveTheirColourAndOneBin) {
  const LandmarkList face = ProjectedLandmarks(FrontalCamera());
  struct Case {
    const char* name;
    Bgr colour;
    double dark, bright;
    bool clipped;
  };
  // White counts as bright-clipped and makes the sample unusable. Black is wholly dark-clipped yet
  // still expects no issue, because dark clipping does not by itself disqualify a face.
  const Case cases[] = {
      {"mid grey", {128, 128, 128}, 0, 0, false},
      {"skin", {90, 140, 200}, 0, 0, false},
      {"white", {255, 255, 255}, 0, 1, true},
      {"black", {0, 0, 0}, 1, 0, false},
  };
  const auto& decode = util::LightingColour::DecodeTable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frame = PaintFrame(kWidth, kHeight, face, AllRegions(c.colour));
    const auto readings = FaceSample::MeasureRegions(frame, kWidth, kHeight, kWidth * 4, face);
    ASSERT_EQ(readings.size(), kRegionCount);
    // The colour is stored as blue, green, red, so index 2 supplies R. The table gives the linear
    // value of each byte, which is what the readings hold.
    const util::LinearRgb expected{decode[c.colour[2]], decode[c.colour[1]], decode[c.colour[0]]};
    for (const RegionReading& reading : readings) {
      EXPECT_GT(reading.PixelCount, 100);
      EXPECT_NEAR(reading.Mean.R, expected.R, 1e-12);
      EXPECT_NEAR(reading.Mean.G, expected.G, 1e-12);
      EXPECT_NEAR(reading.Mean.B, expected.B, 1e-12);
      ASSERT_TRUE(reading.Statistics);
      // With a single luminance in the region, the three quantiles fall in the same bin. They must
      // equal its mean luminance rather than the bin's edge or middle, hence the tight tolerance.
      EXPECT_NEAR(reading.Statistics->ShadowY, expected.Y(), 1e-12);
      EXPECT_NEAR(reading.Statistics->MedianY, expected.Y(), 1e-12);
      EXPECT_NEAR(reading.Statistics->HighlightY, expected.Y(), 1e-12);
      EXPECT_EQ(reading.Statistics->DarkClippedFraction, c.dark);
      EXPECT_EQ(reading.Statistics->BrightClippedFraction, c.bright);
      EXPECT_GT(reading.Statistics->Coverage, 0.9);
      EXPECT_LE(reading.Statistics->Coverage, 1);
    }
    // The built sample is usable by itself, so a flag raised after the swap can only come from the
    // measured regions.
    FaceSample sample = BuildSample(GreySpec(0.2));
    sample.Regions = readings;
    EXPECT_EQ(FaceSampleUsability::Assess(sample),
              c.clipped ? FaceSampleIssue::Clipping : FaceSampleIssue::None);
  }
}

TEST(MeasureRegionsTest, TrimmedMeanLeavesOutTheDarkestAndBrightestTenth) {
  // A forehead half dark and half bright in rows: the mean weighs both halves equally, while
  // the outer tenths of each side do not count.
  const LandmarkList face = ProjectedLandmarks(FrontalCamera());
  auto frame = PaintFrame(kWidth, kHeight, face, AllRegions({100, 100, 100}));
  const auto plain = FaceSample::MeasureRegions(frame, kWidth, kHeight, kWidth * 4, face);
  // Whiten face pixels from the top of the forehead down until 7 % of the forehead is white.
  const int wanted = plain[0].PixelCount * 7 / 100;
  // Frame order runs from the top row down, so the first pixels with the face's grey belong to the
  // top of the face. With 1000 forehead pixels, wanted is 70 and the loop stops after whitening
  // 70.
  int whitened = 0;
  for (std::size_t p = 0; p < frame.size() && whitened < wanted; p += 4) {
    if (frame[p] != 100) continue;
    frame[p] = frame[p + 1] = frame[p + 2] = 255;
    ++whitened;
  }
  const auto bright = FaceSample::MeasureRegions(frame, kWidth, kHeight, kWidth * 4, face);
  const auto& forehead = bright[0];
  ASSERT_TRUE(forehead.Statistics);
  const double bright_share = forehead.Statistics->BrightClippedFraction;
  // Guards the set-up: enough white must land in the forehead to matter, but less than the tenth
  // that trimming removes. Outside this range the checks on the mean would prove nothing.
  ASSERT_GT(bright_share, 0.05);
  ASSERT_LT(bright_share, 0.1);
  // All the white pixels lie above the 90th percentile, so the mean stays the grey.
  EXPECT_NEAR(forehead.Mean.Y(), plain[0].Mean.Y(), 1e-12);
  EXPECT_NEAR(forehead.Statistics->HighlightY, plain[0].Mean.Y(), 1e-12);
  // Trimming affects the mean only; the count still includes the pixels that were left out of it.
  EXPECT_EQ(forehead.PixelCount, plain[0].PixelCount);
}

TEST(MeasureRegionsTest, RegionsOutsideTheFrameKeepTheDefaultReading) {
  // The face's centre at the frame's left edge: the subject's right cheek lies wholly outside.
  MeshCamera camera = FrontalCamera();
  camera.CentreX = -40;
  const LandmarkList face = ProjectedLandmarks(camera);
  const auto frame = PaintFrame(kWidth, kHeight, face, AllRegions({128, 128, 128}));
  const auto readings = FaceSample::MeasureRegions(frame, kWidth, kHeight, kWidth * 4, face);
  // Comparing with a default reading also requires the statistics to be absent, not merely zero.
  EXPECT_EQ(readings[static_cast<int>(FaceRegion::RightCheek)], RegionReading{});
  EXPECT_GT(readings[static_cast<int>(FaceRegion::LeftCheek)].PixelCount, 100);
  FaceSample sample = BuildSample(GreySpec(0.2));
  sample.Regions = readings;
  EXPECT_TRUE(HasAny(FaceSampleUsability::Assess(sample), FaceSampleIssue::PoorCoverage));

  // Half in the frame: the nose straddles the edge and covers too little.
  camera.CentreX = 0;
  const LandmarkList half = ProjectedLandmarks(camera);
  const auto half_frame = PaintFrame(kWidth, kHeight, half, AllRegions({128, 128, 128}));
  sample.Regions = FaceSample::MeasureRegions(half_frame, kWidth, kHeight, kWidth * 4, half);
  EXPECT_TRUE(HasAny(FaceSampleUsability::Assess(sample), FaceSampleIssue::PoorCoverage));
  const auto& nose = sample.Regions[static_cast<int>(FaceRegion::Nose)];
  ASSERT_TRUE(nose.Statistics);
  // The nose does have pixels here, so the flag has to come from its low coverage and not from an
  // empty region.
  EXPECT_LT(nose.Statistics->Coverage, 0.75);
}

// The offsets are finite, so the landmarks pass validation and reach the rasteriser. Even 3e9
// exceeds the range of a 32-bit int, and converting such a float to int is undefined, so the box
// must be clamped to the frame first.
TEST(MeasureRegionsTest, LandmarksFarOutsideTheFrameMeasureNothing) {
  const std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4, 128);
  for (float offset : {1e30f, -1e30f, 3e9f}) {
    // At 3e9 neighbouring floats are 256 apart, and at 1e30 the original coordinates vanish in the
    // sum, so the triangles also collapse to slivers or points.
    LandmarkList far = ProjectedLandmarks(FrontalCamera());
    for (auto& p : far) {
      p.X += offset;
      p.Y -= offset;
    }
    const auto readings = FaceSample::MeasureRegions(frame, kWidth, kHeight, kWidth * 4, far);
    for (const auto& reading : readings) EXPECT_EQ(reading, RegionReading{}) << offset;
  }
  // A face much larger than the frame: only the frame's pixels are looked at.
  const LandmarkList huge = ProjectedLandmarks({0, 0, 8, 60000, 320, 240});
  const auto readings = FaceSample::MeasureRegions(frame, kWidth, kHeight, kWidth * 4, huge);
  for (const auto& reading : readings) EXPECT_LE(reading.PixelCount, kWidth * kHeight);
}

// The filled bins have mean luminance 0.4 / 4 = 0.1 and 1.8 / 6 = 0.3. Fraction 0.4 needs 4
// pixels, which bin 1 just reaches; 0.41 needs 4.1 and moves on past the empty bin 2 to bin 3.
// Fraction 1.5 needs 15 of 10 pixels, so no bin qualifies and the answer is 0.
TEST(FaceSampleTest, QuantileFindsTheFirstFilledBinAtTheFraction) {
  const std::int32_t counts[] = {0, 4, 0, 6};
  const double sums[] = {0, 0.4, 0, 1.8};
  struct Case {
    double fraction;
    double expected;
  };
  const Case cases[] = {{0.1, 0.1}, {0.4, 0.1}, {0.41, 0.3}, {1.0, 0.3}, {1.5, 0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(FaceSample::Quantile(counts, sums, 10, c.fraction), c.expected) << c.fraction;
  }
}

TEST(FaceSampleTest, MeanYAveragesTheRegionsWithPixels) {
  FaceSample sample = BuildSample(GreySpec(0.2));
  // A bright mean without pixels has to be ignored. If it were averaged in with the other four
  // regions, the result would be 0.34 instead of 0.2.
  sample.Regions[1] = RegionReading{{0.9, 0.9, 0.9}, 0, std::nullopt};
  EXPECT_NEAR(FaceSample::MeanY(sample), 0.2, 1e-12);
  for (auto& region : sample.Regions) region.PixelCount = 0;
  EXPECT_EQ(FaceSample::MeanY(sample), 0);
}

TEST(FaceSampleTest, ContrastHoldsItsDenominatorAboveZero) {
  // All-zero statistics, as a black region gives, would make the ratio 0 / 0 and so NaN without a
  // floor under the denominator.
  RegionStatistics zero;
  EXPECT_EQ(zero.Contrast(), 0);
  RegionStatistics spread = testing::StatisticsAround(0.5);
  EXPECT_NEAR(spread.Contrast(), 0.1, 1e-12);
}

// One change to a usable sample and the exact set of flags it must produce. The change is a plain
// function pointer, so its lambdas cannot capture anything.
struct AssessCase {
  const char* name;
  void (*change)(FaceSample&);
  FaceSampleIssue expected;
};

TEST(FaceSampleUsabilityTest, FlagsEachProblem) {
  using I = FaceSampleIssue;
  // Limits are approached from both sides where they are inclusive: yaw 30, pitch 25, confidence
  // 0.5 and bright clipping 0.08 still pass, while a value just beyond fails. Moving a limit in
  // Assess means moving its pair here.
  const AssessCase cases[] = {
      {"usable", [](FaceSample&) {}, I::None},
      {"yaw 30", [](FaceSample& s) { s.YawDegrees = 30; }, I::None},
      {"yaw -30", [](FaceSample& s) { s.YawDegrees = -30; }, I::None},
      {"yaw 30.0001", [](FaceSample& s) { s.YawDegrees = 30.0001; }, I::InvalidGeometry},
      {"pitch 25", [](FaceSample& s) { s.PitchDegrees = 25; }, I::None},
      {"pitch -25.0001", [](FaceSample& s) { s.PitchDegrees = -25.0001; }, I::InvalidGeometry},
      {"yaw NaN", [](FaceSample& s) { s.YawDegrees = kNaN; }, I::InvalidGeometry},
      {"pitch infinite",
       [](FaceSample& s) { s.PitchDegrees = std::numeric_limits<double>::infinity(); },
       I::InvalidGeometry},
      {"confidence 0.5", [](FaceSample& s) { s.Confidence = 0.5; }, I::None},
      {"confidence 0.49", [](FaceSample& s) { s.Confidence = 0.49; }, I::LowConfidence},
      {"confidence NaN", [](FaceSample& s) { s.Confidence = kNaN; }, I::LowConfidence},
      {"four regions", [](FaceSample& s) { s.Regions.pop_back(); }, I::PoorCoverage},
      {"four regions and NaN yaw",
       [](FaceSample& s) {
         // Two faults at once: the missing region must not end the assessment before the pose is
         // checked.
         s.Regions.pop_back();
         s.YawDegrees = kNaN;
       },
       I::PoorCoverage | I::InvalidGeometry},
      {"no pixels", [](FaceSample& s) { s.Regions[2] = RegionReading{}; }, I::PoorCoverage},
      {"29 pixels", [](FaceSample& s) { s.Regions[3].PixelCount = 29; }, I::PoorCoverage},
      {"coverage 0.74", [](FaceSample& s) { s.Regions[0].Statistics->Coverage = 0.74; },
       I::PoorCoverage},
      {"coverage NaN", [](FaceSample& s) { s.Regions[0].Statistics->Coverage = kNaN; },
       I::PoorCoverage},
      {"bright 0.08", [](FaceSample& s) { s.Regions[4].Statistics->BrightClippedFraction = 0.08; },
       I::None},
      {"bright 0.0801",
       [](FaceSample& s) { s.Regions[4].Statistics->BrightClippedFraction = 0.0801; }, I::Clipping},
      {"bright NaN", [](FaceSample& s) { s.Regions[4].Statistics->BrightClippedFraction = kNaN; },
       I::Clipping},
      {"dark NaN", [](FaceSample& s) { s.Regions[4].Statistics->DarkClippedFraction = kNaN; },
       I::Clipping},
      {"dark 1", [](FaceSample& s) { s.Regions[4].Statistics->DarkClippedFraction = 1; }, I::None},
      {"mean NaN", [](FaceSample& s) { s.Regions[1].Mean.G = kNaN; }, I::InvalidReading},
      {"mean negative", [](FaceSample& s) { s.Regions[1].Mean.B = -0.01; }, I::InvalidReading},
      {"mean NaN without pixels",
       [](FaceSample& s) {
         // The mean is checked even where the region has no pixel, so both flags are expected.
         s.Regions[1] = RegionReading{{kNaN, 0, 0}, 0, std::nullopt};
       },
       I::InvalidReading | I::PoorCoverage},
      {"shadow NaN", [](FaceSample& s) { s.Regions[2].Statistics->ShadowY = kNaN; },
       I::InvalidReading},
      {"median NaN", [](FaceSample& s) { s.Regions[2].Statistics->MedianY = kNaN; },
       I::InvalidReading},
      {"highlight infinite",
       [](FaceSample& s) {
         s.Regions[2].Statistics->HighlightY = std::numeric_limits<double>::infinity();
       },
       I::InvalidReading},
      {"shadow negative", [](FaceSample& s) { s.Regions[2].Statistics->ShadowY = -0.001; },
       I::InvalidReading},
      {"shadow above median", [](FaceSample& s) { s.Regions[2].Statistics->ShadowY = 0.21; },
       I::InvalidReading},
      {"median above highlight", [](FaceSample& s) { s.Regions[2].Statistics->MedianY = 0.23; },
       I::InvalidReading},
      {"tracker motion kept",
       [](FaceSample& s) {
         // Assess cannot find motion in a single sample. The flag comes in with the quality and
         // must survive into the result.
         s.Quality = FaceSampleQuality{I::Motion, 0.1, std::nullopt};
       },
       I::Motion},
  };
  for (const AssessCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sample for each case keeps one change from leaking into the next.
    FaceSample sample = BuildSample(GreySpec(0.2));
    c.change(sample);
    EXPECT_EQ(FaceSampleUsability::Assess(sample), c.expected) << ToString(c.expected);
  }
  EXPECT_EQ(FaceSampleUsability::Assess(nullptr), FaceSampleIssue::InvalidReading);
  EXPECT_EQ(FaceSampleUsability::Assess(std::optional<FaceSample>{}),
            FaceSampleIssue::InvalidReading);
}

TEST(HeadPoseTest, ExactProjectionsGiveTheirPose) {
  struct Case {
    float yaw, pitch;
    double within;
  };
  // The search ends on a step of 6 / 4³ = 0.09375 degrees and does not try the true camera
  // distance of 60, so the poses match within a tolerance and not exactly.
  const Case cases[] = {{0, 0, 0.25}, {20, -10, 0.5}, {-15, 8, 0.5}, {5, 20, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.yaw << ", " << c.pitch);
    const MeshCamera camera{c.yaw, c.pitch, 60, 600, 320, 240};
    const HeadPose pose = FaceSample::EstimateHeadPose(ProjectedLandmarks(camera));
    EXPECT_NEAR(pose.YawDegrees, c.yaw, c.within);
    EXPECT_NEAR(pose.PitchDegrees, c.pitch, c.within);
  }
}

// The coarse-to-fine search with one PoseFit call per pose: the search scores several poses at
// once and must choose exactly what these calls choose.
HeadPose PoseByPoseFit(const LandmarkList& landmarks) {
  std::vector<Point2f> observed;
  double mean_x = 0, mean_y = 0;
  // Takes every fourth landmark, 117 of 468. This pass only sums the coordinates and sizes the
  // list; the points are filled in once the mean is known. Y is negated because PoseFit expects it
  // upwards.
  for (std::size_t i = 0; i < landmarks.size(); i += 4) {
    mean_x += landmarks[i].X;
    mean_y += -landmarks[i].Y;
    observed.push_back({});
  }
  mean_x /= static_cast<double>(observed.size());
  mean_y /= static_cast<double>(observed.size());
  for (std::size_t i = 0; i < observed.size(); ++i) {
    const Point3f& p = landmarks[i * 4];
    observed[i] = {static_cast<float>(p.X - mean_x), static_cast<float>(-p.Y - mean_y)};
  }
  double best_score = std::numeric_limits<double>::lowest();
  HeadPose best{};
  // The camera distance is unknown, so several are tried and the best fit over all of them wins.
  // Infinity stands for a view without perspective.
  for (double distance : {35.0, 50.0, 70.0, 100.0, std::numeric_limits<double>::infinity()}) {
    double score = std::numeric_limits<double>::lowest();
    double yaw = 0, pitch = 0, step = 6;
    // Each level searches around the best pose of the one before with a quarter of its step: ±60
    // degrees by 6, ±6 by 1.5, ±1.5 by 0.375, then ±0.375 by 0.09375. That costs 441 + 3 × 81 =
    // 684 fits per distance.
    for (int level = 0; level < 4; ++level, step *= 0.25) {
      const int reach = level == 0 ? 10 : 4;
      // The grid's centre is fixed for the whole level. Yaw and pitch change as better fits turn
      // up, and using them directly would shift the grid in the middle of the scan.
      const double yaw0 = yaw, pitch0 = pitch;
      for (int k = -reach; k <= reach; ++k) {
        for (int l = -reach; l <= reach; ++l) {
          const double fit =
              FaceSample::PoseFit(observed, yaw0 + k * step, pitch0 + l * step, distance);
          // Strictly greater, so the first of several equal fits wins. The order of the loops is
          // therefore part of the result that the real search must reproduce.
          if (fit > score) {
            score = fit;
            yaw = yaw0 + k * step;
            pitch = pitch0 + l * step;
          }
        }
      }
    }
    if (score > best_score) {
      best_score = score;
      best = {yaw, pitch};
    }
  }
  return best;
}

TEST(HeadPoseTest, ChoosesThePosePoseFitChooses) {
  struct Case {
    float yaw, pitch, distance, focal;
    float jitter;  // pixels, on every landmark
  };
  const Case cases[] = {{0, 0, 60, 600, 0},       {20, -10, 60, 600, 0}, {-27, 18, 40, 500, 1.5f},
                        {33, -24, 90, 900, 0.7f}, {-8, 3, 300, 3000, 2}, {12, 26, 50, 450, 3},
                        {-40, -30, 70, 700, 1}};
  // A fixed seed and unsigned wrap-around give the same noise on each run. The state carries over
  // between cases, so adding or reordering them changes the jitter of the later ones.
  std::uint32_t random = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.yaw << ", " << c.pitch << ", " << c.distance);
    LandmarkList face =
        ProjectedLandmarks(MeshCamera{c.yaw, c.pitch, c.distance, c.focal, 320, 240});
    for (Point3f& p : face) {
      random = random * 1664525u + 1013904223u;
      // The upper 24 bits fit a float exactly and become a value from -0.5 up to but not including
      // 0.5. A jitter of 3 thus moves a coordinate by at most 1.5 pixels.
      p.X += c.jitter * (static_cast<float>(random >> 8) / 16777216.0f - 0.5f);
      random = random * 1664525u + 1013904223u;
      p.Y += c.jitter * (static_cast<float>(random >> 8) / 16777216.0f - 0.5f);
    }
    const HeadPose expected = PoseByPoseFit(face);
    const HeadPose pose = FaceSample::EstimateHeadPose(face);
    // Exact equality is intended: both searches visit the same grid, so even a last-digit
    // difference means that they score or choose differently.
    EXPECT_EQ(pose.YawDegrees, expected.YawDegrees);
    EXPECT_EQ(pose.PitchDegrees, expected.PitchDegrees);
  }
}

TEST(HeadPoseTest, UnfittableLandmarksGiveNoPose) {
  const HeadPose none = FaceSample::EstimateHeadPose({});
  EXPECT_TRUE(std::isnan(none.YawDegrees));
  LandmarkList face = ProjectedLandmarks(FrontalCamera());
  // Index 8 is a multiple of 4 and so belongs to the subset that the fit uses. One bad X must also
  // spoil the pitch, not just the yaw.
  face[8].X = std::numeric_limits<float>::quiet_NaN();
  const HeadPose nan = FaceSample::EstimateHeadPose(face);
  EXPECT_TRUE(std::isnan(nan.PitchDegrees));
  // A pose that is not a number never passes as usable.
  FaceSample sample = BuildSample(GreySpec(0.2));
  sample.YawDegrees = nan.YawDegrees;
  sample.PitchDegrees = nan.PitchDegrees;
  EXPECT_TRUE(HasAny(FaceSampleUsability::Assess(sample), FaceSampleIssue::InvalidGeometry));
}

TEST(LandmarkGeometryTest, JudgesPlausibility) {
  const LandmarkList frontal = ProjectedLandmarks(FrontalCamera());
  struct Case {
    const char* name;
    LandmarkList landmarks;
    int width, height;
    bool plausible;
  };
  LandmarkList mirrored = frontal;  // folded: every triangle wound the wrong way
  // Reflecting about x = 320 maps the 640-pixel frame onto itself, so size and position stay
  // acceptable and only the winding gives the face away.
  for (auto& p : mirrored) p.X = 640 - p.X;
  // Ten times the usual distance at the same focal length makes the face about a tenth of its
  // usual size.
  LandmarkList far = ProjectedLandmarks({0, 0, 600, 600, 320, 240});
  LandmarkList nose_up = frontal;
  // Y grows downwards, so this puts landmark 1 one pixel above landmark 10.
  nose_up[1].Y = nose_up[10].Y - 1;
  LandmarkList nan = frontal;
  nan[5].Y = std::numeric_limits<float>::quiet_NaN();
  MeshCamera out = FrontalCamera();
  // The centre is 10 pixels above the bottom edge, which pushes the lower part of the face out of
  // the frame.
  out.CentreY = 470;
  LandmarkList short_list(frontal.begin(), frontal.end() - 1);
  const Case cases[] = {
      {"frontal", frontal, 640, 480, true},
      {"turned 20 degrees", ProjectedLandmarks({20, 0, 60, 600, 320, 240}), 640, 480, true},
      {"mirrored", mirrored, 640, 480, false},
      {"too small", far, 640, 480, false},
      {"nose above forehead", nose_up, 640, 480, false},
      {"not finite", nan, 640, 480, false},
      {"half out of frame", ProjectedLandmarks(out), 640, 480, false},
      {"wider than the frame", frontal, 100, 480, false},
      {"467 points", short_list, 640, 480, false},
      {"no frame", frontal, 0, 480, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaceLandmarkGeometry::IsPlausible(c.landmarks, c.width, c.height), c.plausible)
        << c.name;
  }
}

TEST(LandmarkGeometryTest, MotionFractionIsTheRmsShiftOverTheWidth) {
  const LandmarkList frontal = ProjectedLandmarks(FrontalCamera());
  float min_x = 1e9f, max_x = -1e9f;
  for (const auto& p : frontal) {
    min_x = std::min(min_x, p.X);
    max_x = std::max(max_x, p.X);
  }
  LandmarkList moved = frontal;
  for (auto& p : moved) {
    // A shift of 3 and 4 moves each point by exactly 5 pixels, so the RMS is 5 as well. On a face
    // 200 pixels wide the fraction would be 0.025.
    p.X += 3;
    p.Y += 4;
  }
  const LandmarkList short_list(frontal.begin(), frontal.end() - 1);
  EXPECT_EQ(FaceLandmarkGeometry::MotionFraction(frontal, frontal), 0);
  EXPECT_NEAR(FaceLandmarkGeometry::MotionFraction(frontal, moved), 5.0 / (max_x - min_x), 1e-6);
  // Both orders are tried, since either list may be the one with the wrong length.
  EXPECT_TRUE(std::isinf(FaceLandmarkGeometry::MotionFraction(frontal, short_list)));
  EXPECT_TRUE(std::isinf(FaceLandmarkGeometry::MotionFraction(short_list, frontal)));
}

}  // namespace
}  // namespace lumora::looks
