/*
 * Measures colour and luminance per face region from a BGRA frame, estimates head pose from
 * landmarks, and judges whether a sample or a landmark set is usable. Measuring draws each
 * region's mesh triangles into a mask, sorts the masked pixels into luminance bins, and takes a
 * trimmed mean and percentiles from those bins. Pose estimation fits a rotated canonical mesh to
 * the landmarks by a coarse-to-fine grid search, whose scores must match PoseFit bit for bit. The
 * mask buffers are shared by calls on the same thread, and the pose model is built once and then
 * shared by all threads.
 */
#include "engine/looks/face_sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/record_text.h"
#include "engine/util/lighting_colour.h"

namespace lumora::looks {

namespace {

constexpr std::size_t kLandmarkCount = CanonicalFaceMesh::kVertexCount;
// Stands for "no usable score". Real pose scores are positive, so any of them beats it in the
// searches below.
constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr float kPi = std::numbers::pi_v<float>;

bool Finite(double v) { return std::isfinite(v); }

// Mask buffers of one thread: a region rents one and gives it back when measured, so a frame
// allocates nothing once the buffers have grown to the face's size.
class MaskPool {
 public:
  std::vector<std::uint8_t> Rent(std::size_t size) {
    std::vector<std::uint8_t> mask;
    if (!free_.empty()) {
      mask = std::move(free_.back());
      free_.pop_back();
    }
    // The buffer may hold the previous region's marks, and MarkInside only ORs into it, so it has
    // to be zeroed on each rent.
    mask.assign(size, 0);
    return mask;
  }
  void Return(std::vector<std::uint8_t> mask) {
    // At most four idle buffers are kept; a further one is freed here when the parameter goes out
    // of scope.
    if (free_.size() < 4) free_.push_back(std::move(mask));
  }

 private:
  std::vector<std::vector<std::uint8_t>> free_;
};

MaskPool& Pool() {
  // One pool per thread means renting and returning need no lock.
  thread_local MaskPool pool;
  return pool;
}

// Running totals for 256 luminance steps of one region. Keeping sums beside the counts lets means
// and percentiles be read from the bins without sorting the pixels or visiting them again.
struct Bins {
  std::array<std::int32_t, 256> count{};
  std::array<util::LinearRgb, 256> colour{};
  std::array<double, 256> luminance{};
};

// Tells whether the buffer holds every pixel the loops will read. The last row needs only its
// pixels and not its padding: 100 by 10 pixels with a stride of 416 needs 9 * 416 + 400 = 4144
// bytes. Sizes that overflow 32 bits are refused, since a wrapped total could pass the comparison.
bool CheckedFrameSize(int width, int height, int stride, std::size_t bytes) {
  if (width <= 0 || height <= 0) return false;
  std::int32_t row = 0;
  if (__builtin_mul_overflow(width, 4, &row) || stride < row) return false;
  std::int32_t before_last = 0;
  std::int32_t needed = 0;
  if (__builtin_mul_overflow(height - 1, stride, &before_last) ||
      __builtin_add_overflow(before_last, row, &needed)) {
    return false;
  }
  return bytes >= static_cast<std::size_t>(needed);
}

// Drops the depth coordinate. The index is not checked here, so callers must have verified the
// length of the list first.
Point2f At(const LandmarkList& landmarks, std::uint16_t index) {
  return {landmarks[index].X, landmarks[index].Y};
}

// The sample's model points: every fourth canonical vertex.
const std::vector<Point3f>& PoseModel() {
  // Built on first use and read-only afterwards. The order matters: point i belongs to landmark 4
  // * i, and EstimateHeadPose picks the observed points by the same rule.
  static const std::vector<Point3f> model = [] {
    std::vector<Point3f> m;
    for (std::size_t i = 0; i < kLandmarkCount; i += 4) m.push_back(CanonicalFaceMesh::Vertex(i));
    return m;
  }();
  return model;
}

// The pose search scores many poses of the same points: the model and observed points are laid
// out by coordinate, and a pose grid is scored several poses at a time (four, or eight on AVX2).
// Every lane sums its points in PoseFit's order and with its float and double steps, so each
// score is PoseFit's.
constexpr std::size_t kPosePoints = (kLandmarkCount + 3) / 4;
constexpr std::size_t kMaxPoseLanes = 8;

struct PoseTerms {
  std::array<float, kPosePoints> x{}, y{}, z{};
};

const PoseTerms& PoseModelTerms() {
  static const PoseTerms terms = [] {
    PoseTerms t;
    const auto& model = PoseModel();
    for (std::size_t i = 0; i < kPosePoints; ++i) {
      t.x[i] = model[i].X;
      t.y[i] = model[i].Y;
      t.z[i] = model[i].Z;
    }
    return t;
  }();
  return terms;
}

// The observed points in the order of PoseTerms, with their sums. The points are centred before
// they are stored, but rounding leaves small sums, and the score formula still subtracts them so
// that it agrees with PoseFit.
struct ObservedPoints {
  std::array<double, kPosePoints> x{}, y{};
  double sum_x = 0, sum_y = 0;
};

// Keeps the same float steps as PoseFit. Converting in double would round some angles differently
// and the two scores would drift apart.
float Radians(double degrees) { return static_cast<float>(degrees) * kPi / 180.0f; }

// One level of the search: (2 reach + 1)² poses around a centre, yaw major.
struct PoseGrid {
  // The first search level reaches 10 steps each way, which gives 21 poses a side. A wider reach
  // in EstimateHeadPose needs a larger value here, or Fill writes past the arrays.
  static constexpr int kMaxSide = 21;
  // Rounds 21 * 21 = 441 poses up to whole groups of eight lanes, which is 448.
  static constexpr std::size_t kMaxPoses =
      (kMaxSide * kMaxSide + kMaxPoseLanes - 1) / kMaxPoseLanes * kMaxPoseLanes;

