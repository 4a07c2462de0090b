#include "app/flyout/nav_list.h"

#include <QSet>
#include <QTimer>
#include <utility>

#include "app/flyout/nav_reload.h"
#include "app/stores/reduce_motion.h"

namespace lumora::app {
namespace {

QString segmentName(const CardSegment& s) {
  switch (s.kind) {
    case CardSegment::Kind::head:
      return QStringLiteral("head");
    case CardSegment::Kind::member:
      return s.last ? QStringLiteral("memberLast") : QStringLiteral("member");
    case CardSegment::Kind::whole:
      break;
  }
  return QStringLiteral("whole");
}

}  // namespace

NavList::NavList(NavRowModel& rows, const NativeLib& lib, QObject* parent)
    : QAbstractListModel(parent),
      rows_(rows),
      lib_(lib),
      nav_(*this, NavDropCoordinator::Engine{
                      // The plan of the whole drop is read only at the drop: the pointer's
                      // moves ask for the decision alone.
                      [this](const QString& dragged, const NavDropRequest& r) {
                        return lib_.navDropDecide(dragged, r.zone, r.over, r.band, false);
                      },
                      [this] { return lib_.navDropChanges(); },
                      [this](const QString& dragged, const NavDropRequest& r) {
                        const bool done =
                            lib_.navDropPerform(dragged, r.zone, r.over, r.band).has_value();
                        if (done) {
                          if (onDropPerformed) onDropPerformed();
                        } else {
                          // No new rows follow a refused drop, so nothing else would let the
                          // folders' drawers go.
                          release(QList<QString>(heldDrawers_.cbegin(), heldDrawers_.cend()));
                        }
                        return done;
                      },
                      [this] { holdFolderDrawers(); }}) {
  connect(&rows_, &QAbstractItemModel::modelReset, this, &NavList::takeRows);
  takeRows();
}

int NavList::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant NavList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= ids_.size()) return {};
  const QString& key = ids_[index.row()];
  const bool gap = key == NavGeometry::kPlaceholderId;
  const NavRow row = byKey_.value(key);
  switch (role) {
    case KeyRole:
      return key;
    case IdRole:
      return gap ? key : row.id;
    case IsGroupRole:
      return !gap && row.kind == NavRow::Kind::group;
    case Qt::DisplayRole:
    case NameRole:
      return row.name;
    case MemberCountRole:
      return row.memberCount;
    case CollapsedRole:
      return row.collapsed;
    case MemberRole:
      return row.member;
    case SegmentRole:
      return segmentName(segments_.value(key));
    case IsPlaceholderRole:
      return gap;
    case IsDropTargetRole:
      return nav_.highlightRowId() == key;
    case IsDraggedRole:
      return nav_.draggingId() == key;
    case HoldsDrawerRole:
      return heldDrawers_.contains(key);
    default:
      return {};
  }
}

QHash<int, QByteArray> NavList::roleNames() const {
  return {{KeyRole, "identity"},
          {IdRole, "rowId"},
          {IsGroupRole, "isGroup"},
          {NameRole, "name"},
          {MemberCountRole, "memberCount"},
          {CollapsedRole, "collapsed"},
          {MemberRole, "member"},
          {SegmentRole, "segment"},
          {IsPlaceholderRole, "isPlaceholder"},
          {IsDropTargetRole, "isDropTarget"},
          {IsDraggedRole, "isDragged"},
          {HoldsDrawerRole, "holdsDrawer"}};
}

