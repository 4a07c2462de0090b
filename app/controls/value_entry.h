// What the sliders' exact-value entry asks of the shell: the value's text in a slider unit, the
// text the entry opens with, and the engine's reading of what was typed. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariant>

#include "app/engine/native_lib.h"

namespace lumora::app {

class ValueEntry : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ValueEntry)
  QML_UNCREATABLE("made by the flyout model")

 public:
  explicit ValueEntry(const NativeLib& lib, QObject* parent = nullptr)
      : QObject(parent), lib_(lib) {}

  // "percent", "kelvin", "degrees" or "tint"; any other unit gives the rounded number alone.
  Q_INVOKABLE static QString format(const QString& unit, double value);
  // The value rounded half away from zero as a plain integer; empty when it has no such form
  // (not finite, or beyond a 64-bit integer).
  Q_INVOKABLE static QString openingDraft(double value);
  // The number the engine reads from the draft, or null when it refuses it (also when the draft
  // was never edited, or the engine cannot read typed values).
  Q_INVOKABLE QVariant commit(const QString& draft, bool edited) const;

 private:
  const NativeLib& lib_;
};

}  // namespace lumora::app