  // Yaw and pitch vary independently over the grid, so one sine and cosine per row and per column
  // serve all poses: 21 of each instead of 441.
  std::array<float, kMaxSide> cos_yaw{}, sin_yaw{}, cos_pitch{}, sin_pitch{};
  int side = 0;
  std::array<double, kMaxPoses> scores{};

  // Must run before Score, which reads both the angle tables and the side length set here.
  void Fill(double centre_yaw, double centre_pitch, double step, int reach) {
    side = 2 * reach + 1;
    for (int k = -reach; k <= reach; ++k) {
      const float yaw = Radians(centre_yaw + k * step);
      const float pitch = Radians(centre_pitch + k * step);
      const auto i = static_cast<std::size_t>(k + reach);
      cos_yaw[i] = std::cos(yaw);
      sin_yaw[i] = std::sin(yaw);
      cos_pitch[i] = std::cos(pitch);
      sin_pitch[i] = std::sin(pitch);
    }
  }

  void Score(const PoseTerms& model, const ObservedPoints& observed, double distance) {
    // The same operations on wider registers where the processor has them; no fused
    // multiply-add is enabled, so every lane still rounds as PoseFit does.
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    // The processor is asked once, on the first call, and the answer is kept in the static.
    if (avx2) {
      ScoreAvx2(model, observed, distance);
    } else {
      ScoreAll<4>(model, observed, distance);
    }
#else
    ScoreAll<4>(model, observed, distance);
#endif
  }

#if defined(__x86_64__)
  // ScoreAll and ScoreLanes are forced inline so that their bodies are compiled inside this
  // function and take on its AVX2 target. As separate functions they would be built for the
  // baseline processor.
  __attribute__((target("avx2"))) void ScoreAvx2(const PoseTerms& model,
                                                 const ObservedPoints& observed, double distance) {
    ScoreAll<8>(model, observed, distance);
  }
#endif

  template <std::size_t Lanes>
  __attribute__((always_inline)) void ScoreAll(const PoseTerms& model,
                                               const ObservedPoints& observed, double distance) {
    // An infinite or zero distance means no perspective. The choice is made outside the point loop
    // and passed as a template argument, so the loop carries no test for it.
    const bool orthographic = !std::isfinite(distance) || distance == 0;
    const auto poses = static_cast<std::size_t>(side * side);
    for (std::size_t first = 0; first < poses; first += Lanes) {
      if (orthographic) {
        ScoreLanes<Lanes, true>(model, observed, 0, first, poses);
      } else {
        ScoreLanes<Lanes, false>(model, observed, static_cast<float>(distance), first, poses);
      }
    }
  }

