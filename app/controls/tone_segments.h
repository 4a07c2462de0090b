// The tone selector of a light row: one segment per tone of the light (a plain "On" when it has
// none) and "Off" last, which is selected, and what a choice does. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <optional>

#include "app/controls/tone_glyph.h"
#include "app/engine/tone_option.h"
#include "app/stores/native_light.h"

namespace lumora::app {

struct ToneSegment {
  ToneGlyph glyph = ToneGlyph::off;
  QString tooltip;
  std::optional<QString> toneId;  // empty for the plain "On", none for "Off"
  friend bool operator==(const ToneSegment&, const ToneSegment&) = default;
};

QList<ToneSegment> toneSegments(const QList<ToneOption>& tones);
// -1 when none is selected.
int selectedToneSegment(const QList<ToneSegment>& segments, bool isOn, const QString& toneId);

// The QML side of the selector over one light: the segments, the selection and the choice.
class ToneSelector : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ToneSelector)
  Q_PROPERTY(QObject* light READ light WRITE setLight NOTIFY lightChanged)
  // Each segment as {glyph, tooltip, toneId (null for "Off")}.
  Q_PROPERTY(QVariantList segments READ segmentsForQml NOTIFY segmentsChanged)
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
  // The caller takes the choice for itself: `chosen` is emitted and the light is left alone.
  Q_PROPERTY(bool choosesForItself MEMBER choosesForItself_ NOTIFY lightChanged)

 public:
  explicit ToneSelector(QObject* parent = nullptr) : QObject(parent) {}

  QObject* light() const { return light_; }
  void setLight(QObject* light);
  QVariantList segmentsForQml() const;
  const QList<ToneSegment>& segments() const { return segments_; }
  int selectedIndex() const { return selected_; }
  // How often the segments were rebuilt (a tone list equal to the last one does not rebuild).
  int rebuilds() const { return rebuilds_; }

  // The user chose segment `index`; ignored out of range or while `enabled` is false.
  Q_INVOKABLE void choose(int index, bool enabled = true);

 signals:
  void lightChanged();
  void segmentsChanged();
  void selectionChanged();
  // With `choosesForItself`: the segment's tone id, null for "Off", "" for the plain "On".
  void chosen(const QVariant& toneId);

 private:
  void update();

  QPointer<NativeLight> light_;
  QList<ToneSegment> segments_;
  int selected_ = -1;
  int rebuilds_ = 0;
  bool choosesForItself_ = false;
};

// One tone glyph, drawn at the item's size.
class ToneGlyphItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(ToneGlyph)
  Q_PROPERTY(int glyph MEMBER glyph_ NOTIFY changed)
  Q_PROPERTY(bool dark MEMBER dark_ NOTIFY changed)
  Q_PROPERTY(bool selected MEMBER selected_ NOTIFY changed)

 public:
  explicit ToneGlyphItem(QQuickItem* parent = nullptr);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  int glyph_ = 0;
  bool dark_ = false;
  bool selected_ = false;
};

}  // namespace lumora::app
