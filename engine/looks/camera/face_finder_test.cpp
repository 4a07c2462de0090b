/*
 * Checks decoding, suppression, the fitting of the frame and the whole find path without a real
 * network. Empty builds nine all-zero outputs of matching sizes, Put plants single anchors in
 * them, and RecordingYuNet returns such a set while keeping a copy of the input it was given.
 * Since a zero score is below the limit, only planted anchors can become boxes, and the expected
 * values can be worked out by hand.
 */
#include "engine/looks/camera/face_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "testing/test_executor.h"

namespace lumora::looks {
namespace {

using Outputs = std::vector<std::vector<float>>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Outputs Empty() {
  Outputs out(9);
  // One anchor per cell of the 640 pixel input: 80 × 80 at stride 8, 40 × 40 at 16 and 20 × 20 at
  // 32.
  const std::size_t anchors[] = {6400, 1600, 400};
  for (int i = 0; i < 3; ++i) {
    out[i].assign(anchors[i], 0.0f);
    out[i + 3].assign(anchors[i], 0.0f);
    out[i + 6].assign(anchors[i] * 4, 0.0f);
  }
  return out;
}

struct Anchor {
  int stride_index;
  int row, col;
  float cls, obj;
  float dx, dy, dw, dh;
};

void Put(Outputs& out, const Anchor& a) {
  // Must mirror the row-by-row order that Decode assumes: the strides 8, 16 and 32 give 80, 40 and
  // 20 columns, so row 10, column 14 at stride 8 is index 814.
  const int columns = 640 / (8 << a.stride_index);
  const std::size_t j = static_cast<std::size_t>(a.row) * columns + a.col;
  out[a.stride_index][j] = a.cls;
  out[a.stride_index + 3][j] = a.obj;
  float* d = out[a.stride_index + 6].data() + 4 * j;
  d[0] = a.dx;
  d[1] = a.dy;
  d[2] = a.dw;
  d[3] = a.dh;
}

class RecordingYuNet final : public IYuNetModel {
 public:
  Outputs answer = Empty();
  std::vector<float> last_input;
  Outputs Run(std::span<const float> input) override {
    // The span points into the finder's own buffer, which the next frame overwrites, so the values
    // are copied.
    last_input.assign(input.begin(), input.end());
    return answer;
  }
};

// Sizes are decoded through exp, so this delta means four cells: 32 input pixels at stride 8.
const float kLn4 = std::log(4.0f);

TEST(YuNetFaceFinderTest, DecodesAnchorsIntoFrameBoxes) {
  struct Case {
    const char* name;
    std::vector<Anchor> anchors;
    double scale;
    std::vector<FaceBounds> want;
  };
  // The score cases sit on either side of 0.7: sqrt(1 × 0.5) is about 0.707 and stays, sqrt(0.48 ×
  // 1) is about 0.693 and goes. A width delta of 200 becomes e^200 cells, too large for a float,
  // and Suppress drops that box.
  const Case cases[] = {
      {"input x 100 at half scale is frame x 200",
       {{0, 10, 14, 1, 1, 0.5f, 0, kLn4, kLn4}},
       0.5,
       {{200, 128, 64, 64}}},
      {"class score 1.2 clamps to 1: sqrt(0.5) is kept",
       {{1, 2, 3, 1.2f, 0.5f, 0, 0, 0, 0}},
       1,
       {{3 * 16 - 8, 2 * 16 - 8, 16, 16}}},
      {"below 0.7 is skipped", {{2, 0, 0, 0.48f, 1, 0, 0, 0, 0}}, 1, {}},
      {"NaN score is skipped, the finite one kept",
       {{0, 0, 0, kNaN, 1, 0, 0, 0, 0}, {2, 1, 1, 1, 1, 0, 0, 0, 0}},
       1,
       {{16, 16, 32, 32}}},
      {"NaN or infinite box is skipped",
       {{0, 0, 0, 1, 1, kNaN, 0, 0, 0}, {0, 0, 5, 1, 1, 0, 0, 200, 0}},
       1,
       {}},
      {"highest score first",
       {{2, 0, 0, 0.8f, 0.8f, 0, 0, 0, 0}, {2, 5, 5, 1, 1, 0, 0, 0, 0}},
       1,
       {{5 * 32 - 16, 5 * 32 - 16, 32, 32}, {-16, -16, 32, 32}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outputs out = Empty();
    for (const auto& a : c.anchors) Put(out, a);
    const auto boxes = YuNetFaceFinder::Decode(out, c.scale);
    ASSERT_EQ(boxes.size(), c.want.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_NEAR(boxes[i].X, c.want[i].X, 1e-3f) << i;
      EXPECT_NEAR(boxes[i].Y, c.want[i].Y, 1e-3f) << i;
      EXPECT_NEAR(boxes[i].Width, c.want[i].Width, 1e-3f) << i;
      EXPECT_NEAR(boxes[i].Height, c.want[i].Height, 1e-3f) << i;
    }
  }
}

TEST(YuNetFaceFinderTest, SuppressesOnlyOverlapsAboveThreeTenths) {
  struct Case {
    const char* name;
    float second_height;  // over a 10 × 10 box at the same corner: overlap is height / 10
    std::size_t kept;
  };
  const Case cases[] = {{"0.35 overlap", 3.5f, 1}, {"0.3 exactly", 3.0f, 2}, {"apart", 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FaceBounds first{0, 0, 10, 10};
    const FaceBounds second =
        c.second_height > 0 ? FaceBounds{0, 0, 10, c.second_height} : FaceBounds{20, 20, 10, 10};
    // The weaker box is passed first, so the result is right only if Suppress sorts before it
    // compares.
    const auto kept = YuNetFaceFinder::Suppress({{0.8f, second}, {0.9f, first}});
    ASSERT_EQ(kept.size(), c.kept);
    EXPECT_EQ(kept[0], first);
  }
}

TEST(YuNetFaceFinderTest, OverlapIsIntersectionOverUnion) {
  struct Case {
    FaceBounds a, b;
    double want;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 1},
      {{0, 0, 10, 10}, {5, 0, 10, 10}, 50.0 / 150.0},
      {{0, 0, 10, 10}, {10, 0, 10, 10}, 0},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, 0},  // no union
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(YuNetFaceFinder::Overlap(c.a, c.b), c.want);
}

std::shared_ptr<const std::vector<std::uint8_t>> Solid(int w, int h, std::uint8_t b, std::uint8_t g,
                                                       std::uint8_t r) {
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  bytes->reserve(static_cast<std::size_t>(w) * h * 4);
  for (int i = 0; i < w * h; ++i) bytes->insert(bytes->end(), {b, g, r, 255});
  return bytes;
}

TEST(YuNetFaceFinderTest, FitsTheFrameIntoTheTopLeftWithoutEnlarging) {
  struct Case {
    int width, height;
    int scaled_w, scaled_h;
  };
  // The 1281 × 3 frame has a factor just under 0.5, so its height of about 1.499 rounds to 1.
  const Case cases[] = {{1280, 720, 640, 360}, {320, 240, 320, 240}, {1281, 3, 640, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    auto model = std::make_shared<RecordingYuNet>();
    YuNetFaceFinder finder(model);
    const CameraBitmap frame(Solid(c.width, c.height, 10, 20, 30), c.width, c.height, {});
    const double scale = finder.FillInput(frame);
    EXPECT_DOUBLE_EQ(scale, static_cast<double>(c.scaled_w) / c.width);
    const auto in = finder.Input();
    const std::size_t plane = YuNetFaceFinder::kPlane;
    const std::size_t last = static_cast<std::size_t>(c.scaled_h - 1) * 640 + c.scaled_w - 1;
    EXPECT_NEAR(in[last], 10, 1e-3f);              // blue plane first
    EXPECT_NEAR(in[plane + last], 20, 1e-3f);      // then green
    EXPECT_NEAR(in[2 * plane + last], 30, 1e-3f);  // then red
    // Outside the image the input must be zero. At full width the next index is already the start
    // of the following row, which the check below covers.
    if (c.scaled_w < 640) EXPECT_EQ(in[last + 1], 0);
    if (c.scaled_h < 640) {
      EXPECT_EQ(in[static_cast<std::size_t>(c.scaled_h) * 640], 0);
      EXPECT_EQ(in[2 * plane + 639 * 640 + 639], 0);
    }
  }
}

TEST(YuNetFaceFinderTest, FindRunsTheModelOnTheFilledInputAndScalesBack) {
  auto model = std::make_shared<RecordingYuNet>();
  // The same anchor as in the first decoding case; here the scale of 0.5 comes from fitting 1280
  // pixels into 640.
  Put(model->answer, {0, 10, 14, 1, 1, 0.5f, 0, kLn4, kLn4});
  YuNetFaceFinder finder(model);
  testing::TestExecutor executor;
  const CameraBitmap frame(Solid(1280, 720, 1, 2, 3), 1280, 720, {});
  const auto boxes = executor.Run(finder.FindAsync(frame));
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->size(), 1u);
  EXPECT_NEAR((*boxes)[0].X, 200, 1e-3f);
  EXPECT_EQ(model->last_input.size(), 3 * YuNetFaceFinder::kPlane);
  EXPECT_NEAR(model->last_input[0], 1, 1e-3f);
}

}  // namespace
}  // namespace lumora::looks