  // Scores up to Lanes poses in one pass over the points, each lane holding one pose. Changing the
  // order of the sums, or which steps are float and which double, would break the match with
  // PoseFit.
  template <std::size_t Lanes, bool Orthographic>
  __attribute__((always_inline)) void ScoreLanes(const PoseTerms& model,
                                                 const ObservedPoints& observed, float distance,
                                                 std::size_t first, std::size_t poses) {
    using PoseFloats = float __attribute__((vector_size(Lanes * sizeof(float))));
    using PoseDoubles = double __attribute__((vector_size(Lanes * sizeof(double))));
    PoseFloats cy, sy, cp, sp;
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
      // Lanes past the grid repeat its last pose; their scores are not read.
      const std::size_t pose = std::min(first + lane, poses - 1);
      // Yaw is the major index. With a side of 21, pose 50 has yaw entry 2 and pitch entry 8.
      const std::size_t k = pose / static_cast<std::size_t>(side);
      const std::size_t l = pose % static_cast<std::size_t>(side);
      cy[lane] = cos_yaw[k];
      sy[lane] = sin_yaw[k];
      cp[lane] = cos_pitch[l];
      sp[lane] = sin_pitch[l];
    }
    // Adding a scalar to a zero vector copies the distance into every lane.
    const PoseFloats d = PoseFloats{} + distance;
    PoseDoubles sum_x{}, sum_y{}, sum_squares{}, dots{};
    for (std::size_t i = 0; i < kPosePoints; ++i) {
      const float vx = model.x[i], vy = model.y[i], vz = model.z[i];
      // Yaw turns the point about the vertical axis first, then pitch tilts the result about the
      // horizontal one. The order has to stay, because the two rotations do not commute.
      const PoseFloats x1 = vx * cy + vz * sy;
      const PoseFloats z1 = -vx * sy + vz * cy;
      const PoseFloats y1 = vy * cp + z1 * sp;
      PoseFloats px = x1, py = y1;
      if constexpr (!Orthographic) {
        // Depth after both rotations is needed only for perspective. A point with a larger z is
        // nearer, so it is divided by less and appears larger.
        const PoseFloats z2 = -vy * sp + z1 * cp;
        const PoseFloats depth = d - z2;
        px = x1 / depth;
        py = y1 / depth;
      }
      // Projection stays in float and the sums are taken in double, as in PoseFit.
      const PoseDoubles dx = __builtin_convertvector(px, PoseDoubles);
      const PoseDoubles dy = __builtin_convertvector(py, PoseDoubles);
      sum_x += dx;
      sum_y += dy;
      sum_squares += dx * dx + dy * dy;
      dots += dx * observed.x[i] + dy * observed.y[i];
    }
    const double n = static_cast<double>(kPosePoints);
    const PoseDoubles mean_x = sum_x / n, mean_y = sum_y / n;
    const PoseDoubles s = dots - mean_x * observed.sum_x - mean_y * observed.sum_y;
    const PoseDoubles t = sum_squares - n * (mean_x * mean_x + mean_y * mean_y);
    // Stops at the end of the grid, so the lanes that repeat the last pose are dropped. A pose
    // whose s or t is not positive gets kLowest, for the reasons that hold in PoseFit.
    for (std::size_t lane = 0; lane < Lanes && first + lane < poses; ++lane) {
      scores[first + lane] = s[lane] > 0 && t[lane] > 0 ? s[lane] * s[lane] / t[lane] : kLowest;
    }
  }
};

}  // namespace

// Lists the names of the set flags, separated by commas. Each named flag is cleared from the
// remainder, and bits left over are added as one number, so an unknown flag still shows in the
// text.
std::string ToString(FaceSampleIssue issues) {
  static constexpr std::pair<FaceSampleIssue, const char*> kNames[] = {
      {FaceSampleIssue::LowConfidence, "LowConfidence"},
      {FaceSampleIssue::InvalidGeometry, "InvalidGeometry"},
      {FaceSampleIssue::Motion, "Motion"},
      {FaceSampleIssue::PoorCoverage, "PoorCoverage"},
      {FaceSampleIssue::Clipping, "Clipping"},
      {FaceSampleIssue::InvalidReading, "InvalidReading"}};
  if (issues == FaceSampleIssue::None) return "None";
  std::string text;
  FaceSampleIssue left = issues;
  for (const auto& [flag, name] : kNames) {
    if (!HasAny(issues, flag)) continue;
    if (!text.empty()) text += ", ";
    text += name;
    left = left & ~flag;
  }
  if (left != FaceSampleIssue::None) {
    if (!text.empty()) text += ", ";
    text += std::to_string(static_cast<int>(left));
  }
  return text;
}

bool operator==(const FaceSampleQuality& a, const FaceSampleQuality& b) {
  return a.Issues == b.Issues && core::SameDouble(a.MotionFraction, b.MotionFraction) &&
         a.SubjectId == b.SubjectId;
}

std::string FaceSampleQuality::ToString() const {
  return core::RecordText("FaceSampleQuality")
      .Field("Issues", looks::ToString(Issues))
      .Field("MotionFraction", MotionFraction)
      .Field("SubjectId", SubjectId)
      .Done();
}

std::string RegionReading::ToString() const {
  return core::RecordText("RegionReading")
      .Field("Mean", Mean)
      .Field("PixelCount", PixelCount)
      .Field("Statistics", Statistics)
      .Done();
}

bool operator==(const FaceSample& a, const FaceSample& b) {
  using core::SameDouble;
  return a.Regions == b.Regions && a.Landmarks == b.Landmarks &&
         SameDouble(a.Confidence, b.Confidence) && SameDouble(a.YawDegrees, b.YawDegrees) &&
         SameDouble(a.PitchDegrees, b.PitchDegrees) && a.Timestamp == b.Timestamp &&
         a.ExposureLocked == b.ExposureLocked && a.Quality == b.Quality && a.Camera == b.Camera;
}

// Landmarks are shortened to a point count and the timestamp is written as the raw tick count of
// its clock.
std::string FaceSample::ToString() const {
  return core::RecordText("FaceSample")
      .Field("Regions", Regions)
      .Field("Landmarks", Landmarks ? std::to_string(Landmarks->size()) + " points" : "")
      .Field("Confidence", Confidence)
      .Field("YawDegrees", YawDegrees)
      .Field("PitchDegrees", PitchDegrees)
      .Field("Timestamp", std::to_string(Timestamp.time_since_epoch().count()) + " ns")
      .Field("ExposureLocked", ExposureLocked)
      .Field("Quality", Quality)
      .Field("Camera", Camera)
      .Done();
}

