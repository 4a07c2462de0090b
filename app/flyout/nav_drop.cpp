#include "app/flyout/nav_drop.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace lumora::app {

void NavDropCoordinator::setRows(QList<QString> order, QHash<QString, NavRow> rowsById) {
  order_ = std::move(order);
  rowsById_ = std::move(rowsById);
}

bool NavDropCoordinator::draggedIsFolder() const {
  if (!draggingId_) return false;
  const auto it = rowsById_.constFind(*draggingId_);
  return it != rowsById_.cend() && it->kind == NavRow::Kind::group;
}

QList<QString> NavDropCoordinator::currentSnapshot() const {
  const auto folding = draggedIsFolder() ? draggingId_ : std::nullopt;
  return NavGeometry::snapshotIds(NavGeometry::order(order_, folding, rowsById_), draggingId_,
                                  placeholderShown_, placeholderBeforeId_);
}

void NavDropCoordinator::applyIfChanged(bool animating) {
  const QList<QString> ids = currentSnapshot();
  if (ids != view_.shownIds()) view_.show(ids, animating);
  view_.refreshPlaceholder();
}

void NavDropCoordinator::applyBaseSnapshot(bool animating) {
  placeholderShown_ = draggingId_.has_value();
  placeholderBeforeId_ = draggingId_;
  placeholderDrawsMarker_ = false;
  applyIfChanged(animating);
}

bool NavDropCoordinator::begin(const QString& key, const QRectF& item, double headHeight,
                               QPointF start) {
  if (!isDraggableRow(key) || !view_.shownIds().contains(key)) return false;
  draggingId_ = key;
  request_.reset();
  decision_ = {};
  highlightRowId_.reset();
  draggingHeight_ = std::ceil(std::max(0.0, headHeight));
  const CardSegment segment = CardSegment::of(order_, rowsById_).value(key);
  reach_ = segment.kind == CardSegment::Kind::member ? kMemberReach : 0;
  const QRectF home(item.x(), item.y(), item.width(), draggingHeight_);
  homeSpan_ = std::pair(home.top(), home.bottom());
  ghost_ = {start.y() - (home.top() - reach_ - kShadowMargin),
            home.bottom() + kShadowMargin - start.y(), home.center().x() - start.x()};
  request_ = NavDropRequest{CoreNavZone::onRow, key, CoreNavBand::above};
  if (engine_.decide) decision_ = engine_.decide(key, *request_);
  setHighlight(std::nullopt);
  placeholderShown_ = true;
  placeholderBeforeId_ = key;
  placeholderDrawsMarker_ = true;
  applyIfChanged(true);
  return true;
}

std::optional<NavDropCoordinator::Resolved> NavDropCoordinator::resolve(int item) const {
  const QList<QString> ids = view_.shownIds();
  if (item < 0 || item >= ids.size()) return std::nullopt;
  const QString& key = ids[item];
  const auto row = rowsById_.constFind(key);
  if (key == NavGeometry::kPlaceholderId || row == rowsById_.cend()) return std::nullopt;
  const auto frame = view_.frame(item);
  if (!frame) return std::nullopt;
  return Resolved{key, *row, *frame};
}

std::optional<std::pair<QString, QRectF>> NavDropCoordinator::folderArea(const QString& key) const {
  const QList<QString> keys = NavGeometry::folderRows(key, order_, rowsById_);
  const QList<QString> ids = view_.shownIds();
  std::optional<QRectF> area;
  for (const QString& k : keys) {
    const qsizetype at = ids.indexOf(k);
    if (at < 0) continue;
    const auto frame = view_.frame(static_cast<int>(at));
    if (!frame) continue;
    area = area ? area->united(*frame) : *frame;
  }
  if (!area) return std::nullopt;
  return std::pair(keys.first(), *area);
}

