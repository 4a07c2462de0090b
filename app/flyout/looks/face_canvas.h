// The Looks face: the engine computes the face mesh, the light discs and the region points for
// the canvas size; the canvas asks for them in the polish pass on the main thread, paints the
// copied items, hit-tests the discs, passes pointer and key input back to the engine and
// publishes the region points a turn later.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <optional>
#include <vector>

#include "app/engine/lighting_native.h"
#include "app/stores/light_icon_store.h"
#include "app/stores/looks_lighting_store.h"

namespace lumora::app {

struct FaceAdjustmentPoint {
  QPointF centre;
  double diameter = 0;
  bool operator==(const FaceAdjustmentPoint& o) const {
    return centre.x() == o.centre.x() && centre.y() == o.centre.y() && diameter == o.diameter;
  }
};
using FaceAdjustmentPoints = std::map<int64_t, FaceAdjustmentPoint>;

// 0xAARRGGBB, each component × 255 rounded and clamped.
uint32_t FaceArgb(const QColor& colour);
// The icon cache key: "kind swatch scale", the scale always with a fraction ("2.0").
QString FaceFixtureKey(int kind, uint32_t swatch, double scale);

class FaceCanvas : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // Light id -> icon kind.
  // The Looks store whose engine binder draws the face; the shared binder without one.
  Q_PROPERTY(lumora::app::LooksLightingStore* store READ store WRITE setStore NOTIFY storeChanged)
  Q_PROPERTY(QVariantMap icons READ icons WRITE setIcons NOTIFY iconsChanged)
  // The snapshot's lights (id and name), in the engine's order.
  Q_PROPERTY(QVariantList lights READ lights WRITE setLights NOTIFY lightsChanged)
  // A new snapshot revision redraws (a double, which QML holds exactly up to 2^53).
  Q_PROPERTY(double revision READ revisionNumber WRITE setRevisionNumber NOTIFY revisionChanged)
  Q_PROPERTY(QString hoveredDisc READ hoveredDisc NOTIFY hoveredDiscChanged)
  Q_PROPERTY(int itemCount READ itemCount NOTIFY drawn)

 public:
  explicit FaceCanvas(QQuickItem* parent = nullptr);

  // The binder the face comes from; the shared one unless a test gives another.
  void setNative(const camera::LightingNative* native);
  // Where the disc icons' art comes from; the shared store unless a test gives another.
  void setIconStore(LightIconStore* store) { iconStore_ = store; }

  LooksLightingStore* store() const { return store_; }
  void setStore(LooksLightingStore* store);
  QVariantMap icons() const { return icons_; }
  void setIcons(const QVariantMap& icons);
  QVariantList lights() const { return lightsValue_; }
  void setLights(const QVariantList& lights);
  qint64 revision() const { return revision_; }
  void setRevision(qint64 revision);
  double revisionNumber() const { return static_cast<double>(revision_); }
  void setRevisionNumber(double revision) { setRevision(static_cast<qint64>(revision)); }
  QString hoveredDisc() const { return hovered_.value_or(QString()); }
  int itemCount() const { return itemCount_; }

  const FaceAdjustmentPoints& points() const { return points_; }
  size_t bufferFloats() const { return buffer_.size(); }
  // The hit list of the last pass: (square, light id) in drawing order.
  const std::vector<std::pair<QRectF, QString>>& discs() const { return discs_; }
  // The hover label's left edge in the last pass, none without one.
  std::optional<double> hoverLabelLeft() const { return hoverLabelLeft_; }
  // Asks the engine for the face now (what the polish pass does) and schedules a paint.
  Q_INVOKABLE void refresh();

  void paint(QPainter* painter) override;

  static constexpr size_t kFloats = 14;

 signals:
  void storeChanged();
  void iconsChanged();
  void lightsChanged();
  void revisionChanged();
  void hoveredDiscChanged();
  void drawn();
  void lightSelected(const QString& id, QPointF centre);
  void willPickRegion();
  // Region number (decimal text) -> {x, y, diameter}.
  void pointsChanged(const QVariantMap& points);

 protected:
  void updatePolish() override;
  void geometryChange(const QRectF& next, const QRectF& old) override;
  void hoverMoveEvent(QHoverEvent* event) override;
  void hoverLeaveEvent(QHoverEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Label {
    QString text;
    QRectF rect;
  };
  // kind 4 is the hover label, drawn right above its disc.
  struct Draw {
    int kind = -1;
    QPointF a, b, c;
    QColor colour;
    double width = 0;
    double radius = 0;
    bool marked = false;
    QImage icon;
    Label label;
  };
  void redraw();
  int32_t send(int32_t event, QPointF at);
  int32_t input(int32_t event, float x, float y);
  std::optional<QString> lightAt(QPointF at) const;
  void setHovered(std::optional<QString> id);
  void publish(FaceAdjustmentPoints map);
  QImage fixture(int kind, uint32_t swatch);

  const camera::LightingNative* native_;
  LooksLightingStore* store_ = nullptr;
  LightIconStore* iconStore_ = nullptr;
  QVariantMap icons_;
  QVariantList lightsValue_;
  std::vector<std::pair<QString, QString>> lights_;  // id, name
  qint64 revision_ = 0;
  FaceAdjustmentPoints points_;
  std::optional<QString> hovered_;
  std::vector<float> buffer_;
  int itemCount_ = 0;
  std::vector<Draw> draws_;  // the pass's items, copied for the paint
  QHash<QString, QImage> fixtures_;
  std::vector<std::pair<QRectF, QString>> discs_;
  std::optional<double> hoverLabelLeft_;
  QColor labelColour_;
  std::optional<QString> pressed_;
  bool dragging_ = false;
};

}  // namespace lumora::app
