// Whether the flyout shows that Bluetooth lights cannot work here (no adapter, access refused,
// radio off), what it says, and the user's dismissal, kept in the engine setting
// "Bluetooth_UnavailableNoticeDismissed" until the radio is next seen on. Main thread.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "app/platform/ble/ble_central.h"

namespace lumora::app {

class NativeLib;

namespace ble {
class BleTransport;
}

class BluetoothNoticeStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool showing READ isShowing NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(bool dismissed READ dismissed NOTIFY changed)

 public:
  // Over the shared binding and transport; created on first use, never released.
  static BluetoothNoticeStore& shared();

  BluetoothNoticeStore(const NativeLib& lib, ble::BleTransport& transport,
                       QObject* parent = nullptr);

  std::optional<ble::RadioState> radio() const { return radio_; }
  bool dismissed() const { return dismissed_; }
  bool isShowing() const;
  QString message() const;
  // The notice's "Dismiss": only while Bluetooth is unavailable.
  Q_INVOKABLE void dismiss();

 signals:
  void changed();

 private:
  void radioChanged(std::optional<ble::RadioState> state);
  static bool unavailable(std::optional<ble::RadioState> state);

  const NativeLib& lib_;
  std::optional<ble::RadioState> radio_;
  bool dismissed_ = false;
};

}  // namespace lumora::app