namespace {

// Marks the pixels of one row whose centres the triangle's three edges all hold on their inner
// side (on an edge counts).
template <bool Positive>
void MarkInside(std::uint8_t* line, int first, int last, double py, double ax, double ay, double bx,
                double by, double cx, double cy) {
  // The test is made at the pixel centre, hence the 0.5. Each value is the cross product of one
  // edge with the line from its start to that centre, so all three share a sign when the centre is
  // inside.
  for (int col = first; col <= last; ++col) {
    const double px = col + 0.5;
    const double e0 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    const double e1 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
    const double e2 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
    // Single & evaluates all three tests without a jump, which && would not promise.
    const bool inside =
        Positive ? ((e0 >= 0) & (e1 >= 0) & (e2 >= 0)) : ((e0 <= 0) & (e1 <= 0) & (e2 <= 0));
    // ORing keeps marks from earlier triangles. A pixel on an edge shared by two triangles is
    // marked twice but counted once.
    line[col - first] |= static_cast<std::uint8_t>(inside);
  }
}

}  // namespace

// Marks the triangle's pixels in a mask whose first byte is pixel (x0, y0), and returns the area
// of the whole triangle, including parts outside the box. MeasureRegions relies on that: a region
// cut off by the frame edge keeps its full area and so shows a lower coverage.
double FaceSample::FillTriangle(std::span<std::uint8_t> mask, int x0, int y0, int box_width,
                                int box_height, Point2f a, Point2f b, Point2f c) {
  const double ax = a.X, ay = a.Y, bx = b.X, by = b.Y, cx = c.X, cy = c.Y;
  const double area2 = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  const double area = std::abs(area2) / 2;
  // A flat triangle has no inner side and a non-finite one cannot be placed, so both leave the
  // mask alone and return zero.
  if (area2 == 0 || !std::isfinite(area2)) return std::isfinite(area) ? area : 0;
  // Clamped in double first, so a corner far outside the box cannot overflow an int.
  auto within = [](double v, int lo, int hi) {
    return static_cast<int>(std::clamp(v, lo - 1.0, hi + 1.0));
  };
  const int last_x = x0 + box_width - 1;
  const int last_y = y0 + box_height - 1;
  // The clamp allows one step beyond the box so that a triangle wholly outside gives an empty
  // range. With a box from 10 to 19 and corners from 50 to 60, tx0 becomes 20 and tx1 becomes 19,
  // and no column is visited.
  const int tx0 = std::max(x0, within(std::floor(std::min({ax, bx, cx})), x0, last_x));
  const int tx1 = std::min(last_x, within(std::ceil(std::max({ax, bx, cx})), x0, last_x));
  const int ty0 = std::max(y0, within(std::floor(std::min({ay, by, cy})), y0, last_y));
  const int ty1 = std::min(last_y, within(std::ceil(std::max({ay, by, cy})), y0, last_y));
  const bool positive = area2 > 0;
  for (int row = ty0; row <= ty1; ++row) {
    const double py = row + 0.5;
    std::uint8_t* line = mask.data() + static_cast<std::size_t>(row - y0) * box_width;
    // Branch-free, so the columns are tested several at a time.
    if (positive) {
      MarkInside<true>(line + (tx0 - x0), tx0, tx1, py, ax, ay, bx, by, cx, cy);
    } else {
      MarkInside<false>(line + (tx0 - x0), tx0, tx1, py, ax, ay, bx, by, cx, cy);
    }
  }
  return area;
}

// Walks the bins from dark to bright until the running count reaches the wanted share, then
// returns the mean luminance of that bin. Counts of 2, 0, 6 and 2 with a fraction of 0.5 want 5
// pixels; the running count goes 2, 2, 8, so the third bin answers.
double FaceSample::Quantile(std::span<const std::int32_t> bin_counts,
                            std::span<const double> bin_luminance_sums, std::int32_t pixel_count,
                            double fraction) {
  const double wanted = static_cast<double>(pixel_count) * fraction;
  double running = 0;
  const std::size_t bins = std::min(bin_counts.size(), bin_luminance_sums.size());
  for (std::size_t i = 0; i < bins; ++i) {
    running += bin_counts[i];
    // The count test avoids dividing by an empty bin, which would otherwise happen for a fraction
    // of 0 when the first bin is empty.
    if (running >= wanted && bin_counts[i] > 0) return bin_luminance_sums[i] / bin_counts[i];
  }
  return 0;
}

