// A look's picture (an SVG of the app's resources), or a plain fill, clipped to a rounded
// rectangle: the corners of the border it sits in stay round. A clip in Qt Quick is square, and
// this draws the same with the software renderer as with OpenGL.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QSvgRenderer>
#include <QUrl>

namespace lumora::app {

class RoundedPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // The picture, a qrc: address; without one the item is filled with `fill`.
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY changed)
  Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  // Which corners are round: Qt.TopLeftCorner and so on as bits (1 << corner); all by default.
  Q_PROPERTY(int roundCorners READ roundCorners WRITE setRoundCorners NOTIFY changed)
  Q_PROPERTY(bool mirror READ mirror WRITE setMirror NOTIFY changed)
  // Whether the picture was read.
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

 public:
  static constexpr int kAllCorners = 0xf;

  explicit RoundedPicture(QQuickItem* parent = nullptr);

  QUrl source() const { return source_; }
  void setSource(const QUrl& source);
  QColor fill() const { return fill_; }
  void setFill(const QColor& fill);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  int roundCorners() const { return corners_; }
  void setRoundCorners(int corners);
  bool mirror() const { return mirror_; }
  void setMirror(bool mirror);
  bool loaded() const { return renderer_.isValid(); }

  // The rounded outline for a `size` item.
  static QPainterPath outline(QSizeF size, qreal radius, int corners);
  // Where a picture of `picture` size is drawn to fill `view` keeping its aspect (centred crop).
  static QRectF cropTarget(QSizeF picture, QSizeF view);

  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  QUrl source_;
  QColor fill_ = Qt::transparent;
  qreal radius_ = 8;
  int corners_ = kAllCorners;
  bool mirror_ = false;
  QSvgRenderer renderer_;
};

}  // namespace lumora::app