bool NavDropCoordinator::retarget(QPointF p) {
  if (!draggingId_) return false;
  const QList<QString> ids = view_.shownIds();
  DropZone zone = DropZone::belowAll();
  if (const auto under = view_.itemAt(p)) {
    zone = DropZone::onRow(*under);
  } else {
    ListBounds bounds;
    if (!ids.isEmpty()) {
      const auto first = view_.frame(0);
      const auto last = view_.frame(static_cast<int>(ids.size() - 1));
      if (first && last) bounds = std::pair(first->top(), std::max(first->top(), last->bottom()));
    }
    zone = NavGeometry::zone(p, view_.visibleItems(), bounds);
  }

  if (homeSpan_) {
    if (p.y() >= homeSpan_->first && p.y() <= homeSpan_->second) return true;
    homeSpan_.reset();
  }

  const bool folder = draggedIsFolder();
  const auto belowAll = NavDropRequest{CoreNavZone::belowAll, {}, CoreNavBand::below};
  if (zone.namesItem() && zone.item < ids.size() && ids[zone.item] == NavGeometry::kPlaceholderId) {
    const auto gap = view_.frame(zone.item);
    if (!gap) return true;
    const int i = zone.item;
    if (!folder && i >= 1 && NavGeometry::endsFolder(ids[i - 1], ids, rowsById_)) {
      const bool lowest = p.y() >= gap->bottom() - 0.2 * gap->height();
      aim({lowest ? CoreNavZone::belowFolder : CoreNavZone::besideRow, ids[i - 1],
           CoreNavBand::below});
    } else if (i + 1 < ids.size()) {
      aim({CoreNavZone::besideRow, ids[i + 1], CoreNavBand::above});
    } else {
      aim(belowAll);
    }
    return true;
  }

  // A folder is never aimed into another folder: it goes before or after the whole of it.
  if (folder && zone.namesItem()) {
    if (const auto row = resolve(zone.item)) {
      if (const auto area = folderArea(row->key)) {
        aim({CoreNavZone::onRow, area->first,
             p.y() < area->second.center().y() ? CoreNavBand::above : CoreNavBand::below});
        return true;
      }
    }
  }

  switch (zone.kind) {
    case DropZone::Kind::aboveAll:
      aim({CoreNavZone::aboveAll, {}, CoreNavBand::above});
      break;
    case DropZone::Kind::belowAll:
      aim(belowAll);
      break;
    case DropZone::Kind::besideRow: {
      const auto row = resolve(zone.item);
      if (!row) {
        aim(belowAll);
        break;
      }
      const QRectF& f = row->frame;
      const bool isLight = row->row.kind == NavRow::Kind::light;
      if (!folder && f.height() > 0 && NavGeometry::isLastVisibleMember(row->key, ids, rowsById_) &&
          p.y() >= f.bottom() - 0.2 * f.height()) {
        aim({CoreNavZone::belowFolder, row->key, CoreNavBand::below});
        break;
      }
      const double split = isLight || row->row.collapsed
                               ? f.center().y()
                               : f.top() + 0.5 * std::min(f.height(), kHeadHeight);
      aim({CoreNavZone::besideRow, row->key,
           p.y() < split ? CoreNavBand::above : CoreNavBand::below});
      break;
    }
    case DropZone::Kind::onRow: {
      const auto row = resolve(zone.item);
      if (!row) {
        aim(belowAll);
        break;
      }
      const QRectF& f = row->frame;
      CoreNavZone target = CoreNavZone::onRow;
      CoreNavBand band = CoreNavBand::middle;
      if (row->row.kind == NavRow::Kind::light) {
        if (folder) {
          band = NavGeometry::band(p.y(), f, false);
        } else if (f.height() > 0 && NavGeometry::isLastVisibleMember(row->key, ids, rowsById_)) {
          const double lowest = f.bottom() - 0.2 * f.height();
          if (p.y() >= lowest) {
            target = CoreNavZone::belowFolder;
            band = CoreNavBand::below;
          } else {
            band = p.y() < (lowest + f.top()) / 2 ? CoreNavBand::above : CoreNavBand::below;
          }
        } else {
          band = NavGeometry::band(p.y(), f, !row->row.member);
        }
      } else if (row->row.collapsed) {
        band = NavGeometry::band(p.y(), f, true);
      } else {
        band = p.y() < f.top() + 0.5 * std::min(f.height(), kHeadHeight) ? CoreNavBand::above
                                                                         : CoreNavBand::below;
      }
      aim({target, row->key, band});
      break;
    }
  }
  return true;
}

