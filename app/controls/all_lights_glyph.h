// The all-lights button's glyph ("AllLightsGlyph" in Lumora.Flyout): a bulb with a round gap cut
// into its lower right, where a badge sits: a power symbol for switching off, an anticlockwise
// arrow (and a brighter bulb) for a restore. The same drawing makes the tray menu item's image.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QQuickPaintedItem>

namespace lumora::app {

class AllLightsGlyph : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(AllLightsGlyph)
  Q_PROPERTY(bool restores MEMBER restores_ NOTIFY changed)
  Q_PROPERTY(QColor color MEMBER colour_ NOTIFY changed)

 public:
  explicit AllLightsGlyph(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  // The glyph in a square of side `side` pixels, in one colour on transparency.
  static QImage render(bool restores, int side, const QColor& colour);
  // The menu item's image: the 16-point glyph with 1.5 points of margin (19 by 19 points), in
  // the menu's text colour, at `scale` pixels per point.
  static QIcon menuImage(bool restores, const QColor& colour, qreal scale);

 signals:
  void changed();

 private:
  bool restores_ = false;
  QColor colour_ = Qt::black;
};

}  // namespace lumora::app
