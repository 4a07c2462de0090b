// The other-network page's store: the engine's scan state and saved networks, re-read after
// each of the engine's notifications, and the page's scan and forget. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/engine/native_lib.h"

namespace lumora::app {

class NetworkSubnetStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(NetworkSubnetStore)
  QML_UNCREATABLE("the app owns the subnet store")
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QStringList subnets READ subnets NOTIFY changed)
  // The status line's parts: "No lights…" is a note, anything else an error.
  Q_PROPERTY(QString statusError READ statusError NOTIFY changed)
  Q_PROPERTY(QString statusNote READ statusNote NOTIFY changed)
  // Without the engine's scan nothing could clear busy, so the page offers no scan.
  Q_PROPERTY(bool canScan READ canScan CONSTANT)
  Q_PROPERTY(bool savedListScrolls READ savedListScrolls NOTIFY changed)

 public:
  static NetworkSubnetStore& shared();
  explicit NetworkSubnetStore(const NativeLib& lib, QObject* parent = nullptr);
  ~NetworkSubnetStore() override;

  bool busy() const { return busy_; }
  QString error() const { return error_; }
  QStringList subnets() const { return subnets_; }
  QString statusError() const;
  QString statusNote() const;
  bool canScan() const { return lib_.table().lm_subnet_scan != nullptr; }
  bool savedListScrolls() const;

  // Starts a scan of `text` as typed; false (and nothing sent) for blank text, while busy, or
  // without the engine's scan. The page clears its field only when this is true.
  Q_INVOKABLE bool scan(const QString& text);
  Q_INVOKABLE void forget(const QString& subnet);
  Q_INVOKABLE void refreshFromNative();

  // The engine's notification, on any engine thread: only queues the refresh.
  static void nativeSubnetChangedCallback();

 signals:
  void changed();

 private:
  void set(bool busy, const QString& error, const QStringList& subnets);

  const NativeLib& lib_;
  bool busy_ = false;
  QString error_;
  QStringList subnets_;
};

}  // namespace lumora::app
