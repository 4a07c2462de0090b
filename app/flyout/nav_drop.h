// The drag-and-drop side of the light list. The list never decides a drop: this turns the pointer
// into a zone, a row and a band, asks the engine, shows its answer (a highlighted row or a gap
// where the row will land, and a hint) and lets the engine perform it. Main thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "app/engine/core_nav.h"
#include "app/flyout/nav_geometry.h"
#include "app/stores/nav_row.h"

namespace lumora::app {

// Where the drag image lies relative to the pointer, fixed when the drag begins.
struct DragGhost {
  double above = 0;   // pointer up to the image's top edge, shadow margin included
  double below = 0;   // pointer down to its bottom edge
  double centre = 0;  // pointer across to its horizontal middle
  friend bool operator==(const DragGhost&, const DragGhost&) = default;
};

struct DropHint {
  QString text;
  QString symbol;
  friend bool operator==(const DropHint&, const DropHint&) = default;
};

class NavDropCoordinator {
 public:
  static inline const QString kDragType = QStringLiteral("com.kivo.Lumora.light-id");
  // A press starts a drag only in a row's head; a slider drawer below it never does.
  static constexpr double kHeadHeight = 48;
  // The drag image's shadow margin on every side.
  static constexpr double kShadowMargin = 10;
  // A member's image reaches up under the row above it.
  static constexpr double kMemberReach = 8;

  // The list as it is shown: item ids, frames in list coordinates, and the ids it should show.
  class View {
   public:
    virtual ~View() = default;
    virtual QList<QString> shownIds() const = 0;
    virtual std::optional<int> itemAt(QPointF point) const = 0;
    virtual std::optional<QRectF> frame(int item) const = 0;
    virtual ItemFrames visibleItems() const = 0;
    virtual void show(const QList<QString>& ids, bool animating) = 0;
    // The row's drop-target look changed.
    virtual void reconfigure(const QString& key) = 0;
    virtual void refreshPlaceholder() = 0;
  };

  struct Engine {
    std::function<CoreNavDecision(const QString& dragged, const NavDropRequest&)> decide;
    // Whether the last decided drop would change anything.
    std::function<bool()> changes;
    std::function<bool(const QString& dragged, const NavDropRequest&)> perform;
    // Folder drawers keep still while the engine reorders.
    std::function<void()> holdFolderDrawers;
  };

  NavDropCoordinator(View& view, Engine engine) : view_(view), engine_(std::move(engine)) {}

  void setRows(QList<QString> order, QHash<QString, NavRow> rowsById);
  const QList<QString>& order() const { return order_; }
  const QHash<QString, NavRow>& rowsById() const { return rowsById_; }

  static bool canDrag(double pressFromRowTop) {
    return pressFromRowTop >= 0 && pressFromRowTop <= kHeadHeight;
  }
  bool isDraggableRow(const QString& id) const {
    return id != NavGeometry::kPlaceholderId && rowsById_.contains(id);
  }

  // `item`: the dragged row's frame; `headHeight`: the height of its head; `start`: the press.
  bool begin(const QString& key, const QRectF& item, double headHeight, QPointF start);
  // Every movement over the list; false: no drag of this list runs.
  bool retarget(QPointF point);
  void exited();
  bool perform();
  // After any drop or cancel.
  void ended();

  static std::optional<DropHint> hint(
      const CoreNavDecision& decision,
      const std::function<std::optional<QString>(const QString&)>& folderName);
  std::optional<DropHint> currentHint() const;
  // The hint's frame of `size` for the pointer at `point`, inside `visible`.
  QRectF hintFrame(QPointF point, const QRectF& visible, QSizeF size) const;

  const std::optional<QString>& draggingId() const { return draggingId_; }
  const std::optional<NavDropRequest>& request() const { return request_; }
  const CoreNavDecision& decision() const { return decision_; }
  const std::optional<QString>& highlightRowId() const { return highlightRowId_; }
  bool placeholderShown() const { return placeholderShown_; }
  const std::optional<QString>& placeholderBeforeId() const { return placeholderBeforeId_; }
  bool placeholderDrawsMarker() const { return placeholderDrawsMarker_; }
  const DragGhost& ghost() const { return ghost_; }
  double draggingHeight() const { return draggingHeight_; }
  double drawnReach() const { return reach_; }
  // The ids the list shows now, with the gap and folded folder while dragging.
  QList<QString> currentSnapshot() const;

 private:
  struct Resolved {
    QString key;
    NavRow row;
    QRectF frame;
  };
  std::optional<Resolved> resolve(int item) const;
  std::optional<std::pair<QString, QRectF>> folderArea(const QString& key) const;
  bool draggedIsFolder() const;
  void aim(const NavDropRequest& request);
  void setHighlight(const std::optional<QString>& key);
  void clearTarget();
  void applyIfChanged(bool animating);
  void applyBaseSnapshot(bool animating);
  std::optional<QString> folderName(const QString& groupId) const;

  View& view_;
  Engine engine_;
  QList<QString> order_;
  QHash<QString, NavRow> rowsById_;
  std::optional<QString> draggingId_;
  std::optional<NavDropRequest> request_;
  CoreNavDecision decision_;
  std::optional<std::pair<double, double>> homeSpan_;
  std::optional<QString> highlightRowId_;
  DragGhost ghost_;
  double draggingHeight_ = 40;
  double reach_ = 0;
  bool placeholderShown_ = false;
  std::optional<QString> placeholderBeforeId_;
  bool placeholderDrawsMarker_ = false;
};

}  // namespace lumora::app