// Returns one reading per region, in enum order. A region that lies outside the frame or covers no
// pixel centre keeps its default reading, so callers must look at the pixel count. Bad frame sizes
// and bad landmarks throw before any pixel is read.
std::vector<RegionReading> FaceSample::MeasureRegions(std::span<const std::uint8_t> frame,
                                                      int width, int height, int stride,
                                                      const LandmarkList& landmarks) {
  if (!CheckedFrameSize(width, height, stride, frame.size())) {
    throw std::invalid_argument("Invalid BGRA frame dimensions.");
  }
  if (landmarks.size() != kLandmarkCount) {
    throw core::ArgumentError("landmarks", "Expected 468 landmarks.");
  }
  // Non-finite coordinates have to be stopped here, because clamping does not remove a NaN and
  // converting one to int is undefined.
  for (const Point3f& p : landmarks) {
    if (!Finite(p.X) || !Finite(p.Y) || !Finite(p.Z)) {
      throw core::ArgumentError("landmarks", "Landmarks must be finite.");
    }
  }
  const auto& decode = util::LightingColour::DecodeTable();
  const auto& triangles = CanonicalFaceMesh::Triangles();
  std::vector<RegionReading> readings(kRegionCount);
  Bins bins;
  for (std::size_t r = 0; r < kRegionCount; ++r) {
    const auto& region_triangles = FaceRegions::Triangles()[r];
    float min_x = std::numeric_limits<float>::max(), min_y = min_x;
    float max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
    for (int n : region_triangles) {
      for (std::uint16_t v : triangles[static_cast<std::size_t>(n)]) {
        min_x = std::min(min_x, landmarks[v].X);
        max_x = std::max(max_x, landmarks[v].X);
        min_y = std::min(min_y, landmarks[v].Y);
        max_y = std::max(max_y, landmarks[v].Y);
      }
    }
    // Clamp in double before converting: a landmark far outside must not overflow an int.
    auto to_pixel = [](double v, int limit) {
      return static_cast<int>(std::clamp(v, -1.0, static_cast<double>(limit)));
    };
    // The limits -1 and width keep an off-screen region recognisable. In a frame 640 wide, a
    // region starting at 700 gives x0 = 640 and x1 = 639, and one ending at -5 gives x0 = 0 and x1
    // = -1; both are skipped below.
    const int x0 = to_pixel(std::max(0.0, std::floor(static_cast<double>(min_x))), width);
    const int x1 = to_pixel(std::min(width - 1.0, std::ceil(static_cast<double>(max_x))), width);
    const int y0 = to_pixel(std::max(0.0, std::floor(static_cast<double>(min_y))), height);
    const int y1 = to_pixel(std::min(height - 1.0, std::ceil(static_cast<double>(max_y))), height);
    if (x1 < x0 || y1 < y0) continue;
    const int box_width = x1 - x0 + 1;
    const int box_height = y1 - y0 + 1;
    std::vector<std::uint8_t> mask =
        Pool().Rent(static_cast<std::size_t>(box_width) * static_cast<std::size_t>(box_height));
    double triangle_area = 0;
    for (int n : region_triangles) {
      const Triangle& t = triangles[static_cast<std::size_t>(n)];
      triangle_area += FillTriangle(mask, x0, y0, box_width, box_height, At(landmarks, t[0]),
                                    At(landmarks, t[1]), At(landmarks, t[2]));
    }
    // The bins are shared by the regions in turn, so the previous totals must be cleared.
    bins = Bins{};
    std::int32_t n = 0, dark = 0, bright = 0;
    for (int row = 0; row < box_height; ++row) {
      const std::uint8_t* line = mask.data() + static_cast<std::size_t>(row) * box_width;
      const std::uint8_t* pixels =
          frame.data() + static_cast<std::size_t>(y0 + row) * static_cast<std::size_t>(stride) +
          static_cast<std::size_t>(x0) * 4;
      for (int col = 0; col < box_width; ++col) {
        if (!line[col]) continue;
        const std::uint8_t* px = pixels + static_cast<std::size_t>(col) * 4;
        // Bytes are stored blue first, while LinearRgb takes red first.
        const std::uint8_t blue = px[0], green = px[1], red = px[2];
        const util::LinearRgb colour{decode[red], decode[green], decode[blue]};
        const double y = colour.Y();
        // A luminance of 0.5 falls in bin 127. The clamp keeps a value that rounding pushes
        // slightly past 1 inside the arrays.
        const int bin = std::clamp(static_cast<int>(y * 255), 0, 255);
        ++bins.count[static_cast<std::size_t>(bin)];
        bins.colour[static_cast<std::size_t>(bin)] =
            bins.colour[static_cast<std::size_t>(bin)] + colour;
        bins.luminance[static_cast<std::size_t>(bin)] += y;
        // Dark clipping needs all three channels near zero, whereas one channel near the top is
        // enough for bright clipping, since that channel alone already distorts the colour.
        if (red <= 3 && green <= 3 && blue <= 3) ++dark;
        if (red >= 250 || green >= 250 || blue >= 250) ++bright;
        ++n;
      }
    }
    // Given back before the empty check, so a region without pixels does not lose its buffer.
    Pool().Return(std::move(mask));
    if (n == 0) continue;
    // Ranks between which pixels count towards the mean: the darkest and the brightest tenth are
    // left out, which keeps deep shadows and highlights from pulling the colour.
    const double low = 0.1 * n, high = 0.9 * n;
    util::LinearRgb weighted{};
    double weights = 0;
    double below = 0;
    for (std::size_t i = 0; i < 256; ++i) {
      if (bins.count[i] == 0) continue;
      const double lo = below;
      const double hi = below + bins.count[i];
      below = hi;
      // The part of the bin's rank range that lies within the limits. With 100 pixels the limits
      // are 10 and 90, so a bin holding ranks 5 to 25 weighs 25 - 10 = 15, and 15/20 of its colour
      // sum is added.
      const double weight = std::max(0.0, std::min(hi, high) - std::max(lo, low));
      if (weight > 0) {
        weighted = weighted + bins.colour[i] * (weight / bins.count[i]);
        weights += weight;
      }
    }
    RegionStatistics statistics;
    statistics.ShadowY = Quantile(bins.count, bins.luminance, n, 0.1);
    statistics.MedianY = Quantile(bins.count, bins.luminance, n, 0.5);
    statistics.HighlightY = Quantile(bins.count, bins.luminance, n, 0.9);
    statistics.DarkClippedFraction = static_cast<double>(dark) / n;
    statistics.BrightClippedFraction = static_cast<double>(bright) / n;
    // Marked pixels against the full triangle area: 600 pixels of an area of 1000 give 0.6. Pixel
    // rounding can push the ratio above 1, hence the cap, and the floor of 1 protects against tiny
    // areas.
    statistics.Coverage = std::min(1.0, n / std::max(1.0, triangle_area));
    // The weights add up to about 0.8 * n, which is above zero because empty regions have been
    // skipped.
    readings[r] = RegionReading{weighted * (1.0 / weights), n, statistics};
  }
  return readings;
}