void NavList::takeRows() {
  const QHash<QString, NavRow> previous = byKey_;
  const QHash<QString, CardSegment> previousSegments = segments_;
  QList<QString> order;
  byKey_.clear();
  for (const NavRow& r : rows_.rows()) {
    order.push_back(r.identity());
    byKey_.insert(r.identity(), r);
  }
  segments_ = rows_.segments();
  // A light that leaves its folder and a folder whose members change keep their drawers still
  // while the rows move.
  bool held = false;
  for (const QString& key : order) {
    const auto before = previous.constFind(key);
    if (before == previous.cend()) continue;
    const NavRow& now = byKey_[key];
    if (now.kind != before->kind) continue;
    if (now.kind == NavRow::Kind::light ? before->member && !now.member
                                        : before->memberCount != now.memberCount) {
      hold(key);
      held = true;
    }
  }
  const bool applied = !ids_.isEmpty();
  nav_.setRows(order, byKey_);
  // A dragged row that is gone ends its drag.
  if (nav_.draggingId() && !byKey_.contains(*nav_.draggingId())) dragEnd();
  const QSet<QString> existing(ids_.cbegin(), ids_.cend());
  show(nav_.currentSnapshot(), true);
  // Rows moving in or out of folders change their heights as they move: the pane follows
  // animated.
  if (held && applied && animates_) listChangeAnimating_ = true;
  // Rows kept in place whose row or card slice changed are configured again.
  QSet<QString> reload;
  for (const QString& key : rowsToReload(order, byKey_, previous, {}, existing, {})) {
    reload.insert(key);
  }
  for (const QString& key : order) {
    if (existing.contains(key) && previousSegments.value(key) != segments_.value(key)) {
      reload.insert(key);
    }
  }
  for (qsizetype i = 0; i < ids_.size(); ++i) {
    if (reload.contains(ids_[i]))
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
  }
  release(QList<QString>(heldDrawers_.cbegin(), heldDrawers_.cend()));
}

void NavList::emitRole(const QString& key, int role) {
  const qsizetype at = ids_.indexOf(key);
  if (at < 0) return;
  const QModelIndex i = index(static_cast<int>(at));
  emit dataChanged(i, i, {role});
}

void NavList::hold(const QString& key) {
  if (heldDrawers_.contains(key)) return;
  heldDrawers_.insert(key);
  emitRole(key, HoldsDrawerRole);
}

void NavList::holdFolderDrawers() {
  for (const QString& key : nav_.order()) {
    if (byKey_.value(key).kind == NavRow::Kind::group) hold(key);
  }
}

void NavList::release(const QList<QString>& keys) {
  for (const QString& key : keys) pendingRelease_.insert(key);
  if (pendingRelease_.isEmpty()) return;
  QTimer::singleShot(0, this, &NavList::releasePending);
}

void NavList::releasePending() {
  if (dragging() || moves_ != 0 || pendingRelease_.isEmpty()) return;
  const QSet<QString> keys = std::exchange(pendingRelease_, {});
  for (const QString& key : keys) {
    if (heldDrawers_.remove(key)) emitRole(key, HoldsDrawerRole);
  }
}

void NavList::setChangeDuration(int ms) {
  if (ms == changeMs_) return;
  changeMs_ = ms;
  emit changeDurationChanged();
}

void NavList::applyIds(const QList<QString>& target) {
  // The desktop's setting as it is now, so a change of it is taken at the next change of rows.
  if (const bool animates = !ReduceMotion::shared().on(); animates != animates_) {
    animates_ = animates;
    emit animatesChangesChanged();
  }
  // The first rows the list gets are shown at once, not moved or faded in.
  if (ids_.isEmpty()) {
    if (target.isEmpty()) return;
    beginResetModel();
    ids_ = target;
    endResetModel();
    return;
  }
  if (ids_ == target) return;
  const QSet<QString> wanted(target.cbegin(), target.cend());
  if (animates_) {
    // The list animates what follows; drawers held for it wait until the rows are at rest.
    ++moves_;
    QTimer::singleShot(changeMs_, this, [this] {
      if (--moves_ == 0) listChangeAnimating_ = false;
      release({});
    });
    if (wanted != QSet<QString>(ids_.cbegin(), ids_.cend())) listChangeAnimating_ = true;
  }
  for (qsizetype i = ids_.size() - 1; i >= 0; --i) {
    if (wanted.contains(ids_[i])) continue;
    beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
    ids_.removeAt(i);
    endRemoveRows();
  }
  for (qsizetype i = 0; i < target.size(); ++i) {
    if (i < ids_.size() && ids_[i] == target[i]) continue;
    const qsizetype j = ids_.indexOf(target[i], i);
    const int row = static_cast<int>(i);
    if (j >= 0) {
      beginMoveRows({}, static_cast<int>(j), static_cast<int>(j), {}, row);
      ids_.move(j, i);
      endMoveRows();
    } else {
      beginInsertRows({}, row, row);
      ids_.insert(i, target[i]);
      endInsertRows();
    }
  }
}

