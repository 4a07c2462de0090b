// What the flyout's USB permission pane says and does over the USB access store: its title by
// the lights attached, its message by the access, and its three buttons. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include "app/platform/usb_light_access.h"

namespace lumora::app {

class UsbLightPane : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(UsbLightPane)
  QML_UNCREATABLE("the flyout model owns the USB pane")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  // Access refused: the main button copies the install commands instead of looking again.
  Q_PROPERTY(bool denied READ denied NOTIFY changed)
  Q_PROPERTY(QString mainAction READ mainAction NOTIFY changed)
  // Why the last copy failed; empty after a copy that worked.
  Q_PROPERTY(QString copyError READ copyError NOTIFY copyErrorChanged)

 public:
  using Brand = UsbLightAccessStore::Brand;
  using Access = UsbLightAccessStore::Access;

  explicit UsbLightPane(QObject* parent = nullptr) : QObject(parent) {}

  static QString titleFor(const QSet<Brand>& attached);
  static QString messageFor(Access access);

  // The store the pane reads; none shows nothing.
  void setStore(UsbLightAccessStore* store);
  UsbLightAccessStore* store() const { return store_; }
  bool needsAttention() const { return store_ != nullptr && store_->needsAttention(); }

  QString title() const;
  QString message() const;
  bool denied() const { return store_ != nullptr && store_->access() == Access::denied; }
  QString mainAction() const;
  QString copyError() const { return copyError_; }

  // The main button: with access refused it writes the device rule and copies the command that
  // installs it; otherwise it looks at the lights' access again.
  Q_INVOKABLE void runMainAction();
  // "Done": the pane stays away until another light is plugged in.
  Q_INVOKABLE void done();

 signals:
  void changed();
  void copyErrorChanged();
  // The store's attention changed.
  void attentionChanged();

 private:
  void copyInstallCommands();

  QPointer<UsbLightAccessStore> store_;
  QString copyError_;
};

}  // namespace lumora::app
