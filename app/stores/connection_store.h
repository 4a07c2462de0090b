// The engine's saved connections (Hue bridges, Home Assistant servers) for the settings window's
// Account pane: one shared list that reloads whenever the engine says they changed. Forgetting
// goes through NativeLib::forgetConnection; the engine's notification then reloads the list.
// Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QVariantList>

#include "app/engine/native_lib.h"

namespace lumora::app {

class ConnectionStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ConnectionStore)
  QML_UNCREATABLE("the app owns the connection store")
  // Each {id, title, detail}, in the engine's order.
  Q_PROPERTY(QVariantList connections READ connectionRows NOTIFY connectionsChanged)

 public:
  static ConnectionStore& shared();
  explicit ConnectionStore(const NativeLib& lib, QObject* parent = nullptr);
  ~ConnectionStore() override;

  const QList<NativeLib::SavedConnection>& connections() const { return connections_; }
  QVariantList connectionRows() const;
  void reload();

  // The engine's notification, on any engine thread: only queues the reload.
  static void nativeConnectionsChangedCallback();

 signals:
  void connectionsChanged();

 private:
  const NativeLib& lib_;
  QList<NativeLib::SavedConnection> connections_;
};

}  // namespace lumora::app