double FaceSample::MeanY(const FaceSample& sample) {
  double sum = 0;
  int regions = 0;
  for (const RegionReading& reading : sample.Regions) {
    if (reading.PixelCount == 0) continue;
    sum += reading.Mean.Y();
    ++regions;
  }
  return regions == 0 ? 0 : sum / regions;
}

// Scores how well the model, turned by the given angles, matches the observed points under the
// best shift and scale. The least-squares error that remains is the observed spread minus s * s /
// t, and that spread is the same for every pose, so a larger score means a closer fit. Points must
// be in PoseModel order with y pointing up; extra ones are ignored.
double FaceSample::PoseFit(std::span<const Point2f> observed, double yaw_degrees,
                           double pitch_degrees, double distance) {
  const auto& model = PoseModel();
  const std::size_t count = std::min(model.size(), observed.size());
  const float yaw = static_cast<float>(yaw_degrees) * kPi / 180.0f;
  const float pitch = static_cast<float>(pitch_degrees) * kPi / 180.0f;
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const bool orthographic = !std::isfinite(distance) || distance == 0;
  const float d = static_cast<float>(distance);
  if (count == 0) return kLowest;
  // One pass: centring the model points changes the dot sum only by the mean model point times
  // the observed sum, and the squared lengths by n times the squared mean.
  double sum_x = 0, sum_y = 0, sum_squares = 0, dots = 0, observed_x = 0, observed_y = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Point3f& v = model[i];
    const float x1 = v.X * cy + v.Z * sy;
    const float z1 = -v.X * sy + v.Z * cy;
    const float y1 = v.Y * cp + z1 * sp;
    const float z2 = -v.Y * sp + z1 * cp;
    float px = x1, py = y1;
    if (!orthographic) {
      const float depth = d - z2;
      px = x1 / depth;
      py = y1 / depth;
    }
    sum_x += px;
    sum_y += py;
    sum_squares += static_cast<double>(px) * px + static_cast<double>(py) * py;
    dots += static_cast<double>(px) * observed[i].X + static_cast<double>(py) * observed[i].Y;
    observed_x += observed[i].X;
    observed_y += observed[i].Y;
  }
  const double n = static_cast<double>(count);
  const double mean_x = sum_x / n, mean_y = sum_y / n;
  const double s = dots - mean_x * observed_x - mean_y * observed_y;
  const double t = sum_squares - n * (mean_x * mean_x + mean_y * mean_y);
  // A negative s would need a negative scale, which is a mirrored fit, and t is zero when the
  // projected points coincide. Neither describes a real pose.
  return s > 0 && t > 0 ? s * s / t : kLowest;
}

