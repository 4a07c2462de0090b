// The Razer page's store: a mirror of the engine's Razer Key Light pairing (busy, error, the found
// light, the networks it sees, the light being put on Wi-Fi), re-read on the main thread after
// each of the flow's notifications. The Wi-Fi password only passes through `provision` to the
// engine. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/addlight/pairing_notice.h"
#include "app/engine/native_lib.h"
#include "app/stores/pairing_progress.h"

class QJSEngine;
class QQmlEngine;

namespace lumora::app {

class RazerPairStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(RazerPairStore)
  QML_SINGLETON
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(QString foundName READ foundName NOTIFY foundNameChanged)
  Q_PROPERTY(QStringList networks READ networks NOTIFY networksChanged)
  // The progress's paired name: the light the last provisioning put on Wi-Fi.
  Q_PROPERTY(QString pairedName READ pairedName NOTIFY progressChanged)
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  static RazerPairStore& shared();
  static RazerPairStore* create(QQmlEngine*, QJSEngine*) { return qmlInstance(shared()); }
  explicit RazerPairStore(const NativeLib& lib, QObject* parent = nullptr);
  ~RazerPairStore() override;

  bool busy() const { return busy_; }
  QString error() const { return error_; }
  QString foundName() const { return foundName_; }
  QStringList networks() const { return networks_; }
  const PairingProgress& progress() const { return progress_; }
  QString pairedName() const { return progress_.pairedName; }
  bool available() const;

  // Both do nothing while the flow is unavailable.
  Q_INVOKABLE void scan();
  Q_INVOKABLE void provision(const QString& ssid, const QString& password);
  // Re-reads busy, error, found name and networks, then settles the progress.
  Q_INVOKABLE void refreshFromNative();

  static void razerPairTrampoline();

 signals:
  void busyChanged();
  void errorChanged();
  void foundNameChanged();
  void networksChanged();
  void progressChanged();

 private:
  void set(bool busy, const QString& error, const QString& foundName, const QStringList& networks,
           const PairingProgress& progress);

  const NativeLib& lib_;
  bool busy_ = false;
  QString error_;
  QString foundName_;
  QStringList networks_;
  PairingProgress progress_;
};

}  // namespace lumora::app
