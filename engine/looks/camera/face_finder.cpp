/*
 * Turns a camera frame into face boxes in three stages: the frame is shrunk into a fixed planar
 * input, the model runs on it, and its raw outputs are decoded and thinned out. The scale that
 * FillInput returns has to travel with that frame's outputs, because Decode divides by it to get
 * back to frame pixels. The input buffer is a member reused between frames, so one call must
 * finish before the next begins.
 */
#include "engine/looks/camera/face_finder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumora::looks {
namespace {

constexpr float kMinScore = 0.7f;
constexpr double kMaxOverlap = 0.3;
constexpr int kStrides[] = {8, 16, 32};

}  // namespace

YuNetFaceFinder::YuNetFaceFinder(std::shared_ptr<IYuNetModel> model)
    : model_(std::move(model)), input_(3 * kPlane, 0.0f) {
  if (!model_) throw std::invalid_argument("A face finder needs a detection model");
}

double YuNetFaceFinder::FillInput(const CameraBitmap& bitmap) {
  const int width = bitmap.PixelWidth();
  const int height = bitmap.PixelHeight();
  if (width <= 0 || height <= 0) throw std::invalid_argument("Empty camera frame");
  // The longer edge decides, and the cap at 1 prevents enlarging: 1280 × 720 gets 0.5 and becomes
  // 640 × 360, while 320 × 240 keeps its size.
  const double s = std::min(1.0, static_cast<double>(kInputSize) / std::max(width, height));
  // nearbyint rounds halves to even in the default rounding mode.
  const int scaled_w = std::max(1, static_cast<int>(std::nearbyint(width * s)));
  const int scaled_h = std::max(1, static_cast<int>(std::nearbyint(height * s)));
  const auto pixels =
      resampler_.Resample(*bitmap.Bitmap(), width * 4, 0, 0, width, height, scaled_w, scaled_h);
  // Clears what a larger earlier frame left to the right of and below the new image; the loops
  // below write only the scaled area.
  std::fill(input_.begin(), input_.end(), 0.0f);
  for (int row = 0; row < scaled_h; ++row) {
    const float* src = pixels.data() + static_cast<std::size_t>(row) * scaled_w * 3;
    for (int col = 0; col < scaled_w; ++col) {
      const std::size_t at = static_cast<std::size_t>(row) * kInputSize + col;
      for (int c = 0; c < 3; ++c) input_[c * kPlane + at] = src[col * 3 + c];
    }
  }
  return static_cast<double>(scaled_w) / width;
}

// No face gives an empty vector, never nullopt. The coroutine holds only a reference to the
// bitmap, so the caller must keep it alive until the task is done.
core::Task<std::optional<std::vector<FaceBounds>>> YuNetFaceFinder::FindAsync(
    const CameraBitmap& bitmap) {
  const double scale = FillInput(bitmap);
  co_return Decode(model_->Run(input_), scale);
}

std::vector<FaceBounds> YuNetFaceFinder::Decode(const std::vector<std::vector<float>>& outputs,
                                                double scale) {
  if (outputs.size() < 9) throw std::runtime_error("The face detector gave too few outputs");
  std::vector<FaceDetection> found;
  for (int i = 0; i < 3; ++i) {
    const int stride = kStrides[i];
    const int columns = kInputSize / stride;
    const auto& cls = outputs[i];
    const auto& obj = outputs[i + 3];
    const auto& box = outputs[i + 6];
    // The shortest of the three lists bounds the loop, so short model outputs can't cause a read
    // past their end.
    const std::size_t anchors = std::min({cls.size(), obj.size(), box.size() / 4});
    for (std::size_t j = 0; j < anchors; ++j) {
      const float score =
          std::sqrt(std::clamp(cls[j], 0.0f, 1.0f) * std::clamp(obj[j], 0.0f, 1.0f));
      // A NaN score is not below the limit, so test for acceptance instead.
      if (!(score >= kMinScore)) continue;
      // Anchors run row by row. At stride 8, j = 814 is row 10, column 14; offsets 0.5 and 0 give
      // the centre (116, 80), and size deltas of ln 4 give 32 input pixels, so at scale 0.5 the
      // box is (200, 128, 64, 64).
      const int row = static_cast<int>(j) / columns;
      const int col = static_cast<int>(j) - row * columns;
      const float* d = box.data() + 4 * j;
      const double cx = (d[0] + col) * stride;
      const double cy = (d[1] + row) * stride;
      const double w = std::exp(static_cast<double>(d[2])) * stride;
      const double h = std::exp(static_cast<double>(d[3])) * stride;
      const FaceBounds b{static_cast<float>((cx - w / 2) / scale),
                         static_cast<float>((cy - h / 2) / scale), static_cast<float>(w / scale),
                         static_cast<float>(h / scale)};
      found.push_back({score, b});
    }
  }
  return Suppress(std::move(found));
}

std::vector<FaceBounds> YuNetFaceFinder::Suppress(std::vector<FaceDetection> detections) {
  // A NaN score would break the sort's ordering and a NaN box every overlap test.
  std::erase_if(detections, [](const FaceDetection& d) {
    return !std::isfinite(d.Score) || !std::isfinite(d.Box.X) || !std::isfinite(d.Box.Y) ||
           !std::isfinite(d.Box.Width) || !std::isfinite(d.Box.Height);
  });
  std::sort(detections.begin(), detections.end(),
            [](const FaceDetection& a, const FaceDetection& b) { return a.Score > b.Score; });
  std::vector<FaceBounds> kept;
  // Each box is compared only with the kept ones, so a box that overlaps nothing but a dropped one
  // survives.
  for (const auto& d : detections) {
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const FaceBounds& k) {
      return Overlap(d.Box, k) > kMaxOverlap;
    });
    if (!overlaps) kept.push_back(d.Box);
  }
  return kept;
}

double YuNetFaceFinder::Overlap(const FaceBounds& a, const FaceBounds& b) {
  const double left = std::max<double>(a.X, b.X);
  const double top = std::max<double>(a.Y, b.Y);
  const double right =
      std::min<double>(static_cast<double>(a.X) + a.Width, static_cast<double>(b.X) + b.Width);
  const double bottom =
      std::min<double>(static_cast<double>(a.Y) + a.Height, static_cast<double>(b.Y) + b.Height);
  // Each factor is clamped before multiplying; boxes apart on both axes would otherwise turn two
  // negatives into a positive area.
  const double inter = std::max(0.0, right - left) * std::max(0.0, bottom - top);
  const double uni =
      static_cast<double>(a.Width) * a.Height + static_cast<double>(b.Width) * b.Height - inter;
  return uni > 0 ? inter / uni : 0.0;
}

}  // namespace lumora::looks
