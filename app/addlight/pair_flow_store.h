// What the Hue and Home Assistant stores publish alike: the flow's state by name, the engine's
// message, the paired name and the candidates as rows for QML, each with its notify signal.
// Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/engine/native_lib.h"

namespace lumora::app {

class PairFlowStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(PairFlowStore)
  QML_UNCREATABLE("the Hue and Home Assistant stores are its kinds")
  Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
  Q_PROPERTY(QString message READ message NOTIFY messageChanged)
  Q_PROPERTY(QString pairedName READ pairedName NOTIFY pairedNameChanged)
  Q_PROPERTY(QVariantList candidates READ candidateRows NOTIFY candidatesChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(bool supported READ supported CONSTANT)

 public:
  QString message() const { return message_; }
  QString pairedName() const { return pairedName_; }
  virtual QString stateName() const = 0;
  virtual QVariantList candidateRows() const = 0;
  virtual bool busy() const = 0;
  // The engine is loaded and the flow's search, begin, state and set-callback are bound.
  virtual bool supported() const = 0;

 signals:
  void stateChanged();
  void messageChanged();
  void pairedNameChanged();
  void candidatesChanged();

 protected:
  PairFlowStore(const NativeLib& lib, QObject* parent) : QObject(parent), lib_(lib) {}
  // The texts of a refresh, assigned after its state.
  void publishTexts(const QString& message, const QString& pairedName);

  const NativeLib& lib_;

 private:
  QString message_;
  QString pairedName_;
};

}  // namespace lumora::app