void NavDropCoordinator::aim(const NavDropRequest& request) {
  if (!draggingId_) return;
  const CoreNavDecision decision =
      engine_.decide ? engine_.decide(*draggingId_, request) : CoreNavDecision{};
  if (decision.hint == CoreNavHint::none) {
    clearTarget();
    return;
  }
  request_ = request;
  decision_ = decision;
  if (!decision.highlight.isEmpty()) {
    // A drop onto that row: the gap keeps still and loses its marker.
    setHighlight(decision.highlight);
    placeholderDrawsMarker_ = false;
    view_.refreshPlaceholder();
    return;
  }
  setHighlight(std::nullopt);
  const auto folding = draggedIsFolder() ? draggingId_ : std::nullopt;
  QList<QString> shownKeys = NavGeometry::order(order_, folding, rowsById_);
  shownKeys.removeAll(*draggingId_);
  const QSet<QString> shown(shownKeys.cbegin(), shownKeys.cend());
  placeholderBeforeId_ = NavGeometry::gapAnchor(decision.mark, decision.markBelow, order_, shown);
  placeholderShown_ = true;
  placeholderDrawsMarker_ = true;
  applyIfChanged(true);
}

void NavDropCoordinator::setHighlight(const std::optional<QString>& key) {
  if (key == highlightRowId_) return;
  const auto old = std::exchange(highlightRowId_, key);
  if (old) view_.reconfigure(*old);
  if (key) view_.reconfigure(*key);
}

void NavDropCoordinator::clearTarget() {
  request_.reset();
  decision_ = {};
  setHighlight(std::nullopt);
  if (view_.shownIds().contains(NavGeometry::kPlaceholderId)) applyBaseSnapshot(true);
}

void NavDropCoordinator::exited() {
  clearTarget();
  applyBaseSnapshot(true);
}

bool NavDropCoordinator::perform() {
  if (!draggingId_ || !request_) return false;
  if (!engine_.changes || !engine_.changes()) return false;
  if (engine_.holdFolderDrawers) engine_.holdFolderDrawers();
  return engine_.perform && engine_.perform(*draggingId_, *request_);
}

void NavDropCoordinator::ended() {
  setHighlight(std::nullopt);
  draggingId_.reset();
  homeSpan_.reset();
  applyBaseSnapshot(true);
  request_.reset();
  decision_ = {};
  draggingHeight_ = 40;
  reach_ = 0;
}

std::optional<QString> NavDropCoordinator::folderName(const QString& groupId) const {
  for (const NavRow& row : rowsById_) {
    if (row.kind == NavRow::Kind::group && row.id == groupId) return row.name;
  }
  return std::nullopt;
}

std::optional<DropHint> NavDropCoordinator::hint(
    const CoreNavDecision& decision,
    const std::function<std::optional<QString>(const QString&)>& folderName) {
  const QString plus = QStringLiteral("folder.badge.plus");
  switch (decision.hint) {
    case CoreNavHint::none:
      return std::nullopt;
    case CoreNavHint::createGroup:
      return DropHint{QStringLiteral("Drop to create light group"), plus};
    case CoreNavHint::addToGroup:
      return DropHint{QStringLiteral("Add to group"), plus};
    case CoreNavHint::moveToGroup: {
      const auto name = folderName ? folderName(decision.landing) : std::nullopt;
      return DropHint{name ? QStringLiteral("Move to ") + *name : QStringLiteral("Move to group"),
                      plus};
    }
    case CoreNavHint::removeFromGroup:
      return DropHint{QStringLiteral("Remove from group"), QStringLiteral("folder.badge.minus")};
    case CoreNavHint::moveHere:
      return DropHint{QStringLiteral("Move here"), QStringLiteral("arrow.up.arrow.down")};
  }
  return std::nullopt;
}

std::optional<DropHint> NavDropCoordinator::currentHint() const {
  if (!draggingId_) return std::nullopt;
  return hint(decision_, [this](const QString& id) { return folderName(id); });
}

QRectF NavDropCoordinator::hintFrame(QPointF p, const QRectF& v, QSizeF size) const {
  const double w = size.width();
  const double h = size.height();
  const double x = std::max(std::min(p.x() + ghost_.centre - w / 2, v.right() - w), v.left());
  double y = p.y() + ghost_.below + 4;
  if (y + h > v.bottom()) {
    const double above = p.y() - ghost_.above - 4 - h;
    y = above >= v.top() ? above : std::max(v.top(), v.bottom() - h);
  }
  return {x, y, w, h};
}

}  // namespace lumora::app
