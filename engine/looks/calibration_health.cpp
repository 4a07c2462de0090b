/*
 * Scores how well the change between two face samples follows the predicted one. Observe asks
 * Matches about the pair and, on a mismatch, asks again from the confirming sample before the
 * count moves. Pairs that cannot be judged leave the count alone, and Reason derives its message
 * from it.
 */
#include "engine/looks/calibration_health.h"

#include <algorithm>
#include <cmath>

#include "engine/looks/face_readings.h"

namespace lumora::looks {
namespace {

using util::LinearRgb;

bool Moving(const std::optional<CameraControlStatus>& status) {
  return status && status->State == CameraControlState::Automatic;
}

double NormOf(const LinearRgb& c) { return CalibrationHealth::Norm(c.R, c.G, c.B); }

}  // namespace

std::string CalibrationHealth::Reason() const {
  return count_ > 2 ? "Your lighting seems to have changed since the last measurement." : "";
}

double CalibrationHealth::Norm(double x, double y, double z) {
  return std::abs(x) + std::abs(y) + std::abs(z);
}

bool CalibrationHealth::SameCameraState(const std::optional<CameraSampleMetadata>& a,
                                        const std::optional<CameraSampleMetadata>& b) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  if (a->Identity != b->Identity || a->Controls != b->Controls) return false;
  // An automatic control may have moved between the two samples even when it reports the same.
  if (a->Controls && (Moving(a->Controls->Exposure) || Moving(a->Controls->WhiteBalance))) {
    return false;
  }
  return true;
}

std::pair<bool, bool> CalibrationHealth::Matches(const FaceSample& a, const FaceSample& b,
                                                 const RgbList& pa, const RgbList& pb,
                                                 double noise) {
  constexpr std::pair<bool, bool> kNotJudged{false, false};
  if (FaceSampleUsability::Assess(a) != FaceSampleIssue::None ||
      FaceSampleUsability::Assess(b) != FaceSampleIssue::None) {
    return kNotJudged;
  }
  if (!FaceReadings::AreSameSubject(a, b) || !FaceReadings::SamePose(a, b)) return kNotJudged;
  if (!SameCameraState(a.Camera, b.Camera)) return kNotJudged;
  if (a.Regions.size() < kRegionCount || b.Regions.size() < kRegionCount ||
      pa.size() < kRegionCount || pb.size() < kRegionCount) {
    return kNotJudged;
  }
  for (const FaceSample* s : {&a, &b}) {
    for (std::size_t i = 0; i < kRegionCount; ++i) {
      const auto& st = s->Regions[i].Statistics;
      if (st && st->BrightClippedFraction > 0.01) return kNotJudged;
    }
  }
  LinearRgb p[kRegionCount], o[kRegionCount], pm{}, om{};
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    p[i] = pb[i] - pa[i];
    o[i] = b.Regions[i].Mean - a.Regions[i].Mean;
    pm = pm + p[i];
    om = om + o[i];
  }
  // 0.2 turns the sums into means for five regions, so it must change together with kRegionCount.
  pm = pm * 0.2;
  om = om * 0.2;
  double d = 0, e = 0;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    d += NormOf(p[i] - pm);
    e += NormOf((o[i] - om) - (p[i] - pm));
  }
  // The prediction must differ enough between regions to stand out: noise 0.001 requires d of at
  // least 0.03. The negated comparison also rejects NaN, and d is above zero for the division
  // below.
  if (!(d >= std::max(0.02, 30 * noise))) return kNotJudged;
  double ya = 0, yb = 0;
  for (std::size_t i = 0; i < kRegionCount; ++i) {
    ya += a.Regions[i].Mean.Y();
    yb += b.Regions[i].Mean.Y();
  }
  const double r = yb / std::max(1e-9, ya);
  if (std::abs(r - 1) > 0.03) {
    const double limit = std::max(0.008, 4 * noise);
    bool uniform = true;
    for (std::size_t i = 0; i < kRegionCount && uniform; ++i) {
      uniform = NormOf(b.Regions[i].Mean - r * a.Regions[i].Mean) < limit;
    }
    // Every region scaled by the same factor, say 1.1, looks like an overall brightness change and
    // says nothing about the prediction.
    if (uniform) return kNotJudged;
  }
  // With d 0.10, an error of 0.05 gives 0.5 and matches; 0.06 gives 0.6 and does not.
  return {true, e / d <= 0.55};
}

bool CalibrationHealth::Observe(const FaceSample& before, const FaceSample& after,
                                const RgbList& pa, const RgbList& pb, bool skip,
                                const std::optional<FaceSample>& confirm, double noise) {
  if (skip) return false;
  const auto [judged, matches] = Matches(before, after, pa, pb, noise);
  if (!judged) return false;
  if (!matches) {
    if (!confirm || !SameCameraState(before.Camera, confirm->Camera)) return false;
    // Noise relative to the face's brightness: 0.002 at a mean of 0.4 allows 0.005. The floor
    // avoids dividing by zero on a black sample.
    const double tolerance = noise / std::max(0.001, FaceSample::MeanY(before));
    if (!FaceReadings::AreStable(before, *confirm, tolerance)) return false;
    const auto [judged2, matches2] = Matches(*confirm, after, pa, pb, noise);
    if (!judged2 || matches2) return false;
  }
  // Matches pay mismatches back one for one; from the cap of 6, four matches reach 2 and clear the
  // message.
  count_ = std::clamp(count_ + (matches ? -1 : 1), 0, kMaxCount);
  return true;
}

}  // namespace lumora::looks
