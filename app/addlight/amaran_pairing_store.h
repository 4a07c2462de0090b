// The amaran Bluetooth pairing flow as the amaran page shows it: the reset lights of the last
// scan, whether the engine is busy, its last error and the light being or last provisioned. Re-read
// after each of the engine's notifications. One shared store (a QML singleton). Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/engine/native_lib.h"
#include "app/stores/pairing_progress.h"

class QQmlEngine;
class QJSEngine;

namespace lumora::app {

class AmaranPairingStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AmaranPairingStore)
  QML_SINGLETON
  // Each {deviceId, title, detail}: the title is the name, or the device id for a nameless one.
  Q_PROPERTY(QVariantList candidates READ candidateRows NOTIFY changed)
  Q_PROPERTY(int candidateCount READ candidateCount NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString pairedName READ pairedName NOTIFY changed)

 public:
  // A scan lasts this long.
  static constexpr int32_t kScanSeconds = 8;

  static AmaranPairingStore& shared();
  // The QML singleton is the shared store, which QML never owns.
  static AmaranPairingStore* create(QQmlEngine*, QJSEngine*);
  explicit AmaranPairingStore(const NativeLib& lib, QObject* parent = nullptr);
  ~AmaranPairingStore() override;

  const QList<AmaranCandidate>& candidates() const { return candidates_; }
  QVariantList candidateRows() const;
  int candidateCount() const { return static_cast<int>(candidates_.size()); }
  bool busy() const { return busy_; }
  QString error() const { return error_; }
  const PairingProgress& progress() const { return progress_; }
  QString pairedName() const { return progress_.pairedName; }

  // Without the engine neither starts: no notification could end them.
  Q_INVOKABLE void scan();
  Q_INVOKABLE void provision(const QString& deviceId);
  Q_INVOKABLE void refreshFromNative();

  // The engine's notification, on any engine thread: only queues the refresh.
  static void nativePairingChangedCallback();

 signals:
  void changed();

 private:
  const NativeLib& lib_;
  QList<AmaranCandidate> candidates_;
  bool busy_ = false;
  QString error_;
  PairingProgress progress_;
};

}  // namespace lumora::app
