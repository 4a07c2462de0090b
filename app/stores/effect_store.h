// The engine's catalogue of light effects as the effect picker shows it: each effect's name,
// length and brightness curve, read once, with the curve's level at a moment and its mirror for
// lights whose effects run downward. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/engine/native_lib.h"

namespace lumora::app {

struct EffectKeyframe {
  double at = 0;     // fraction of the duration, 0 to 1, ascending
  double level = 0;  // change of brightness: 0 the light's own, above brighter, below dimmer
  friend bool operator==(const EffectKeyframe&, const EffectKeyframe&) = default;
};

struct EffectItem {
  QString id;
  QString name;
  double duration = 0;  // seconds
  QList<EffectKeyframe> keyframes;

  // The curve's level at fraction t of the duration (straight lines between keyframes).
  double level(double t) const;
  // The curve turned over: a curve that swings both ways keeps only its first swing.
  EffectItem mirrored() const;
  // Identified by the id alone.
  friend bool operator==(const EffectItem& a, const EffectItem& b) { return a.id == b.id; }
};

// One preset colour of the picker.
struct EffectSwatch {
  QString name;
  uint32_t argb;
};

class EffectStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(EffectStore)
  QML_UNCREATABLE("the app owns the effect store")
  // The engine lists effects at all (the rows show their effects button).
  Q_PROPERTY(bool available READ available CONSTANT)
  // Per effect: {id, name, duration}.
  Q_PROPERTY(QVariantList effects READ effectsForView CONSTANT)
  // Per swatch: {name, argb}.
  Q_PROPERTY(QVariantList swatches READ swatchesForView CONSTANT)

 public:
  explicit EffectStore(const NativeLib& lib, QObject* parent = nullptr);

  static const QList<EffectSwatch>& swatchList();

  bool available() const { return lib_.table().lm_effect_count != nullptr; }
  const QList<EffectItem>& effects() const { return effects_; }
  QVariantList effectsForView() const;
  QVariantList swatchesForView() const;

  // Whether one of the light's tones shows colour.
  Q_INVOKABLE bool canShowColour(QObject* light) const;
  Q_INVOKABLE bool canPlay(QObject* light) const;
  Q_INVOKABLE bool runsDownward(QObject* light) const;
  // The level the preview of effect `index` shows at fraction t (mirrored for a light whose
  // effects run downward).
  Q_INVOKABLE double levelAt(int index, bool mirrored, double t) const;
  // colourARGB 0: the light's own settings.
  Q_INVOKABLE void play(QObject* light, const QString& effectId, uint colourARGB) const;
  // The neutral swatch's colour when the light has no swatch of its own.
  Q_INVOKABLE uint unlitColour() const;

 signals:
  // After each play sent to the engine.
  void played(int handle, const QString& effectId, uint colourARGB) const;

 private:
  const NativeLib& lib_;
  QList<EffectItem> effects_;
  QList<EffectItem> mirrored_;
};

}  // namespace lumora::app
