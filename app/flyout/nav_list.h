// The light list as the flyout shows it: the store's navigator rows, changed in place (moves,
// inserts, removals) so the list can animate them, plus the drop gap and the drag of one row.
// Drops are decided and performed by the engine through the drop coordinator. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <functional>
#include <utility>

#include "app/engine/native_lib.h"
#include "app/flyout/nav_drop.h"
#include "app/stores/light_store.h"

namespace lumora::app {

class NavList : public QAbstractListModel, private NavDropCoordinator::View {
  Q_OBJECT
  QML_NAMED_ELEMENT(NavList)
  QML_UNCREATABLE("the flyout model owns the list")
  Q_PROPERTY(QRectF viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
  Q_PROPERTY(bool dragging READ dragging NOTIFY dragChanged)
  Q_PROPERTY(QString draggingKey READ draggingKey NOTIFY dragChanged)
  Q_PROPERTY(double draggingHeight READ draggingHeight NOTIFY dragChanged)
  Q_PROPERTY(double drawnReach READ drawnReach NOTIFY dragChanged)
  Q_PROPERTY(double ghostAbove READ ghostAbove NOTIFY dragChanged)
  Q_PROPERTY(double ghostCentre READ ghostCentre NOTIFY dragChanged)
  Q_PROPERTY(bool placeholderDrawsMarker READ placeholderDrawsMarker NOTIFY targetChanged)
  Q_PROPERTY(bool hintShown READ hintShown NOTIFY targetChanged)
  Q_PROPERTY(QString hintText READ hintText NOTIFY targetChanged)
  Q_PROPERTY(QString hintSymbol READ hintSymbol NOTIFY targetChanged)
  // The stored request as "zone over band" in the engine's numbers; empty: none.
  Q_PROPERTY(QString request READ requestText NOTIFY targetChanged)
  // How long rows take to move, come and go, in ms (the list's transitions last as long).
  Q_PROPERTY(
      int changeDuration READ changeDuration WRITE setChangeDuration NOTIFY changeDurationChanged)
  // Whether the change being applied moves, fades and resizes rows: off while the desktop asks
  // for reduced motion, read at each change.
  Q_PROPERTY(bool animatesChanges READ animatesChanges NOTIFY animatesChangesChanged)

 public:
  enum Role {
    KeyRole = Qt::UserRole + 1,
    IdRole,
    IsGroupRole,
    NameRole,
    MemberCountRole,
    CollapsedRole,
    MemberRole,
    SegmentRole,
    IsPlaceholderRole,
    IsDropTargetRole,
    IsDraggedRole,
    HoldsDrawerRole,
  };

  NavList(NavRowModel& rows, const NativeLib& lib, QObject* parent = nullptr);

  // Run after the engine performed a drop, so the rows follow at once.
  std::function<void()> onDropPerformed;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The list view whose delegates give the rows' frames (in its content coordinates).
  // The view's visible part in content coordinates, bound by the view; a drag outside it has left
  // the list. Empty: the whole list.
  QRectF viewport() const { return viewport_; }
  void setViewport(const QRectF& viewport) {
    if (viewport == viewport_) return;
    viewport_ = viewport;
    emit viewportChanged();
  }
  // Each created row reports its frame (content coordinates) as it changes, and clears it when it
  // goes; rows without a frame take no part in a drag.
  Q_INVOKABLE void setRowFrame(const QString& identity, double x, double y, double width,
                               double height) {
    frames_.insert(identity, QRectF(x, y, width, height));
  }
  Q_INVOKABLE void clearRowFrame(const QString& identity) { frames_.remove(identity); }
  Q_INVOKABLE bool canDrag(double pressFromRowTop) const {
    return NavDropCoordinator::canDrag(pressFromRowTop);
  }
  // Points in the list's content coordinates.
  Q_INVOKABLE bool beginDrag(const QString& key, double headHeight, double x, double y);
  Q_INVOKABLE bool dragMove(double x, double y);
  Q_INVOKABLE void dragExit();
  Q_INVOKABLE bool dropPerform();
  Q_INVOKABLE void dragEnd();
  // The hint's frame for the pointer at (x, y), inside the visible rectangle.
  Q_INVOKABLE QRectF hintFrame(double x, double y, const QRectF& visible, double width,
                               double height) const;
  // Every folder keeps its drawer still while rows move in or out of folders; released once
  // the rows have come to rest.
  Q_INVOKABLE void holdFolderDrawers();
  // Lets the drawers of `keys` go once no drag runs and no change is moving rows, one
  // event-loop turn later at the earliest; blocked keys wait for the next call.
  void release(const QList<QString>& keys);
  bool holdsDrawer(const QString& key) const { return heldDrawers_.contains(key); }
  // Whether rows come or go, or move in or out of folders, in the change now moving; the
  // content-height report reads it once (its pane height animates only then).
  Q_INVOKABLE bool takeListChangeAnimating() { return std::exchange(listChangeAnimating_, false); }

  bool dragging() const { return nav_.draggingId().has_value(); }
  QString draggingKey() const { return nav_.draggingId().value_or(QString()); }
  double draggingHeight() const { return std::max(nav_.draggingHeight(), 24.0); }
  double drawnReach() const { return nav_.drawnReach(); }
  double ghostAbove() const { return nav_.ghost().above; }
  double ghostCentre() const { return nav_.ghost().centre; }
  bool placeholderDrawsMarker() const { return nav_.placeholderDrawsMarker(); }
  bool hintShown() const { return nav_.currentHint().has_value(); }
  QString hintText() const;
  QString hintSymbol() const;
  QString requestText() const;
  int changeDuration() const { return changeMs_; }
  bool animatesChanges() const { return animates_; }
  void setChangeDuration(int ms);
  const QList<QString>& ids() const { return ids_; }
  const NavDropCoordinator& coordinator() const { return nav_; }

 signals:
  void viewportChanged();
  void dragChanged();
  void targetChanged();
  void changeDurationChanged();
  void animatesChangesChanged();

 private:
  // NavDropCoordinator::View, in the coordinator's ids (the dragged row left out).
  QList<QString> shownIds() const override;
  std::optional<int> itemAt(QPointF point) const override;
  std::optional<QRectF> frame(int item) const override;
  ItemFrames visibleItems() const override;
  void show(const QList<QString>& ids, bool animating) override;
  void reconfigure(const QString& key) override;
  void refreshPlaceholder() override { emit targetChanged(); }

  void takeRows();
  // Brings the model's rows to `target` with moves, inserts and removals.
  void applyIds(const QList<QString>& target);
  void hold(const QString& key);
  void releasePending();
  void emitRole(const QString& key, int role);
  // The dragged row stays in the model, first and drawn empty, while its drag lasts.
  int offset() const;

  NavRowModel& rows_;
  const NativeLib& lib_;
  NavDropCoordinator nav_;
  QList<QString> ids_;
  QHash<QString, NavRow> byKey_;
  QHash<QString, CardSegment> segments_;
  QRectF viewport_;
  QHash<QString, QRectF> frames_;
  QSet<QString> heldDrawers_;
  QSet<QString> pendingRelease_;
  // Changes whose rows are still moving.
  int moves_ = 0;
  int changeMs_ = 300;
  bool listChangeAnimating_ = false;
  bool animates_ = true;
  bool outside_ = false;
};

}  // namespace lumora::app
