// The face region dots over the Looks picture: where the tracked face's regions sit on the
// picture, which of them may be offered, and the pointer state of the dot layer (a dot and its
// emphasis stay 0.2 s after the pointer leaves it for empty space).
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/flyout/looks/face_canvas.h"
#include "app/stores/lighting_snapshot.h"
#include "app/stores/looks_lighting_store.h"

namespace lumora::app {

struct LooksRegions {
  // The face's regions on a picture of `view`: the frame fills it, centred and cut, unmirrored.
  // A region's dot sits in the middle of its outlines' box; a flat box gives none.
  static FaceAdjustmentPoints projectedPoints(const LightingTrackedFace& face, QSizeF view);
  // The dots that may be offered: an interactive region's, at least 7 inside every edge.
  static FaceAdjustmentPoints visiblePoints(const FaceAdjustmentPoints& points,
                                            const QList<LightingRegion>& regions, QSizeF view);
  // Where the region hint points: just below the lowest dot, as a fraction of the view; none
  // without dots.
  static std::optional<QPointF> hintAnchor(const FaceAdjustmentPoints& points, QSizeF view);

  // Points as QML holds them: region number (decimal text) -> {x, y, diameter}, the face
  // canvas's form.
  static QVariantMap value(const FaceAdjustmentPoints& points);
  static FaceAdjustmentPoints from(const QVariantMap& value);
};

// The pointer and keyboard state of one dot layer; -1 is none.
class LooksRegionHover : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The Looks store whose clock times the grace; a system timer without one.
  Q_PROPERTY(lumora::app::LooksLightingStore* store READ store WRITE setStore NOTIFY changed)
  Q_PROPERTY(int hoveredRegion READ hoveredRegion NOTIFY changed)
  Q_PROPERTY(int leavingRegion READ leavingRegion NOTIFY changed)
  Q_PROPERTY(int focusedRegion READ focusedRegion WRITE setFocusedRegion NOTIFY changed)

 public:
  using QObject::QObject;

  static constexpr int64_t kGraceMs = 200;

  LooksLightingStore* store() const { return store_; }
  void setStore(LooksLightingStore* store);
  int hoveredRegion() const { return hovered_; }
  int leavingRegion() const { return leaving_; }
  int focusedRegion() const { return focused_; }
  void setFocusedRegion(int region);

  Q_INVOKABLE void enter(int region);
  Q_INVOKABLE void leave(int region);
  // The dot went away with its region or point: no grace.
  Q_INVOKABLE void gone(int region);
  // Hover, else focus, else the selection.
  Q_INVOKABLE int emphasised(int selectedRegion) const;
  // The hint's unit point for these dots (QML's point form) on `view`; undefined without dots.
  Q_INVOKABLE QVariant hintAnchor(const QVariantMap& points, QSizeF view) const {
    const auto at = LooksRegions::hintAnchor(LooksRegions::from(points), view);
    return at ? QVariant(*at) : QVariant();
  }

 signals:
  void changed();

 private:
  void setLeaving(int region);

  QPointer<LooksLightingStore> store_;
  int hovered_ = -1;
  int leaving_ = -1;
  int focused_ = -1;
  uint64_t grace_ = 0;  // the running grace's number; a newer one cancels it
};

}  // namespace lumora::app
