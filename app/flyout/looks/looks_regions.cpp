/*
 * Computes where region dots sit on the picture and tracks which dot is emphasised. LooksRegions
 * is stateless: projectedPoints maps outlines to view units, visiblePoints filters the result, and
 * value and from carry points to QML and back. The region's index is the key throughout, so it
 * must match the position in the snapshot's region list. LooksRegionHover holds the pointer state
 * separately, with setLeaving as the one place that starts or cancels the grace.
 */
#include "app/flyout/looks/looks_regions.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lumora::app {
namespace {

constexpr double kEdge = 7;

}  // namespace

FaceAdjustmentPoints LooksRegions::projectedPoints(const LightingTrackedFace& face, QSizeF view) {
  FaceAdjustmentPoints out;
  if (face.width <= 0 || face.height <= 0) return out;
  const double fw = static_cast<double>(face.width);
  const double fh = static_cast<double>(face.height);
  // The larger scale fills the view. A 200 by 100 frame in a 400 by 400 view gives a scale of 4, a
  // drawn size of 800 by 400 and an offset of -200 in x, so a point at (0.25, 0.5) lands at (0,
  // 200).
  const double s = std::max(view.width() / fw, view.height() / fh);
  const double wd = fw * s;
  const double hd = fh * s;
  const double ox = (view.width() - wd) / 2;
  const double oy = (view.height() - hd) / 2;
  for (qsizetype i = 0; i < face.regions.size(); ++i) {
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    bool any = false;
    for (const auto& outline : face.regions.at(i)) {
      for (const auto& point : outline) {
        // Outline points are fractions of the frame; an entry that is not an x and y pair is
        // skipped.
        if (point.size() != 2) continue;
        const double x = ox + point.at(0) * wd;
        const double y = oy + point.at(1) * hd;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        any = true;
      }
    }
    if (!any || !(minX < maxX) || !(minY < maxY)) continue;
    // The diameter is the side of a square with the box's area: a 40 by 10 box gives 20.
    out[i] = FaceAdjustmentPoint{QPointF((minX + maxX) / 2, (minY + maxY) / 2),
                                 std::sqrt((maxX - minX) * (maxY - minY))};
  }
  return out;
}

FaceAdjustmentPoints LooksRegions::visiblePoints(const FaceAdjustmentPoints& points,
                                                 const QList<LightingRegion>& regions,
                                                 QSizeF view) {
  FaceAdjustmentPoints out;
  for (const auto& [index, point] : points) {
    // The face may carry more outlines than the snapshot has regions, so the index is checked
    // before the lookup.
    if (index < 0 || index >= regions.size() || !regions.at(index).interactive) continue;
    const QPointF c = point.centre;
    // The limits are inclusive: in a view 100 wide, centres from 7 to 93 stay.
    if (c.x() < kEdge || c.x() > view.width() - kEdge) continue;
    if (c.y() < kEdge || c.y() > view.height() - kEdge) continue;
    out[index] = point;
  }
  return out;
}

std::optional<QPointF> LooksRegions::hintAnchor(const FaceAdjustmentPoints& points, QSizeF view) {
  std::optional<QPointF> lowest;
  for (const auto& [index, point] : points) {
    if (!lowest || point.centre.y() > lowest->y()) lowest = point.centre;
  }
  if (!lowest) return std::nullopt;
  const double w = view.width();
  const double h = view.height();
  // A dot that passed visiblePoints lies at least kEdge above the bottom, so adding kEdge keeps
  // the fraction at 1 or less.
  return QPointF(w > 0 ? lowest->x() / w : 0, h > 0 ? (lowest->y() + kEdge) / h : 0);
}

QVariantMap LooksRegions::value(const FaceAdjustmentPoints& points) {
  QVariantMap out;
  for (const auto& [index, point] : points) {
    out.insert(QString::number(index), QVariantMap{{QStringLiteral("x"), point.centre.x()},
                                                   {QStringLiteral("y"), point.centre.y()},
                                                   {QStringLiteral("diameter"), point.diameter}});
  }
  return out;
}

FaceAdjustmentPoints LooksRegions::from(const QVariantMap& value) {
  FaceAdjustmentPoints out;
  for (auto it = value.begin(); it != value.end(); ++it) {
    bool ok = false;
    const qint64 index = it.key().toLongLong(&ok);
    // Keys that are not whole numbers are dropped, while a missing coordinate or diameter reads as
    // 0.
    if (!ok) continue;
    const QVariantMap p = it.value().toMap();
    out[index] = FaceAdjustmentPoint{
        QPointF(p.value(QStringLiteral("x")).toDouble(), p.value(QStringLiteral("y")).toDouble()),
        p.value(QStringLiteral("diameter")).toDouble()};
  }
  return out;
}

void LooksRegionHover::setStore(LooksLightingStore* store) {
  if (store_ == store) return;
  store_ = store;
  emit changed();
}

void LooksRegionHover::setFocusedRegion(int region) {
  if (focused_ == region) return;
  focused_ = region;
  emit changed();
}

void LooksRegionHover::enter(int region) {
  // Cancels the grace even when the pointer returns to the same dot, which would otherwise lose
  // its hover when the timer ends.
  setLeaving(-1);
  if (hovered_ == region) return;
  hovered_ = region;
  emit changed();
}

void LooksRegionHover::leave(int region) {
  // hovered_ stays set during the grace, so emphasised keeps returning this dot. If the pointer
  // has already entered another dot, the late leave is ignored.
  if (hovered_ == region) setLeaving(region);
}

void LooksRegionHover::gone(int region) {
  if (hovered_ != region) return;
  setLeaving(-1);
  hovered_ = -1;
  emit changed();
}

int LooksRegionHover::emphasised(int selectedRegion) const {
  if (hovered_ >= 0) return hovered_;
  if (focused_ >= 0) return focused_;
  return selectedRegion;
}

void LooksRegionHover::setLeaving(int region) {
  if (leaving_ == region) return;
  leaving_ = region;
  // Leaving, returning and leaving again takes numbers 1, 2 and 3. The first timer would still
  // find the same region leaving, and only the number stops it from ending the second grace early.
  const uint64_t grace = ++grace_;
  emit changed();
  if (region < 0) return;
  auto expire = [this, grace, region] {
    if (grace != grace_ || leaving_ != region) return;
    leaving_ = -1;
    hovered_ = -1;
    emit changed();
  };
  LooksClock* clock = store_ != nullptr ? store_->clock() : nullptr;
  if (clock != nullptr) {
    clock->after(kGraceMs, this, expire);
  } else {
    QTimer::singleShot(std::chrono::milliseconds(kGraceMs), this, expire);
  }
}

}  // namespace lumora::app
