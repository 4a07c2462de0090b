// The Stream Deck row's state. Elgato's Stream Deck application does not run on Linux and this
// build carries no plug-in pack, so the row reads as unavailable: no pack, no Stream Deck,
// nothing installed, and a switch that does nothing.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace lumora::app {

class StreamDeckStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(StreamDeckStore)
  QML_UNCREATABLE("the app owns the Stream Deck store")
  Q_PROPERTY(bool isPackAvailable READ isPackAvailable CONSTANT)
  Q_PROPERTY(bool isStreamDeckPresent READ isStreamDeckPresent CONSTANT)
  Q_PROPERTY(bool isInstalled READ isInstalled CONSTANT)
  Q_PROPERTY(bool isBusy READ isBusy CONSTANT)
  Q_PROPERTY(QString errorMessage READ errorMessage CONSTANT)
  Q_PROPERTY(bool canToggle READ canToggle CONSTANT)
  // What the row says in place of its switch's reasons.
  Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)

 public:
  static constexpr char kUnavailable[] = "This build doesn’t include the Stream Deck plugin.";

  static StreamDeckStore& shared();
  explicit StreamDeckStore(QObject* parent = nullptr) : QObject(parent) {}

  bool isPackAvailable() const { return false; }
  bool isStreamDeckPresent() const { return false; }
  bool isInstalled() const { return false; }
  bool isBusy() const { return false; }
  QString errorMessage() const { return {}; }
  bool canToggle() const { return isInstalled() || (isPackAvailable() && isStreamDeckPresent()); }
  QString unavailableText() const { return QString::fromUtf8(kUnavailable); }

  Q_INVOKABLE void refresh() {}
  Q_INVOKABLE void setInstalled(bool) {}
};

}  // namespace lumora::app
