/*
 * Keeps one brightness figure together with the target it was measured for. Lower takes it from
 * usable samples, averaged over the regions that target sets, and Capped applies it as one common
 * factor, so the regions keep their proportions.
 */
#include "engine/looks/control/brightness_ceiling.h"

#include <algorithm>

namespace lumora::looks {

namespace {

constexpr int kRegions = static_cast<int>(kRegionCount);

// Mean luminance of the sample over the regions the target asks for; none without such a region.
std::optional<double> PresentMeanY(const LightingTarget& target, const FaceSample& sample) {
  double sum = 0;
  int count = 0;
  for (int i = 0; i < kRegions && i < static_cast<int>(sample.Regions.size()); ++i) {
    if (!target.Regions || i >= static_cast<int>(target.Regions->size()) || !(*target.Regions)[i]) {
      continue;
    }
    sum += sample.Regions[i].Mean.Y();
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / count;
}

}  // namespace

LightingTarget BrightnessCeiling::Capped(const LightingTarget& target) const {
  if (!target_ || !(*target_ == target) || !target.Regions) return target;
  double sum = 0;
  int count = 0;
  for (const auto& r : *target.Regions) {
    if (!r) continue;
    sum += r->Y;
    ++count;
  }
  // Regions of 0.4 and 0.2 have a mean of 0.3, so a ceiling of 0.2 gives the factor 2/3 and
  // regions of about 0.267 and 0.133.
  if (count == 0 || !(ceiling_ < sum / count)) return target;
  const double f = ceiling_ / (sum / count);
  LightingTarget capped = target;
  for (auto& r : *capped.Regions) {
    if (!r) continue;
    r->Y *= f;
    if (r->HighlightLimit) *r->HighlightLimit *= f;
  }
  return capped;
}

void BrightnessCeiling::Lower(const LightingTarget& target,
                              const std::vector<FaceSample>& samples) {
  double c = 0;
  for (const FaceSample& s : samples) {
    if (FaceSampleUsability::Assess(s) != FaceSampleIssue::None) continue;
    if (const std::optional<double> y = PresentMeanY(target, s)) c = std::max(c, *y);
  }
  // Zero means that no sample counted; an earlier ceiling, even one of another target, then stays
  // in force.
  if (c <= 0) return;
  if (target_ && *target_ == target) c = std::min(c, ceiling_);
  target_ = target;
  ceiling_ = c;
}

}  // namespace lumora::looks