int NavList::offset() const {
  return nav_.draggingId() && !ids_.isEmpty() && ids_.first() == *nav_.draggingId() ? 1 : 0;
}

QList<QString> NavList::shownIds() const { return ids_.mid(offset()); }

std::optional<QRectF> NavList::frame(int item) const {
  const int row = item + offset();
  if (row < 0 || row >= ids_.size()) return std::nullopt;
  const auto found = frames_.constFind(ids_[row]);
  if (found == frames_.constEnd()) return std::nullopt;
  return *found;
}

std::optional<int> NavList::itemAt(QPointF point) const {
  const int shown = static_cast<int>(ids_.size()) - offset();
  for (int i = 0; i < shown; ++i) {
    const auto f = frame(i);
    if (f && f->height() > 0 && f->contains(point)) return i;
  }
  return std::nullopt;
}

ItemFrames NavList::visibleItems() const {
  ItemFrames out;
  const int shown = static_cast<int>(ids_.size()) - offset();
  for (int i = 0; i < shown; ++i) {
    if (const auto f = frame(i)) out.push_back({i, *f});
  }
  return out;
}

void NavList::show(const QList<QString>& ids, bool) {
  applyIds(nav_.draggingId() ? QList<QString>{*nav_.draggingId()} + ids : ids);
}

void NavList::reconfigure(const QString& key) { emitRole(key, IsDropTargetRole); }

bool NavList::beginDrag(const QString& key, double headHeight, double x, double y) {
  if (dragging()) return false;
  const qsizetype at = ids_.indexOf(key);
  const auto item = at >= 0 ? frame(static_cast<int>(at)) : std::nullopt;
  if (!item) return false;
  // The row moves first and is drawn empty while its drag lasts; the list's tracker carries it.
  applyIds(QList<QString>{key} + NavGeometry::snapshotIds(ids_, key, false, std::nullopt));
  outside_ = false;
  if (!nav_.begin(key, *item, headHeight, QPointF(x, y))) return false;
  emit dataChanged(index(0), index(0), {IsDraggedRole});
  emit dragChanged();
  emit targetChanged();
  return true;
}

bool NavList::dragMove(double x, double y) {
  if (!dragging()) return false;
  const bool inside = viewport_.isEmpty() || viewport_.contains(QPointF(x, y));
  if (!inside) {
    if (!outside_) dragExit();
    outside_ = true;
    return false;
  }
  outside_ = false;
  const bool moved = nav_.retarget(QPointF(x, y));
  emit targetChanged();
  return moved;
}

void NavList::dragExit() {
  nav_.exited();
  emit targetChanged();
}

bool NavList::dropPerform() { return nav_.perform(); }

void NavList::dragEnd() {
  if (!dragging()) return;
  const QString key = *nav_.draggingId();
  nav_.ended();
  const qsizetype at = ids_.indexOf(key);
  if (at >= 0) emit dataChanged(index(static_cast<int>(at)), index(static_cast<int>(at)));
  emit dragChanged();
  emit targetChanged();
  // Holds that waited for the drag to end may go now.
  release({});
}

QRectF NavList::hintFrame(double x, double y, const QRectF& visible, double width,
                          double height) const {
  return nav_.hintFrame(QPointF(x, y), visible, QSizeF(width, height));
}

QString NavList::hintText() const {
  const auto h = nav_.currentHint();
  return h ? h->text : QString();
}

QString NavList::hintSymbol() const {
  const auto h = nav_.currentHint();
  return h ? h->symbol : QString();
}

QString NavList::requestText() const {
  const auto& r = nav_.request();
  if (!r) return {};
  return QStringLiteral("%1 %2 %3")
      .arg(static_cast<int>(r->zone))
      .arg(r->over)
      .arg(static_cast<int>(r->band));
}

}  // namespace lumora::app
