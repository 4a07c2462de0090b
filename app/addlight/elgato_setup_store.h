// The Elgato Wi-Fi set-up page's store: a mirror of the engine's set-up of a new light on the
// user's network, re-read on the main thread after each of its notifications. Its actions show
// their step at once; the next notification replaces it with the engine's. The Wi-Fi password
// only passes through `provision` to the engine. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

#include "app/addlight/pairing_notice.h"
#include "app/engine/native_lib.h"

class QJSEngine;
class QQmlEngine;

namespace lumora::app {

class ElgatoSetupStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ElgatoSetupStore)
  QML_SINGLETON
  // "idle", "searching", "found", "provisioning", "waitingToJoin", "joined" or "failed".
  Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
  // The light's name when found or joined, the reason when failed.
  Q_PROPERTY(QString message READ message NOTIFY messageChanged)
  Q_PROPERTY(bool supported READ supported CONSTANT)

 public:
  enum class State : uint8_t { idle, searching, found, provisioning, waitingToJoin, joined, failed };

  static ElgatoSetupStore& shared();
  static ElgatoSetupStore* create(QQmlEngine*, QJSEngine*) { return qmlInstance(shared()); }
  explicit ElgatoSetupStore(const NativeLib& lib, QObject* parent = nullptr);
  ~ElgatoSetupStore() override;

  State state() const { return state_; }
  QString stateName() const;
  QString message() const { return message_; }
  bool supported() const;

  // Looks for a light on its own network; nothing while the set-up is unsupported.
  Q_INVOKABLE void start();
  // An empty passphrase means an open network; both go unchanged.
  Q_INVOKABLE void provision(const QString& ssid, const QString& passphrase);
  Q_INVOKABLE void cancel();
  // Re-reads state, then message.
  Q_INVOKABLE void refreshFromNative();

  static void elgatoSetupTrampoline();

 signals:
  void stateChanged();
  void messageChanged();

 private:
  void set(State state, const QString& message);

  const NativeLib& lib_;
  State state_ = State::idle;
  QString message_;
};

}  // namespace lumora::app
