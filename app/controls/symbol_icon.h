// The app's own symbol images (":/lumora/symbols/<name>.svg"), drawn in one colour, and the QML
// item that shows one ("SymbolIcon" in Lumora.Controls).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QIcon>
#include <QQuickPaintedItem>
#include <QString>
#include <QSvgRenderer>

class QPainter;

namespace lumora::app {

// The resource of a symbol; `bold` picks its heavier drawing when it has one.
QString symbolResource(const QString& name, bool bold);

// Draws the symbol fitted into `rect` (aspect kept, centred), every drawn pixel in `color` at
// the coverage of the drawing. Nothing is drawn for a renderer that loaded nothing.
void drawSymbol(QPainter& painter, QSvgRenderer& renderer, const QRectF& rect, const QColor& color);

// The symbol as an icon of `size` pixels square (and twice that for high-density screens), for
// Qt Widgets; a null icon when the symbol is unknown.
QIcon symbolIcon(const QString& name, int size, const QColor& color);

class SymbolIconItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(SymbolIcon)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  // The symbol's drawing was found and read.
  Q_PROPERTY(bool valid READ valid NOTIFY changed)

 public:
  explicit SymbolIconItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

  QString name() const { return name_; }
  void setName(const QString& name);
  bool bold() const { return bold_; }
  void setBold(bool bold);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  bool valid() const { return renderer_.isValid(); }

 signals:
  void changed();

 private:
  void load();

  // Loaded on the main thread when the name changes; painting runs while that thread waits.
  QSvgRenderer renderer_;
  QString name_;
  bool bold_ = false;
  QColor color_ = Qt::black;
};

}  // namespace lumora::app