// Searches yaw and pitch for several assumed camera distances and returns the best pose in
// degrees. Missing or non-finite points give NaN angles, which Assess reports as invalid geometry
// when they are stored in a sample.
HeadPose FaceSample::EstimateHeadPose(const LandmarkList& landmarks) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const PoseTerms& model = PoseModelTerms();
  // The last point read is landmark 116 * 4 = 464, so 465 landmarks are enough.
  if (landmarks.size() < (kPosePoints - 1) * 4 + 1) return {kNaN, kNaN};
  double mean_x = 0, mean_y = 0;
  for (std::size_t i = 0; i < kPosePoints; ++i) {
    const Point3f& p = landmarks[i * 4];
    if (!Finite(p.X) || !Finite(p.Y)) return {kNaN, kNaN};
    mean_x += p.X;
    // Image rows grow downwards while the model's y grows upwards, so y is negated here and again
    // below.
    mean_y += -p.Y;
  }
  mean_x /= static_cast<double>(kPosePoints);
  mean_y /= static_cast<double>(kPosePoints);
  ObservedPoints observed;
  for (std::size_t i = 0; i < kPosePoints; ++i) {
    const Point3f& p = landmarks[i * 4];
    // The mean is subtracted in double and the result then rounded to float, so a face far from
    // the frame origin loses little precision.
    const float x = static_cast<float>(p.X - mean_x);
    const float y = static_cast<float>(-p.Y - mean_y);
    observed.x[i] = x;
    observed.y[i] = y;
    observed.sum_x += x;
    observed.sum_y += y;
  }
  // Distances are in the units of the model, and infinity selects the projection without
  // perspective. Each distance starts its own search from a frontal pose.
  static constexpr double kDistances[] = {35, 50, 70, 100, std::numeric_limits<double>::infinity()};
  PoseGrid grid;
  double best_score = kLowest;
  HeadPose best{};
  for (double distance : kDistances) {
    double score = kLowest;
    double centre_yaw = 0, centre_pitch = 0;
    double step = 6;
    for (int level = 0; level < 4; ++level) {
      // The steps are 6, 1.5, 0.375 and about 0.094 degrees. The first level spans 60 degrees each
      // way; each later one spans four of its own steps, which is exactly one step of the level
      // before, so the neighbourhood of the previous best is covered.
      const int reach = level == 0 ? 10 : 4;
      grid.Fill(centre_yaw, centre_pitch, step, reach);
      grid.Score(model, observed, distance);
      // Scanned in the order the poses were laid out, so ties go to the same pose as before.
      const int side = 2 * reach + 1;
      // The scan moves the centre whenever it finds a better pose, so the offsets must be taken
      // from the values the grid was filled with.
      const double yaw0 = centre_yaw, pitch0 = centre_pitch;
      for (int k = -reach; k <= reach; ++k) {
        for (int l = -reach; l <= reach; ++l) {
          const double fit = grid.scores[static_cast<std::size_t>((k + reach) * side + l + reach)];
          // The best score carries over between levels, so a finer grid moves the centre only when
          // it truly improves on it.
          if (fit > score) {
            score = fit;
            centre_yaw = yaw0 + k * step;
            centre_pitch = pitch0 + l * step;
          }
        }
      }
      step *= 0.25;
    }
    if (score > best_score) {
      best_score = score;
      best = {centre_yaw, centre_pitch};
    }
  }
  return best;
}

// Collects all issues instead of stopping at the first, starting from those already recorded in
// the sample's quality. The sample itself is not changed.
FaceSampleIssue FaceSampleUsability::Assess(const FaceSample* sample) {
  if (sample == nullptr) return FaceSampleIssue::InvalidReading;
  FaceSampleIssue issues = sample->Quality ? sample->Quality->Issues : FaceSampleIssue::None;
  if (!Finite(sample->Confidence) || sample->Confidence < 0.5) {
    issues |= FaceSampleIssue::LowConfidence;
  }
  if (!Finite(sample->YawDegrees) || !Finite(sample->PitchDegrees) ||
      std::abs(sample->YawDegrees) > 30 || std::abs(sample->PitchDegrees) > 25) {
    issues |= FaceSampleIssue::InvalidGeometry;
  }
  // The per-region checks below assume a full set, so a wrong count ends the assessment with the
  // issues found so far.
  if (sample->Regions.size() != kRegionCount) return issues | FaceSampleIssue::PoorCoverage;
  for (const RegionReading& reading : sample->Regions) {
    if (reading.PixelCount < 1) issues |= FaceSampleIssue::PoorCoverage;
    const util::LinearRgb& m = reading.Mean;
    if (!Finite(m.R) || !Finite(m.G) || !Finite(m.B) || m.R < 0 || m.G < 0 || m.B < 0) {
      issues |= FaceSampleIssue::InvalidReading;
    }
    // Statistics are optional. Without them a region is judged by its pixel count and mean colour
    // alone.
    if (!reading.Statistics) continue;
    const RegionStatistics& s = *reading.Statistics;
    if (!Finite(s.Coverage) || s.Coverage < 0.75 || reading.PixelCount < 30) {
      issues |= FaceSampleIssue::PoorCoverage;
    }
    if (!Finite(s.DarkClippedFraction) || !Finite(s.BrightClippedFraction) ||
        s.BrightClippedFraction > 0.08) {
      issues |= FaceSampleIssue::Clipping;
    }
    // Percentiles must not fall as the fraction rises. Equal values pass, so an evenly lit region
    // is accepted.
    if (!Finite(s.ShadowY) || !Finite(s.MedianY) || !Finite(s.HighlightY) || s.ShadowY < 0 ||
        s.ShadowY > s.MedianY || s.MedianY > s.HighlightY) {
      issues |= FaceSampleIssue::InvalidReading;
    }
  }
  return issues;
}

// Rejects landmark sets that do not look like a face seen from the front or moderately turned.
// Cheap tests of size and position come first, and the triangle tests, which visit every region,
// come last.
bool FaceLandmarkGeometry::IsPlausible(const LandmarkList& landmarks, int frame_width,
                                       int frame_height) {
  if (landmarks.size() != kLandmarkCount || frame_width <= 0 || frame_height <= 0) return false;
  float min_x = std::numeric_limits<float>::max(), min_y = min_x;
  float max_x = std::numeric_limits<float>::lowest(), max_y = max_x;
  int outside = 0;
  for (const Point3f& p : landmarks) {
    if (!Finite(p.X) || !Finite(p.Y) || !Finite(p.Z)) return false;
    // Some points may leave the frame: the limit below is 468 / 20 = 23, so the 24th rejects the
    // set.
    if (p.X < 0 || p.X >= frame_width || p.Y < 0 || p.Y >= frame_height) ++outside;
    min_x = std::min(min_x, p.X);
    max_x = std::max(max_x, p.X);
    min_y = std::min(min_y, p.Y);
    max_y = std::max(max_y, p.Y);
  }
  const float w = max_x - min_x;
  const float h = max_y - min_y;
  if (w < 40 || h < 50) return false;
  const float ratio = w / h;
  if (ratio < 0.45f || ratio > 1.3f) return false;
  if (w > static_cast<float>(frame_width) || h > static_cast<float>(frame_height)) return false;
  if (outside > static_cast<int>(kLandmarkCount / 20)) return false;

  const Point3f& left = landmarks[33];
  const Point3f& right = landmarks[263];
  const double dx = static_cast<double>(right.X) - left.X;
  const double dy = static_cast<double>(right.Y) - left.Y;
  const double d = std::sqrt(dx * dx + dy * dy);
  // For a face 200 wide, the two points must be 50 to 160 apart. The last test limits the tilt of
  // the line between them to 30 degrees, where the vertical part is half the length.
  if (d < 0.25 * w || d > 0.8 * w || std::abs(dy) > 0.5 * d) return false;

  const Point3f& nose = landmarks[1];
  // With y growing downwards, landmark 1 has to lie below landmark 10 and above landmark 152,
  // which turns away upside-down faces.
  if (!(nose.Y > landmarks[10].Y && nose.Y < landmarks[152].Y)) return false;
  if (nose.X < std::min(left.X, right.X) || nose.X > std::max(left.X, right.X)) return false;

  const auto& triangles = CanonicalFaceMesh::Triangles();
  const auto& vertices = CanonicalFaceMesh::Vertices();
  const double box = static_cast<double>(w) * h;
  for (const auto& region_triangles : FaceRegions::Triangles()) {
    double area = 0, same_sign = 0;
    for (int n : region_triangles) {
      const Triangle& t = triangles[static_cast<std::size_t>(n)];
      const Point3f &a = landmarks[t[0]], &b = landmarks[t[1]], &c = landmarks[t[2]];
      const double cross = (static_cast<double>(b.X) - a.X) * (static_cast<double>(c.Y) - a.Y) -
                           (static_cast<double>(b.Y) - a.Y) * (static_cast<double>(c.X) - a.X);
      const Point3f &ma = vertices[t[0]], &mb = vertices[t[1]], &mc = vertices[t[2]];
      const double model = (static_cast<double>(mb.X) - ma.X) * (static_cast<double>(mc.Y) - ma.Y) -
                           (static_cast<double>(mb.Y) - ma.Y) * (static_cast<double>(mc.X) - ma.X);
      area += std::abs(cross) / 2;
      // Image y points down and model y up, so a triangle facing the right way has the opposite
      // sign to its model. An equal sign marks one that is flipped or folded over.
      if ((cross > 0 && model > 0) || (cross < 0 && model < 0)) same_sign += std::abs(cross) / 2;
    }
    // Each region needs at least 0.3 percent of the bounding box, 150 square pixels for a box of
    // 200 by 250, and at most a fifth of its area may be flipped.
    if (area < 0.003 * box || same_sign > 0.2 * area) return false;
  }
  return true;
}

// Root mean square landmark movement as a share of the previous face width, so the result does not
// depend on how large the face appears. If every point moves 3 right and 4 down, the movement is
// 5, and a width of 200 gives 0.025. Lists of the wrong length give infinity, which exceeds any
// finite limit.
double FaceLandmarkGeometry::MotionFraction(const LandmarkList& previous,
                                            const LandmarkList& current) {
  if (previous.size() != kLandmarkCount || current.size() != kLandmarkCount) {
    return std::numeric_limits<double>::infinity();
  }
  double sum = 0;
  float min_x = std::numeric_limits<float>::max();
  float max_x = std::numeric_limits<float>::lowest();
  for (std::size_t i = 0; i < kLandmarkCount; ++i) {
    const double dx = static_cast<double>(current[i].X) - previous[i].X;
    const double dy = static_cast<double>(current[i].Y) - previous[i].Y;
    sum += dx * dx + dy * dy;
    min_x = std::min(min_x, previous[i].X);
    max_x = std::max(max_x, previous[i].X);
  }
  const double rms = std::sqrt(sum / kLandmarkCount);
  // The floor of 1 pixel avoids dividing by zero when the previous points share one x.
  return rms / std::max(1.0, static_cast<double>(max_x) - min_x);
}

}  // namespace lumora::looks
